// The text rules of the search index: tokens, folding, LIKE patterns and the
// fallback snippet.

#include "SearchIndex/SearchText.h"

#include <QTest>

using namespace kelvo;

// Pins the exact output of the SearchText functions on literal strings. Qt Test runs a slot once
// for each row of the slot with the same name plus _data, and runs tokensAreCapped and
// matchExpression, which have none, once. The rows share no state, so they can be added or
// reordered freely; QFETCH needs the column's name and type exactly as addColumn gave them.
class TestSearchText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokens_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("blanks only") << QStringLiteral("   \t ") << QStringList();
        QTest::newRow("punctuation only") << QStringLiteral("!?…— #_\"'") << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("hyphen splits") << QStringLiteral("to-do") << QStringList { u"to"_qs, u"do"_qs };
        // The underscore separates like any punctuation, so snake_case gives two tokens, although
        // many word rules count it as a letter.
        QTest::newRow("hash, underscore, quotes")
            << QStringLiteral("#work snake_case \"quoted\"")
            << QStringList { u"work"_qs, u"snake"_qs, u"case"_qs, u"quoted"_qs };
        QTest::newRow("diacritics stay inside")
            << QStringLiteral("Škola, naïve") << QStringList { u"Škola"_qs, u"naïve"_qs };
        // The accent is a character of its own here and not a letter, so a split on letters and
        // digits alone would cut it off. The token also comes back decomposed as it was typed:
        // folding is a separate step.
        QTest::newRow("combining mark stays inside")
            << QStringLiteral("cafe\u0301 x") << QStringList { u"cafe\u0301"_qs, u"x"_qs };
        QTest::newRow("non-Latin letters and digits")
            << QStringLiteral("Привет 2024 東京") << QStringList { u"Привет"_qs, u"2024"_qs, u"東京"_qs };
        // 𝒜 takes two UTF-16 units, neither of which is a letter by itself, so the text has to be
        // classified by code point.
        QTest::newRow("letters outside the BMP")
            << QStringLiteral("𝒜b+c") << QStringList { u"𝒜b"_qs, u"c"_qs };
        QTest::newRow("symbols separate") << QStringLiteral("a+b=c $5") << QStringList { u"a"_qs, u"b"_qs, u"c"_qs, u"5"_qs };
    }

    void tokens()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(SearchText::tokens(query), expected);
    }

    // The cap keeps the first tokens and drops the rest. The 5000 words must stay more than
    // maxQueryTokens, or the cap is never reached.
    void tokensAreCapped()
    {
        QStringList words;
        for (int i = 0; i < 5000; ++i)
            words << QStringLiteral("w%1").arg(i);
        const QStringList tokens = SearchText::tokens(words.join(u' '));
        QCOMPARE(tokens.size(), SearchText::maxQueryTokens);
        QCOMPARE(tokens.first(), u"w0"_qs);
    }

    void matchExpression()
    {
        // The quotes make FTS5 read a token as a plain string, not as an operator such as AND or
        // NOT; the star after them makes it a prefix. Side by side, the two phrases must both
        // match.
        QCOMPARE(SearchText::matchExpression({ u"to"_qs, u"do"_qs }), u"\"to\"* \"do\"*"_qs);
    }

    void trigramExpression_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("expected");
        // Two characters hold no run of three, so nothing is left to ask for. QCOMPARE takes a
        // null and an empty string as equal, so this row accepts either.
        QTest::newRow("short tokens give none") << QStringList { u"to"_qs, u"do"_qs } << QString();
        // Škola folds to skola and gives sko, kol, ola; la is too short and adds nothing; KOLA
        // gives kol and ola again, which are dropped. The order is that of first appearance.
        QTest::newRow("folded, each run once")
            << QStringList { u"Škola"_qs, u"la"_qs, u"KOLA"_qs } << u"\"sko\" AND \"kol\" AND \"ola\""_qs;
        // Three characters but four UTF-16 units: counted by unit, this would give two runs, each
        // with the pair and one letter.
        QTest::newRow("characters beyond the basic plane count as one")
            << QStringList { u"a\U00020000b"_qs } << u"\"a\U00020000b\""_qs;
    }

    void trigramExpression()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QString, expected);
        QCOMPARE(SearchText::trigramExpression(tokens), expected);
    }

    void fold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("case and caron") << QStringLiteral("Škola") << QStringLiteral("skola");
        // S followed by a combining caron must fold to the same text as the single character Š, or
        // the two spellings would not find each other.
        QTest::newRow("decomposed input") << QStringLiteral("S\u030Ckola") << QStringLiteral("skola");
        QTest::newRow("Greek tonos") << QStringLiteral("Άλφα") << QStringLiteral("αλφα");
        QTest::newRow("Cyrillic") << QStringLiteral("ПРИВЕТ") << QStringLiteral("привет");
        QTest::newRow("punctuation and blanks stay")
            << QStringLiteral("A-b, C\n d") << QStringLiteral("a-b, c\n d");
        // Case is folded but the wide form is not turned into plain ab. Together with the ligature
        // row, this rules out compatibility decomposition.
        QTest::newRow("width stays") << QStringLiteral("ＡＢ") << QStringLiteral("ａｂ");
        QTest::newRow("ligature stays") << QStringLiteral("ﬁ") << QStringLiteral("ﬁ");
        // Canonical decomposition, the usual way to strip marks, would break a syllable into its
        // separate letters, so the result has to hold whole syllables.
        QTest::newRow("Hangul stays whole") << QStringLiteral("한국") << QStringLiteral("한국");
        // The neighbours of both letter ranges. Lowering adds 0x20, so a bound off by one would
        // turn @ into ` or [ into {.
        QTest::newRow("only A to Z lowered") << QStringLiteral("@AZ[`az{") << QStringLiteral("@az[`az{");
        QTest::newRow("runs of ASCII around others")
            << QStringLiteral("ABC Škola𐐀XYZ") << QStringLiteral("abc skola𐐨xyz");
        // A lone surrogate is not valid text, yet it is neither dropped nor replaced, and the
        // letters on both sides are still lowered.
        QTest::newRow("unpaired surrogate kept")
            << (QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B")) << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
    }

    void fold()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SearchText::fold(text), expected);
    }

    void likePattern_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folded") << QStringLiteral("Škola") << QStringLiteral("%skola%");
        // The backslash has to be escaped before the wildcards: done last, it would also double
        // the backslashes just put before % and _. SQLite's LIKE has no escape character by
        // default, so a query using this pattern must name the backslash with ESCAPE.
        QTest::newRow("escapes in order")
            << QStringLiteral("a\\b%c_d") << QStringLiteral("%a\\\\b\\%c\\_d%");
    }

    void likePattern()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(SearchText::likePattern(token), expected);
    }

    // What a reader sees: no marker comment and no markup, one line of the
    // source per line.
    void readableText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("readable");
        // Qt Test turns plain literals into QString as UTF-8, which fits the columns. The blank
        // before the marker goes too.
        QTest::newRow("task line") << "- [ ] Call Ann <!-- kelvo:task:1A2B3C4D -->" << "Call Ann";
        QTest::newRow("done task line") << "- [x] Book hall <!-- kelvo:task:9F -->" << "Book hall";
        QTest::newRow("indented task line") << "  - [ ] Pack <!-- kelvo:task:77 -->" << "Pack";
        QTest::newRow("heading") << "## Plans for May" << "Plans for May";
        QTest::newRow("hash alone") << "#" << "";
        // Only a hash followed by a blank, or alone on its line, is heading markup.
        QTest::newRow("hashtag stays") << "#work is tagged" << "#work is tagged";
        QTest::newRow("bullets") << "- one\n* two\n+ three" << "one\ntwo\nthree";
        QTest::newRow("numbered") << "1. first\n2) second" << "first\nsecond";
        // Line prefixes nest: the quote sign goes first, then the bullet behind it.
        QTest::newRow("quote in a list") << "> - quoted item" << "quoted item";
        QTest::newRow("emphasis") << "**bold**, *it*, _it_, __bold__, ~~gone~~, `code`" << "bold, it, it, bold, gone, code";
        QTest::newRow("inside words") << "snake_case and 2*3" << "snake_case and 2*3";
        QTest::newRow("lone star") << "a * b" << "a * b";
        // A link keeps where it leads, an image its path: both are searched.
        QTest::newRow("link") << "see [the plan](https://example.com/plan) now"
                              << "see the plan (https://example.com/plan) now";
        QTest::newRow("image") << "![A sketch](attachments/sketch.png)"
                               << "A sketch (attachments/sketch.png)";
        QTest::newRow("link with a title") << "[draft](https://example.com/roadmap-2027 \"The roadmap\")"
                                           << "draft (https://example.com/roadmap-2027)";
        QTest::newRow("destination in angle brackets") << "[plan](<Plan B.md>)"
                                                       << "plan (Plan B.md)";
        // %C3%A9 is two bytes of UTF-8 for one é, so the escapes must be gathered as bytes before
        // they are decoded.
        QTest::newRow("percent escapes read") << "[plan](Plan%20B%C3%A9.md)"
                                              << "plan (Plan Bé.md)";
        QTest::newRow("image without a description") << "![](assets/sprint-board.png)"
                                                     << "assets/sprint-board.png";
        QTest::newRow("text that is the destination") << "[https://a.example](https://a.example)"
                                                      << "https://a.example";
        // The stars around the links go, but the underscores in _x_ belong to a destination and
        // stay; emphasis rules must not reach into it.
        QTest::newRow("emphasis round a link") << "*[it](https://a.example/_x_)* and **[b](u)**"
                                               << "it (https://a.example/_x_) and b (u)";
        QTest::newRow("link on a task line")
            << "- [ ] Read [draft](https://example.com/draft) <!-- kelvo:task:5E -->"
            << "Read draft (https://example.com/draft)";
        QTest::newRow("two links") << "[a](x.md), [b](y.md)" << "a (x.md), b (y.md)";
        // The break leaves an empty line, so three lines in give three lines out. The fences and
        // the table's delimiter row below do the same.
        QTest::newRow("thematic break") << "above\n---\nbelow" << "above\n\nbelow";
        // Between the fences the text is code, so its stars stay.
        QTest::newRow("code fence") << "```swift\nlet a = **b**\n```" << "\nlet a = **b**\n";
        QTest::newRow("table") << "| Day | Task |\n|---|:---:|\n| Mon | **Call** |" << "Day Task\n\nMon Call";
        QTest::newRow("other comments stay") << "<!-- note to self -->" << "<!-- note to self -->";
        QTest::newRow("line endings") << "# A\r\n- b\r\n" << "A\nb\n";
        QTest::newRow("empty") << "" << "";
    }
    void readableText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, readable);
        QCOMPARE(SearchText::readableText(markdown), readable);
    }

    void fallbackSnippet_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");

        // The rows below share one window: up to 30 user-perceived characters before the match and
        // 50 after it. An ellipsis marks only a cut at the end, never one at the front.
        const QString forty = QString(40, u'x');
        const QString sixty = QString(60, u'y');
        QTest::newRow("not in content") << QStringLiteral("nothing here") << QStringLiteral("ola")
                                        << QString();
        QTest::newRow("near the start: no leading ellipsis")
            << (QStringLiteral("škola") + sixty) << QStringLiteral("OLA")
            << (QStringLiteral("škola") + QString(50, u'y') + u'…');
        // The match starts at ola, so the 30 before it are š, k, the blank and 27 of the 40 x.
        QTest::newRow("window reaches the end: no ellipsis")
            << (forty + QStringLiteral(" škola tail")) << QStringLiteral("ola")
            << (QString(27, u'x') + QStringLiteral(" škola tail"));
        QTest::newRow("line feeds become blanks, blanks trimmed")
            << QStringLiteral("  first\nškola\r\nthird  ") << QStringLiteral("kol")
            << QStringLiteral("first škola third");
        // Two accented letters and the blank count as three, which leaves room for 27 x. Counted
        // in code units they would be five, leaving 25.
        QTest::newRow("counted in user-perceived characters")
            << (QString(40, u'x') + QStringLiteral("e\u0301e\u0301 match")) << QStringLiteral("match")
            << (QString(27, u'x') + QStringLiteral("e\u0301e\u0301 match"));
        QTest::newRow("diacritic-insensitive both ways")
            << QStringLiteral("Na skole") << QStringLiteral("ŠKOL") << QStringLiteral("Na skole");
        QTest::newRow("deep inside a long text")
            << (QString(3000, u'x') + QStringLiteral(" match ") + QString(3000, u'y')) << QStringLiteral("match")
            << (QString(29, u'x') + QStringLiteral(" match ") + QString(49, u'y') + u'…');
        // The content is folded a piece at a time: a match across two pieces,
        // and one after a character whose folded form is longer or gone.
        QTest::newRow("across pieces of the content")
            << (QString(1021, u'x') + QStringLiteral(" Match ") + QString(60, u'y')) << QStringLiteral("match")
            << (QString(29, u'x') + QStringLiteral(" Match ") + QString(49, u'y') + u'…');
        // The 800 letters take 1600 units but fold to 800, so the match is at 801 in the folded
        // text and at 1601 in the content. The offset must be mapped back before cutting.
        QTest::newRow("marks folded away before the match")
            << (QStringLiteral("e\u0301").repeated(800) + QStringLiteral(" match")) << QStringLiteral("match")
            << (QStringLiteral("e\u0301").repeated(29) + QStringLiteral(" match"));
        QTest::newRow("a surrogate pair where a piece ends")
            << (QString(1023, u'x') + QStringLiteral("\U00010400 match")) << QStringLiteral("\U00010428 match")
            << (QString(30, u'x') + QStringLiteral("\U00010400 match"));
        QTest::newRow("non-Latin text all around")
            << (QString(400, u'ж') + QStringLiteral("Матч") + QString(400, u'ж')) << QStringLiteral("матч")
            << (QString(30, u'ж') + QStringLiteral("Матч") + QString(50, u'ж') + u'…');
        // Clusters of many code units: 30 of them reach far back.
        const QString marked = QStringLiteral("b") + QString(20, QChar(0x0301));
        // One group is 22 code units but two clusters. The 30 before the match are the blank, 14
        // groups (28) and one more marked b, 330 units in all.
        const QString group = QStringLiteral("a") + marked;
        QTest::newRow("long clusters")
            << (group.repeated(40) + QStringLiteral(" match")) << QStringLiteral("match")
            << (marked + group.repeated(14) + QStringLiteral(" match"));
        // Flags pair their regional indicators from the run's start: one
        // indicator alone in front shifts every pair, so the 30 clusters
        // before the match are the last indicator alone and 29 pairs.
        const QString indicatorD = QStringLiteral("🇩");
        const QString indicatorE = QStringLiteral("🇪");
        QString flags = QStringLiteral("Flags: ") + indicatorD;
        for (int i = 0; i < 100; ++i)
            flags += indicatorD + indicatorE;
        // The run has 201 indicators: DD, then 99 pairs ED, then a lone E. Pairing from somewhere
        // inside the run could give DE instead and cut at the wrong place.
        QString lastIndicators = indicatorE;
        for (int i = 0; i < 29; ++i)
            lastIndicators.prepend(indicatorE + indicatorD);
        QTest::newRow("clusters counted from the run's start")
            << (flags + QStringLiteral("match")) << QStringLiteral("match") << (lastIndicators + QStringLiteral("match"));
    }

    void fallbackSnippet()
    {
        QFETCH(QString, content);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(SearchText::fallbackSnippet(content, token), expected);
    }
};

QTEST_GUILESS_MAIN(TestSearchText)
#include "tst_searchtext.moc"
