/*
 * Checks how a text and its syntax tree become a line map: one kind and range for each line, plus
 * the links and tables found. Small texts are mapped and read back as short signature strings,
 * while larger ones go through a textual dump that also serves to name the first difference
 * between two maps. The later tests start from an existing map and bring it to an edited text by
 * rebuild(), update() or follow(), then hold the result against a map built from scratch. Offsets
 * and lengths count QString characters, so the numbers in the data rows depend on the exact
 * spelling of the texts beside them.
 */
#include "DumpFile.h"
#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>
#include <memory>

using namespace kelvo;

namespace {

// The tree is gone when this returns, and the tests go on reading the map, so they count on the
// map not needing its tree afterwards.
LineMap mapOf(const QString &text)
{
    const MarkdownSyntaxTree tree(text);
    return LineMapBuilder::build(text, tree);
}

// Gives one signature for each line, joined by " / ". The control character that separates table
// cells is shown as ¦, so a cell boundary can be told from a bar inside a cell: "Tbody|1¦2" has
// two cells, "Theader|a | b" has one.
QString kindsOf(const LineMap &map)
{
    QStringList signatures;
    for (const auto &line : map.lines)
        signatures.append(LineMap::signature(line.kind).replace(QChar(0x1F), u'¦'));
    return signatures.join(QStringLiteral(" / "));
}

// Writes location and length, not start and end: "3+2" covers offsets 3 and 4.
QString rangeText(TextRange range)
{
    return QStringLiteral("%1+%2").arg(range.location).arg(range.length);
}

// The kind with the ranges its signature leaves out.
QString describe(const LineMap::Kind &kind)
{
    QString text = LineMap::signature(kind).replace(QChar(0x1F), u'¦');
    if (const auto *fence = std::get_if<LineMap::CodeFence>(&kind))
        text += QStringLiteral(" block=") + rangeText(fence->blockRange);
    else if (const auto *code = std::get_if<LineMap::CodeLine>(&kind))
        text += QStringLiteral(" block=") + rangeText(code->blockRange);
    else if (const auto *row = std::get_if<LineMap::TableRow>(&kind))
        text += QStringLiteral(" group=") + rangeText(row->groupRange);
    return text;
}

// Lines are numbered from 1 and followed by the links, the tables and the length. The fixture test
// compares this output with a stored dump, so a change of wording, order or column width here
// calls for a new stored dump. Contents of table cells show only through the lines' kinds, and
// content hashes do not show at all, which is why differenceOf() compares tables and hashes on its
// own.
QString dump(const QString &text, const LineMap &map)
{
    QString out;
    // The negative widths pad on the right, so ranges and kinds line up in columns; the line's
    // text comes last because its length varies.
    for (std::size_t i = 0; i < map.lines.size(); ++i) {
        const auto &line = map.lines[i];
        out += QStringLiteral("%1 %2 %3 | %4\n")
                   .arg(i + 1, 3)
                   .arg(rangeText(line.paragraphRange), -9)
                   .arg(describe(line.kind), -40)
                   .arg(testing::visible(text.mid(line.paragraphRange.location, line.paragraphRange.length)));
    }
    for (const TextRange link : map.linkRanges)
        out += QStringLiteral("link %1 | %2\n")
                   .arg(rangeText(link), testing::visible(text.mid(link.location, link.length)));
    for (const TableInfo &table : map.tables) {
        QStringList rowText;
        // Rows are listed by the offset at which they start.
        for (const TableLayout::Row &row : table.rows)
            rowText.append(QString::number(row.location));
        // The columns are those of the header row (the first row without one).
        const auto header = std::find_if(
            table.rows.cbegin(), table.rows.cend(), [](const TableLayout::Row &row) { return row.isHeader; });
        const qsizetype columns = header != table.rows.cend() ? header->cells.size()
            : table.rows.isEmpty()                            ? 0
                                                              : table.rows.front().cells.size();
        out += QStringLiteral("table @%1 group=%2 columns=%3 rows=%4\n")
                   .arg(table.groupRange.location)
                   .arg(rangeText(table.groupRange))
                   .arg(columns)
                   .arg(rowText.join(u','));
    }
    out += QStringLiteral("length %1\n").arg(map.sourceLength);
    return out;
}

// Where two maps differ, as a message naming the first difference; empty
// when they are the same in every line, link, table and length.
QString differenceOf(const QString &text, const LineMap &actual, const LineMap &expected)
{
    // The dumps are compared first because they can name the place of a difference. The tables are
    // compared as well, since a table's dump line holds only row offsets and a column count. The
    // equal line counts checked here also keep the index into expected.lines in range in the hash
    // loop below.
    if (dump(text, actual) != dump(text, expected) || actual.tables != expected.tables
        || actual.lines.size() != expected.lines.size()) {
        const QStringList a = dump(text, actual).split(u'\n');
        const QStringList b = dump(text, expected).split(u'\n');
        // Runs to the end of the longer dump. value() gives an empty string past the end of the
        // shorter one, so a missing line is reported as an empty "got" or "expected".
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (a.value(i) != b.value(i))
                return QStringLiteral("got \"%1\", expected \"%2\"").arg(a.value(i), b.value(i));
        }
        // Reached when the dumps agree and only the comparison of the table objects failed.
        return QStringLiteral("the tables differ");
    }
    // Hashes come last: they are absent from the dump, and a stale one would otherwise go
    // unnoticed in a map whose lines look right.
    for (std::size_t i = 0; i < actual.lines.size(); ++i) {
        if (actual.lines[i].contentHash != expected.lines[i].contentHash)
            return QStringLiteral("line %1 has another hash").arg(i + 1);
    }
    return {};
}

// A text and its parse and map, as the editor keeps them between changes.
struct Parsed
{
    // The tree pointer makes this type movable but not copyable. Tree and map belong to this text,
    // and rebuild() is given both as the state before the next change, so the three have to be
    // replaced together.
    QString text;
    std::unique_ptr<MarkdownSyntaxTree> tree;
    LineMap map;
};

// Parses `text` after `previous`, with the map made from the previous one
// where rebuild() makes it; `rebuilt` tells whether it did. The map is
// checked against a whole build.
Parsed parseAfter(const Parsed &previous, const QString &text, bool *rebuilt, QString *difference)
{
    // The new text is parsed in full here; what is under test is the map made from the old map and
    // the two trees, not the parse.
    Parsed next { text, std::make_unique<MarkdownSyntaxTree>(text), {} };
    const LineMap whole = LineMapBuilder::build(text, *next.tree);
    // An empty result means that no map was made from the previous one. That is no failure here:
    // the difference stays empty, and a caller that cares has to look at `rebuilt`.
    std::optional<LineMap> map = LineMapBuilder::rebuild(previous.map, *previous.tree, text, *next.tree);
    *rebuilt = map.has_value();
    *difference = map ? differenceOf(text, *map, whole) : QString();
    // The rebuilt map is handed on rather than the whole one, so a mistake carried from one change
    // to the next can show up later. It is moved from only after it has been compared. Without a
    // rebuilt map the whole build takes its place.
    next.map = map ? std::move(*map) : whole;
    return next;
}

Parsed parsed(const QString &text)
{
    Parsed result { text, std::make_unique<MarkdownSyntaxTree>(text), {} };
    result.map = LineMapBuilder::build(text, *result.tree);
    return result;
}

// The every-construct note three times over, its fence left open at the
// end closed between them: blocks of every kind before and after any
// change.
QString longNote()
{
    // Without the closing fence between the copies, the fence left open in one copy would take the
    // start of the next as code, and that copy would no longer hold the same blocks.
    const QString note = testing::readFixture(QStringLiteral("every-construct.md"));
    const QString closed = QStringLiteral("```\n\n");
    return note + closed + note + closed + note;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the rows for the slot of the same name without that ending, so both names have to
// change together, and a new test has to be declared here to run.
class TestLineMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineLookup();
    void signatures();
    void kinds_data();
    void kinds();
    void codeBlockRanges();
    void tables();
    void tablesUnderText_data();
    void tablesUnderText();
    void tableCells_data();
    void tableCells();
    void keyInALongTableMendsItsRowsInPlace();
    void linkRanges_data();
    void linkRanges();
    void everyConstructFixture();
    void rebuildAfterAChange_data();
    void rebuildAfterAChange();
    void rebuildAfterRandomChanges();
    void followsAnEditWithoutAParse_data();
    void followsAnEditWithoutAParse();
};

// line() takes an offset in the text, not a line number, and gives null where no line holds that
// offset.
void TestLineMap::lineLookup()
{
    const LineMap empty = mapOf(QString());
    QVERIFY(empty.lines.empty());
    QVERIFY(empty.linkRanges.empty());
    QVERIFY(empty.tables.empty());
    QCOMPARE(empty.sourceLength, 0);
    // An empty text has no lines at all, so even offset 0 finds none.
    QVERIFY(!empty.line(0));

    // The break belongs to the line it ends: offsets 0 and 1 are both in "a\n", offset 2 is in
    // "b", and offset 3, the length of the text, is past the last line.
    const LineMap two = mapOf(QStringLiteral("a\nb"));
    QCOMPARE(two.lines.size(), std::size_t(2));
    QCOMPARE(two.line(0)->paragraphRange, (TextRange { 0, 2 }));
    QCOMPARE(two.line(1)->paragraphRange, (TextRange { 0, 2 }));
    QCOMPARE(two.line(2)->paragraphRange, (TextRange { 2, 1 }));
    QVERIFY(!two.line(3));
    QVERIFY(!two.line(-1));

    // A final break does not open another, empty line: "a\n" is one line, and offset 2 at its end
    // has none.
    const LineMap terminated = mapOf(QStringLiteral("a\n"));
    QCOMPARE(terminated.lines.size(), std::size_t(1));
    QVERIFY(!terminated.line(2));

    // CRLF counts as one break of two characters, while a bare CR and the paragraph separator are
    // breaks of one. So "a\r\n" is 0+3, "b\r" is 3+2, "c" with its separator is 5+2, and "d" is
    // 7+1.
    const LineMap crlf = mapOf(QStringLiteral("a\r\nb\rc\u2029d"));
    QStringList ranges;
    for (const auto &line : crlf.lines)
        ranges.append(rangeText(line.paragraphRange));
    QCOMPARE(ranges, (QStringList { "0+3", "3+2", "5+2", "7+1" }));
}

void TestLineMap::signatures()
{
    // Equal text, different kinds: equal hashes, different signatures.
    const LineMap same = mapOf(QStringLiteral("- a\n```\n- a\n```\n"));
    QCOMPARE(same.lines[0].contentHash, same.lines[2].contentHash);
    QVERIFY(LineMap::signature(same.lines[0].kind) != LineMap::signature(same.lines[2].kind));
    QVERIFY(!LineMap::sameSignature(same.lines[0].kind, same.lines[2].kind));

    // A task's signature carries its state, its identifier and its title, so ticking the box alone
    // is enough to make the signature differ.
    const LineMap open = mapOf(QStringLiteral("- [ ] Buy <!-- kelvo:task:0A1B2C3D -->"));
    const LineMap done = mapOf(QStringLiteral("- [x] Buy <!-- kelvo:task:0A1B2C3D -->"));
    QCOMPARE(LineMap::signature(open.lines[0].kind), QStringLiteral("tfalse|0A1B2C3D|Buy"));
    QCOMPARE(LineMap::signature(done.lines[0].kind), QStringLiteral("ttrue|0A1B2C3D|Buy"));
    QVERIFY(!LineMap::sameSignature(open.lines[0].kind, done.lines[0].kind));

    // Joined with a plain bar, both rows would read "a|b|c". The signature has to keep the cell
    // boundaries apart from bars typed inside the cells.
    const LineMap::Kind left
        = LineMap::TableRow { QStringList { "a|b", "c" }, LineMap::TableRowKind::Body, {} };
    const LineMap::Kind right
        = LineMap::TableRow { QStringList { "a", "b|c" }, LineMap::TableRowKind::Body, { 5, 5 } };
    QVERIFY(LineMap::signature(left) != LineMap::signature(right));
    QVERIFY(!LineMap::sameSignature(left, right));
    // Ranges are not part of a signature.
    const LineMap::Kind moved
        = LineMap::TableRow { QStringList { "a|b", "c" }, LineMap::TableRowKind::Body, { 9, 1 } };
    QVERIFY(LineMap::sameSignature(left, moved));
    QCOMPARE(LineMap::signature(left), LineMap::signature(moved));
}

// The letter that opens a signature gives the kind, as the rows show: h heading, b body, r rule, q
// quote, u bullet, o ordered item, c checklist item, t task, f fence, l code line, d embed, T
// table row and H HTML. What follows the letter are the details that tell two lines of one kind
// apart. Each row expects one signature for each line of its text, blank lines included.
void TestLineMap::kinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("heading and body") << "# Title\nText"
                                      << "h1 / b";
    // The underline takes the heading's kind too, so both lines count as the heading.
    QTest::newRow("setext heading, both lines") << "Title\n==="
                                                << "h1 / h1";
    QTest::newRow("setext level 2") << "Title\n---"
                                    << "h2 / h2";
    // The parser reports a setext heading one line too long, and from the
    // first of the definitions above its text.
    QTest::newRow("setext heading ends at its underline") << "Foo\n---\nbar\nbaz"
                                                          << "h2 / h2 / b / b";
    QTest::newRow("setext heading ends at its underline, final break") << "Foo\n---\nbar\nbaz\n"
                                                                       << "h2 / h2 / b / b";
    // The first "---" has no paragraph above it and is a rule. Each later one underlines the line
    // before it, which is why the same three characters give r once and h2 twice.
    QTest::newRow("setext headings between rules") << "---\nFoo\n---\nBar\n---\nBaz"
                                                   << "r / h2 / h2 / h2 / h2 / b";
    QTest::newRow("setext heading under a definition") << "[foo]: /url\nbar\n==="
                                                       << "b / h1 / h1";
    QTest::newRow("definition under a setext heading") << "Foo\n===\n[foo]: /url"
                                                       << "h1 / h1 / b";
    QTest::newRow("setext heading and a blank line") << "Foo\n===\n\nbar"
                                                     << "h1 / h1 / b / b";
    QTest::newRow("setext heading and a rule") << "Foo\n---\n---"
                                               << "h2 / h2 / r";
    QTest::newRow("two-line setext heading") << "Foo\nbar\n---\nbaz"
                                             << "h2 / h2 / h2 / b";
    // The item's first line goes to the bullet even though it is heading text; only the underline
    // keeps the heading's kind.
    QTest::newRow("setext heading in a list item") << "- Foo\n  ---\n  bar"
                                                   << "u0,2 / h2 / b";
    // The outermost quote decides: a nested quote or a list inside it does not change the line's
    // kind or its depth.
    QTest::newRow("quotes all depth 1") << "> a\n> > b\n> - c"
                                        << "q1 / q1 / q1";
    QTest::newRow("quote keeps its checklist") << "> - [ ] x"
                                               << "q1";
    // The second line has no marker but continues the quoted paragraph, so it belongs to the quote
    // all the same.
    QTest::newRow("lazy quote line") << "> a\nb"
                                     << "q1 / q1";
    // The first number is the nesting depth, the second the characters before the item's text: "-
    // " gives 2, and "  - " gives 4.
    QTest::newRow("bullets") << "- a\n  - b"
                             << "u0,2 / u1,4";
    QTest::newRow("star and plus bullets") << "* a\n\n+ b"
                                           << "u0,2 / b / u0,2";
    // After the state come the depth and the spaces before the marker: "- [ ] a" gives 0,0, and
    // the nested "  - [x] b" below gives 1,2.
    QTest::newRow("checklist items") << "- [ ] a\n- [x] b"
                                     << "cfalse,0,0 / ctrue,0,0";
    QTest::newRow("nested checklist") << "- a\n  - [x] b"
                                      << "u0,2 / ctrue,1,2";
    QTest::newRow("task line in a list") << "- [ ] Call <!-- kelvo:task:0A1B2C3D -->"
                                         << "tfalse|0A1B2C3D|Call";
    // The same marker makes a task only on a line that is not indented; under another item the
    // line falls back to a checklist item.
    QTest::newRow("indented task line is a checklist item")
        << "- a\n  - [ ] Call <!-- kelvo:task:0A1B2C3D -->"
        << "u0,2 / cfalse,1,2";
    QTest::newRow("task line outside a list") << "Text\n\n- [x] T <!-- kelvo:task:ABCDEF12 -->"
                                              << "b / b / ttrue|ABCDEF12|T";
    // Depth, characters before the text, then the number: "10. " is four characters long, hence
    // o0,4,10. In the nested row below, three spaces and "1. " make 6.
    QTest::newRow("ordered") << "1. one\n10. ten"
                             << "o0,3,1 / o0,4,10";
    QTest::newRow("ordered with paren") << "3) three"
                                        << "o0,3,3";
    QTest::newRow("ordered item never a checklist") << "1. [ ] x"
                                                    << "o0,3,1";
    QTest::newRow("nested ordered") << "1. a\n   1. b"
                                    << "o0,3,1 / o1,6,1";
    // A dash followed by a tab, or by nothing as in the next row, leaves the line as body.
    QTest::newRow("tab after marker") << "-\tb"
                                      << "b";
    QTest::newRow("empty item") << "-\n- a"
                                << "b / u0,2";
    // A fence says whether it opens the block, and a code line says where it stands in it: only,
    // first, middle or last. Both repeat the language of the opening fence.
    QTest::newRow("closed fence") << "```json\n{}\n```"
                                  << "ftrue,json / lonly,json / ffalse,json";
    QTest::newRow("tilde fence") << "~~~\na\n~~~"
                                 << "ftrue, / lonly, / ffalse,";
    // With no closing fence the block runs to the end of the text, so "b" is the last code line
    // and no closing fence line follows.
    QTest::newRow("unclosed fence") << "```\na\nb"
                                    << "ftrue, / lfirst, / llast,";
    QTest::newRow("fence alone") << "```"
                                 << "ftrue,";
    QTest::newRow("three content lines") << "```\na\nb\nc\n```"
                                         << "ftrue, / lfirst, / lmiddle, / llast, / ffalse,";
    // Indented code has no fence lines, so its first line is already a code line, and the language
    // is empty.
    QTest::newRow("indented code") << "    a\n    b"
                                   << "lfirst, / llast,";
    // Four spaces make the line code, so the backticks are content and open nothing.
    QTest::newRow("indented code that reads like a fence") << "    ```\n    x"
                                                           << "lfirst, / llast,";
    // A closing fence has to be at least as long as the opening one. Three backticks do not close
    // four, so the second line is the block's only content.
    QTest::newRow("closing fence shorter than the opening") << "````\n```"
                                                            << "ftrue, / lonly,";
    // A fence that opens a list item leaves the line to the item.
    QTest::newRow("fence alone in a list item") << "- ```"
                                                << "u0,2";
    QTest::newRow("fenced code opening a list item") << "- ```js\n  x\n  ```"
                                                     << "u0,2 / lonly,js / ffalse,js";
    QTest::newRow("fenced code opening a numbered item") << "1. ~~~\n   x\n   y"
                                                         << "o0,3,1 / lfirst, / llast,";
    QTest::newRow("code in a list") << "- a\n\n  ```\n  x\n  ```"
                                    << "u0,2 / b / ftrue, / lonly, / ffalse,";
    QTest::newRow("embed line") << "![Drawing](assets/d.png)"
                                << "dDrawing|assets/d.png";
    QTest::newRow("embed in a list stays a bullet") << "- ![a](b)"
                                                    << "u0,2";
    // Without a delimiter row under it, a line of bars is no table.
    QTest::newRow("lone table row is body") << "|a|b|"
                                            << "b";
    QTest::newRow("html block") << "<div>\nx\n</div>"
                                << "H / H / H";
    QTest::newRow("thematic breaks") << "a\n\n---\n***"
                                     << "b / b / r / r";
    QTest::newRow("CRLF") << "# T\r\n- a\r\n- [ ] b\r\n"
                          << "h1 / u0,2 / cfalse,0,0";
    QTest::newRow("bare CR") << "a\r# b\r- c"
                             << "b / h1 / u0,2";
    QTest::newRow("blank lines are body") << "a\n\n\nb"
                                          << "b / b / b / b";
}

void TestLineMap::kinds()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(kindsOf(mapOf(text)), expected);
}

// The block's range runs from the opening fence to the end of the closing one, without the break
// after it. Here that is 3+11 in a text of 15 characters, and the fence and the code line both
// carry it.
void TestLineMap::codeBlockRanges()
{
    const QString text = QStringLiteral("x\n\n```js\na\n```\n");
    const LineMap map = mapOf(text);
    const auto &fence = std::get<LineMap::CodeFence>(map.lines[2].kind);
    QCOMPARE(text.mid(fence.blockRange.location, fence.blockRange.length), QStringLiteral("```js\na\n```"));
    QCOMPARE(std::get<LineMap::CodeLine>(map.lines[3].kind).blockRange, fence.blockRange);
}

// A table shows up twice in the map: as a kind on each of its lines, and as an entry in `tables`
// with the parsed rows. These checks tie the two together.
void TestLineMap::tables()
{
    const QString text = QStringLiteral("| a | b |\n|---|:-:|\n| 1 | 2 |\n");
    const LineMap map = mapOf(text);
    QCOMPARE(kindsOf(map), QStringLiteral("Theader|a¦b / Tseparator| / Tbody|1¦2"));
    // Each of the three lines is ten characters with its break, so the group is 0+30. Unlike a
    // code block's range, it includes the last line break.
    const TextRange group { 0, int(text.size()) };
    for (const auto &line : map.lines)
        QCOMPARE(std::get<LineMap::TableRow>(line.kind).groupRange, group);
    QCOMPARE(map.tables.size(), std::size_t(1));
    // A table is looked up by the offset its group starts at; offset 1 lies inside the table and
    // still finds nothing.
    QVERIFY(map.table(0));
    QVERIFY(!map.table(1));
    const TableInfo &table = *map.table(0);
    QCOMPARE(table.groupRange, group);
    // The body row starts at offset 20. The delimiter row at 10 is not among the table's rows, so
    // the list goes straight from 0 to 20.
    const int body = map.lines[2].paragraphRange.location;
    QCOMPARE(table.rows,
        (QList<TableLayout::Row> { { 0, { QStringLiteral("a"), QStringLiteral("b") }, true },
            { body, { QStringLiteral("1"), QStringLiteral("2") }, false } }));
    const EditorTheme theme;
    // Two columns and two rows are measured: the delimiter row gets no height of its own, and
    // asking for one at its offset gives nothing.
    QCOMPARE(table.measured(&theme).columnWidths.size(), 2);
    QCOMPARE(table.measured(&theme).rowHeights.size(), 2);
    QVERIFY(table.rowHeight(0, &theme));
    QVERIFY(!table.rowHeight(map.lines[1].paragraphRange.location, &theme));

    // "Text" and the two breaks take six characters, so the table is found at offset 6. A header
    // without body rows is still a table, with one row.
    const LineMap headerOnly = mapOf(QStringLiteral("Text\n\n| a | b |\n|---|---|"));
    QCOMPARE(kindsOf(headerOnly), QStringLiteral("b / b / Theader|a¦b / Tseparator|"));
    QVERIFY(headerOnly.table(6));
    QCOMPARE(headerOnly.table(6)->rows.size(), 1);

    // Inside a quote the lines stay quote lines and no table is recorded for them.
    const LineMap quoted = mapOf(QStringLiteral("> | a |\n> |---|\n> | 1 |"));
    QCOMPARE(kindsOf(quoted), QStringLiteral("q1 / q1 / q1"));
    QVERIFY(quoted.tables.empty());

    // The item's first line goes to the bullet, so the table's header line has no table kind here,
    // while the lines under it do.
    const LineMap inList = mapOf(QStringLiteral("- | a |\n  |---|\n  | 1 |"));
    QCOMPARE(kindsOf(inList), QStringLiteral("u0,2 / Tseparator| / Tbody|1"));
}

// The parser starts a table that takes over a paragraph's last line at the
// paragraph's first line; the lines above the header row stay text.
void TestLineMap::tablesUnderText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("group"); // the table's lines
    QTest::newRow("one line") << "Intro line\n| h1 | h2 |\n| -- | -- |\n| v1 | v2 |"
                              << "b / Theader|h1¦h2 / Tseparator| / Tbody|v1¦v2"
                              << "| h1 | h2 |\n| -- | -- |\n| v1 | v2 |";
    QTest::newRow("two lines") << "Intro line\nsecond *line*\n| h1 | h2 |\n| -- | -- |\n"
                               << "b / b / Theader|h1¦h2 / Tseparator|"
                               << "| h1 | h2 |\n| -- | -- |\n";
    // The group starts at the beginning of the header's line, so the indentation inside the list
    // item is part of it.
    QTest::newRow("in a list item") << "- Intro\n  | h1 |\n  | -- |\n  | v1 |"
                                    << "u0,2 / Theader|h1 / Tseparator| / Tbody|v1"
                                    << "  | h1 |\n  | -- |\n  | v1 |";
    QTest::newRow("header cells with markup") << "Intro\n| **b** | `c` |\n|---|---|"
                                              << "b / Theader|b¦c / Tseparator|"
                                              << "| **b** | `c` |\n|---|---|";
}

void TestLineMap::tablesUnderText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, group);
    const LineMap map = mapOf(text);
    QCOMPARE(kindsOf(map), expected);
    QCOMPARE(map.tables.size(), std::size_t(1));
    const TextRange range = map.tables.front().groupRange;
    QCOMPARE(text.mid(range.location, range.length), group);
    // A row's location is the start of its line, not its first bar. In the list item the first bar
    // is at 10 in the text and at 2 in the group, which gives 8, the start of the second line.
    // This holds only while the text above the table has no bar of its own.
    QCOMPARE(map.tables.front().rows.front().location, int(text.indexOf(u'|')) - int(group.indexOf(u'|')));
}

void TestLineMap::tableCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // An empty cell keeps its place, so the cells after it do not slide into the wrong column.
    QTest::newRow("empty cells are kept") << "| a | |\n|---|---|\n| | b |"
                                          << "Theader|a¦ / Tseparator| / Tbody|¦b";
    QTest::newRow("inline markup reads as text") << "| **Total** `x` | [home](b) |\n|---|---|"
                                                 << "Theader|Total x¦home / Tseparator|";
    // The escaped bar belongs to the cell, so the header has one cell, which matches the single
    // column of the delimiter row.
    QTest::newRow("escaped bar") << "| a \\| b |\n|---|"
                                 << "Theader|a | b / Tseparator|";
    // A row with too few cells is filled up with empty ones to the header's two columns.
    QTest::newRow("short body row") << "| a | b |\n|---|---|\n| 1 |"
                                    << "Theader|a¦b / Tseparator| / Tbody|1¦";
    QTest::newRow("non-ASCII cells, trimmed of every space") << QStringLiteral(
        "| é\u3000 | \u00A0ü 😀 |\n|---|---|") << QStringLiteral("Theader|é¦ü 😀 / Tseparator|");
}

void TestLineMap::tableCells()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(kindsOf(mapOf(text)), expected);
}

// A key in a long table mends the table's rows where they stand (a row
// typed in fits the room its list was made with): the map reads as the new
// text's, and the table's rows are not copied.
void TestLineMap::keyInALongTableMendsItsRowsInPlace()
{
    QString text = QStringLiteral("| h | i |\n|---|---|\n");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("| a %1 | *w* |\n").arg(i);
    MarkdownSyntaxTree tree(text);
    LineMap map = LineMapBuilder::build(text, tree);
    QCOMPARE(map.tables.size(), std::size_t(1));
    // QList shares its data until one holder writes to it. An unchanged address therefore shows
    // that the rows were neither copied nor moved; a copy of the list kept in this test would
    // itself force the next change to detach and move them.
    const TableLayout::Row *rows = map.tables.front().rows.constData();
    // The edits build on one another: text, tree and map are carried from one to the next, so
    // their order matters.
    const struct
    {
        const char *what;
        QString anchor;
        QString inserted;
    } edits[] = {
        { "a row typed at the end", QStringLiteral("| a 1999 | *w* |\n"), QStringLiteral("| new | row |\n") },
        { "a row typed in the middle", QStringLiteral("| a 999 | *w* |\n"),
            QStringLiteral("| mid | row |\n") },
        { "a cell changed", QStringLiteral("| a 5"), QStringLiteral("x") },
    };
    for (const auto &edit : edits) {
        // The edit goes in just after the anchor. The tail counts the characters behind it, which
        // the insertion leaves alone, so it is right for the old text and the new one alike.
        const int at = int(text.indexOf(edit.anchor) + edit.anchor.size());
        const int tail = int(text.size()) - at;
        text.insert(at, edit.inserted);
        // The tree has to be updated first: it fills in the change that the map's update then
        // works from.
        MarkdownSyntaxTree::Change change;
        QVERIFY2(tree.update(text, at, tail, &change), edit.what);
        QVERIFY2(LineMapBuilder::update(map, text, tree, change), edit.what);
        const LineMap fresh = mapOf(text);
        QVERIFY2(map.tables == fresh.tables, edit.what);
        QVERIFY2(map.tables.front().rows.constData() == rows, edit.what);
    }
}

void TestLineMap::linkRanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The first link is six characters long, " and " takes five, so the image starts at 11. Its
    // exclamation mark counts, which makes it 7 long.
    QTest::newRow("link and image") << "[a](b) and ![c](d)" << QStringList { "0+6", "11+7" };
    // Both are listed, the outer link before the image it encloses, so ranges in the list may
    // overlap.
    QTest::newRow("image inside a link") << "[![c](d)](e)" << QStringList { "0+12", "1+7" };
    // The angle brackets are part of the first range; the two bare addresses are found without
    // any.
    QTest::newRow("autolinks") << "<http://a.b> www.c.de http://e.fg"
                               << QStringList { "0+12", "13+8", "22+11" };
    QTest::newRow("links in quotes") << "> [a](b)" << QStringList { "2+6" };
    // Inside a code span the brackets are plain text, so there is no link.
    QTest::newRow("no links") << "text `[a](b)`" << QStringList {};
}

void TestLineMap::linkRanges()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList ranges;
    for (const TextRange range : mapOf(text).linkRanges)
        ranges.append(rangeText(range));
    QCOMPARE(ranges, expected);
}

void TestLineMap::everyConstructFixture()
{
    const QString text = testing::readFixture(QStringLiteral("every-construct.md"));
    // An empty fixture would leave nothing to compare, so it fails here first.
    QVERIFY(!text.isEmpty());
    const QString message
        = testing::compareWithDump(dump(text, mapOf(text)), QStringLiteral("every-construct.linemap.txt"));
    QVERIFY2(message.isEmpty(), qPrintable(message));
}

// A change in the middle of a long note, of the kinds that make the parser
// read the lines around it otherwise: the map made from the previous one is
// the map of the whole text.
void TestLineMap::rebuildAfterAChange_data()
{
    QTest::addColumn<QString>("anchor"); // the change is made after its first occurrence past the middle
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("rebuilds");

    QTest::newRow("letter") << "Rules below" << 0 << "x" << true;
    QTest::newRow("line break") << "Rules below" << 0 << "\n" << true;
    QTest::newRow("blank line") << "Rules below:\n" << 0 << "\n\n" << true;
    QTest::newRow("opening fence") << "Rules below:\n" << 0 << "```\n" << true;
    QTest::newRow("setext underline") << "Rules below:\n" << 0 << "===\n" << true;
    QTest::newRow("delimiter row") << "| not | a table |\n" << 0 << "|---|---|\n" << true;
    QTest::newRow("quote marker") << "Rules below:\n\n" << 0 << "> " << true;
    QTest::newRow("list marker") << "Rules below:\n\n" << 0 << "- " << true;
    QTest::newRow("indented code") << "Rules below:\n\n" << 0 << "    " << true;
    QTest::newRow("html block") << "Rules below:\n\n" << 0 << "<div>\n" << true;
    // The three characters after the anchor are the closing backticks. Without them the lines that
    // follow are read as code until another fence closes the block.
    QTest::newRow("closing fence removed") << "[1, 2, 3]\n" << 3 << "" << true;
    // The one character removed is the line break after the colon.
    QTest::newRow("lines joined") << "Rules below:" << 1 << "" << true;
    // A definition can turn brackets anywhere in the text into links, far from the line it is
    // typed on, so here no map is expected from the previous one.
    QTest::newRow("link reference definition") << "Rules below:\n\n"
                                               << 0 << "[a]: https://a.example\n\n"
                                               << false;
}

void TestLineMap::rebuildAfterAChange()
{
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(bool, rebuilds);
    const Parsed before = parsed(longNote());
    // Half of the length falls in the middle of the second copy, so there is always a whole copy
    // of the note before the change.
    const qsizetype found = before.text.indexOf(anchor, before.text.size() / 2);
    QVERIFY(found > 0);
    const qsizetype at = found + anchor.size();
    QString text = before.text;
    text.replace(at, removed, inserted);
    bool rebuilt = false;
    QString difference;
    parseAfter(before, text, &rebuilt, &difference);
    QCOMPARE(rebuilt, rebuilds);
    // This says something only where a map was rebuilt; for a row that expects none, the check of
    // `rebuilt` above is the whole test.
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Random changes one after another, each map made from the one before: the
// map is always the map of the whole text, so nothing drifts.
void TestLineMap::rebuildAfterRandomChanges()
{
    // Mostly markers that open, close or reinterpret blocks, so that a single insertion can change
    // how the lines after it are read.
    const QStringList pieces { QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("\n\n"),
        QStringLiteral("```\n"), QStringLiteral("~~~"), QStringLiteral("---\n"), QStringLiteral("===\n"),
        QStringLiteral("| a | b |\n|---|---|\n"), QStringLiteral("| c |"), QStringLiteral("> "),
        QStringLiteral("- "), QStringLiteral("1. "), QStringLiteral("# "), QStringLiteral("    "),
        QStringLiteral("`"), QStringLiteral("**"), QStringLiteral("[l](u)"), QStringLiteral("<div>\n"),
        QStringLiteral("- [ ] "), QStringLiteral("www.example.org "), QStringLiteral("![d](a.png)\n") };
    // The seed is fixed, so each run makes the same changes and the number in a failure message
    // leads back to the same one.
    QRandomGenerator random(58);
    Parsed current = parsed(longNote());
    int rebuilt = 0;
    for (int change = 0; change < 400; ++change) {
        QString text = current.text;
        // The bound is exclusive, so adding one lets the offset reach the end of the text.
        const int at = int(random.bounded(int(text.size()) + 1));
        // About one change in three removes 1 to 24 characters. An offset at the very end is
        // pulled back by one, since nothing could be removed there: in a text of 5 characters, 5
        // becomes 4 and the last one goes. An empty text only gets insertions.
        if (random.bounded(3) == 0 && !text.isEmpty())
            text.remove(std::min(at, int(text.size()) - 1), int(random.bounded(1, 25)));
        else
            text.insert(at, pieces[random.bounded(int(pieces.size()))]);
        bool didRebuild = false;
        QString difference;
        // `current` is both the argument and the target: the new state is finished before it
        // replaces the old one, whose tree and map are needed until then.
        current = parseAfter(current, text, &didRebuild, &difference);
        QVERIFY2(
            difference.isEmpty(), qPrintable(QStringLiteral("change %1: %2").arg(change).arg(difference)));
        // Counted because a rebuild that gave up each time would pass every comparison above,
        // having no map to compare.
        rebuilt += didRebuild ? 1 : 0;
    }
    // Most changes leave blocks before and after them as they were.
    QVERIFY2(rebuilt > 200, qPrintable(QString::number(rebuilt)));
}

void TestLineMap::followsAnEditWithoutAParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    // Whether the edit leaves every block as it was, so that the map reads
    // as the new text's but for the links of the lines it touched.
    QTest::addColumn<bool>("asBuilt");

    // Each line is 11 characters with its break, so offset 13 is the "b" of the second line.
    // Offset 10 with 3 removed takes out the first break and the next "> ", which leaves one
    // quoted line with both links.
    const QString quote = QStringLiteral("> a [k](t)\n> b [l](u)\n> c [m](v)\n");
    QTest::newRow("a key in a quote's line") << quote << 13 << 0 << "x" << true;
    QTest::newRow("a line break typed there") << quote << 13 << 0 << "\n> " << true;
    QTest::newRow("two lines of it joined") << quote << 10 << 3 << "" << true;
    // The lines go in before "a", inside the fences, so the positions of the code lines and the
    // block's range are no longer those of the old map.
    QTest::newRow("lines pasted into a fenced block") << "```\na\n```\nafter\n"
                                                      << 4 << 0 << "b\nc\n"
                                                      << false;
    // Offset 5 with 4 removed takes out a line break and the backticks. "b" then follows in an
    // open block and would be code, which only a parse can tell.
    QTest::newRow("a code block's closing fence taken away") << "```\na\n```\nb\n" << 5 << 4 << "" << false;
    QTest::newRow("a key in a table's row") << "| a |\n|---|\n| b |\n| c |\n\nd [l](u)\n"
                                            << 14 << 0 << "x" << false;
    // Takes out everything from after the first bar of row "b" up to the "c" of the next row, so
    // the two rows become the single line "|c |".
    QTest::newRow("a table's rows deleted") << "| a |\n|---|\n| b |\n| c |\n\nd\n" << 13 << 7 << "" << false;
    QTest::newRow("typed at the end, no final line break") << "# a\nb" << 5 << 0 << "c" << true;
    // Offset 4 is the end of the text, after the break, so the letter starts a line that the old
    // map does not have.
    QTest::newRow("a line typed after the final line break") << "# a\n" << 4 << 0 << "b" << true;
    QTest::newRow("typed at the start") << "a\n\n- b\n" << 0 << 0 << "x" << true;
    QTest::newRow("everything deleted") << "a\n> b\n" << 0 << 6 << "" << true;
    // Offset 9 is the first letter of the title. The line still looks like a task afterwards, but
    // it is not expected to count as one until the text is parsed.
    QTest::newRow("a task's line typed in: no card on it")
        << "a\n\n- [ ] Buy <!-- kelvo:task:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D -->\n"
        << 9 << 0 << "x" << false;
}

// While the text's parse is made on another thread, the map follows the
// edits without one: its lines are always the text's lines and keep their
// kinds, those after the edit move with it, and where the edit leaves the
// blocks as they were, it is the map of the new text but for the links of
// the lines the edit touched.
void TestLineMap::followsAnEditWithoutAParse()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(bool, asBuilt);
    const LineMap before = mapOf(text);
    QString next = text;
    next.replace(from, removed, inserted);
    LineMap map = before;
    // The last argument is the length of the unchanged text after the edit: for the two joined
    // lines, 33 - 10 - 3 = 20. The range returned is in the new text and has to cover at least
    // what was inserted.
    const TextRange read = LineMapBuilder::follow(map, next, from, int(text.size()) - from - removed);
    QCOMPARE(map.sourceLength, next.size());
    QVERIFY(read.location <= from && read.end() >= from + inserted.size());
    std::vector<TextRange> lines;
    for (const LineMap::Line &line : map.lines)
        lines.push_back(line.paragraphRange);
    // However little is known about the kinds, the lines have to be cut exactly as the new text
    // is.
    QCOMPARE(lines, LineMapBuilder::paragraphRanges(next));
    // Negative when more was removed than inserted: the joined lines give -3, so a line that began
    // at 22 is looked for at 19.
    const int shift = int(next.size() - text.size());
    int at = 0;
    for (const LineMap::Line &line : before.lines) {
        // Lines that end before the range read keep their number as well as their kind, so the
        // index into the old map also serves for the new one.
        if (line.paragraphRange.end() <= read.location) {
            QCOMPARE(LineMap::signature(map.lines[std::size_t(at)].kind), LineMap::signature(line.kind));
        } else if (line.paragraphRange.location >= read.end() - shift) {
            const LineMap::Line *moved = map.line(line.paragraphRange.location + shift);
            QVERIFY(moved);
            QCOMPARE(moved->contentHash, line.contentHash);
            QCOMPARE(LineMap::signature(moved->kind), LineMap::signature(line.kind));
        }
        ++at;
    }
    // Links that touch the range read have to be gone: their places can no longer be relied on
    // without a parse.
    for (const TextRange link : map.linkRanges)
        QVERIFY(link.end() <= read.location || link.location >= read.end());
    const auto task
        = [](const LineMap::Line &line) { return std::holds_alternative<LineMap::TaskBlock>(line.kind); };
    // Splitting or joining lines must not leave the task kind on a line without its marker, nor on
    // one that has taken in a second.
    for (const LineMap::Line &line : map.lines) {
        if (task(line))
            QCOMPARE(
                next.sliced(line.paragraphRange.location, line.paragraphRange.length).count(u"kelvo:task"),
                1);
    }
    // Where the blocks have changed, the kinds may differ from a whole build, so the comparison
    // below does not apply. The tag has to match the name of its data row to the letter, or the
    // check for the task row is silently skipped.
    if (!asBuilt) {
        if (QTest::currentDataTag() == QStringLiteral("a task's line typed in: no card on it"))
            QVERIFY(std::none_of(map.lines.begin(), map.lines.end(), task));
        return;
    }
    // From here on the edit is one that leaves the blocks alone, so kinds, block ranges and line
    // ranges all have to equal those of a fresh build.
    const LineMap built = mapOf(next);
    QStringList got;
    QStringList want;
    for (std::size_t i = 0; i < map.lines.size(); ++i)
        got << ::describe(map.lines[i].kind) + u' ' + rangeText(map.lines[i].paragraphRange);
    for (std::size_t i = 0; i < built.lines.size(); ++i)
        want << ::describe(built.lines[i].kind) + u' ' + rangeText(built.lines[i].paragraphRange);
    QCOMPARE(got, want);
    // The fresh map also has the links within the range read. They are left out by the same test
    // used above, so that only links both maps should hold are compared.
    std::vector<TextRange> links;
    for (const TextRange link : built.linkRanges) {
        if (link.end() <= read.location || link.location >= read.end())
            links.push_back(link);
    }
    QCOMPARE(map.linkRanges, links);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the code moc
// generates for it has to be included at the end, after the class.
QTEST_MAIN(TestLineMap)
#include "tst_linemap.moc"
