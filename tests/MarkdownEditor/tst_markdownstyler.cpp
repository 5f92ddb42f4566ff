/*
 * Checks the styling of Markdown text by comparing the styler's runs with expected text dumps.
 * Most tests take one path: a text is parsed into a syntax tree, a line map is built from both,
 * and the styler turns tree, map, text and theme into a list of runs, which is rendered as strings
 * for comparison. Hashtag runs are made in a separate pass that gets the text and theme but no
 * tree. Fixture notes and a nested sample then test properties that hold across a whole text, such
 * as partial styling agreeing with full styling. The theme's own fonts, colours and spacing are
 * checked last, and one theme object serves the tests.
 */
#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownStyler.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "StyleDescription.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace kelvo;

namespace {

// The tree and the map are destroyed on return while the runs live on with the caller, so a
// StyleRun must not point into either of them.
std::vector<StyleRun> runsOf(const QString &text, const EditorTheme &theme)
{
    const MarkdownSyntaxTree tree(text);
    const LineMap map = LineMapBuilder::build(text, tree);
    return MarkdownStyler::styleRuns(tree, map, text, theme);
}

// Joins the runs in the order the styler gave them, so one string comparison covers their count,
// order, ranges and attributes. No runs give an empty string.
QString describeAll(const std::vector<StyleRun> &runs)
{
    QStringList parts;
    for (const StyleRun &run : runs)
        parts << testing::describe(run);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// Qt Test calls the private slots as test functions and fills a function's rows from the slot of
// the same name with "_data" added. Renaming one of such a pair without the other leaves its
// QFETCH calls without data.
class TestMarkdownStyler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runs_data();
    void runs();
    void orderedListHangsUnderItsText();
    void hashtags_data();
    void hashtags();
    void fixtures_data();
    void fixtures();
    void runsWithinARange();
    void runsStayInTheirBlock();
    void theme();
    void accent();

private:
    // Made with the test object, which QTEST_MAIN creates after the application object, so fonts
    // can be used by then.
    EditorTheme m_theme;
};

// An expected run starts with location+length in UTF-16 units. The second number in para(...) is
// the spacing before the paragraph, the value theme() checks as spacingBefore: 16 for a level 1
// heading, 8 for level 3.
void TestMarkdownStyler::runs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The bold run covers its markers too: 8 units from 0. The two concealed runs then hide the
    // asterisks at 0 and at 6, leaving "bold" at 2 to 5 in view.
    QTest::newRow("bold") << "**bold**"
                          << "0+8 font=Bold | 0+2* concealed@0 | 6+2* concealed@6";
    QTest::newRow("italic") << "*it*"
                            << "0+4 font=Italic | 0+1* concealed@0 | 3+1* concealed@3";
    QTest::newRow("strikethrough") << "~~no~~"
                                   << "0+6 fg=muted strike | 0+2* concealed@0 | 4+2* concealed@4";
    QTest::newRow("single-tilde strikethrough")
        << "~no~"
        << "0+4 fg=muted strike | 0+1* concealed@0 | 3+1* concealed@3";
    QTest::newRow("heading") << "# Title"
                             << "0+7 font=H1 fg=primary para(3.5,16,7,0,0,0) | 0+2* concealed@0";
    QTest::newRow("heading 3") << "### T"
                               << "0+5 font=H3 fg=primary para(3.5,8,7,0,0,0) | 0+4* concealed@0";
    QTest::newRow("heading 6") << "###### T"
                               << "0+8 font=H6 fg=secondary para(3.5,8,7,0,0,0) | 0+7* concealed@0";
    QTest::newRow("bold in a heading") << "# A **b**"
                                       << "0+9 font=H1 fg=primary para(3.5,16,7,0,0,0) | 0+2* concealed@0 | "
                                          "4+5 font=Bold | 4+2* concealed@4 | 7+2* concealed@7";
    // The heading run spans both lines, 5 + 1 + 3 = 9 units, and the underline after the line feed
    // is concealed from 6.
    QTest::newRow("setext heading hides its underline")
        << "Title\n==="
        << "0+9 font=H1 fg=primary para(3.5,16,7,0,0,0) | 6+3* concealed@6";
    // The same runs as without the paragraph: the heading still ends at 9, before its line feed,
    // and "bar" adds no run.
    QTest::newRow("setext heading before a paragraph")
        << "Title\n===\nbar"
        << "0+9 font=H1 fg=primary para(3.5,16,7,0,0,0) | 6+3* concealed@6";
    // The definition line takes 8 units with its line feed and gets no run. The heading therefore
    // starts at 8, not at 0 where the definition stands, and its underline lies at 8 + 4 = 12.
    QTest::newRow("setext heading under a definition")
        << "[x]: /u\nbar\n==="
        << "8+7 font=H1 fg=primary para(3.5,16,7,0,0,0) | 12+3* concealed@12";
    // The paragraph's inline runs must keep their places although a table follows without a blank
    // line: bold at 2, and code at 8 + 2 = 10 on the second line. The table itself adds no run.
    QTest::newRow("text above a table")
        << "a **b**\nc `d`\n| h |\n|---|"
        << "2+5 font=Bold | 2+2* concealed@2 | 5+2* concealed@5 | 10+3 font=Mono fg=primary";
    QTest::newRow("link") << "[a](b)"
                          << "1+1 fg=textAccent underline link=b | 0+1* concealed@0 | 2+4* concealed@2";
    // With no text to show, concealing the brackets and destination would make the link vanish
    // from view, so the source stays visible and is just coloured.
    QTest::newRow("link without text") << "[](b)"
                                       << "0+5 fg=textAccent";
    // A destination with a blank in it yields no link target, yet the text keeps the look of a
    // link and the 8 units of "](<b c>)" are concealed as usual.
    QTest::newRow("link with invalid destination")
        << "[a](<b c>)"
        << "1+1 fg=textAccent underline | 0+1* concealed@0 | 2+8* concealed@2";
    QTest::newRow("image") << "![x](p.png)"
                           << "2+1 fg=textAccent underline | 0+2* concealed@0 | 3+8* concealed@3";
    QTest::newRow("angle autolink") << "<http://x.y>"
                                    << "1+10 fg=textAccent underline link=http://x.y | 0+1* concealed@0 | "
                                       "11+1* concealed@11";
    QTest::newRow("www autolink") << "see www.x.org"
                                  << "4+9 fg=textAccent underline link=http://www.x.org";
    // The run covers 3 units, so the backticks take the code font as well, and no concealed run
    // hides them.
    QTest::newRow("code span") << "a `x` b"
                               << "2+3 font=Mono fg=primary";
    QTest::newRow("bullet") << "- item"
                            << "0+6* para(3.5,0,7,18,18,0) | 0+2* concealed@0";
    // The first paragraph run covers "- a" and its line feed, so the second line begins at 4.
    // There 8 units are concealed: two blanks of indent, the dash with its blank, and the box with
    // its blank. The title "b" is left at 12. The nested item is indented by 42 against 18 for the
    // outer one.
    QTest::newRow("nested done checklist")
        << "- a\n  - [x] b"
        << "0+4* para(3.5,0,7,18,18,0) | 0+2* concealed@0 | 4+9* para(3.5,0,7,42,42,0) | 4+8* concealed@4 | "
           "12+1* fg=muted strike";
    // The line splits into 6 concealed units for dash and box, 8 for the title and 29 for the
    // blank and the marker comment: 6 + 8 + 29 = 43, the length of the paragraph run.
    QTest::newRow("task line") << "- [ ] Buy milk <!-- kelvo:task:0A1B2C3D -->"
                               << "0+43* para(3.5,8,28,34,34,470) | 0+6* concealed@0 | 6+8* font=Medium "
                                  "fg=primary | 14+29* concealed@14";
    QTest::newRow("done task line") << "- [x] Go <!-- kelvo:task:0A1B2C3D -->"
                                    << "0+37* para(3.5,8,28,34,34,470) | 0+6* concealed@0 | 6+2* font=Medium "
                                       "fg=muted strike | 8+29* concealed@8";
    // Blanks typed at the title's end stay visible; only the one before the
    // marker comment is hidden with it.
    QTest::newRow("task line with blanks after its title")
        << "- [ ] Buy   <!-- kelvo:task:0A1B2C3D -->"
        << "0+40* para(3.5,8,28,34,34,470) | 0+6* concealed@0 | 6+3* font=Medium fg=primary | "
           "11+29* concealed@11";
    // An empty title still gets its run, of length 0 at 6. The blank before the comment already
    // belongs to the concealed prefix, so 28 units are hidden after it instead of 29.
    QTest::newRow("task line without title") << "- [ ] <!-- kelvo:task:0A1B2C3D -->"
                                             << "0+34* para(3.5,8,28,34,34,470) | 0+6* concealed@0 | 6+0* "
                                                "font=Medium fg=primary | 6+28* concealed@6";
    QTest::newRow("quote") << "> quote"
                           << "0+7* para(3.5,0,7,36,36,0) | 0+2* concealed@0 | 0+7* fg=secondary";
    // The box's padding is the fences' in a fenced block, the code's own in
    // an unclosed or indented one.
    QTest::newRow("fenced code")
        << "```\nx\n```"
        << "0+9 font=Mono fg=primary | 0+4* para(0,6,0,12,12,0) | 0+3* concealed@0 | "
           "4+2* para(2,0,0,12,12,0) | 6+3* para(0,0,6,12,12,0) | 6+3* concealed@6";
    // No closing fence follows to carry the bottom padding, so the last code line takes it: 8 as
    // the third para number, where a code line before a closing fence has 0.
    QTest::newRow("unclosed fence") << "```\nx"
                                    << "0+5 font=Mono fg=primary | 0+4* para(0,6,0,12,12,0) | 0+3* "
                                       "concealed@0 | 4+1* para(2,0,8,12,12,0)";
    // Each code line gets a paragraph run of its own that includes its line feed, while a fence's
    // concealed run covers just the three backticks.
    QTest::newRow("two code lines")
        << "```\nx\ny\n```"
        << "0+11 font=Mono fg=primary | 0+4* para(0,6,0,12,12,0) | 0+3* concealed@0 | "
           "4+2* para(2,0,0,12,12,0) | 6+2* para(2,0,0,12,12,0) | 8+3* "
           "para(0,0,6,12,12,0) | 8+3* concealed@8";
    QTest::newRow("thematic break") << "a\n\n---"
                                    << "3+3* para(3.5,10,10,0,0,0) | 3+3* concealed@3";
    // Text without markup yields no runs at all, so a caller has to supply the body look itself.
    QTest::newRow("plain text") << "just text"
                                << "";
}

void TestMarkdownStyler::runs()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describeAll(runsOf(text, m_theme)), expected);
}

void TestMarkdownStyler::orderedListHangsUnderItsText()
{
    // Each item gives two runs, first its paragraph and then its number: runs 0 and 1 belong to
    // "1. one", runs 2 and 3 to "10. ten", which starts at 7 after the line feed.
    const auto runs = runsOf(QStringLiteral("1. one\n10. ten"), m_theme);
    QCOMPARE(runs.size(), std::size_t(4));
    // The expected indent is measured through the same theme, because a fixed number would hold
    // for just one set of installed fonts. The check below keeps a width near zero from passing as
    // a match.
    const qreal width = m_theme.textWidth(QStringLiteral("1. "), EditorFont::DigitsMedium);
    QVERIFY(width > 5);
    const ParagraphStyle &first = runs[0].attributes.paragraph;
    QCOMPARE(first.firstLineHeadIndent, 0.f);
    QCOMPARE(first.headIndent, float(width));
    QCOMPARE(testing::describe(runs[1]), QStringLiteral("0+3* font=DigitsMedium fg=muted"));
    QCOMPARE(testing::describe(runs[3]), QStringLiteral("7+4* font=DigitsMedium fg=muted"));
    // "10. " is wider than "1. ", and each item hangs by its own number's width rather than by one
    // shared by the list.
    QVERIFY(runs[2].attributes.paragraph.headIndent > first.headIndent);
}

// The tags column holds the expected tags joined by commas, in text order. An empty value means
// that no tag may be found.
void TestMarkdownStyler::hashtags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tags");
    QTest::newRow("at the start") << "#tag"
                                  << "#tag";
    QTest::newRow("in parentheses") << "(#tag)"
                                    << "#tag";
    QTest::newRow("after a blank") << "x #tag"
                                   << "#tag";
    QTest::newRow("on a later line") << "a\n#tag"
                                     << "#tag";
    // A no-break space counts as a blank in front of a tag, just as an ordinary one does.
    QTest::newRow("after a no-break space") << QStringLiteral("a\u00A0#tag") << "#tag";
    QTest::newRow("digits") << "#1"
                            << "#1";
    // Underscore and hyphen continue a tag, and "!" ends it. The hyphen row further down shows
    // that a hyphen can't begin one.
    QTest::newRow("underscore and hyphen") << "#a_b-c!"
                                           << "#a_b-c";
    // 𝒳 takes two UTF-16 units, so the second tag is 4 units long. A scan that judged each unit
    // alone would not see a letter there.
    QTest::newRow("letters beyond ASCII") << QStringLiteral("#café #𝒳y") << QStringLiteral("#café,#𝒳y");
    QTest::newRow("two") << "#a #b"
                         << "#a,#b";
    QTest::newRow("inside a word") << "a#tag"
                                   << "";
    // The second hash has a hash before it and the first has one after it, so neither starts a
    // tag.
    QTest::newRow("double hash") << "##tag"
                                 << "";
    QTest::newRow("hyphen first") << "#-x"
                                  << "";
    QTest::newRow("heading marker") << "# tag"
                                    << "";
    QTest::newRow("no hash at all") << "plain"
                                    << "";
    // The heading's own hashes are no tag, but a tag in its text is still found.
    QTest::newRow("in a heading") << "## Plan #q3"
                                  << "#q3";
}

void TestMarkdownStyler::hashtags()
{
    QFETCH(QString, text);
    QFETCH(QString, tags);
    std::vector<StyleRun> runs;
    // Runs are appended to the vector passed in, so it starts empty here to hold nothing but tags.
    MarkdownStyler::appendHashtagRuns(runs, text, m_theme);
    QStringList found;
    for (const StyleRun &run : runs) {
        // Tag runs carry the concealment flag although their attributes are just two colours, so
        // the flag alone doesn't mean that the text is hidden.
        QVERIFY(run.isConcealment);
        QCOMPARE(testing::describe(run.attributes), QStringLiteral("fg=textAccent bg=tagBackground"));
        found << text.mid(run.range.location, run.range.length);
    }
    QCOMPARE(found.join(u','), tags);
}

void TestMarkdownStyler::fixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("every construct") << "every-construct";
    QTest::newRow("inline edge cases") << "inline-edge-cases";
}

// The name picks two files: the ".md" note to be styled and the ".styles.txt" dump it must match.
// A wanted change in styling needs the dump changed too.
void TestMarkdownStyler::fixtures()
{
    QFETCH(QString, fixture);
    const QString text = testing::readFixture(fixture + QStringLiteral(".md"));
    QVERIFY(!text.isEmpty());
    // Hanging indents of ordered lists are measured text widths, which
    // depend on the installed fonts: the dump shows them as "w".
    static const QRegularExpression measured(QStringLiteral("\\b\\d+\\.\\d\\d+\\b"));
    QString dump;
    for (const StyleRun &run : runsOf(text, m_theme)) {
        // Long runs are cut to 60 units to keep the dump readable. The full length still shows in
        // the description beside it.
        const QString covered = text.mid(run.range.location, std::min(run.range.length, 60));
        // The pattern asks for two or more decimals, so a measured width like 17.53 becomes "w"
        // while the theme's fixed 3.5 stays and is compared.
        const QString attributes = testing::describe(run).replace(measured, QStringLiteral("w"));
        // The negative field width pads the description on the right to 48 characters, which lines
        // up the second column.
        dump += QStringLiteral("%1 | %2\n").arg(attributes, -48).arg(testing::visible(covered));
    }
    const QString message = testing::compareWithDump(dump, fixture + QStringLiteral(".styles.txt"));
    QVERIFY2(message.isEmpty(), qPrintable(message));
}

// The runs made for part of the text are exactly those of the whole text
// that meet that part, in the same order.
void TestMarkdownStyler::runsWithinARange()
{
    // Quotes, lists in them and items whose inlines run over lines: the
    // walker finds what stands on the lines by bisection, level by level.
    const QString nested = QStringLiteral(
        "> a *b\n> c* [d\n> e](/u) ~~f\ng~~ `h\n> i`\n> > **j\n> > k** <span\n> > x=\"1\">\n>\n"
        "> - item *l\n>   m* [n](/v)\n>   - deeper ~~o\n>     p~~\n> - ![q\n>   r](/w) s\n>\n"
        ">     code\n> ## heading *t*\n\n- u *v\n  w* x\n\n  > y [z\n  > zz](/x)\n- `aa\n  bb`\n");
    // Three copies of the nested sample put more top-level blocks around a range, so the search
    // has some to skip on both sides.
    const QStringList texts { testing::readFixture(QStringLiteral("every-construct.md")),
        testing::readFixture(QStringLiteral("inline-edge-cases.md")), nested, nested.repeated(3) };
    for (const QString &text : texts) {
        const MarkdownSyntaxTree tree(text);
        const LineMap map = LineMapBuilder::build(text, tree);
        const std::vector<StyleRun> all = MarkdownStyler::styleRuns(tree, map, text, m_theme);
        const int length = int(text.size());
        // Long texts are sampled every 37 units and short ones every 3, which bounds the number of
        // restyles while the starts still fall at varied places within lines.
        for (int start = 0; start<length; start += text.size()> 1000 ? 37 : 3) {
            for (const int size : { 1, 5, 60, 400 }) {
                // Clamped at the end of the text: in a text of 100 units, start 99 with size 60
                // gives a range of length 1.
                const TextRange within { start, std::min(size, length - start) };
                std::vector<StyleRun> expected;
                for (const StyleRun &run : all) {
                    // A run that just overlaps the range is expected whole, not cut to the range.
                    if (run.range.meets(within))
                        expected.push_back(run);
                }
                const auto part = MarkdownStyler::styleRuns(tree, map, text, m_theme, within);
                QCOMPARE(describeAll(part), describeAll(expected));
            }
        }
    }
}

// Every run lies in one line or in the lines of one top-level block: the
// restyle engine finds the runs that cross the end of a range in the blocks
// at that end.
void TestMarkdownStyler::runsStayInTheirBlock()
{
    for (const char *name : { "every-construct.md", "inline-edge-cases.md" }) {
        const QString text = testing::readFixture(QString::fromLatin1(name));
        const MarkdownSyntaxTree tree(text);
        const LineMap map = LineMapBuilder::build(text, tree);
        std::vector<TextRange> blocks;
        for (const MarkdownSyntaxTree::BlockLines &block : tree.topBlockLines()) {
            // Blocks that have no line extent are left out, so a run can't be accounted for by
            // them.
            if (const std::optional<TextRange> extent = tree.lineExtent(block.index))
                blocks.push_back(*extent);
        }
        QVERIFY(!blocks.empty());
        const auto inside = [](TextRange run, TextRange range) {
            // Ends are exclusive, so a run may end exactly where its range ends.
            return run.location >= range.location && run.end() <= range.end();
        };
        for (const StyleRun &run : MarkdownStyler::styleRuns(tree, map, text, m_theme)) {
            // The line is looked up from the run's start. A run that goes on into the next line
            // fails the first test below and has to fit into a block. The lookup can give null,
            // hence the check before use.
            const LineMap::Line *line = map.line(run.range.location);
            QVERIFY2((line && inside(run.range, line->paragraphRange))
                    || std::any_of(blocks.begin(), blocks.end(),
                        [&](TextRange block) { return inside(run.range, block); }),
                qPrintable(QStringLiteral("%1: %2 over \"%3\"")
                               .arg(QLatin1StringView(name), testing::describe(run),
                                   testing::visible(text.mid(run.range.location, run.range.length)))));
        }
    }
}

void TestMarkdownStyler::theme()
{
    QCOMPARE(EditorTheme::headingFont(5), EditorFont::Heading5);
    // Levels outside 1 to 6 fall back to the level 5 font instead of failing.
    QCOMPARE(EditorTheme::headingFont(0), EditorFont::Heading5);
    QCOMPARE(EditorTheme::headingFont(7), EditorFont::Heading5);
    // A level 5 heading has the pixel size of body text, 14, so its weight is what sets it apart.
    QCOMPARE(m_theme.font(EditorFont::Heading5).pixelSize(), 14);
    QCOMPARE(m_theme.font(EditorFont::Heading5).weight(), QFont::DemiBold);
    QCOMPARE(m_theme.font(EditorFont::Heading1).pixelSize(), 24);
    QCOMPARE(m_theme.font(EditorFont::Heading1).weight(), QFont::Bold);
    QCOMPARE(m_theme.font(EditorFont::Heading2).pixelSize(), 19);
    QCOMPARE(m_theme.font(EditorFont::Body).pixelSize(), 14);
    QCOMPARE(m_theme.font(EditorFont::Mono).pixelSize(), 13);
    QVERIFY(m_theme.font(EditorFont::Italic).italic());
    QCOMPARE(m_theme.headingColor(5), EditorColor::TextPrimary);
    // Level 6 is where the colour changes, and a level beyond it keeps the secondary colour.
    QCOMPARE(m_theme.headingColor(6), EditorColor::TextSecondary);
    QCOMPARE(m_theme.headingColor(7), EditorColor::TextSecondary);
    QCOMPARE(EditorTheme::headingParagraphStyle(1).spacingBefore, 16.f);
    QCOMPARE(EditorTheme::headingParagraphStyle(2).spacingBefore, 12.f);
    QCOMPARE(EditorTheme::headingParagraphStyle(3).spacingBefore, 8.f);
    QCOMPARE(EditorTheme::headingParagraphStyle(6).spacingBefore, 8.f);
    QCOMPARE(testing::describe(m_theme.bodyAttributes()),
        QStringLiteral("font=Body fg=primary para(3.5,0,7,0,0,0)"));
}

void TestMarkdownStyler::accent()
{
    const QColor accent(0x35, 0xC2, 0x9C);
    // The tolerance leaves room for alpha rounded to 8 bits: 0.1 would become 26/255, about 0.102,
    // which is still within 0.003.
    QVERIFY(qAbs(EditorTheme::tagBackgroundFor(accent, true).alphaF() - 0.16) < 0.003);
    QVERIFY(qAbs(EditorTheme::tagBackgroundFor(accent, false).alphaF() - 0.1) < 0.003);
    // rgb() leaves the alpha out, so this compares just the three colour channels.
    QCOMPARE(EditorTheme::tagBackgroundFor(accent, false).rgb(), accent.rgb());
}

// The full main rather than the appless one, because the theme's fonts and text measuring need an
// application object.
QTEST_MAIN(TestMarkdownStyler)
#include "tst_markdownstyler.moc"
