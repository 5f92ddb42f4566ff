/*
 * Tests how single lines are classified by BlockLine::parse() and how MarkdownTaskScanner finds
 * the task lines of a text. The cases are table rows: a _data function fills the columns and the
 * test of the same name runs once per row. For parse(), describe() turns the result into one
 * string, so a row fixes the kind of line and its fields together. The scanner tests then check
 * that only full task lines give a marker, in text order.
 */
#include "MarkdownEditor/core/BlockLine.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"

#include <QtTest/QTest>

using namespace kelvo;

namespace {

// One readable text per classification, so a table row states it in full.
QString describe(const std::optional<BlockLine> &line)
{
    if (!line)
        return QStringLiteral("none");
    // The flag goes in as a number, which is why the expected texts say done=0 or done=1.
    if (const auto *t = line->taskBlock())
        return QStringLiteral("task «%1» id=%2 done=%3").arg(t->title, t->id).arg(t->isDone);
    if (const auto *c = line->checklist())
        return QStringLiteral("check «%1» done=%2").arg(c->text).arg(c->isDone);
    if (const auto *d = line->drawing())
        return QStringLiteral("embed alt=«%1» path=«%2»").arg(d->alt, d->path);
    // The other three kinds have returned by now, so the row is used without a null check. A new
    // kind of line needs its own branch above this one.
    const auto *r = line->tableRow();
    return QStringLiteral("row [%1] separator=%2").arg(r->cells.join(u'¦')).arg(r->isSeparator);
}

} // namespace

class TestBlockLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void scanFindsTaskLinesInOrder();
    void scanSplitsAtLineFeedsOnly_data();
    void scanSplitsAtLineFeedsOnly();
    void markerOfOtherLinesIsNone_data();
    void markerOfOtherLinesIsNone();
};

void TestBlockLine::parse_data()
{
    // The column names and types must match the QFETCH lines in parse(), which look the values up
    // by name.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // Task lines.
    QTest::newRow("task") << "- [ ] Buy milk <!-- kelvo:task:0A1B2C3D -->"
                          << "task «Buy milk» id=0A1B2C3D done=0";
    QTest::newRow("task upper X keeps lower-case id") << "- [X] Call back <!-- kelvo:task:0a1b2c3d-ffff -->"
                                                      << "task «Call back» id=0a1b2c3d-ffff done=1";
    QTest::newRow("task lower x") << "- [x] Done <!-- kelvo:task:0A1B2C3D -->"
                                  << "task «Done» id=0A1B2C3D done=1";
    QTest::newRow("task empty title, two blanks") << "- [ ]  <!-- kelvo:task:0A1B2C3D -->"
                                                  << "task «» id=0A1B2C3D done=0";
    // The one blank belongs to the box, so the marker needs none of its own when the title is
    // empty.
    QTest::newRow("task empty title, one blank") << "- [ ] <!-- kelvo:task:0A1B2C3D -->"
                                                 << "task «» id=0A1B2C3D done=0";
    // Blanks before the marker are not part of the title, and blanks after it do not stop the line
    // from being a task.
    QTest::newRow("task blanks around marker") << "- [ ] Buy milk    <!-- kelvo:task:0A1B2C3D -->   "
                                               << "task «Buy milk» id=0A1B2C3D done=0";
    QTest::newRow("task trailing tab and CR") << "- [ ] Buy milk <!-- kelvo:task:0A1B2C3D -->\t\r"
                                              << "task «Buy milk» id=0A1B2C3D done=0";
    // Only the first blank after the box is part of the prefix. Of the three here, two stay in the
    // title.
    QTest::newRow("task leading blanks kept") << "- [ ]   Buy milk <!-- kelvo:task:0A1B2C3D -->"
                                              << "task «  Buy milk» id=0A1B2C3D done=0";
    // Only blanks are cut before the marker. A tab there is title text, though after the marker it
    // is ignored, as in the row above about the trailing tab.
    QTest::newRow("task tab before marker stays in title") << "- [ ] Buy milk\t<!-- kelvo:task:0A1B2C3D -->"
                                                           << "task «Buy milk\t» id=0A1B2C3D done=0";
    QTest::newRow("task title containing <!--") << "- [ ] a <!-- note --> b <!-- kelvo:task:0A1B2C3D -->"
                                                << "task «a <!-- note --> b» id=0A1B2C3D done=0";
    // The marker must end the line, so the last one gives the id and the earlier one stays in the
    // title as plain text.
    QTest::newRow("task two markers, the last one counts")
        << "- [ ] a <!-- kelvo:task:0A1B2C3D --> <!-- kelvo:task:4E5F6A7B -->"
        << "task «a <!-- kelvo:task:0A1B2C3D -->» id=4E5F6A7B done=0";
    QTest::newRow("task full uuid") << "- [ ] T <!-- kelvo:task:6F9619FF-8B86-D011-B42D-00CF4FC964FF -->"
                                    << "task «T» id=6F9619FF-8B86-D011-B42D-00CF4FC964FF done=0";
    // The last character of the title lies outside the basic plane and takes two QChars, so
    // counting or cutting by QChar must not split it.
    QTest::newRow("task non-ASCII title") << "- [ ] Café ☕ 𝄞 <!-- kelvo:task:0A1B2C3D -->"
                                          << "task «Café ☕ 𝄞» id=0A1B2C3D done=0";
    // Task-line look-alikes that stay checklist items.
    QTest::newRow("id of seven") << "- [ ] Buy milk <!-- kelvo:task:0A1B2C3 -->"
                                 << "check «Buy milk <!-- kelvo:task:0A1B2C3 -->» done=0";
    QTest::newRow("text after marker") << "- [ ] Buy milk <!-- kelvo:task:0A1B2C3D --> later"
                                       << "check «Buy milk <!-- kelvo:task:0A1B2C3D --> later» done=0";
    QTest::newRow("id with other character") << "- [ ] a <!-- kelvo:task:0A1B2C3G -->"
                                             << "check «a <!-- kelvo:task:0A1B2C3G -->» done=0";
    // The blank before the closing arrow is required, just as no blank may stand between the last
    // colon and the id.
    QTest::newRow("no blank before -->") << "- [ ] a <!-- kelvo:task:0A1B2C3D-->"
                                         << "check «a <!-- kelvo:task:0A1B2C3D-->» done=0";
    QTest::newRow("marker opener in upper case") << "- [ ] a <!-- KELVO:TASK:0A1B2C3D -->"
                                                 << "check «a <!-- KELVO:TASK:0A1B2C3D -->» done=0";
    QTest::newRow("blank inside id") << "- [ ] a <!-- kelvo:task: 0A1B2C3D -->"
                                     << "check «a <!-- kelvo:task: 0A1B2C3D -->» done=0";
    // Checklist items.
    QTest::newRow("checklist") << "- [ ] item"
                               << "check «item» done=0";
    QTest::newRow("checklist done X") << "- [X] item"
                                      << "check «item» done=1";
    QTest::newRow("checklist empty text") << "- [ ] "
                                          << "check «» done=0";
    // Unlike a task title, which loses the blanks before its marker, checklist text keeps its
    // trailing blanks. Only a final CR is dropped, as the next row shows.
    QTest::newRow("checklist trailing blanks kept") << "- [ ] a  "
                                                    << "check «a  » done=0";
    QTest::newRow("checklist CR dropped") << "- [x] a\r"
                                          << "check «a» done=1";
    QTest::newRow("checklist with tab text") << "- [ ] \ta"
                                             << "check «\ta» done=0";
    // A line separator inside the text makes the line no checklist item at all; it is not cut at
    // that point.
    QTest::newRow("checklist with line separator") << QString::fromUtf16(u"- [ ] a\u2028b") << "none";
    // Not checklist items.
    QTest::newRow("box without blank") << "- [ ]"
                                       << "none";
    QTest::newRow("no blank after box") << "- [x]text"
                                        << "none";
    QTest::newRow("other box") << "- [-] text"
                               << "none";
    QTest::newRow("indented") << "  - [ ] Nested"
                              << "none";
    QTest::newRow("indented by tab") << "\t- [ ] Nested"
                                     << "none";
    QTest::newRow("star") << "* [ ] Star"
                          << "none";
    QTest::newRow("plus") << "+ [ ] Plus"
                          << "none";
    // Indentation rules out the task and the checklist item alike, so there is no fallback as
    // there is for a bad marker.
    QTest::newRow("indented task line") << "  - [ ] T <!-- kelvo:task:0A1B2C3D -->"
                                        << "none";
    // Embed lines.
    QTest::newRow("embed empty alt") << "![](assets/a.png)"
                                     << "embed alt=«» path=«assets/a.png»";
    QTest::newRow("embed trailing blanks") << "![Drawing](assets/drawing-1.png)  "
                                           << "embed alt=«Drawing» path=«assets/drawing-1.png»";
    // The alt text may be empty but the path may not.
    QTest::newRow("embed empty path") << "![a]()"
                                      << "none";
    QTest::newRow("embed indented") << " ![a](b)"
                                    << "none";
    QTest::newRow("embed with caption") << "![a](b) caption"
                                        << "none";
    QTest::newRow("embed blank between ] and (") << "![a] (b)"
                                                 << "none";
    // Table rows.
    QTest::newRow("row") << "|a|b|"
                         << "row [a¦b] separator=0";
    // Each cell must be dashes with an optional colon at either end. One ordinary cell makes it a
    // normal row, and a colon without a dash is not enough, as later rows show.
    QTest::newRow("delimiter row") << "| --- | :-: | --: |"
                                   << "row [---¦:-:¦--:] separator=1";
    QTest::newRow("row with one dash cell") << "|---|x|"
                                            << "row [---¦x] separator=0";
    QTest::newRow("row trimmed") << "   | a |   "
                                 << "row [a] separator=0";
    QTest::newRow("row trimmed of tabs") << "\t|\ta\t|\t"
                                         << "row [a] separator=0";
    // One empty cell and no cell at all both join to an empty string, so this text does not tell
    // them apart.
    QTest::newRow("empty row") << "||"
                               << "row [] separator=0";
    // The middle bar separates two cells that are empty once trimmed, so only the joining
    // character is left.
    QTest::newRow("empty cells") << "| | |"
                                 << "row [¦] separator=0";
    QTest::newRow("colon only is no delimiter") << "|:|"
                                                << "row [:] separator=0";
    QTest::newRow("single bar") << "|"
                                << "none";
    QTest::newRow("bar inside") << "a | b"
                                << "none";
    // The line reads |a\|b|. A backslash does not protect the bar, so the cells are "a\" and "b".
    QTest::newRow("escaped bar splits") << "|a\\|b|"
                                        << "row [a\\¦b] separator=0";
    QTest::newRow("row wins over embed") << "| ![x](y) |"
                                         << "row [![x](y)] separator=0";
    QTest::newRow("row wins over checklist") << "|- [ ] a|"
                                             << "row [- [ ] a] separator=0";
    // Ordinary lines.
    QTest::newRow("empty") << ""
                           << "none";
    QTest::newRow("prose") << "Just some text."
                           << "none";
}

void TestBlockLine::parse()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(describe(BlockLine::parse(line)), expected);
}

void TestBlockLine::scanFindsTaskLinesInOrder()
{
    const QString text = QStringLiteral("# Tasks\n"
                                        "- [ ] One <!-- kelvo:task:AAAAAAAA -->\n"
                                        "Some text\n"
                                        "- [x] Two <!-- kelvo:task:bbbbbbbb -->\n"
                                        "  - [ ] Indented <!-- kelvo:task:CCCCCCCC -->\n"
                                        "- [ ] Short id <!-- kelvo:task:DDDD -->\n"
                                        "- [ ] Three <!-- kelvo:task:AAAAAAAA -->");
    // The heading, the prose, the indented task and the one with a four-character id give nothing.
    // The id AAAAAAAA occurs twice and is reported twice: the scanner does not remove duplicates.
    const QList<MarkdownTaskScanner::Marker> expected {
        { QStringLiteral("AAAAAAAA"), QStringLiteral("One"), false },
        { QStringLiteral("bbbbbbbb"), QStringLiteral("Two"), true },
        { QStringLiteral("AAAAAAAA"), QStringLiteral("Three"), false },
    };
    QCOMPARE(MarkdownTaskScanner::scan(text), expected);
    QVERIFY(MarkdownTaskScanner::scan(QString()).isEmpty());
    QVERIFY(MarkdownTaskScanner::scan(QStringLiteral("no tasks\nhere\n")).isEmpty());
    // A line gives the same marker alone as in a text.
    QCOMPARE(MarkdownTaskScanner::marker(u"- [x] Two <!-- kelvo:task:bbbbbbbb -->"), expected[1]);
}

void TestBlockLine::scanSplitsAtLineFeedsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    // The CR stays at the end of each line after the split at LF, and is accepted there as
    // trailing space.
    QTest::newRow("CRLF")
        << "- [ ] a <!-- kelvo:task:AAAAAAAA -->\r\n- [ ] b <!-- kelvo:task:BBBBBBBB -->\r\n"
        << QStringList { "AAAAAAAA", "BBBBBBBB" };
    // Without an LF this is a single line. It ends in a valid marker, yet the CR in the middle
    // keeps it from being a task, so not even the last id is found.
    QTest::newRow("bare CR joins lines")
        << "- [ ] a <!-- kelvo:task:AAAAAAAA -->\r- [ ] b <!-- kelvo:task:BBBBBBBB -->" << QStringList {};
    QTest::newRow("final line without LF")
        << "x\n- [ ] b <!-- kelvo:task:BBBBBBBB -->" << QStringList { "BBBBBBBB" };
}

void TestBlockLine::scanSplitsAtLineFeedsOnly()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    QStringList found;
    for (const auto &marker : MarkdownTaskScanner::scan(text))
        found.append(marker.id);
    QCOMPARE(found, ids);
}

void TestBlockLine::markerOfOtherLinesIsNone_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("checklist") << "- [ ] item";
    QTest::newRow("embed") << "![a](b)";
    // The cell holds a complete task line, but the line starts with a bar and is therefore a table
    // row.
    QTest::newRow("table row") << "| - [ ] a <!-- kelvo:task:AAAAAAAA --> |";
    QTest::newRow("prose") << "text <!-- kelvo:task:AAAAAAAA -->";
}

void TestBlockLine::markerOfOtherLinesIsNone()
{
    QFETCH(QString, line);
    QVERIFY(!MarkdownTaskScanner::marker(line));
}

// These tests need no application object, so this main creates none. The moc include after it is
// needed because a class with Q_OBJECT is defined in a source file.
QTEST_APPLESS_MAIN(TestBlockLine)
#include "tst_blockline.moc"
