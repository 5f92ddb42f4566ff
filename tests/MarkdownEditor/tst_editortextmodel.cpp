#include "MarkdownEditor/core/EditorHost.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/RestyleEngine.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/core/SelectionPolicy.h"
#include "StyleDescription.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <future>

using namespace kelvo;

namespace {

// The editor widget's part, done on the model directly: edits go through the
// change path, selections come straight back.
class FakeHost final : public EditorHost
{
public:
    explicit FakeHost(EditorTextModel &model)
        : m_model(model)
    {
        m_model.setHost(this);
    }

    bool replaceText(TextRange range, const QString &replacement) override
    {
        if (!allowChanges)
            return false;
        m_model.willChangeText();
        m_model.replaceText(range, replacement);
        m_model.textDidChange();
        return true;
    }
    void setSelectedRange(TextRange range) override { m_model.selectionDidChange(range); }
    void scrollRangeToVisible(TextRange range) override { scrolled << range; }

    // Typing at the caret, as the editor does it: the change, then the caret.
    void type(const QString &text)
    {
        const TextRange at = m_model.selection();
        replaceText(at, text);
        m_model.selectionDidChange({ at.location + int(text.size()), 0 });
    }
    void moveCaret(int location) { m_model.selectionDidChange({ location, 0 }); }

    bool allowChanges = true;
    QList<TextRange> scrolled;

private:
    EditorTextModel &m_model;
};

bool isConcealedAt(const EditorTextModel &model, int index)
{
    return model.attributes().attributesAt(index).has(TextAttributes::Concealed);
}

// Which characters of the text are hidden, as a string of '#' and '.'.
QString concealment(const EditorTextModel &model)
{
    QString marks;
    for (int i = 0; i < model.length(); ++i)
        marks += isConcealedAt(model, i) ? u'#' : u'.';
    return marks;
}

} // namespace

class TestEditorTextModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void styledText();
    void rawModeConcealsNothing();
    void editRestylesOnlyChangedLines_data();
    void editRestylesOnlyChangedLines();
    void restyleOfNothingAndReentry();
    void longTextIsStyledAsAskedFor();
    void parseMadeAheadIsTaken();
    void longLinesShowTheirMarksAsTyped();
    void roomForAParseAside_data();
    void roomForAParseAside();
    void editsReadAsTheWholeText_data();
    void editsReadAsTheWholeText();
    void revealLink();
    void revealCodeFence();
    void revealTable();
    void boldMarkersStayHidden();
    void caret_data();
    void caret();
    void backspace_data();
    void backspace();

private:
    std::unique_ptr<EditorTextModel> m_model;
    std::unique_ptr<FakeHost> m_host;
};

void TestEditorTextModel::init()
{
    m_model = std::make_unique<EditorTextModel>();
    m_host = std::make_unique<FakeHost>(*m_model);
}

void TestEditorTextModel::cleanup()
{
    m_host.reset();
    m_model.reset();
}

void TestEditorTextModel::styledText()
{
    m_model->setText(QStringLiteral("# Title\n**b** [l](u)\n- item"));
    QCOMPARE(concealment(*m_model), QStringLiteral("##......##.##.#.####.##...."));
    const TextAttributes &heading = m_model->attributes().attributesAt(3);
    QCOMPARE(testing::describe(heading), QStringLiteral("font=H1 fg=primary para(3.5,16,7,0,0,0)"));
    QCOMPARE(testing::describe(m_model->attributes().attributesAt(10)),
        QStringLiteral("font=Bold fg=primary para(3.5,0,7,0,0,0)"));
    QCOMPARE(m_model->attributes().attributesAt(15).link, QUrl(QStringLiteral("u")));
    QCOMPARE(m_model->attributes().attributesAt(25).paragraph.headIndent, 18.f);
    QCOMPARE(
        testing::describe(m_model->typingAttributes()), testing::describe(m_model->theme().bodyAttributes()));
}

void TestEditorTextModel::rawModeConcealsNothing()
{
    m_model->setText(QStringLiteral("# Title #tag\n- item\n**b**"));
    m_model->setRawMode(true);
    QCOMPARE(concealment(*m_model), QString(m_model->length(), u'.'));
    QCOMPARE(m_model->attributes().attributesAt(0).font, EditorFont::Heading1);
    QCOMPARE(m_model->attributes().attributesAt(9).foreground, EditorColor::TextPrimary); // the hashtag
    QCOMPARE(m_model->attributes().attributesAt(15).paragraph.headIndent, 0.f); // the bullet
    QCOMPARE(m_model->attributes().attributesAt(22).font, EditorFont::Bold);
    // Raw mode moves no caret and handles no Backspace.
    m_host->moveCaret(1);
    QCOMPARE(m_model->selection(), (TextRange { 1, 0 }));
    QVERIFY(!m_model->deleteBackward());
    m_model->setRawMode(false);
    QVERIFY(isConcealedAt(*m_model, 0));
    QCOMPARE(m_model->attributes().attributesAt(9).foreground, EditorColor::TextAccent);
}

void TestEditorTextModel::editRestylesOnlyChangedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("restyled");
    QTest::newRow("a character in the middle of a paragraph") << "one\n\ntwo words\n\nthree" << 7 << 0 << "x"
                                                              << "5+11";
    QTest::newRow("inside a bold span widens to the span")
        << "one\n\nsome **bold** text\n\nthree" << 13 << 0 << "x"
        << "5+20";
    // The lines parsed again are styled again whole: they may read as they
    // did and be styled otherwise (a fence that now opens). Of a paragraph,
    // those from the edit's line on.
    QTest::newRow("the third backtick opens a block") << "one\n``\ncode\nmore" << 6 << 0 << "`"
                                                      << "4+13";
    QTest::newRow("deleting a line of a paragraph restyles the line after it")
        << "one\ntwo\nthree" << 4 << 4 << ""
        << "4+5";
    // What replaced a character has the typing attributes: its line is
    // styled again even where the text reads as it did.
    QTest::newRow("a character replaced by itself") << "one\ntwo" << 5 << 1 << "w"
                                                    << "4+3";
    QTest::newRow("a hidden character replaced by itself") << "a **b**" << 2 << 1 << "*"
                                                           << "0+7";
    QTest::newRow("everything deleted") << "one\ntwo" << 0 << 7 << ""
                                        << "";
    // A key in a row of a long table parses again, and restyles, the rows
    // from the one above it to it, not the table.
    QString table = QStringLiteral("x\n\n| a | b |\n|---|---|\n");
    for (int i = 0; i < 200; ++i)
        table += QStringLiteral("| r %1 | w |\n").arg(i);
    table += QStringLiteral("\ny");
    const int row99 = int(table.indexOf(u"| r 99 "));
    const int row101 = int(table.indexOf(u"| r 101 "));
    QTest::newRow("a key in a row of a long table")
        << table << row99 + 17 << 0 << "x" << QStringLiteral("%1+%2").arg(row99).arg(row101 + 1 - row99);
}

void TestEditorTextModel::editRestylesOnlyChangedLines()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(QString, restyled);
    m_model->setText(text);
    QSignalSpy changed(m_model.get(), &EditorTextModel::attributesChanged);
    m_model->willChangeText();
    m_model->replaceText({ from, removed }, inserted);
    changed.clear(); // the shift of the edit itself
    m_model->textDidChange();
    QStringList ranges;
    for (const TextRange range : m_model->restyler().lastRestyledRanges())
        ranges << QStringLiteral("%1+%2").arg(range.location).arg(range.length);
    QCOMPARE(ranges.join(u','), restyled);
    QCOMPARE(changed.count(), restyled.isEmpty() ? 0 : 1);
    // Whatever was restyled, the result equals styling the new text afresh.
    EditorTextModel fresh;
    fresh.setText(m_model->text());
    QCOMPARE(concealment(*m_model), concealment(fresh));
    for (int i = 0; i < fresh.length(); ++i)
        QVERIFY2(m_model->attributes().attributesAt(i) == fresh.attributes().attributesAt(i),
            qPrintable(QString::number(i)));
    QCOMPARE(
        testing::describe(m_model->typingAttributes()), testing::describe(m_model->theme().bodyAttributes()));
}

namespace {

// A text of about `length` characters: every construct that hides markup or
// spans lines, again and again.
QString longText(int length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        text += QStringLiteral("## Part %1\n\nSome **bold %1** and [a link](u%1) with `code` and #tag%1.\n"
                               "- [ ] item %1\n> quote *%1*\n\n```\ncode %1\n```\n\n")
                    .arg(i);
    }
    return text;
}

// The same text styled in one go, for reference.
std::unique_ptr<EditorTextModel> styledAtOnce(const QString &text)
{
    auto model = std::make_unique<EditorTextModel>();
    model->setText(text);
    model->restyler().ensureStyled({ 0, model->length() });
    return model;
}

// The first offset in range where the two models' attributes differ, or -1.
// Where hidden markup starts is left out: lines that an edit before them
// moved keep the start they were styled with.
int firstDifference(const EditorTextModel &model, const EditorTextModel &reference, TextRange range)
{
    for (int i = range.location; i < range.end(); ++i) {
        TextAttributes ours = model.attributes().attributesAt(i);
        TextAttributes theirs = reference.attributes().attributesAt(i);
        ours.concealedStart = theirs.concealedStart = 0;
        if (!(ours == theirs))
            return i;
    }
    return -1;
}

} // namespace

void TestEditorTextModel::longTextIsStyledAsAskedFor()
{
    const QString text = longText(6 * RestyleEngine::kEagerStyleLength);
    const int length = int(text.size());
    QSignalSpy changed(m_model.get(), &EditorTextModel::attributesChanged);
    m_model->setText(text);
    // Only the start is styled at once, up to the end of a line; whoever
    // shows the text hears that all of it changed.
    const int first = m_model->lineMap()->line(RestyleEngine::kEagerStyleLength - 1)->paragraphRange.end();
    QCOMPARE(m_model->restyler().lastRestyledRanges(), (std::vector<TextRange> { { 0, first } }));
    QCOMPARE(m_model->restyler().pendingRanges(), (std::vector<TextRange> { { first, length - first } }));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<TextRange>(), (TextRange { 0, length }));
    std::unique_ptr<EditorTextModel> reference = styledAtOnce(text);
    QCOMPARE(firstDifference(*m_model, *reference, { 0, first }), -1);

    // The caret far down: its line and the text after it are styled as
    // they would have been at once, and no more than that.
    const int far = int(text.indexOf(u"**bold", 4 * RestyleEngine::kEagerStyleLength)) + 1;
    m_host->moveCaret(far);
    const int farLine = m_model->lineMap()->line(far)->paragraphRange.location;
    QCOMPARE(firstDifference(*m_model, *reference, { farLine, 400 }), -1);
    QCOMPARE(m_model->restyler().pendingRanges().size(), std::size_t(2));

    // Edits before, inside and after what is pending move it with the
    // text; an edit inside it styles what it changed.
    m_host->moveCaret(0);
    m_host->type(QStringLiteral("# New\n\n"));
    const int inPending = int(m_model->text().indexOf(u"Some ", 2 * RestyleEngine::kEagerStyleLength)) + 5;
    m_host->replaceText({ inPending, 0 }, QStringLiteral("**x**"));
    const int inIsland = int(m_model->text().indexOf(u"Some ", farLine + 7)) + 5;
    m_host->replaceText({ inIsland, 4 }, QStringLiteral("\n\n> q\n"));
    const int nearEnd = int(m_model->text().lastIndexOf(u"**bold")) + 7;
    QVERIFY(m_model->restyler().pendingRanges().back().meets({ nearEnd, 1 }));
    m_host->replaceText({ nearEnd, 0 }, QStringLiteral("*new* [x](y) "));
    QVERIFY(!m_model->restyler().pendingRanges().back().meets({ nearEnd, 1 }));
    reference = styledAtOnce(m_model->text());
    const LineMap::Line *edited = m_model->lineMap()->line(nearEnd);
    QVERIFY(edited);
    QCOMPARE(firstDifference(*m_model, *reference, edited->paragraphRange), -1);

    // Asked for everything, the whole text reads as if styled at once (the
    // caret where the reference's stands, as the caret reveals markup).
    m_host->moveCaret(0);
    m_model->restyler().ensureStyled({ 0, m_model->length() });
    QVERIFY(m_model->restyler().pendingRanges().empty());
    QCOMPARE(firstDifference(*m_model, *reference, { 0, m_model->length() }), -1);
}

// A parse made ahead on another thread stands in for the parse of the text
// it was made of: the text reads as if parsed here. A parse of a text of
// another length is left alone.
void TestEditorTextModel::parseMadeAheadIsTaken()
{
    const QString text = longText(2 * RestyleEngine::kEagerStyleLength);
    std::unique_ptr<MarkdownSyntaxTree> ahead
        = std::async(std::launch::async, [text] { return std::make_unique<MarkdownSyntaxTree>(text); }).get();
    m_model->restyler().adoptParse(std::move(ahead));
    m_model->setText(text);
    const std::unique_ptr<EditorTextModel> reference = styledAtOnce(text);
    m_model->restyler().ensureStyled({ 0, m_model->length() });
    QCOMPARE(firstDifference(*m_model, *reference, { 0, m_model->length() }), -1);
    QCOMPARE(m_model->lineMap()->lines.size(), reference->lineMap()->lines.size());

    // Not of the text: parsed here instead.
    m_model->restyler().adoptParse(std::make_unique<MarkdownSyntaxTree>(QStringLiteral("~~other~~")));
    m_model->setText(QStringLiteral("**bold**"));
    QCOMPARE(m_model->attributes().attributesAt(3).font, EditorFont::Bold);
    QCOMPARE(m_model->lineMap()->sourceLength, 8);
}

// Memory for the copy a parse aside reads is made with the parse made
// ahead only where a key may need one: a long top-level quote or paragraph,
// not a long list or table, which keys parse in place, nor a short text.
// A line longer than RestyleEngine::kStyledLineLength keeps the styles
// that cover most of it (a heading's font), its marks shown as typed and its
// emphasis and links plain; the same marks in a shorter line are styled.
void TestEditorTextModel::longLinesShowTheirMarksAsTyped()
{
    const QString marks = QStringLiteral("a *e* and [l](/u) ");
    QString line = QStringLiteral("# ");
    while (line.size() <= RestyleEngine::kStyledLineLength)
        line += marks;
    const QString shortLine = QStringLiteral("# ") + marks;
    m_model->setText(line + QStringLiteral("\n\n") + shortLine);
    m_model->restyler().ensureStyled({ 0, m_model->length() });
    QCOMPARE(m_model->attributes().attributesAt(2).font, EditorFont::Heading1);
    for (const int lineStart : { 0, int(line.size()) + 2 }) {
        const bool isLong = lineStart == 0;
        const TextAttributes &emphasis = m_model->attributes().attributesAt(lineStart + 5);
        QCOMPARE(isConcealedAt(*m_model, lineStart + 4), !isLong);
        QCOMPARE(emphasis.font == EditorFont::Heading1, isLong);
        QCOMPARE(m_model->attributes().attributesAt(lineStart + 13).link.isEmpty(), isLong);
    }
}

void TestEditorTextModel::roomForAParseAside_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("room");
    QTest::newRow("long quote") << "> quoted *w* [l](/u)\n" << 4000 << true;
    QTest::newRow("long paragraph") << "prose *w* [l](/u)\n" << 4000 << true;
    QTest::newRow("long quoted list") << "> - item *w*\n" << 4000 << true;
    QTest::newRow("long list") << "- item *w* [l](/u)\n" << 4000 << false;
    QTest::newRow("long table") << "| a | *w* |\n" << 4000 << false;
    QTest::newRow("short quote") << "> quoted *w* [l](/u)\n" << 100 << false;
}

void TestEditorTextModel::roomForAParseAside()
{
    QFETCH(QString, line);
    QFETCH(int, lines);
    QFETCH(bool, room);
    QString text = line.startsWith(u'|') ? QStringLiteral("| h | i |\n|---|---|\n") : QString();
    text += line.repeated(lines) + QStringLiteral("\ntail\n");
    const QString made = RestyleEngine::roomForAside(MarkdownSyntaxTree(text));
    QCOMPARE(!made.isEmpty(), room);
    if (room)
        QVERIFY(made.capacity() >= text.size());
}

namespace {

// Blocks of every kind whose reading an edit can change for the lines below
// it, again and again.
QString blocksOfEveryKind(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("## Part %1\n\nSome **bold %1** and [a link](u%1) with `code` and #tag%1.\n"
                               "Second line www.example.org/%1\n\n- [ ] item %1\n  - nested %1\n"
                               "- [ ] Task %1 <!-- kelvo:task:0A1B-%1 -->\n\n> quote *%1*\n\n"
                               "```json\ncode %1\n\nmore\n```\n\n| a | b |\n|---|---|\n| %1 | x |\n\n"
                               "Setext %1\n===\n\n1. one\n2. two\n\n<div>\nhtml %1\n</div>\n\n"
                               "    indented %1\n\n---\n\n")
                    .arg(i);
    }
    return text;
}

} // namespace

// Edits of a long text, typed or pasted, the map and the styling following
// each of them in place where they can: afterwards the text reads exactly as
// the same text parsed and styled whole, line by line and character by
// character (the task lines, code blocks, tables and links included).
void TestEditorTextModel::editsReadAsTheWholeText_data()
{
    QTest::addColumn<QString>("anchor"); // the edit is made after its first occurrence past the middle
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("typed"); // one character at a time, each a change of its own
    QTest::addColumn<bool>("inPlace"); // the map follows every change in place
    QTest::addColumn<QString>("before"); // put before the blocks

    QTest::newRow("letters typed in a paragraph") << "Some **bold" << 0 << "more words" << true << true << QString();
    QTest::newRow("a character deleted") << "Some **bo" << 1 << "" << false << true << QString();
    QTest::newRow("a paragraph split") << "Some **bold" << 0 << "\n\n" << true << true << QString();
    QTest::newRow("lines joined") << "Second line www.example.org/" << 4 << "" << false << true << QString();
    QTest::newRow("paste over several blocks") << "with `code`" << 120 << "\n\n# New\n\n- [x] done\n\n| c |\n|---|\n"
                                               << false << true << QString();
    QTest::newRow("blocks deleted") << "\n\n> quote" << 200 << "" << false << true << QString();
    QTest::newRow("a heading made of a paragraph") << ".\nSecond line" << 0 << "\n# " << true << true << QString();
    QTest::newRow("a setext underline under a paragraph") << "www.example.org/" << 3 << "\n---" << true
                                                          << true << QString();
    QTest::newRow("a list item taken into the list") << "  - nested" << 0 << "\n  more of it" << false << true << QString();
    // The part parsed again ends in a list, which a later block may join.
    QTest::newRow("a list marker typed") << "> quote" << 0 << "\n\n- " << true << true << QString();
    QTest::newRow("a task title edited") << "- [ ] Task" << 0 << " now" << true << true << QString();
    QTest::newRow("a task checked") << "- [" << 1 << "x" << false << true << QString();
    QTest::newRow("a fence closed early") << "```json\ncode" << 0 << "\n```" << true << true << QString();
    QTest::newRow("a fence opened in a paragraph") << "Second line" << 0 << "\n```\n"
                                                   << true << true << QString();
    QTest::newRow("the closing fence removed") << "more\n" << 3 << "" << false << false << QString();
    QTest::newRow("a table row added") << "|---|---|\n" << 0 << "| y | z |\n" << true << true << QString();
    QTest::newRow("a table's delimiter row broken") << "|---|-" << 2 << "" << false << true << QString();
    QTest::newRow("an HTML block left open") << "</div>" << 6 << "" << false << true << QString();
    QTest::newRow("a quote continued lazily") << "> quote *" << 0 << "x*\nlazy" << true << true << QString();
    QTest::newRow("code indented into the code above") << "    indented" << 0 << "\n\n    more code\n" << false
                                                       << true << QString();
    QTest::newRow("letters beyond ASCII") << "Some **bold" << 0 << QString::fromUtf16(u"é€😀") << true << true << QString();
    // A definition reaches the links that use its label elsewhere.
    QTest::newRow("a link reference definition") << "Second line" << 0 << "\n\n[u1]: /there\n"
                                                 << false << true << QString();
    // With a link reference definition elsewhere, the blank line typed still
    // ends the bold span above it.
    QTest::newRow("a paragraph split beside a definition") << "Some **bold" << 0 << "\n\n"
                                                           << true << true << "[ref]: /there\n\n";
}

void TestEditorTextModel::editsReadAsTheWholeText()
{
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(bool, typed);
    QFETCH(bool, inPlace);
    QFETCH(QString, before);
    m_model->setText(before + blocksOfEveryKind(400));
    QVERIFY(m_model->length() > 2 * RestyleEngine::kEagerStyleLength);
    const qsizetype found = m_model->text().indexOf(anchor, m_model->length() / 2);
    QVERIFY(found > 0);
    const int at = int(found + anchor.size());
    // The lines around the edit are styled, as they are where the editor
    // shows them.
    m_model->restyler().ensureStyled({ at, 1 });
    const std::shared_ptr<const LineMap> previous = m_model->lineMap();
    if (typed) {
        m_host->replaceText({ at, removed }, QString());
        for (qsizetype i = 0; i < inserted.size(); ++i) {
            const qsizetype length = inserted[i].isHighSurrogate() ? 2 : 1;
            m_host->replaceText({ at + int(i), 0 }, inserted.sliced(i, length));
            i += length - 1;
        }
    } else {
        m_host->replaceText({ at, removed }, inserted);
    }
    const std::shared_ptr<const LineMap> map = m_model->lineMap();
    QCOMPARE(map.get() == previous.get(), inPlace);

    const QString text = m_model->text();
    const MarkdownSyntaxTree tree(text);
    const QStringList expected = testing::describeMap(LineMapBuilder::build(text, tree));
    const QStringList actual = testing::describeMap(*map);
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i)
        QCOMPARE(actual.value(i), expected.value(i));

    m_host->moveCaret(0);
    m_model->restyler().ensureStyled({ 0, m_model->length() });
    const std::unique_ptr<EditorTextModel> reference = styledAtOnce(text);
    QCOMPARE(firstDifference(*m_model, *reference, { 0, m_model->length() }), -1);
}

void TestEditorTextModel::restyleOfNothingAndReentry()
{
    m_model->setText(QStringLiteral("**a** b"));
    m_model->attributes().setAttributes({ 0, 7 }, TextAttributes().setFont(EditorFont::Mono));
    m_model->restyler().restyle(std::vector<TextRange> {});
    QCOMPARE(m_model->attributes().attributesAt(0).font, EditorFont::Mono);
    QVERIFY(m_model->restyler().appliedLineMap());

    // A restyle asked for while one is applied is dropped.
    int nested = 0;
    connect(m_model.get(), &EditorTextModel::attributesChanged, this, [&] {
        if (m_model->restyler().isRestyling() && nested == 0) {
            ++nested;
            m_model->attributes().setAttributes({ 0, 7 }, TextAttributes().setFont(EditorFont::Italic));
            m_model->restyler().restyle();
        }
    });
    m_model->restyler().restyle();
    QCOMPARE(nested, 1);
    QCOMPARE(m_model->attributes().attributesAt(6).font, EditorFont::Italic);
}

void TestEditorTextModel::revealLink()
{
    const QString text = QStringLiteral("see [a](http://x.y) end");
    m_model->setText(text);
    const QString hidden = concealment(*m_model);
    QCOMPARE(hidden, QStringLiteral("....#.#############...."));
    m_host->moveCaret(4); // just before "["
    QCOMPARE(concealment(*m_model), hidden);
    m_host->moveCaret(5); // inside
    QCOMPARE(concealment(*m_model), QString(text.size(), u'.'));
    QCOMPARE(m_model->reveal().revealedRanges(), (std::vector<TextRange> { { 4, 15 } }));
    QVERIFY(!m_host->scrolled.isEmpty());
    m_host->moveCaret(19); // just after ")"
    QCOMPARE(concealment(*m_model), hidden);
    // A selection reveals what its start would.
    m_model->selectionDidChange({ 6, 10 });
    QCOMPARE(concealment(*m_model), QString(text.size(), u'.'));
    m_model->selectionDidChange({ 0, 10 });
    QCOMPARE(concealment(*m_model), hidden);
}

void TestEditorTextModel::revealCodeFence()
{
    m_model->setText(QStringLiteral("a\n```js\nx\n```\nb"));
    QCOMPARE(concealment(*m_model), QStringLiteral("..#####...###.."));
    m_host->moveCaret(8); // the code line
    QCOMPARE(concealment(*m_model), QString(15, u'.'));
    QCOMPARE(m_model->reveal().revealedRanges(), (std::vector<TextRange> { { 2, 6 }, { 10, 4 } }));
    m_host->moveCaret(15);
    QCOMPARE(concealment(*m_model), QStringLiteral("..#####...###.."));
    QVERIFY(m_model->reveal().revealedRanges().empty());
}

void TestEditorTextModel::revealTable()
{
    m_model->setText(QStringLiteral("x\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\ny"));
    QVERIFY(!m_model->reveal().revealedTableGroup());
    m_host->moveCaret(5);
    QCOMPARE(m_model->reveal().revealedTableGroup(), (std::optional<TextRange>(TextRange { 3, 30 })));
    QCOMPARE(m_model->restyler().lastRestyledRanges(), (std::vector<TextRange> { { 3, 30 } }));
    m_host->moveCaret(34);
    QVERIFY(!m_model->reveal().revealedTableGroup());
    QCOMPARE(m_model->restyler().lastRestyledRanges(), (std::vector<TextRange> { { 3, 30 } }));
}

// Bold markers are hidden wherever the caret is; the caret leaves them in
// its direction of travel instead.
void TestEditorTextModel::boldMarkersStayHidden()
{
    m_model->setText(QStringLiteral("a **bold** b"));
    m_host->moveCaret(5);
    QCOMPARE(concealment(*m_model), QStringLiteral("..##....##.."));
    m_host->moveCaret(3); // into the hidden opening "**", moving left
    QCOMPARE(m_model->selection(), (TextRange { 2, 0 }));
    m_host->moveCaret(9); // into the hidden closing "**", moving right
    QCOMPARE(m_model->selection(), (TextRange { 10, 0 }));
}

void TestEditorTextModel::caret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<TextRange>("to");
    QTest::addColumn<int>("expected");
    const QString rule = QStringLiteral("a\n\n---\n\nb");
    QTest::newRow("down onto a rule") << rule << 0 << TextRange { 3, 0 } << 7;
    QTest::newRow("up onto a rule") << rule << 7 << TextRange { 5, 0 } << 2;
    QTest::newRow("down onto an embed") << "a\n![x](y.png)\nb" << 1 << TextRange { 2, 0 } << 14;
    QTest::newRow("a run of block lines") << "a\n\n---\n***\n---\n\nb" << 0 << TextRange { 3, 0 } << 15;
    QTest::newRow("more than ten block lines stop on one")
        << "a\n\n" + QStringLiteral("---\n").repeated(12) + "\nb" << 0 << TextRange { 3, 0 } << 43;
    QTest::newRow("right into a hidden destination") << "[a](http://x.y) z" << 0 << TextRange { 5, 0 } << 15;
    QTest::newRow("left into a hidden destination") << "[a](http://x.y) z" << 16 << TextRange { 5, 0 } << 2;
    QTest::newRow("a selection is not moved") << rule << 0 << TextRange { 3, 3 } << 3;
    QTest::newRow("ordinary text") << "plain text" << 0 << TextRange { 4, 0 } << 4;
    QTest::newRow("past the end") << "abc" << 0 << TextRange { 9, 0 } << 3;
}

void TestEditorTextModel::caret()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(TextRange, to);
    QFETCH(int, expected);
    m_model->setText(text);
    m_host->moveCaret(from);
    m_model->selectionDidChange(to);
    QCOMPARE(m_model->selection().location, expected);
    QCOMPARE(m_model->selectionPolicy().lastCaretLocation(), expected);
}

void TestEditorTextModel::backspace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");
    QTest::newRow("after an embed line") << "![d](p.png)\nx" << 12 << true << "x" << 0;
    QTest::newRow("after a rule") << "a\n\n---\nb" << 7 << true << "a\n\nb" << 3;
    QTest::newRow("after a hidden list marker") << "- item" << 2 << true << "item" << 0;
    QTest::newRow("after a hidden heading marker") << "## Head" << 3 << true << "Head" << 0;
    QTest::newRow("after a hidden closing delimiter") << "**bold**" << 8 << true << "**bold" << 6;
    const QString task = QStringLiteral("- [ ] Buy <!-- kelvo:task:0A1B2C3D -->");
    QTest::newRow("end of a task line")
        << task << int(task.size()) << true << "- [ ] Bu <!-- kelvo:task:0A1B2C3D -->" << 8;
    QTest::newRow("task line without title")
        << "a\n- [ ]  <!-- kelvo:task:0A1B2C3D -->\nb" << 37 << true << "a\nb" << 2;
    QTest::newRow("ordinary character") << "abc" << 2 << false << "abc" << 2;
    QTest::newRow("start of the text") << "- a" << 0 << false << "- a" << 0;
}

void TestEditorTextModel::backspace()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, handled);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);
    m_model->setText(text);
    m_model->setRawMode(true); // place the caret where the test says
    m_host->moveCaret(caret);
    m_model->setRawMode(false);
    QCOMPARE(m_model->deleteBackward(), handled);
    QCOMPARE(m_model->text(), after);
    QCOMPARE(m_model->selection().location, caretAfter);

    // A refused change leaves the text and still places the caret.
    if (handled) {
        m_model->setText(text);
        m_model->setRawMode(true);
        m_host->moveCaret(caret);
        m_model->setRawMode(false);
        m_host->allowChanges = false;
        QVERIFY(m_model->deleteBackward());
        QCOMPARE(m_model->text(), text);
    }
}

QTEST_MAIN(TestEditorTextModel)
#include "tst_editortextmodel.moc"
