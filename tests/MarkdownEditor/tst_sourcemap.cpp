/*
 * Checks how positions given as line and byte column are turned into UTF-16 offsets of a text. One
 * group of tests works on the source map alone: where lines start in bytes and in UTF-16 units,
 * which offset a position has, and whether a map updated after an edit equals one built anew. The
 * other group goes through the syntax tree and cuts each node's range out of the text, so a wrong
 * position shows up as wrong source text. Most cases are table rows, and a fixture note extends
 * the node check to many text nodes at once.
 */
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/SourceMap.h"

#include <QtCore/QFile>
#include <QtTest/QTest>

using namespace kelvo;
using NodeType = MarkdownSyntaxTree::NodeType;

// The test table stores its columns by meta type, and this makes NodeType usable as one. It stands
// outside the anonymous namespace because it specializes a Qt template.
Q_DECLARE_METATYPE(NodeType)

namespace {

using Offsets = QList<int>; // -1 for none

// Gives an empty string when the file can't be opened, which the caller must check, since a loop
// over no nodes would prove nothing.
QString fixture(const char *name)
{
    // The directory macro must expand to a string literal, as it is joined with "/" at compile
    // time.
    QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/") + QLatin1String(name));
    // Opened without QIODevice::Text, so line endings reach the test as the file holds them.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestSourceMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineStarts_data();
    void lineStarts();
    void replaced_data();
    void replaced();
    void offsets_data();
    void offsets();
    void mendedNodeRanges_data();
    void mendedNodeRanges();
    void textNodesReadTheirLiterals();
};

// The utf8 column lists line starts in bytes, the utf16 column the same starts in UTF-16 units,
// and length is the whole text in UTF-16 units.
void TestSourceMap::lineStarts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("utf8");
    QTest::addColumn<QList<int>>("utf16");
    QTest::addColumn<int>("length");
    // An empty text still has one line, starting at 0.
    QTest::newRow("empty") << "" << QList<int> { 0 } << QList<int> { 0 } << 0;
    QTest::newRow("two lines") << "a\nb" << QList<int> { 0, 2 } << QList<int> { 0, 2 } << 3;
    // A final line feed opens one more, empty line, whose start equals the length of the text.
    QTest::newRow("final line feed") << "x\n" << QList<int> { 0, 2 } << QList<int> { 0, 2 } << 2;
    QTest::newRow("CRLF is one break") << "a\r\nb" << QList<int> { 0, 3 } << QList<int> { 0, 3 } << 4;
    // Each CR without a line feed after it ends a line, so the pair after "b" makes an empty line:
    // starts 2, 4 and 5.
    QTest::newRow("bare CR breaks like the parser")
        << "a\rb\r\rc" << QList<int> { 0, 2, 4, 5 } << QList<int> { 0, 2, 4, 5 } << 6;
    // With their line feeds the characters take 2+1, 3+1 and 4+1 bytes, giving starts 3, 7 and 12.
    // In UTF-16 units they take 1+1, 1+1 and 2+1, giving 2, 4 and 7.
    QTest::newRow("multi-byte") << QString::fromUtf16(u"é\n€\n𝄞\nz") << QList<int> { 0, 3, 7, 12 }
                                << QList<int> { 0, 2, 4, 7 } << 8;
    // U+FFFD needs three bytes in UTF-8, so the next line starts at byte 3 + 1 = 4, while in
    // UTF-16 the NUL stays one unit and the line starts at 2.
    QTest::newRow("NUL counts as U+FFFD")
        << QString(QChar(0)) + u"\nb" << QList<int> { 0, 4 } << QList<int> { 0, 2 } << 3;
}

void TestSourceMap::lineStarts()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, utf8);
    QFETCH(QList<int>, utf16);
    QFETCH(int, length);
    const SourceMap map(text);
    // Copied into lists so that both sides of the comparison have the type of the table's column.
    QCOMPARE(QList<int>(map.lineStartUTF8().begin(), map.lineStartUTF8().end()), utf8);
    QCOMPARE(QList<int>(map.lineStartUTF16().begin(), map.lineStartUTF16().end()), utf16);
    QCOMPARE(map.utf16Length(), length);
}

// A map that follows an edit reads as the map made from the new text: its
// bytes, its lines, and where every offset of the text lies in them.
void TestSourceMap::replaced_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    // The text is 19 units long with line feeds at 3, 7, 13 and 18, which is where the offsets in
    // the rows come from.
    const QString lines = QStringLiteral("one\ntwo\nthree\nfour\n");
    QTest::newRow("a letter") << lines << 5 << 0 << "x";
    QTest::newRow("a line break") << lines << 5 << 0 << "\n";
    QTest::newRow("lines joined") << lines << 7 << 1 << "";
    // Units 2 to 11 go, and with them two line feeds, while four come in: the number of lines
    // changes and the starts after the edit shift.
    QTest::newRow("lines pasted over lines") << lines << 2 << 10 << "a\nb\nc\nd\ne";
    QTest::newRow("at the start") << lines << 0 << 0 << "# ";
    QTest::newRow("at the end") << lines << 19 << 0 << "five";
    QTest::newRow("the last line break taken") << lines << 18 << 1 << "";
    QTest::newRow("all of it") << lines << 0 << 19 << "";
    QTest::newRow("into an empty text") << QString() << 0 << 0 << "a\nb";
    // The CR at 1 broke the line alone. With a line feed put behind it the two are one break, so
    // the line count stays and the next start moves from 2 to 3. The edit thus changes a break
    // that lies just before it.
    QTest::newRow("a line feed meets a carriage return") << "a\rb\nc" << 2 << 0 << "\n";
    QTest::newRow("a carriage return meets a line feed") << "a\nb\nc" << 1 << 0 << "\r";
    // The reverse case: the letter between CR and line feed turns one break into two, so a line is
    // added although no line break was typed.
    QTest::newRow("CRLF split") << "a\r\nb\nc" << 2 << 0 << "x";
    QTest::newRow("CRLF joined again") << "a\rx\nb" << 2 << 1 << "";
    // A CR as the last character also opens an empty line after it.
    QTest::newRow("a carriage return at the end") << "a\nb" << 3 << 0 << "\r";
    QTest::newRow("multi-byte around") << QString::fromUtf16(u"é\n€x\n𝄞\nz") << 3 << 1 << QString::fromUtf16(u"𝄞\né");
    QTest::newRow("a NUL typed") << lines << 5 << 0 << QString(QChar(0));
    // The same character is put first, put in the middle and taken from the front, since each must
    // leave the map as a fresh one would be.
    QTest::newRow("a byte-order mark made first") << "xa\nb" << 0 << 1 << QString(QChar(0xFEFF));
    QTest::newRow("a byte-order mark typed in the middle") << "a\nb" << 2 << 0 << QString(QChar(0xFEFF)) + u'x';
    QTest::newRow("a byte-order mark taken away") << QString(QChar(0xFEFF)) + u"a\nb" << 0 << 1 << "";
}

void TestSourceMap::replaced()
{
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QString after = before;
    after.replace(from, removed, inserted);
    SourceMap map(before);
    // The map gets the text after the edit, the bounds of the replaced part in the old text, and
    // that part's end in the new one. For "lines joined" these are 7, 8 and 7.
    map.replace(after, from, from + removed, from + int(inserted.size()));
    const SourceMap expected(after);
    QCOMPARE(map.bytes(), expected.bytes());
    QCOMPARE(map.lineStartUTF8(), expected.lineStartUTF8());
    QCOMPARE(map.lineStartUTF16(), expected.lineStartUTF16());
    QCOMPARE(map.utf16Length(), expected.utf16Length());
    // Lines count from 1 while the arrays of starts count from 0, hence the line - 1 for a line's
    // own start and plain line for the next one.
    for (int line = 1; line <= expected.lineCount(); ++line) {
        const int start = expected.lineStartUTF8()[std::size_t(line - 1)];
        const int end = line < expected.lineCount() ? expected.lineStartUTF8()[std::size_t(line)]
                                                    : int(expected.bytes().size());
        for (int column = 1; column <= end - start + 1; ++column)
            QCOMPARE(map.utf16Offset(line, column), expected.utf16Offset(line, column));
    }
    // The end of the text is a valid offset and is included. So is the middle of a surrogate pair,
    // where both maps must agree as well.
    for (int offset = 0; offset <= after.size(); ++offset)
        QCOMPARE(map.byteOffsetOfUtf16(offset), expected.byteOffsetOfUtf16(offset));
}

// Columns and the adding value count bytes, the result counts UTF-16 units, and -1 stands for a
// position that has no offset.
void TestSourceMap::offsets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("adding");
    QTest::addColumn<int>("offset");
    QTest::newRow("empty 1:1") << "" << 1 << 1 << 0 << 0;
    QTest::newRow("empty 2:1") << "" << 2 << 1 << 0 << -1;
    QTest::newRow("empty 0:1") << "" << 0 << 1 << 0 << -1;
    QTest::newRow("second line") << "a\nb" << 2 << 1 << 0 << 2;
    QTest::newRow("column past the line runs on") << "a\nb" << 1 << 3 << 0 << 2;
    QTest::newRow("column far past the line") << "ab\ncd\nef" << 1 << 8 << 0 << 7;
    // The position just past the last character is still valid, and one byte further, in the next
    // row, is not.
    QTest::newRow("end of text") << "ab" << 1 << 3 << 0 << 2;
    QTest::newRow("past end of text") << "ab" << 1 << 4 << 0 << -1;
    QTest::newRow("column before line start") << "ab\ncd" << 2 << 0 << 0 << -1;
    // Column 2 is the second byte of "é". No UTF-16 offset matches the middle of a character, so
    // there is no result rather than a rounded one.
    QTest::newRow("inside 2-byte") << QString::fromUtf16(u"éa") << 1 << 2 << 0 << -1;
    QTest::newRow("after 2-byte") << QString::fromUtf16(u"éa") << 1 << 3 << 0 << 1;
    QTest::newRow("end after 2-byte") << QString::fromUtf16(u"éa") << 1 << 4 << 0 << 2;
    QTest::newRow("inside 3-byte") << QString::fromUtf16(u"€a") << 1 << 3 << 0 << -1;
    QTest::newRow("after 3-byte") << QString::fromUtf16(u"€a") << 1 << 4 << 0 << 1;
    // Four bytes but two UTF-16 units: column 5 is byte 4, which is offset 2.
    QTest::newRow("after 4-byte") << QString::fromUtf16(u"𝄞a") << 1 << 5 << 0 << 2;
    QTest::newRow("end after 4-byte") << QString::fromUtf16(u"𝄞a") << 1 << 6 << 0 << 3;
    QTest::newRow("inside 4-byte") << QString::fromUtf16(u"𝄞a") << 1 << 4 << 0 << -1;
    // The bytes are added after the position is found: 1:1 plus 4 skips "### " and lands on the
    // "T".
    QTest::newRow("adding bytes") << "### T" << 1 << 1 << 4 << 4;
    QTest::newRow("CR belongs to its line") << "a\r\nb" << 1 << 2 << 0 << 1;
    QTest::newRow("line after CRLF") << "a\r\nb" << 2 << 1 << 0 << 3;
    QTest::newRow("line after bare CR") << "a\rb" << 2 << 1 << 0 << 2;
    // Column 5 is byte 4. "é" and the line feed fill bytes 0 to 2 and "a" is byte 3, so this is
    // "b", at UTF-16 offset 3.
    QTest::newRow("multi-byte line then run on") << QString::fromUtf16(u"é\nab") << 1 << 5 << 0 << 3;
}

void TestSourceMap::offsets()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, adding);
    QFETCH(int, offset);
    // No result is mapped to -1, which can't be mistaken for a real offset.
    QCOMPARE(SourceMap(text).utf16Offset(line, column, adding).value_or(-1), offset);
}

// The occurrence counts from 0 among nodes of the row's type, in the tree's index order. The
// source is the exact text that the node's range must cover.
void TestSourceMap::mendedNodeRanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<NodeType>("type");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("source");

    QTest::newRow("end is exclusive") << "x **bold** y" << NodeType::Strong << 0 << "**bold**";
    QTest::newRow("heading") << "# Head" << NodeType::Heading << 0 << "# Head";
    QTest::newRow("code span with backticks") << "a `code` b" << NodeType::Code << 0 << "`code`";
    QTest::newRow("double-backtick code span") << "a `` `x` `` b" << NodeType::Code << 0 << "`` `x` ``";
    QTest::newRow("code span over a line break") << "q `a\n   b` r *x*" << NodeType::Code << 0 << "`a\n   b`";
    // The node looked at comes after the span: a code span over a line break must not shift the
    // positions of what follows on its last line.
    QTest::newRow("after a multi-line code span") << "q `a\n   b` r *x*" << NodeType::Emph << 0 << "*x*";
    QTest::newRow("after a code span in a quote")
        << "> a `b\n> c` *d*\n> **e**" << NodeType::Strong << 0 << "**e**";
    QTest::newRow("www autolink") << "see www.example.com now" << NodeType::Link << 0 << "www.example.com";
    QTest::newRow("www autolink at line start") << "a\nwww.w.com two" << NodeType::Link << 0 << "www.w.com";
    // Occurrence 1, because the text "see " before the link is text node 0. The autolink's inner
    // text must have a range of its own.
    QTest::newRow("www autolink text")
        << "see www.example.com now" << NodeType::Text << 1 << "www.example.com";
    QTest::newRow("https autolink") << "x https://a.org/p y" << NodeType::Link << 0 << "https://a.org/p";
    QTest::newRow("second https autolink")
        << "x http://a.org y https://b.com z" << NodeType::Link << 1 << "https://b.com";
    QTest::newRow("e-mail autolink") << "mail me@x.com end" << NodeType::Link << 0 << "me@x.com";
    QTest::newRow("autolink in emphasis") << "*see http://c.org* ok" << NodeType::Link << 0 << "http://c.org";
    QTest::newRow("autolink on a later line")
        << "one\ntwo http://d.org" << NodeType::Link << 0 << "http://d.org";
    QTest::newRow("angle autolink") << "a <http://x.org> b" << NodeType::Link << 0 << "<http://x.org>";
    QTest::newRow("angle autolink on a later line")
        << "one\ntwo <http://a.b> x" << NodeType::Link << 0 << "<http://a.b>";
    QTest::newRow("angle e-mail on a later line")
        << "one\ntwo\n<m@x.y> *z*" << NodeType::Link << 0 << "<m@x.y>";
    QTest::newRow("link over a line break") << "[a\nb](u) *z*" << NodeType::Link << 0 << "[a\nb](u)";
    QTest::newRow("image over a line break") << "![a\nb](u)" << NodeType::Image << 0 << "![a\nb](u)";
    QTest::newRow("indented continuation line") << "a\n   *b* c" << NodeType::Emph << 0 << "*b*";
    QTest::newRow("list continuation line") << "- x\n     *y*" << NodeType::Emph << 0 << "*y*";
    // The last line lacks the quote markers that the lines before it have, so their width must not
    // be taken off its columns.
    QTest::newRow("lazy quote line") << "> > a\n> *b*\nc *d*" << NodeType::Emph << 1 << "*d*";
    // The definitions leave the paragraph's content, yet lines must still be counted from where
    // the text really stands, two lines further down.
    QTest::newRow("after link definitions")
        << "[r]: /u\n[s]: /v\nsee *a* [r]\n  more *b*" << NodeType::Emph << 1 << "*b*";
    QTest::newRow("setext heading") << "Title *a*\n   more *b*\n===" << NodeType::Emph << 1 << "*b*";
    QTest::newRow("table cell") << "| `x` | **y** |\n|---|---|" << NodeType::Strong << 0 << "**y**";
    QTest::newRow("after bare CR") << "a\r*b*" << NodeType::Emph << 0 << "*b*";
    QTest::newRow("after CRLF") << "a\r\n*b*" << NodeType::Emph << 0 << "*b*";
    QTest::newRow("after NUL") << QString::fromUtf16(u"a") + QChar(0) + u" *b*" << NodeType::Emph << 0
                               << "*b*";
    QTest::newRow("after byte-order mark")
        << QString::fromUtf16(u"\uFEFFa *b*") << NodeType::Emph << 0 << "*b*";
    // The emphasis starts at byte 4 + 1 + 2 + 1 = 8 but at UTF-16 offset 2 + 1 + 1 + 1 = 5, so
    // treating bytes as units would miss it.
    QTest::newRow("after astral character") << QString::fromUtf16(u"😀 é *b*") << NodeType::Emph << 0 << "*b*";
    // The list's range takes in the line feed after its last item, while the code block in the
    // next row stops before its own.
    QTest::newRow("list block") << "- a\n- b\n\nc" << NodeType::List << 0 << "- a\n- b\n";
    QTest::newRow("fenced code block") << "```js\nx\n```\n" << NodeType::CodeBlock << 0 << "```js\nx\n```";
}

void TestSourceMap::mendedNodeRanges()
{
    QFETCH(QString, text);
    QFETCH(NodeType, type);
    QFETCH(int, occurrence);
    QFETCH(QString, source);
    const MarkdownSyntaxTree tree(text);
    int seen = 0;
    for (int i = 0; i < tree.nodeCount(); ++i) {
        // The order of the two tests matters: seen goes up just for nodes of the right type,
        // because || skips the second test for the others.
        if (tree.node(i).type != type || seen++ != occurrence)
            continue;
        const auto range = tree.range(i);
        QVERIFY2(range, "node has no range");
        QCOMPARE(text.mid(range->location, range->length), source);
        return;
    }
    QFAIL("node not found");
}

// Over a note that uses every construct, every text node whose source holds
// no escape or entity must read its own literal: a strong check that the
// mended positions are right everywhere, not only in the cases above.
void TestSourceMap::textNodesReadTheirLiterals()
{
    const QString text = fixture("every-construct.md");
    QVERIFY(!text.isEmpty());
    const MarkdownSyntaxTree tree(text);
    int checked = 0;
    for (int i = 0; i < tree.nodeCount(); ++i) {
        // Literals of other node types can lack the markup that their source has, so just text
        // nodes are compared.
        if (tree.node(i).type != NodeType::Text)
            continue;
        const auto range = tree.range(i);
        if (!range)
            continue;
        const QString source = text.mid(range->location, range->length);
        // Here source and literal may rightly differ: "&amp;" in the source reads as "&" in the
        // literal.
        if (source.contains(u'\\') || source.contains(u'&'))
            continue;
        QCOMPARE(source, tree.literal(i));
        ++checked;
    }
    // Nodes without a range and those with escapes are skipped silently, so the test could pass
    // with hardly anything compared. The minimum count rules that out.
    QVERIFY2(checked > 60, qPrintable(QString::number(checked)));
}

// The tests work on strings and one file, with no fonts or event loop, so no application object is
// created.
QTEST_APPLESS_MAIN(TestSourceMap)
#include "tst_sourcemap.moc"
