#include "DumpFile.h"
#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownStyler.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "StyleDescription.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace kelvo;

namespace {

QString spanText(const std::optional<MarkdownSyntaxTree::Span> &span)
{
    if (!span)
        return QStringLiteral("none");
    return QStringLiteral("%1-%2 bytes %3-%4 lines %5-%6")
        .arg(span->start)
        .arg(span->end)
        .arg(span->startByte)
        .arg(span->endByte)
        .arg(span->firstLine)
        .arg(span->lastLine);
}

// Everything a reader of a tree can ask of node i, as text.
QString describeNode(const MarkdownSyntaxTree &tree, int i)
{
    using T = MarkdownSyntaxTree::NodeType;
    const MarkdownSyntaxTree::Node &n = tree.node(i);
    QString text
        = QStringLiteral("node %1 type %2 parent %3 end %4 leaf %5 previous %6 unit %7 lines %8-%9 span %10")
              .arg(i)
              .arg(int(n.type))
              .arg(n.parent)
              .arg(n.end)
              .arg(tree.leaf(i))
              .arg(n.previous)
              .arg(tree.unit(i))
              .arg(tree.startLine(i))
              .arg(tree.endLine(i))
              .arg(spanText(tree.span(i)));
    if (const auto extent = tree.lineExtent(i))
        text += QStringLiteral(" extent %1+%2").arg(extent->location).arg(extent->length);
    switch (n.type) {
    case T::Text:
    case T::Code:
    case T::HtmlInline:
    case T::HtmlBlock:
        text += QStringLiteral(" literal ") + testing::visible(tree.literal(i));
        break;
    case T::CodeBlock:
        text += QStringLiteral(" literal ") + testing::visible(tree.literal(i)) + QStringLiteral(" info ")
            + tree.fenceInfo(i);
        break;
    case T::Link:
    case T::Image:
        text += QStringLiteral(" url ") + tree.url(i);
        break;
    case T::Heading:
        text += QStringLiteral(" level %1").arg(tree.headingLevel(i));
        break;
    case T::List:
        text += QStringLiteral(" ordered %1").arg(tree.isOrderedList(i));
        break;
    case T::TableRow:
        text += QStringLiteral(" header %1").arg(tree.isHeaderRow(i));
        break;
    default:
        break;
    }
    return text;
}

// The first difference between a tree made from an earlier one and the
// tree of the whole text, in what the editor reads from them (nodes, lines,
// ranges, payloads, links, the line map and the style runs); empty when
// there is none.
QString differenceOf(const QString &text, const MarkdownSyntaxTree &spliced, const MarkdownSyntaxTree &whole)
{
    QStringList a;
    QStringList b;
    const auto describeTree = [&text](const MarkdownSyntaxTree &tree, QStringList &out) {
        out.append(QStringLiteral("nodes %1").arg(tree.nodeCount()));
        for (int i = 0; i < tree.nodeCount(); ++i)
            out.append(describeNode(tree, i));
        for (const int link : tree.linkNodes())
            out.append(QStringLiteral("link node %1").arg(link));
        for (const auto &block : tree.topBlockLines())
            out.append(QStringLiteral("block %1 lines %2-%3")
                           .arg(block.index)
                           .arg(block.firstLine)
                           .arg(block.lastLine));
        static const EditorTheme theme;
        const LineMap map = LineMapBuilder::build(text, tree);
        for (std::size_t line = 0; line < map.lines.size(); ++line) {
            out.append(QStringLiteral("line %1 %2")
                           .arg(line)
                           .arg(LineMap::signature(map.lines[line].kind).replace(QChar(0x1F), u'|')));
        }
        for (const TextRange link : map.linkRanges)
            out.append(QStringLiteral("link %1+%2").arg(link.location).arg(link.length));
        for (const StyleRun &run : MarkdownStyler::styleRuns(tree, map, text, theme))
            out.append(testing::describe(run));
    };
    describeTree(spliced, a);
    describeTree(whole, b);

    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (a.value(i) != b.value(i))
            return QStringLiteral("got \"%1\", expected \"%2\"").arg(a.value(i), b.value(i));
    }
    return {};
}

// `before` with the `removed` characters after the first `anchor` replaced
// by `inserted`: the new text, where the change starts (-1 where `before`
// has no `anchor`), and how many characters of `before` follow it unchanged.
struct AnchoredEdit
{
    QString text;
    int at = -1;
    int unchanged = 0;
};

// The edit that takes `removed` characters after the first `anchor` from
// `from` on (a negative count: before it) and puts `inserted` there.
AnchoredEdit editAfter(
    const QString &before, const QString &anchor, int removed, const QString &inserted, qsizetype from = 0)
{
    const qsizetype found = before.indexOf(anchor, from);
    if (found < 0)
        return {};
    int at = int(found + anchor.size());
    if (removed < 0) {
        at += removed;
        removed = -removed;
    }
    QString text = before;
    text.replace(at, removed, inserted);
    return { text, at, int(before.size()) - at - removed };
}

// Follows `edit` of `before` in place, with the nodes' ranges read before
// it or not: the tree reads as the tree of the whole new text. With
// `fewLines` over 0 it must be followed in place, parsing again no more
// than that many lines around the change, not the block they stand in.
void followInPlace(const QString &before, const AnchoredEdit &edit, int fewLines)
{
    for (const bool rangesKnown : { false, true }) {
        MarkdownSyntaxTree tree(before);
        if (rangesKnown) {
            for (int i = 0; i < tree.nodeCount(); ++i)
                tree.span(i);
        }
        MarkdownSyntaxTree::Change change;
        if (!tree.update(edit.text, edit.at, edit.unchanged, &change)) {
            QVERIFY2(fewLines <= 0, "the whole text parsed again");
            continue;
        }
        const QString difference = differenceOf(edit.text, tree, MarkdownSyntaxTree(edit.text));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY2(fewLines <= 0
                || (change.newToLine - change.fromLine <= fewLines
                    && change.oldToLine - change.fromLine <= fewLines),
            qPrintable(
                QStringLiteral("lines %1 to %2 parsed again").arg(change.fromLine).arg(change.newToLine)));
    }
}

// The every-construct note three times over, its fence left open at the
// end closed between them, and a run of short blocks of the kinds that
// decide where a part may be parsed on its own.
QString longNote()
{
    const QString note = testing::readFixture(QStringLiteral("every-construct.md"));
    const QString closed = QStringLiteral("```\n\n");
    const QString blocks = QStringLiteral(
        "# Heading\nText under it\n\nA paragraph\nover two lines\n\n- item\n- item\n\n  more of the item\n\n"
        "> quoted\nlazy line\n\n    indented code\n\n    more code\n\n<div>\nhtml\n</div>\n\n"
        "Setext\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nIntro line\n| c | d |\n|---|---|\n\n"
        "~~~\nfenced\n\n~~~\n\n***\n\n1. one\n2. two\n\nThe end www.example.org\n");
    return note + closed + blocks + note + closed + blocks + note;
}

} // namespace

class TestSyntaxTreeSplice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void afterAChange_data();
    void afterAChange();
    void afterRandomChanges_data();
    void afterRandomChanges();
    void inALongList_data();
    void inALongList();
    void inALongTable_data();
    void inALongTable();
    void inALongParagraph_data();
    void inALongParagraph();
    void keysInALongParagraph();
    void definitionsReachTheirLinks_data();
    void definitionsReachTheirLinks();
    void partEndsWhereTheParserStands_data();
    void partEndsWhereTheParserStands();
    void usesParsedAfterTheEdit_data();
    void usesParsedAfterTheEdit();
    void foundByFuzzing_data();
    void foundByFuzzing();
    void madeOnAnotherThread();
    void inParts_data();
    void inParts();
    void toldToStop();
    void piecesOfAParagraph();
    void inPieces_data();
    void inPieces();
};

// Changes in the middle of a long note of the kinds that make the parser
// read the lines around them otherwise: the tree made from the previous one
// is the tree of the whole text, and it parses only part of the text where
// the change leaves block boundaries around it.
void TestSyntaxTreeSplice::afterAChange_data()
{
    QTest::addColumn<QString>("anchor"); // the change is made after its first occurrence past the middle
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("spliced");
    QTest::addColumn<bool>("followed"); // the same change followed in place

    QTest::newRow("letter") << "A paragraph\n" << 0 << "x" << true << true;
    QTest::newRow("line break") << "A paragraph\n" << 0 << "\n" << true << true;
    QTest::newRow("blank line") << "A paragraph\n" << 0 << "\n\n" << true << true;
    QTest::newRow("opening fence") << "A paragraph\n" << 0 << "```\n" << false << false;
    QTest::newRow("closing fence removed") << "fenced\n\n" << 3 << "" << false << false;
    QTest::newRow("setext underline") << "A paragraph\n" << 0 << "===\n" << true << true;
    QTest::newRow("delimiter row") << "Text under it\n" << 0 << "|---|\n" << true << true;
    QTest::newRow("quote marker") << "A paragraph\nover two lines\n\n" << 0 << "> " << true << true;
    QTest::newRow("lazy line into a quote") << "lazy line\n" << 1 << "" << true << true;
    QTest::newRow("list marker") << "A paragraph\nover two lines\n\n" << 0 << "- " << true << true;
    QTest::newRow("list item continued") << "more of the item\n" << 0 << "\n  " << true << true;
    QTest::newRow("indented code joined") << "    indented code\n" << 0 << "\n    x\n" << true << true;
    QTest::newRow("html block") << "A paragraph\nover two lines\n\n" << 0 << "<div>\n" << true << true;
    QTest::newRow("table row") << "| 1 | 2 |\n" << 0 << "| 3 |\n" << true << true;
    QTest::newRow("table under text") << "Intro line\n" << 0 << "more\n" << true << true;
    QTest::newRow("rule's block made blank") << "~~~\n\n***\n\n" << 6 << "" << true << true;
    QTest::newRow("one-line comment") << "over two lines\n\n" << 0 << "<!-- c -->\n\n" << true << true;
    QTest::newRow("lines joined") << "A paragraph" << 1 << "" << true << true;
    QTest::newRow("blank line removed") << "over two lines\n" << 1 << "" << true << true;
    QTest::newRow("link reference definition") << "over two lines\n\n"
                                               << 0 << "[x]: https://a.example\n\n"
                                               << false << true;
    QTest::newRow("paragraph separator") << "A paragraph" << 0 << QString(QChar(0x2029)) << false << false;
    // "]:" made of the bytes on both sides of what was taken out.
    QTest::newRow("definition closed up by a deletion") << "[link]" << 6 << "" << false << true;
}

void TestSyntaxTreeSplice::afterAChange()
{
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(bool, spliced);
    QFETCH(bool, followed);
    const QString before = longNote();
    const MarkdownSyntaxTree previous(before);
    const qsizetype found = before.indexOf(anchor, before.size() / 2);
    QVERIFY(found > 0);
    QString text = before;
    text.replace(found + anchor.size(), removed, inserted);
    const MarkdownSyntaxTree tree(text, previous);
    QCOMPARE(tree.isSpliced(), spliced);
    const MarkdownSyntaxTree whole(text);
    const QString difference = differenceOf(text, tree, whole);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The same change made in place reads the same, with ranges worked out
    // before it or not; where the tree cannot follow it, it says so.
    for (const bool rangesKnown : { false, true }) {
        MarkdownSyntaxTree inPlace(before);
        if (rangesKnown) {
            for (int i = 0; i < inPlace.nodeCount(); ++i)
                inPlace.span(i);
        }
        const int head = int(found + anchor.size());
        const int tail = int(before.size()) - head - removed;
        QCOMPARE(inPlace.update(text, head, tail), followed);
        if (followed) {
            const QString inPlaceDifference = differenceOf(text, inPlace, whole);
            QVERIFY2(inPlaceDifference.isEmpty(), qPrintable(inPlaceDifference));
        }
    }
}

namespace {

// A list of `count` items that `item` (given the item's number) writes,
// and a paragraph below it.
// The bound of a paragraph's pieces, set while it lives.
class PieceBound
{
public:
    explicit PieceBound(int bytes)
        : m_before(MarkdownSyntaxTree::pieceBytes())
    {
        MarkdownSyntaxTree::setPieceBytes(bytes);
    }
    ~PieceBound() { MarkdownSyntaxTree::setPieceBytes(m_before); }
    PieceBound(const PieceBound &) = delete;
    PieceBound &operator=(const PieceBound &) = delete;

private:
    int m_before;
};

QString longList(int count, const std::function<QString(int)> &item)
{
    QString text = QStringLiteral("# A list\n\n");
    for (int i = 0; i < count; ++i)
        text += item(i);
    return text + QStringLiteral("\nThe end [ref].\n");
}

} // namespace

// Changes in the middle of one long list that change how the items around
// them read, or how the list does: followed in place, the tree reads as
// the tree of the whole text, and only the items around the change are
// parsed again (the list is not), however its items read afterwards.
void TestSyntaxTreeSplice::inALongList_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("anchor"); // the change is made after its first occurrence past the middle
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");

    const QString bullets
        = longList(400, [](int i) -> QString { return QStringLiteral("- item %1\n").arg(i); });
    const QString nested = longList(300, [](int i) -> QString {
        return QStringLiteral("- item %1\n").arg(i)
            + (i % 3 == 2 ? QString() : QStringLiteral("  - child %1\n").arg(i));
    });
    const QString loose = longList(
        300, [](int i) -> QString { return QStringLiteral("- item %1\n\n  second %1\n\n").arg(i); });
    const QString tasks = longList(400, [](int i) -> QString {
        return QStringLiteral("- [%1] task %2 [ref]\n").arg(QChar(i % 3 == 2 ? u'x' : u' ')).arg(i);
    });
    const QString ordered
        = longList(400, [](int i) -> QString { return QStringLiteral("%1. item %1\n").arg(i + 1); });

    QTest::newRow("a letter in an item") << bullets << "- item 250" << 0 << "x";
    QTest::newRow("a line break in an item") << bullets << "- item 25" << 0 << "\n";
    QTest::newRow("a blank line between two items: the list turns loose") << bullets << "- item 250\n"
                                                                          << 0 << "\n";
    QTest::newRow("the blank line between two items taken out: tight again") << loose << "  second 200\n"
                                                                             << 1 << "";
    QTest::newRow("a blank line in an item of a loose list") << loose << "- item 200\n" << 1 << "";
    QTest::newRow("a marker deleted: the item a lazy line of the one above") << bullets << "item 250\n"
                                                                             << 2 << "";
    QTest::newRow("an item indented under the one above") << bullets << "item 250\n" << 0 << "  ";
    QTest::newRow("a child item taken out to the list") << nested << "item 200\n" << 2 << "";
    QTest::newRow("a child of a child") << nested << "  - child 201\n" << 0 << "    - grandchild\n";
    QTest::newRow("another bullet splits the list") << bullets << "item 250\n" << 1 << "*";
    QTest::newRow("another delimiter splits the list") << ordered << "item 250\n251" << 1 << ")";
    QTest::newRow("a paragraph after a blank line ends the list") << bullets << "item 250\n"
                                                                  << 0 << "\nplain\n\n";
    QTest::newRow("a fence opened in an item") << bullets << "- item 250" << 0 << "\n  ```";
    QTest::newRow("a fence opened in an item, closed in the next")
        << bullets << "- item 251" << 0 << "\n  ```";
    QTest::newRow("a setext underline in an item") << bullets << "- item 250" << 0 << "\n  ---";
    QTest::newRow("an item emptied") << tasks << "- [ ] task 250 [ref]" << -17 << "";
    QTest::newRow("a task ticked") << tasks << "- [ ] task 250" << -11 << "x";
    QTest::newRow("a definition typed in an item, used in every item") << tasks << "task 250 [ref]\n"
                                                                       << 0 << "- [ref]: /there\n";
    QTest::newRow("an indented code block in an item") << loose << "  second 200\n" << 0 << "\n      code\n";
    // One-item lists whose markers take turns (each line closes the list
    // above), and lists whose items end in code or hold a heading.
    const QString alternating = longList(400,
        [](int i) -> QString { return QStringLiteral("%1 item %2\n").arg(QChar(u"-+*"[i % 3])).arg(i); });
    const QString delimiters = longList(400, [](int i) -> QString {
        return QStringLiteral("1%1 item %2\n").arg(QChar(i % 2 == 0 ? u'.' : u')')).arg(i);
    });
    const QString fenced = longList(
        200, [](int i) -> QString { return QStringLiteral("- item %1\n  ```\n  log %1\n  ```\n").arg(i); });
    const QString indentedCode = longList(
        200, [](int i) -> QString { return QStringLiteral("- item %1\n\n      code %1\n\n").arg(i); });
    const QString headings = longList(200, [](int i) -> QString {
        return QStringLiteral("1. ## Step %1\n   ```sh\n   run %1\n   ```\n").arg(i);
    });
    QTest::newRow("a letter in one of a run of one-item lists") << alternating << "item 250" << 0 << "x";
    QTest::newRow("a line break there") << alternating << "item 25" << 0 << "\n";
    QTest::newRow("its bullet made the one above's: the two lists join") << alternating << "item 249\n"
                                                                         << 1 << "-";
    QTest::newRow("an empty item typed above it") << alternating << "item 249\n" << 0 << "*\n";
    QTest::newRow("a letter in one of a run of one-item lists, delimiters taking turns")
        << delimiters << "item 250" << 0 << "x";
    QTest::newRow("a letter in an item's fence") << fenced << "log 150" << 0 << "x";
    QTest::newRow("an item's closing fence taken away") << fenced << "log 150\n" << 6 << "";
    QTest::newRow("a letter in an item's indented code") << indentedCode << "code 150" << 0 << "x";
    QTest::newRow("a letter in an item's heading") << headings << "Step 150" << 0 << "x";
    QTest::newRow("a letter in the fence under it") << headings << "run 150" << 0 << "x";
    QTest::newRow("the first item") << bullets << "- item 0" << 0 << "x";
    QTest::newRow("the last item") << bullets << "- item 399" << 0 << "x";
}

void TestSyntaxTreeSplice::inALongList()
{
    QFETCH(QString, before);
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const AnchoredEdit edit = editAfter(
        before, anchor, removed, inserted, anchor.startsWith(u"- item 0") ? 0 : before.size() / 4);
    QVERIFY(edit.at > 0);
    // The items around the change, not the list: a few lines (items whose
    // end a fence or heading would decide are not ended at).
    followInPlace(before, edit, 12);
}

namespace {

// A table of `count` rows, `rows` making the row after `intro` (its header
// line and delimiter row), and a paragraph after it.
QString longTable(int count, const QString &intro = QStringLiteral("| a | link | word |\n|---|---|---|\n"),
    const QString &lineEnd = QStringLiteral("\n"))
{
    QString text = QStringLiteral("# A table\n\n") + intro;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("| a %1 | [l](/u) | *w* [ref] |").arg(i) + lineEnd;
    return text;
}

} // namespace

// Changes among the rows of one long table that change how the rows around
// them read, or how the table does: followed in place, the tree reads as
// the tree of the whole text, and where the table's header line, delimiter
// row and column stay, only the rows around the change are parsed again.
void TestSyntaxTreeSplice::inALongTable_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("anchor"); // the change is made after its first occurrence
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("few"); // only rows around the change are parsed again

    const QString rows = longTable(400) + QStringLiteral("\nThe end [ref].\n");
    const QString unended = longTable(400);
    const QString crlf
        = longTable(400, QStringLiteral("| a | link | word |\r\n|---|---|---|\r\n"), QStringLiteral("\r\n"))
        + QStringLiteral("\r\nThe end.");
    const QString lonelyCr
        = longTable(400, QStringLiteral("| a | link | word |\r|---|---|---|\r"), QStringLiteral("\r"));
    const QString underParagraph
        = longTable(400, QStringLiteral("Intro line\n| a | link | word |\n|---|---|---|\n"));
    const QString indentedParagraph
        = longTable(400, QStringLiteral("  Intro line\n| a | link | word |\n|---|---|---|\n"));
    const QString indented = longTable(400, QStringLiteral("  | a | link | word |\n|---|---|---|\n"));
    const QString defined = QStringLiteral("[ref]: /there\n\n") + rows;
    const QString oneColumn = longTable(400, QStringLiteral("| a |\n|---|\n"));

    QTest::newRow("a letter in a cell") << rows << "| a 250 |" << 0 << "x" << true;
    QTest::newRow("a row typed in the middle") << rows << "| a 250 | [l](/u) | *w* [ref] |\n"
                                               << 0 << "| new | row |\n"
                                               << true;
    QTest::newRow("a row taken out") << rows << "| a 249 | [l](/u) | *w* [ref] |\n" << 33 << "" << true;
    QTest::newRow("a pipe typed: more cells than columns") << rows << "| a 250 " << 0 << "| x " << true;
    QTest::newRow("cells taken out: fewer than the columns") << rows << "| a 250 " << 17 << "" << true;
    QTest::newRow("a row made blank: the rows below a paragraph")
        << rows << "| a 250 | [l](/u) | *w* [ref] |\n"
        << 32 << "" << false;
    QTest::newRow("a blank line between rows") << rows << "| a 250 | [l](/u) | *w* [ref] |\n"
                                               << 0 << "\n"
                                               << false;
    QTest::newRow("a row made a heading: it ends the table") << rows << "| a 249 | [l](/u) | *w* [ref] |\n"
                                                             << 0 << "# " << false;
    QTest::newRow("a row made a quote") << rows << "| a 249 | [l](/u) | *w* [ref] |\n" << 0 << "> " << false;
    QTest::newRow("a row made a delimiter row: a new table below a paragraph")
        << rows << "| a 249 | [l](/u) | *w* [ref] |\n"
        << 30 << "|---|---|---|" << false;
    QTest::newRow("a row indented as code") << rows << "| a 249 | [l](/u) | *w* [ref] |\n"
                                            << 0 << "    " << false;
    QTest::newRow("a fence opened in a row") << rows << "| a 249 | [l](/u) | *w* [ref] |\n"
                                             << 0 << "```" << false;
    QTest::newRow("a letter in the header") << rows << "| a " << 0 << "x" << true;
    QTest::newRow("a column added to the header: no table") << rows << "| a " << 0 << "| x " << false;
    QTest::newRow("the header indented: its rows placed from another column") << rows << "# A table\n\n"
                                                                              << 0 << " " << false;
    QTest::newRow("an alignment in the delimiter row") << rows << "|---|---|" << 0 << ":" << true;
    QTest::newRow("the delimiter row broken") << rows << "|---|---|" << 1 << "x" << false;
    QTest::newRow("the first row") << rows << "| a 0 " << 0 << "x" << true;
    QTest::newRow("the last row") << rows << "| a 399 " << 0 << "x" << true;
    QTest::newRow("the last row, no final line break") << unended << "| a 399 " << 0 << "x" << true;
    QTest::newRow("a row after the last, no final line break")
        << unended << "| a 399 | [l](/u) | *w* [ref] |" << 0 << "\n| new |" << true;
    QTest::newRow("the last row's line break taken out")
        << rows << "| a 399 | [l](/u) | *w* [ref] |" << 1 << "" << false;
    QTest::newRow("CRLF rows") << crlf << "| a 250 " << 0 << "x" << true;
    QTest::newRow("a CR typed into a CRLF row") << crlf << "| a 250 " << 0 << "\r" << false;
    QTest::newRow("lone CR rows") << lonelyCr << "| a 250 " << 0 << "x" << true;
    QTest::newRow("a table under a paragraph") << underParagraph << "| a 250 " << 0 << "x" << true;
    QTest::newRow("a table under an indented paragraph")
        << indentedParagraph << "| a 250 " << 0 << "x" << false;
    QTest::newRow("an indented table") << indented << "| a 250 " << 0 << "x" << true;
    QTest::newRow("a row's definition's address changed") << defined << "]: /th" << 0 << "x" << false;
    QTest::newRow("a definition typed in a row: it is text there")
        << defined << "| a 250 | " << 0 << "[w]: /u " << true;
    QTest::newRow("one column") << oneColumn << "| a 250 " << 0 << "x" << true;
}

namespace {

// A row of inALongTable() or inALongParagraph() followed: where the row says
// so, parsing again a few lines around the change, not the block.
void followFewLines()
{
    QFETCH(QString, before);
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(bool, few);
    const AnchoredEdit edit = editAfter(before, anchor, removed, inserted);
    QVERIFY(edit.at > 0);
    followInPlace(before, edit, few ? 8 : 0);
}

} // namespace

void TestSyntaxTreeSplice::inALongTable()
{
    followFewLines();
}

// Changes in one long paragraph, among them those that change how the lines
// around them read, or how the paragraph does: followed in place, the tree
// reads as the tree of the whole text, and where nothing opened on a line
// may close on another, only the lines around the change are parsed again.
void TestSyntaxTreeSplice::inALongParagraph_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("anchor"); // the change is made after its first occurrence
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("few"); // only lines around the change are parsed again

    const QString prose = longList(400, [](int i) {
        return QStringLiteral("Met with *Ana* about the [plan](https://x.example/%1) on line %1 [ref].\n")
            .arg(i);
    }) + QStringLiteral("\n[ref]: /there\n");
    const QString crlf
        = longList(400, [](int i) { return QStringLiteral("line %1 with [l](/u) and *w*\r\n").arg(i); });
    const QString spanning = longList(400, [](int i) {
        return i % 2 == 0 ? QStringLiteral("line %1 opens *an emphasis\n").arg(i)
                          : QStringLiteral("that closes* on line %1\n").arg(i);
    });
    const QString bracketed = QStringLiteral("[open bracket\n") + prose;
    // "www." is an autolink before a line and none at a paragraph's end.
    const QString addressed = longList(400, [](int i) {
        return i == 250 ? QStringLiteral("line %1 ends www.\n").arg(i)
                        : QStringLiteral("line %1 with [l](/u) and *w*\n").arg(i);
    });

    QTest::newRow("a letter in a line") << prose << "on line 250" << 0 << "x" << true;
    QTest::newRow("a blank line typed below a line that ends with an address") << addressed << "ends www.\n"
                                                                               << 0 << "\n"
                                                                               << false;
    QTest::newRow("a line typed in the middle") << prose << "on line 250 [ref].\n"
                                                << 0 << "A new line\n"
                                                << true;
    QTest::newRow("a line taken out") << prose << "on line 249 [ref].\n" << 75 << "" << true;
    QTest::newRow("two lines joined") << prose << "on line 250 [ref]." << 1 << " " << true;
    QTest::newRow("a line broken in two") << prose << "[plan](https://x.example/250)" << 1 << "\n" << true;
    QTest::newRow("a line broken before a blank: the line after it indented")
        << prose << "[plan](https://x.example/250)" << 0 << "\n"
        << false;
    QTest::newRow("an emphasis left open: it may close below")
        << prose << "line 250" << 0 << " *open" << false;
    QTest::newRow("an emphasis closer taken out")
        << prose << "on line 250 [ref].\nMet with *Ana" << 1 << "" << false;
    QTest::newRow("an emphasis opened on one line and closed two lines below")
        << prose << "on line 250" << 0 << " *open" << false;
    QTest::newRow("a link's bracket left open") << prose << "on line 250" << 0 << " [" << false;
    QTest::newRow("a link's address over a line end") << prose << "[plan](https://x.example/250" << 1 << "\n"
                                                      << false;
    QTest::newRow("a code span over a line end") << prose << "on line 250" << 0 << " `code" << false;
    QTest::newRow("inline HTML over a line end") << prose << "on line 250" << 0 << " <span\n" << false;
    QTest::newRow("a backslash line break") << prose << "on line 250 [ref]." << 0 << "\\" << false;
    QTest::newRow("two spaces: a line break") << prose << "on line 250 [ref]." << 0 << "  " << true;
    QTest::newRow("an address typed: a link") << prose << "on line 250" << 0 << " www.example.org" << true;
    QTest::newRow("a blank line typed: two paragraphs") << prose << "on line 250 [ref].\n"
                                                        << 0 << "\n"
                                                        << true;
    QTest::newRow("a heading typed: it ends the paragraph") << prose << "on line 250 [ref].\n"
                                                            << 0 << "# " << true;
    QTest::newRow("an item typed: the lines below its lazy lines") << prose << "on line 250 [ref].\n"
                                                                   << 0 << "- " << false;
    QTest::newRow("a setext underline: the paragraph a heading") << prose << "on line 250 [ref].\n"
                                                                 << 0 << "===\n"
                                                                 << false;
    QTest::newRow("a delimiter row: a line a table's header") << prose << "on line 250 [ref].\n"
                                                              << 0 << "|---|\n"
                                                              << false;
    QTest::newRow("a line indented: not in place") << prose << "on line 250 [ref].\n" << 0 << "  " << false;
    QTest::newRow("a definition at the paragraph's start") << prose << "# A list\n\n"
                                                           << 0 << "[a]: /b\n"
                                                           << false;
    QTest::newRow("the first line") << prose << "on line 0" << 0 << "x" << false;
    QTest::newRow("the last line") << prose << "on line 399" << 0 << "x" << true;
    QTest::newRow("CRLF lines") << crlf << "line 250" << 0 << "x" << true;
    QTest::newRow("emphasis over every line end") << spanning << "line 250" << 0 << "x" << false;
    QTest::newRow("a bracket left open on the first line: no address is a link below")
        << bracketed << "on line 250" << 0 << " www.example.org" << false;
    const QString two = longList(401, [](int i) {
        return i == 200 ? QStringLiteral("\n") : QStringLiteral("line %1 *w* [l](/u)\n").arg(i);
    });
    QTest::newRow("the blank line between two paragraphs taken out") << two << "line 199 *w* [l](/u)\n"
                                                                     << 1 << "" << true;
    QTest::newRow("a blank line typed and taken out again") << prose << "on line 250 [ref].\n"
                                                            << 0 << "\n\n"
                                                            << true;
}

void TestSyntaxTreeSplice::inALongParagraph()
{
    followFewLines();
}

// Keys one after another in one long paragraph, followed by one tree in
// place: each key reads on from the clean line the one before found, and a
// key before that line, one that leaves something open and one that closes
// it again move it. After every key the tree reads as the whole text's.
void TestSyntaxTreeSplice::keysInALongParagraph()
{
    QString text = longList(1200, [](int i) {
        return QStringLiteral("Met with *Ana* about the [plan](https://x.example/%1) on line %1 [ref].\n")
            .arg(i);
    }) + QStringLiteral("\n[ref]: /there\n");
    auto tree = std::make_unique<MarkdownSyntaxTree>(text);
    struct Key
    {
        const char *after; // the key goes after its first occurrence
        int removed;
        const char *inserted;
        // Followed in place: not where it leaves an emphasis open over more
        // than a piece, which the whole text's parse reads in pieces.
        bool inPlace = true;
    };
    // (The whole text's parse ends its parts in the paragraph every 32 KB
    // or so: keys after those places read on from them, until an edit
    // before them takes them away.)
    const Key keys[] = { { "on line 900", 0, "x" }, { "on line 900x", 0, "y" }, { "on line 901", 0, "z" },
        { "on line 1100", 0, "t" }, { "on line 600", 0, "w" }, { "on line 900xy", 0, " *open", false },
        { "on line 910", 0, "v", false }, { "on line 905", 0, "*" }, { "on line 900xy *open", 6, "" },
        { "on line 920 [ref].", 1, "" }, { "on line 920 [ref].", 0, "\n" },
        { "on line 150 [ref].\n", 0, "\n" }, { "on line 150 [ref].\n", 1, "" }, { "on line 1150", 0, "s" },
        { "on line 1199", 0, "u" } };
    int few = 0;
    for (const Key &key : keys) {
        const AnchoredEdit edit
            = editAfter(text, QString::fromUtf8(key.after), key.removed, QString::fromUtf8(key.inserted));
        QVERIFY2(edit.at > 0, key.after);
        MarkdownSyntaxTree::Change change;
        QCOMPARE(tree->update(edit.text, edit.at, edit.unchanged, &change), key.inPlace);
        text = edit.text;
        if (!key.inPlace)
            tree = std::make_unique<MarkdownSyntaxTree>(text);
        few += change.newToLine - change.fromLine <= 8 ? 1 : 0;
        const QString difference = differenceOf(text, *tree, MarkdownSyntaxTree(text));
        QVERIFY2(difference.isEmpty(), qPrintable(QString::fromUtf8(key.after) + u": " + difference));
    }
    // (Those around a mark left open parse on to where it closes.)
    QVERIFY2(few >= 10, qPrintable(QString::number(few)));
}

// A link reference definition made, changed or taken away by an edit
// reaches the links that use its label, before and after it, next to the
// edit or far from it: followed in place, the tree reads as the tree of the
// whole text, the units of those links parsed again.
void TestSyntaxTreeSplice::definitionsReachTheirLinks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("anchor"); // the edit is made after its first occurrence
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");

    QString prose;
    for (int i = 0; i < 40; ++i)
        prose += QStringLiteral("Paragraph %1 of prose.\n\n").arg(i);
    const QString uses
        = QStringLiteral("The [top][ref] uses it.\n\n") + prose + QStringLiteral("Near [ref] it.\n\n");
    const QString after
        = QStringLiteral("Just after: [Ref][].\n\n") + prose + QStringLiteral("The [end][REF].\n");
    const QString defined = uses + QStringLiteral("[ref]: /there\n\n") + after;
    QTest::newRow("completed right after a use")
        << QStringLiteral("[foo] here\n\n[foo") << "[foo" << 0 << "]: /u";
    QTest::newRow("typed between its uses") << uses + after << "Near [ref] it.\n\n"
                                            << 0 << "[ref]: /there\n\n";
    QTest::newRow("renamed") << defined << "\n[re" << 0 << "x";
    QTest::newRow("its destination changed") << defined << "]: /th" << 0 << "x";
    QTest::newRow("taken away") << defined << "it.\n\n" << 15 << "";
    QTest::newRow("defined again before it") << defined << "Paragraph 3 of prose.\n\n"
                                             << 0 << "[REF]: /first\n\n";
    QTest::newRow("defined again after it: nothing changes") << defined << "Paragraph 30 of prose.\n\n"
                                                             << 0 << "[ref]: /second\n\n";
    QTest::newRow("the first of two taken away") << uses + QStringLiteral("[ref]: /one\n\n[ref]: /two\n\n")
            + after << "it.\n\n" << 13 << "";
    QTest::newRow("in a list item beside items that use it")
        << QStringLiteral("- a [x]\n- b\n- c [x]\n\n[x] below\n") << "- b" << 0 << "\n- [x]: /item";
    QTest::newRow("a title on the next line") << defined << "/there" << 0 << "\n'the title'";
}

void TestSyntaxTreeSplice::definitionsReachTheirLinks()
{
    QFETCH(QString, before);
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const AnchoredEdit edit = editAfter(before, anchor, removed, inserted);
    QVERIFY(edit.at >= 0);
    MarkdownSyntaxTree tree(before);
    QVERIFY(tree.update(edit.text, edit.at, edit.unchanged));
    const QString difference = differenceOf(edit.text, tree, MarkdownSyntaxTree(edit.text));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Edits after which the parser, reading the lines before the end of the
// part parsed again, stands elsewhere than the nodes of that part suggest:
// in a paragraph made only of definitions (which leaves no node) below a
// list, or in an item whose fence or heading the next line would close. And
// labels that the parser reads otherwise than they are written: in a table
// cell ("\|" read as "|"), over a hard line break in a quote, above an
// unended last line. Followed in place, made from the tree before, and
// parsed in the shortest parts, the tree reads as the tree of the whole
// text.
void TestSyntaxTreeSplice::partEndsWhereTheParserStands_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("anchor"); // the edit is made after its first occurrence
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");

    // An item before the line that becomes a definition, its marker deleted.
    const auto definitionBelow = [](const QString &item) -> QString {
        return item + QStringLiteral("- [x]: /u\n- c [x]\n- d\n");
    };
    QTest::newRow("an ordered item after an HTML item becomes a definition")
        << QStringLiteral("1. <div>\n2. [x]: /u\n3. c\n4. d\n") << "<div>\n" << 3 << "";
    const QList<std::pair<const char *, QString>> items {
        { "an HTML item (a div)", QStringLiteral("- <div>\n") },
        { "an HTML item (a script)", QStringLiteral("- <script>\n") },
        { "an HTML item (a comment)", QStringLiteral("- <!--\n") },
        { "an HTML item (an instruction)", QStringLiteral("- <?\n") },
        { "an HTML item (a declaration)", QStringLiteral("- <!X\n") },
        { "an HTML item (CDATA)", QStringLiteral("- <![CDATA[\n") },
        { "an HTML item (a custom tag)", QStringLiteral("- <custom-tag>\n") },
        { "an empty item", QStringLiteral("- a\n-\n") },
        { "an item ending in an open fence", QStringLiteral("- a\n  ```\n  code\n") },
        { "an item ending in a closed fence", QStringLiteral("- a\n  ~~~\n  code\n  ~~~\n") },
        { "an item ending in indented code", QStringLiteral("- a\n\n      code\n") },
        { "an item ending in a heading", QStringLiteral("- # a\n") },
        { "an item ending in a setext heading", QStringLiteral("- a\n  ---\n") },
        { "an item ending in a paragraph", QStringLiteral("- a\n") },
    };
    for (const auto &[name, item] : items) {
        QTest::addRow("before a definition, %s", name) << definitionBelow(item) << item << 2 << "";
        QTest::addRow("before a definition made, %s", name)
            << item + QStringLiteral("x\n- c [x]\n- d\n") << item << 0 << "[x]: /u\n";
    }
    QTest::newRow("a blank line typed between two items whose second holds a definition as a lazy line")
        << QStringLiteral("- item one\n- item two\n[ref]: /u\n- item three [ref]\n- item four\n") << "two" << 0
        << "\n";
    // An item followed by one of another kind, which closes the list and
    // starts another: what the item holds at its end, how the next line is
    // indented, and the line ends. Edited in the item, the part parsed again
    // may end before the next list, and a part of a parse in parts may.
    const QList<std::pair<const char *, QString>> lastItems {
        { "a paragraph", QStringLiteral("- a\n") },
        { "a lazy line", QStringLiteral("- a\nlazy\n") },
        { "nothing (an empty item)", QStringLiteral("-\n") },
        { "an open fence", QStringLiteral("- a\n  ```\n  code\n") },
        { "a closed fence", QStringLiteral("- a\n  ~~~\n  code\n  ~~~\n") },
        { "indented code and blank lines", QStringLiteral("- a\n\n      code\n\n\n") },
        { "an ATX heading", QStringLiteral("- # a\n") },
        { "a setext heading", QStringLiteral("- a\n  ---\n") },
        { "a setext heading over two lines", QStringLiteral("- a\n  b\n  ===\n") },
        { "a nested list", QStringLiteral("- a\n  * b\n") },
        { "a quote", QStringLiteral("- > a\n") },
        { "a table", QStringLiteral("- | a |\n  |---|\n") },
        { "an HTML block", QStringLiteral("- <div>\n") },
        { "its marker indented", QStringLiteral("   - a\n") },
        { "an ordered item", QStringLiteral("1. a\n") },
    };
    const QList<std::pair<const char *, QString>> nextItems {
        { "another bullet", QStringLiteral("* b\n") },
        { "an ordered item", QStringLiteral("1. b\n") },
        { "an ordered item not from one", QStringLiteral("2) b\n") },
        { "an empty item", QStringLiteral("+\n") },
        { "a marker indented", QStringLiteral("  * b\n") },
        { "a marker indented as far as the content", QStringLiteral("   * b\n") },
        { "a tab before the marker", QStringLiteral("\t* b\n") },
        { "a rule", QStringLiteral("* * *\n") },
        { "no blank after the marker", QStringLiteral("*b\n") },
    };
    const char *const lineEnds[] = { "LF", "CRLF", "CR", "LF, the last line unended" };
    for (qsizetype i = 0; i < lastItems.size(); ++i) {
        for (qsizetype j = 0; j < nextItems.size(); ++j) {
            const auto &[lastName, last] = lastItems[i];
            const auto &[nextName, next] = nextItems[j];
            QString before = last + next + QStringLiteral("- c\n+ d\n");
            const qsizetype lineEnd = (i + j) % 4;
            if (lineEnd == 1)
                before.replace(u'\n', QStringLiteral("\r\n"));
            else if (lineEnd == 2)
                before.replace(u'\n', u'\r');
            else if (lineEnd == 3)
                before.chop(1);
            QTest::addRow("an item ending in %s, then %s (%s)", lastName, nextName, lineEnds[lineEnd])
                << before << last.section(u'\n', 0, 0) << 0 << " x";
        }
    }
    QTest::newRow("a definition in the item above an unended last line")
        << QStringLiteral("- item\n- [x]: /u\n- see [x]") << "- [x]" << 1 << "";
    QTest::newRow("a label broken by a backslash line break in a quote")
        << QStringLiteral("[foo\\ bar]: /u\n\npara\n\n> see [foo\\\n> bar] here\n") << "here" << 0 << "x";

    QString prose;
    for (int i = 0; i < 30; ++i)
        prose += QStringLiteral("Paragraph %1 of prose.\n\n").arg(i);
    const QString table = QStringLiteral("| h |\n|---|\n| [a\\|b] |\n\n") + prose;
    const QString defined = table + QStringLiteral("[a|b]: /one\n");
    QTest::newRow("a table cell's escaped label: defined") << table << "29 of prose.\n\n" << 0 << "[a|b]: /one";
    QTest::newRow("a table cell's escaped label: taken away") << defined << "29 of prose.\n\n" << 12 << "";
    QTest::newRow("a table cell's escaped label: its address changed") << defined << "]: /" << 0 << "x";
    QTest::newRow("a table cell's escaped label: case folded")
        << QString(table).replace(QStringLiteral("[a\\|b]"), QStringLiteral("[A\\|B]")) << "29 of prose.\n\n" << 0
        << "[a|b]: /one";
    QTest::newRow("an escaped pipe outside a table stays escaped")
        << QStringLiteral("see [a\\|b]\n\n") + prose << "29 of prose.\n\n" << 0 << "[a\\|b]: /one";
    QTest::newRow("an escaped pipe outside a table: the cell's reading is another label")
        << QStringLiteral("see [a\\|b]\n\n") + prose << "29 of prose.\n\n" << 0 << "[a|b]: /one";
}

void TestSyntaxTreeSplice::partEndsWhereTheParserStands()
{
    QFETCH(QString, before);
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const AnchoredEdit edit = editAfter(before, anchor, removed, inserted);
    QVERIFY(edit.at >= 0);
    const QString &text = edit.text;
    const MarkdownSyntaxTree whole(text, INT_MAX);
    MarkdownSyntaxTree inPlace(before);
    if (inPlace.update(text, edit.at, edit.unchanged)) {
        const QString difference = differenceOf(text, inPlace, whole);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("in place: ") + difference));
    }
    QString difference = differenceOf(text, MarkdownSyntaxTree(text, MarkdownSyntaxTree(before)), whole);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("made from the tree before: ") + difference));
    difference = differenceOf(text, MarkdownSyntaxTree(text, 1), whole);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("in parts: ") + difference));
}

// A key in a definition that the paragraphs of a long text use, in its
// label or its address, before or after it, with or without a final line
// break: a tree that defers the uses parses them again afterwards, a slice
// at a time, and then reads as the tree of the whole text; an edit between
// two slices moves what is still to be read.
void TestSyntaxTreeSplice::usesParsedAfterTheEdit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("anchor"); // the edit is made after its last occurrence
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("pending"); // the uses are left to be parsed again

    QString uses;
    for (int i = 0; uses.size() <= MarkdownSyntaxTree::kUsesParsedAtOnce; ++i)
        uses += QStringLiteral("Plain prose paragraph %1 with [a link][ref] and more words.\n\n").arg(i);
    const QString definition = QStringLiteral("[ref]: https://example.com/reference");
    const QString ended = uses + definition + u'\n';
    const QString unended = uses + definition;
    QTest::newRow("a key in the address") << ended << "example" << 0 << "x" << true;
    QTest::newRow("a key in the address, no final line break") << unended << "reference" << 0 << "x" << true;
    QTest::newRow("a key in the label") << ended << "[re" << 0 << "x" << true;
    QTest::newRow("a key in the label, no final line break") << unended << "[re" << 0 << "x" << true;
    QTest::newRow("the label's last letter deleted") << unended << "[re" << 1 << "" << true;
    QTest::newRow("a key before it") << ended << "words.\n\n" << 0 << "x" << true;
    QTest::newRow("a key after it") << ended << "reference\n" << 0 << "x" << false;
    QTest::newRow("a definition in a cell's label") << QStringLiteral("| h |\n|---|\n| [a\\|b] |\n\n") + unended
        << "reference" << 0 << "\n\n[a|b]: /one" << true;
}

void TestSyntaxTreeSplice::usesParsedAfterTheEdit()
{
    QFETCH(QString, before);
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(bool, pending);
    const int at = int(before.lastIndexOf(anchor) + anchor.size());
    QString text = before;
    text.replace(at, removed, inserted);
    MarkdownSyntaxTree tree(before);
    tree.deferUses();
    QVERIFY(tree.update(text, at, int(before.size()) - at - removed));
    QCOMPARE(tree.hasPendingUses(), pending);
    // Half of them, then a line typed at the start, which moves the rest.
    std::optional<MarkdownSyntaxTree::Change> unit;
    for (int slice = 0; slice < 4 && tree.hasPendingUses(); ++slice)
        QVERIFY(tree.parsePendingUses(text.size() / 8, &unit));
    const QString typed = QStringLiteral("A line above.\n\n") + text;
    QVERIFY(tree.update(typed, 0, int(text.size())));
    int slices = 0;
    while (tree.hasPendingUses() && slices++ < 1000)
        QVERIFY(tree.parsePendingUses(8192, &unit));
    QVERIFY(!tree.hasPendingUses());
    const QString difference = differenceOf(typed, tree, MarkdownSyntaxTree(typed));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

namespace {

// The parts two texts share at their start and their end, in UTF-16 units.
std::pair<int, int> unchangedEnds(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return { int(head), int(tail) };
}

} // namespace

// Random changes one after another, each tree made from the one before
// (which is then dropped): every tree is the tree of the whole text, so
// nothing drifts, and most changes parse only part of it. Some trees have
// worked out all their ranges before the next is made from them, so that
// ranges taken over are checked as well as ranges worked out afresh.
void TestSyntaxTreeSplice::afterRandomChanges_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("blockLevel"); // changes of whole lines only
    QTest::newRow("long note") << longNote() << false;
    QTest::newRow("long note, whole lines") << longNote() << true;
    QTest::newRow("short blocks") << QStringLiteral(
        "a\n\nb\n\n# c\n\nd *e*\n\n- f\n\n> g\n\n```\nh\n```\n\n| i |\n|---|\n\nj\n")
                                         .repeated(30)
                                  << false;
}

void TestSyntaxTreeSplice::afterRandomChanges()
{
    QFETCH(QString, start);
    QFETCH(bool, blockLevel);
    const QStringList pieces { QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("\n\n"),
        QStringLiteral("```\n"), QStringLiteral("~~~"), QStringLiteral("---\n"), QStringLiteral("===\n"),
        QStringLiteral("| a | b |\n|---|---|\n"), QStringLiteral("| c |"), QStringLiteral("|"),
        QStringLiteral("> "), QStringLiteral("- "), QStringLiteral("1. "), QStringLiteral("# "),
        QStringLiteral("    "), QStringLiteral("  "), QStringLiteral("`"), QStringLiteral("**"),
        QStringLiteral("[l](u)"), QStringLiteral("<div>\n"), QStringLiteral("<!--\n"),
        QStringLiteral("-->\n"), QStringLiteral("- [ ] "), QStringLiteral("www.example.org "),
        QStringLiteral("![d](a.png)\n"), QStringLiteral("[x]: y\n"), QStringLiteral("é"),
        QStringLiteral("\r\n") };
    QRandomGenerator random(5858);
    QString text = start;
    auto tree = std::make_unique<MarkdownSyntaxTree>(text);
    // Beside it, one tree that follows every change in place, parsed whole
    // only where it cannot.
    auto inPlace = std::make_unique<MarkdownSyntaxTree>(text);
    int splices = 0;
    int updates = 0;
    int changes = 0;
    QString previousText = text;
    for (; changes < 400; ++changes) {
        int at = int(random.bounded(int(text.size()) + 1));
        if (blockLevel) {
            at = int(text.lastIndexOf(u'\n', std::max(0, at - 1)) + 1);
            if (text.isEmpty() || random.bounded(3) != 0) {
                text.insert(at, pieces[random.bounded(int(pieces.size()))] + u'\n');
            } else {
                const qsizetype lineEnd = text.indexOf(u'\n', at);
                text.remove(at, lineEnd < 0 ? text.size() - at : lineEnd + 1 - at);
            }
        } else if (random.bounded(3) == 0 && !text.isEmpty()) {
            text.remove(std::min(at, int(text.size()) - 1), int(random.bounded(1, 25)));
        } else {
            text.insert(at, pieces[random.bounded(int(pieces.size()))]);
        }
        // A definition stays only a few changes: with one anywhere the whole
        // text is parsed.
        if (random.bounded(8) == 0)
            text.remove(QStringLiteral("]:"));
        if (random.bounded(2) == 0) {
            for (int i = 0; i < tree->nodeCount(); ++i)
                tree->span(i);
            for (int i = 0; i < inPlace->nodeCount(); i += 3)
                inPlace->span(i);
        }
        const auto [head, tail] = unchangedEnds(previousText, text);
        if (inPlace->update(text, head, tail))
            ++updates;
        else
            inPlace = std::make_unique<MarkdownSyntaxTree>(text);
        previousText = text;
        const QString inPlaceDifference = differenceOf(text, *inPlace, MarkdownSyntaxTree(text));
        QVERIFY2(inPlaceDifference.isEmpty(),
            qPrintable(QStringLiteral("change %1 in place: %2").arg(changes).arg(inPlaceDifference)));
        auto next = std::make_unique<MarkdownSyntaxTree>(text, *tree);
        tree = std::move(next);
        splices += tree->isSpliced() ? 1 : 0;
        const QString difference = differenceOf(text, *tree, MarkdownSyntaxTree(text));
        QVERIFY2(
            difference.isEmpty(), qPrintable(QStringLiteral("change %1: %2").arg(changes).arg(difference)));
    }
    QVERIFY2(splices > changes / 3, qPrintable(QStringLiteral("%1 of %2").arg(splices).arg(changes)));
    QVERIFY2(updates > changes / 3, qPrintable(QStringLiteral("%1 of %2 in place").arg(updates).arg(changes)));
}

// A long text may be parsed ahead on another thread while the main thread
// parses other texts: neither parse disturbs the other, and the tree made
// there reads as one made here.
void TestSyntaxTreeSplice::madeOnAnotherThread()
{
    const QString text = longNote();
    const MarkdownSyntaxTree reference(text);
    const QString small = QStringLiteral("A ~~struck~~ word and ~~more~~ of it.\n\n| a | b |\n|---|---|\n| ~~c~~ | d |\n");
    const auto struck = [](const MarkdownSyntaxTree &tree) {
        int count = 0;
        for (int i = 0; i < tree.nodeCount(); ++i)
            count += tree.node(i).type == MarkdownSyntaxTree::NodeType::Strikethrough;
        return count;
    };
    const int expectedStruck = struck(MarkdownSyntaxTree(small));
    QCOMPARE(expectedStruck, 3);

    std::atomic<bool> done = false;
    std::vector<std::unique_ptr<MarkdownSyntaxTree>> ahead;
    std::thread worker([&] {
        for (int i = 0; i < 6; ++i)
            ahead.push_back(std::make_unique<MarkdownSyntaxTree>(text));
        done = true;
    });
    int parsedHere = 0;
    int wrongHere = 0;
    while (!done || parsedHere == 0) {
        wrongHere += struck(MarkdownSyntaxTree(small)) != expectedStruck;
        ++parsedHere;
    }
    worker.join();
    QCOMPARE(wrongHere, 0);
    for (const auto &tree : ahead) {
        const QString difference = differenceOf(text, *tree, reference);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

// A long text is parsed in parts, each ending where the parser stands
// outside every block: the tree reads as the tree of one parse of the whole
// text, wherever the parts end (parts of a byte end at every line that can
// end one), and a tree made from it after a change does too.
void TestSyntaxTreeSplice::inParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("partBytes");
    const QString blocks
        = QStringLiteral("a\n\nb\n\n# c\n\nd *e*\n\n- f\n\n> g\n\n```\nh\n```\n\n| i |\n|---|\n\nj\n").repeated(30);
    QTest::newRow("long note, parts of a byte") << longNote() << 1;
    QTest::newRow("long note, parts of 200 bytes") << longNote() << 200;
    QTest::newRow("short blocks") << blocks << 16;
    // No block of a list ends it: the part grows until the list is in it.
    QTest::newRow("one long list") << QStringLiteral("- item\n\n").repeated(200) + QStringLiteral("after\n") << 64;
    QTest::newRow("fence left open") << QStringLiteral("a\n\n```\nb\n\nc\n\nd\n") << 1;
    QTest::newRow("byte order mark at a line's start")
        << QStringLiteral("a\n\n") + QChar(0xFEFF) + QStringLiteral("# b\n\nc\n") << 1;
    QTest::newRow("link reference definition") << QStringLiteral("[x]: /u\n\n") + blocks + QStringLiteral("[x]\n")
                                                << 1;
    // Parts that use a label first defined in a later part, or defined again
    // later, are parsed told of them.
    QTest::newRow("definitions after the parts that use them") << QStringLiteral("[x] and [y][] and [Y]\n\n")
            + blocks + QStringLiteral("[x]: /x\n\n[y]: /y 'T'\n\n[x]: /later\n")
                                                               << 16;
    QTest::newRow("a table cell's escaped label defined in a later part")
        << QStringLiteral("| h |\n|---|\n| [A\\|b] |\n\n") + blocks + QStringLiteral("[a|B]: /one\n") << 16;
    QTest::newRow("definitions in list items") << QStringLiteral("- a use of [d1] and [d40]\n")
            + longList(60, [](int i) -> QString {
                  return QStringLiteral("- [d%1]: /u%1\n- [d%2]\n").arg(i).arg(i + 7);
              }) << 64;
    QTest::newRow("a nested list") << longList(120, [](int i) -> QString {
        return QStringLiteral("- item %1\n").arg(i)
            + (i % 3 == 2 ? QString() : QStringLiteral("  - child %1\n").arg(i));
    }) << 64;
    QTest::newRow("a list with fences and headings in its items") << longList(80, [](int i) -> QString {
        return i % 4 == 0 ? QStringLiteral("- item %1\n  ```\n  code\n").arg(i)
            : i % 4 == 1  ? QStringLiteral("- item %1\n  ---\n").arg(i)
                          : QStringLiteral("- item %1\n\n  more\n").arg(i);
    }) << 32;
    QTest::newRow("setext heading, rule, table") << QStringLiteral(
        "Text\n===\n\n***\n\n| a |\n|---|\n| b |\n\nIntro\n| c |\n|---|\n\n<!-- c -->\n\nend\n")
                                                       .repeated(5)
                                                 << 1;
    // A long paragraph, parsed in parts that end at its lines where nothing
    // reaches across or is left open, and not where something does.
    const auto prose = [](int i) -> QString {
        switch (i % 40) {
        case 7:
            return QStringLiteral("an *emphasis opened on line %1\n").arg(i);
        case 8:
            return QStringLiteral("and closed* on the next\n");
        case 15:
            return QStringLiteral("a code span `opened on line %1\n").arg(i);
        case 16:
            return QStringLiteral("and closed` below, then a break\\\n");
        case 23:
            return QStringLiteral("a link [opened %1\n").arg(i);
        case 24:
            return QStringLiteral("closed](/u) and one whose address [follows](\n");
        case 25:
            return QStringLiteral("/v \"title\") two spaces  \n");
        case 31:
            return QStringLiteral("an address www.example.org and <span\n");
        case 32:
            return QStringLiteral("class=\"x\"> html over a line end\n");
        default:
            return QStringLiteral("Met with *Ana* about the [plan](https://x.example/%1) on line %1.\n")
                .arg(i);
        }
    };
    QString paragraph;
    for (int i = 0; i < 3000; ++i)
        paragraph += prose(i);
    QTest::newRow("a long paragraph") << paragraph << 1000;
    QTest::newRow("a long paragraph, in the editor's parts")
        << paragraph << int(MarkdownSyntaxTree::kPartBytes);
    QTest::newRow("a long paragraph, short parts") << paragraph.left(paragraph.indexOf(u"line 400")) << 64;
    QTest::newRow("a bracket left open early in a long paragraph")
        << QStringLiteral("[open\n") + paragraph << int(MarkdownSyntaxTree::kPartBytes);
    // Long tables, parsed in parts that end at their rows: rows of fewer
    // or more cells, escaped pipes, a code span, a table indented, one whose
    // header line was a paragraph's last, and tables parted by blocks.
    QString tables;
    for (int t = 0; t < 6; ++t) {
        const QString indent = t % 3 == 1 ? QStringLiteral("  ") : QString();
        tables += t % 3 == 2
            ? QStringLiteral("Intro %1\n| a | b |\n|--|:-:|\n").arg(t)
            : indent + QStringLiteral("| a | b | c |\n") + indent + QStringLiteral("|---|---|---|\n");
        for (int i = 0; i < 120; ++i) {
            tables += indent
                + (i % 9 == 4        ? QStringLiteral("| only %1\n").arg(i)
                        : i % 9 == 5 ? QStringLiteral("| `a\\|b` | [l](/u) | *w* | more |\n")
                        : i % 9 == 7 ? QStringLiteral("\\| escaped | <b>x</b> |\n")
                                     : QStringLiteral("| row %1 | [l](/u) | *w* |\n").arg(i));
        }
        tables += t % 2 == 0 ? QStringLiteral("\n") : QStringLiteral("> quote\n\n");
    }
    QTest::newRow("long tables, parts of a byte") << tables << 1;
    QTest::newRow("long tables, short parts") << tables << 200;
    QTest::newRow("long tables, in the editor's parts")
        << tables.repeated(3) << int(MarkdownSyntaxTree::kPartBytes);
    // Long lists in block quotes, parsed in parts that end at their items:
    // lazy lines, nested lists and quotes, fences and setext headings in
    // items, markers of other kinds, a quote's marker without a blank, with
    // a tab or indented, blank quoted lines, a paragraph between two lists
    // of a quote, definitions, and quotes parted by other blocks.
    const auto quotedItem = [](int i) -> QString {
        switch (i % 16) {
        case 1:
            return QStringLiteral("> - item %1\nlazy line\n").arg(i);
        case 2:
            return QStringLiteral("> - item %1\n>   - child\n>     - grandchild\n").arg(i);
        case 3:
            return QStringLiteral("> - item %1\n>   ```\n>   code\n").arg(i);
        case 4:
            return QStringLiteral("> - item %1\n>   ---\n").arg(i);
        case 5:
            return QStringLiteral("> * star %1\n> 1. one\n> 2) two\n").arg(i);
        case 6:
            return QStringLiteral(">- no blank %1\n  > - indented\n>\t- tab\n").arg(i);
        case 7:
            return QStringLiteral("> - item %1\n>\n> - after a blank line\n").arg(i);
        case 8:
            return QStringLiteral("> - item %1\n>\n> between lists\n> - after\n").arg(i);
        case 9:
            return QStringLiteral("> - [d%1]: /u%1\n> - see [d%1] and [d%2]\n").arg(i).arg(i + 16);
        case 10:
            return QStringLiteral("> - item %1\n> > nested quote\n> - *emphasis\n> - closed*\n").arg(i);
        case 11:
            return QStringLiteral("> - item %1\n> - * * *\n> * * *\n").arg(i);
        case 12:
            return QStringLiteral("> - item %1\n\n- a list\n\n").arg(i);
        case 13:
            return QStringLiteral("> - item %1\n>     indented\n>  - less\n").arg(i);
        default:
            return QStringLiteral("> - item %1 with [l](/u) and *w*\n").arg(i);
        }
    };
    QString quotedLists;
    for (int i = 0; i < 400; ++i)
        quotedLists += quotedItem(i);
    QTest::newRow("lists in quotes, parts of a byte") << quotedLists << 1;
    QTest::newRow("lists in quotes, short parts") << quotedLists << 200;
    QTest::newRow("lists in quotes, in the editor's parts")
        << quotedLists.repeated(8) << int(MarkdownSyntaxTree::kPartBytes);
    QTest::newRow("lists in quotes, CRLF")
        << QString(quotedLists).replace(u'\n', QStringLiteral("\r\n")) << 64;
    // The paragraph whose line a table takes is left at the parser's line
    // 0: a part cannot start there, and no line before it is read.
    QTest::newRow("table made of a list's lines") << QStringLiteral("-\n|\n\uFFFD\n-|\n|") << 1;
}

void TestSyntaxTreeSplice::inParts()
{
    QFETCH(QString, text);
    QFETCH(int, partBytes);
    const MarkdownSyntaxTree whole(text, INT_MAX);
    const MarkdownSyntaxTree parts(text, partBytes);
    QString difference = differenceOf(text, parts, whole);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    QString changed = text;
    changed.insert(changed.indexOf(u'\n', changed.size() / 2) + 1, QStringLiteral("x\n\n"));
    difference = differenceOf(changed, MarkdownSyntaxTree(changed, parts), MarkdownSyntaxTree(changed, INT_MAX));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A top-level paragraph is parsed in pieces: where its lines give places
// (prose), it reads as one parse does; where emphasis is left open line
// after line, a piece starts at the first line past the bound, so that an
// emphasis closed within its piece is one and one closed past it is none.
// A paragraph whose pieces would not read on (a setext underline below it)
// is parsed whole.
void TestSyntaxTreeSplice::piecesOfAParagraph()
{
    const PieceBound bound(512);
    const auto lines = [](int count, const QString &line) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += line.arg(i);
        return text;
    };
    const auto emphases = [](const MarkdownSyntaxTree &tree) {
        int count = 0;
        for (int i = 0; i < tree.nodeCount(); ++i)
            count += tree.node(i).type == MarkdownSyntaxTree::NodeType::Emph ? 1 : 0;
        return count;
    };
    const QString openRun = QStringLiteral("Line %1 opens *a [b](c) and more\n");
    const QString prose = lines(60, QStringLiteral("Met with *Ana* about the [plan](/u) on line %1.\n"));
    const QString underlined = lines(60, openRun) + QStringLiteral("===\n");
    // (A quote's lines in pieces, each line's marks closed on it, placed
    // through the whole paragraph's text: some behind a marker without a
    // blank, some lazy.)
    QString quotedProse = QStringLiteral("> # Quoted\n")
        + lines(400, QStringLiteral("> Met with *Ana* about the [plan](/u) on line %1.\n"));
    quotedProse
        .replace(QStringLiteral("> Met with *Ana* about the [plan](/u) on line 25"),
            QStringLiteral(">Met with *Ana* about the [plan](/u) on line 25"))
        .replace(QStringLiteral("> Met with *Ana* about the [plan](/u) on line 300"),
            QStringLiteral("Met with *Ana* about the [plan](/u) on line 300"));
    for (const QString &text : { prose, underlined, quotedProse }) {
        const MarkdownSyntaxTree pieced(text);
        const PieceBound none(INT_MAX);
        const QString difference = differenceOf(text, pieced, MarkdownSyntaxTree(text));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    for (const int closedOn : { 3, 40 }) {
        const QString text = QStringLiteral("_start\n") + lines(closedOn, openRun) + QStringLiteral("end_\n")
            + lines(30, openRun);
        QCOMPARE(emphases(MarkdownSyntaxTree(text)), closedOn == 3 ? 1 : 0);
        QCOMPARE(emphases(MarkdownSyntaxTree(text, 1)), closedOn == 3 ? 1 : 0);
        const PieceBound none(INT_MAX);
        QCOMPARE(emphases(MarkdownSyntaxTree(text)), 1);
    }
    // A quote's paragraph: whole up to 16 times the bound (8 KB here), in
    // pieces past it.
    const QString quoted = QStringLiteral("> Quoted line %1 with [l](/u) and more\n");
    for (const int closedOn : { 3, 240 }) {
        const QString text = QStringLiteral("> _start\n") + lines(closedOn, quoted)
            + QStringLiteral("> end_\n") + lines(300 - closedOn, quoted);
        QCOMPARE(emphases(MarkdownSyntaxTree(text)), closedOn == 3 ? 1 : 0);
        QCOMPARE(emphases(MarkdownSyntaxTree(text, 1)), closedOn == 3 ? 1 : 0);
    }
}

// Paragraphs in pieces read alike parsed in parts of any length, and after
// an edit that makes, moves or takes away the places where pieces start (or
// one beside them), followed in place or made from the tree before, as the
// whole new text's parse does.
void TestSyntaxTreeSplice::inPieces_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("bound");
    QTest::addColumn<QString>("anchor"); // the change is made after its first occurrence
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");

    const auto lines = [](int count, const QString &line) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += line.arg(i);
        return text;
    };
    const QString run = QStringLiteral("# Title\n\n")
        + lines(80, QStringLiteral("Line %1 opens *a [b](c) and more\n"))
        + QStringLiteral("\nAfter it [b].\n");
    const QString prose = QStringLiteral("# Title\n\n")
        + lines(80, QStringLiteral("Met with *Ana* about the [plan](/u) on line %1.\n"));
    QString crlf = run;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QTest::newRow("a letter in a piece") << run << 256 << "Line 40 opens" << 0 << "x";
    QTest::newRow("the first line") << run << 256 << "Line 0" << 0 << "x";
    QTest::newRow("an emphasis opened in prose") << prose << 256 << "on line 10" << 0 << " *open";
    QTest::newRow("and closed past the bound") << QString(prose).insert(prose.indexOf(u"on line 10") + 10,
        u" *open") << 256 << "on line 60" << 0 << "*";
    QTest::newRow("taken out again") << QString(prose).insert(prose.indexOf(u"on line 10") + 10, u" *open")
                                     << 256 << "on line 10" << 6 << "";
    QTest::newRow("a blank line typed") << run << 256 << "Line 40 opens *a [b](c) and more\n" << 0 << "\n";
    QTest::newRow("a setext underline below") << run << 256 << "Line 79 opens *a [b](c) and more\n"
                                              << 0 << "===\n";
    QTest::newRow("an item typed at a line") << run << 256 << "Line 30 opens *a [b](c) and more\n"
                                             << 0 << "- ";
    QTest::newRow("a delimiter row typed below a line") << run << 256 << "Line 30 opens *a [b](c) and more\n"
                                                        << 0 << "|---|\n";
    QTest::newRow("two spaces at a line's end: a hard break")
        << run << 256 << "Line 30 opens *a [b](c) and more" << 0 << "  ";
    QTest::newRow("a line that starts with a mark") << run << 256 << "Line 30 opens *a [b](c) and more\n"
                                                    << 0 << "(";
    QTest::newRow("a key in the block after") << run << 256 << "After it" << 0 << "x";
    QTest::newRow("a definition typed below") << run << 256 << "After it [b]." << 0 << "\n\n[b]: /d";
    QTest::newRow("CRLF lines") << crlf << 256 << "Line 40 opens" << 0 << "x";
    // The line before the change's ends with an address made a link, which
    // the parser places on no line, and the change's ends with a hard break:
    // the line after that is shorter than the bound, the two together
    // longer, so that the last line starts a piece counted from the change's
    // line and none counted from the line after it.
    const QString address = QStringLiteral("# Title\n\nWrite to ana@example.com\nabout the plan\\\n")
        + lines(18, QStringLiteral("(%1) and more ")) + QStringLiteral("\nLast line\n");
    QTest::newRow("a letter before a hard break below an address")
        << address << 256 << "about" << 0 << "x";
    QTest::newRow("a hard break typed below an address")
        << QString(address).remove(u'\\') << 256 << "the plan" << 0 << "\\";
    QTest::newRow("pieces of the editor's bound")
        << lines(400, QStringLiteral("Line %1 opens *a [b](c) and more\n"))
        << int(MarkdownSyntaxTree::kPieceBytes) << "Line 200" << 0 << "x";
    // A long quote: its paragraphs offer no places, and are read in pieces
    // past 16 times the bound.
    const QString quote = QStringLiteral("Before.\n\n")
        + lines(90, QStringLiteral("> Line %1 with [l](/u) and *w*\n")) + QStringLiteral("\nAfter it.\n");
    QString mixed = quote;
    mixed.replace(QStringLiteral("> Line 20 "), QStringLiteral(">Line 20 "))
        .replace(QStringLiteral("> Line 30 "), QStringLiteral("Line 30 "))
        .replace(QStringLiteral("> Line 40 "), QStringLiteral("> > Line 40 "))
        .replace(QStringLiteral("> Line 50 "), QStringLiteral(">\n> # Line 50\n> Line 50 "))
        .replace(QStringLiteral("> Line 60 "), QStringLiteral("> - Line 60 "));
    QString indented = quote;
    indented.replace(QStringLiteral("> Line"), QStringLiteral("  >  Line"));
    QTest::newRow("a letter in a long quote") << quote << 32 << "Line 45 with" << 0 << "x";
    QTest::newRow("a quote's marker deleted: the line is lazy")
        << quote << 32 << "Line 44 with [l](/u) and *w*\n"
        << 2 << "";
    QTest::newRow("a list item typed into a long quote")
        << quote << 32 << "Line 44 with [l](/u) and *w*\n> " << 0 << "- ";
    QTest::newRow("an emphasis opened in a long quote") << quote << 32 << "Line 45 with" << 0 << " _a";
    QTest::newRow("a blank quote line typed") << quote << 32 << "Line 45 with [l](/u) and *w*\n"
                                              << 0 << ">\n";
    QTest::newRow("a setext underline below a long quote") << quote << 32 << "Line 89 with [l](/u) and *w*\n"
                                                           << 0 << "> ===\n";
    QTest::newRow("the blank line after a long quote taken out")
        << quote << 32 << "Line 89 with [l](/u) and *w*\n"
        << 1 << "";
    QTest::newRow("a quote of lazy lines, nested quotes, headings and items")
        << mixed << 32 << "Line 70 with" << 0 << "x";
    QTest::newRow("an indented quote") << indented << 32 << "Line 45 with" << 0 << "x";
    QTest::newRow("a quote's lines behind a tab")
        << QString(quote).replace(QStringLiteral("> L"), QStringLiteral(">\tL")) << 32 << "Line 45 with" << 0
        << "x";
}

void TestSyntaxTreeSplice::inPieces()
{
    QFETCH(QString, before);
    QFETCH(int, bound);
    QFETCH(QString, anchor);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const PieceBound pieces(bound);
    const MarkdownSyntaxTree whole(before, INT_MAX);
    for (const int partBytes : { 1, 200, int(MarkdownSyntaxTree::kPartBytes) }) {
        const QString difference = differenceOf(before, MarkdownSyntaxTree(before, partBytes), whole);
        QVERIFY2(difference.isEmpty(), qPrintable(QString::number(partBytes) + u": " + difference));
    }
    const AnchoredEdit edit = editAfter(before, anchor, removed, inserted);
    QVERIFY(edit.at > 0);
    followInPlace(before, edit, 0);
    const QString difference
        = differenceOf(edit.text, MarkdownSyntaxTree(edit.text, whole), MarkdownSyntaxTree(edit.text));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A parse that may be told to stop (one made ahead for an editor that may
// go first) either reads as the parse of the whole text or throws Stopped:
// never told, told before it starts, and told from another thread while it
// runs. The text is of two parts.
void TestSyntaxTreeSplice::toldToStop()
{
    QString text;
    while (text.size() <= MarkdownSyntaxTree::kPartBytes)
        text += longNote();
    const MarkdownSyntaxTree reference(text);

    std::atomic<bool> stop = false;
    const MarkdownSyntaxTree never(text, stop);
    const QString difference = differenceOf(text, never, reference);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    stop = true;
    QVERIFY_THROWS_EXCEPTION(MarkdownSyntaxTree::Stopped, MarkdownSyntaxTree(text, stop));

    // (Its nodes and blocks: the whole of it was compared above.)
    const auto outline = [](const MarkdownSyntaxTree &tree) {
        std::vector<int> blocks { tree.nodeCount() };
        for (const auto &block : tree.topBlockLines())
            blocks.insert(blocks.end(), { block.index, block.firstLine, block.lastLine });
        return blocks;
    };
    stop = false;
    std::thread teller([&stop] { stop = true; });
    std::optional<std::vector<int>> told;
    try {
        told = outline(MarkdownSyntaxTree(text, stop));
    } catch (const MarkdownSyntaxTree::Stopped &) {
    }
    teller.join();
    QVERIFY(!told || *told == outline(reference));
}

QTEST_MAIN(TestSyntaxTreeSplice)

// Texts the fuzz target found, each with a part taken out a third of the
// way in (as the target does), the change made both ways, with the bound of
// a paragraph's pieces the target set for it.
void TestSyntaxTreeSplice::foundByFuzzing_data()
{
    QTest::addColumn<QByteArray>("base64");
    QTest::addColumn<int>("bound"); // of a paragraph's pieces
    // A one-line HTML block opening an item ends, as the parser has it, at
    // the length of the line before, in the item above.
    QTest::newRow("one-line comments opening list items")
        << QByteArray("LSBbIF0gQnV5IG1pbGsgPCEtIDwhLS0ga2Vsdm86dGFzazq3MEExQjJDM0QgLS0+DQotIFt4XSBDYWxsIDwh//"
                      "9hUABOSQQ6dCAgPC"
                      "EtLSBrZWx2by0ga2Vsdm86dGFzazq3MEExQjJDM0QgLS0+"
                      "DQotICAgPCEtLSBrZf9hUABOSQQ6dCAgPCEtLSBrZWx2by0ga2Vsdm86"
                      "dGFzazq3MEExQjJDM0QgLS0+DQotICAgPCEtLSBrZWx2by0ga2Vsdm86dGFzazq3MEExQjJDM0QgLS0+"
                      "DQotIFsgXSAgPCEtLSBrZW"
                      "x2bzp0YXNrREVBREJFRUYgLS0+")
        << int(MarkdownSyntaxTree::kPieceBytes);
    // A definition on the last line, with no line break after it, is taken
    // at the end: after that line, where a part before it ends.
    QTest::newRow("a definition on the unended last line") << QByteArray("W3JdCgotLXwKPltyXTot")
        << int(MarkdownSyntaxTree::kPieceBytes);
    // A part cut short in a paragraph whose definition a table below
    // undoes: the link above it must not read that definition.
    QTest::newRow("a definition the part's end cut short")
        << QByteArray("W3Jdvz5mIC0tCgpbcl06v70KfHR0/2V8Cnwt")
        << int(MarkdownSyntaxTree::kPieceBytes);
    QTest::newRow("quoted tables around a broken one")
        << QByteArray("fAo+IHwgcSB8Cj4gfC0tLXwKCi18Cgrvu7/ifqlmCj4gfCBxIH0KPiB8LS0tAwMDAwMDAwMDAwMDAwMDAwMDAwN8CgotIHwgeA37IyB8"
                      "CiAgfC0tLXwO")
        << int(MarkdownSyntaxTree::kPieceBytes);
    // An item made only of a definition, nested items after it: where the
    // part taken out joins the lines, the parser stands in an open
    // paragraph of definitions, not in the list.
    QTest::newRow("a definition item before nested items")
        << QByteArray("LSBhCi0gfn5+IHBhcmEKLSBbeF06IC91CiAgLSBjCiAgICAtIGQKMQ8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8P"
                      "Dw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8P"
                      "Dw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PKw8PDw8PXQoKW3hdCg==")
        << int(MarkdownSyntaxTree::kPieceBytes);
    // A table under a paragraph takes its last line, and leaves the rest on
    // no line: no part ends between the two.
    QTest::newRow("a table that takes a line of the paragraph above it")
        << QByteArray("3XJdOiAvdQpbXShzXTogL3YKM2U8IS0tAAAAAAAAAAAAAAAAAAAAAABtZUB4LmNvbRERERERERERERERERERERERERERERER"
                      "ERERERERERERERERERERERERERERERERERERERERERERERERERERERERAAAAAAAAAAAAdm86dGFzazowQaZCMkMzRCAtCi0+"
                      "LQ0gCkAK/wotfAp8dGFzazowYTFiMmMzZC1mZmZmIC0tPgogIC0gWyBdIG5lc2VzdApbIF0gICAtPCEtLSBrLTwhLS0ga2Vs"
                      "dm86dP///////////////////////////////////////2FzazpERQAAACBrZWx2bzp8YXNrOiAq//////////+wsLCwsLCw"
                      "sLCwsLCwsLCwsLCwsLDLsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwmtsqYSoKICA9PT0gbW9yZSAqYioKPT09"
                      "Cg==")
        << int(MarkdownSyntaxTree::kPieceBytes);
    // A definition that an unended last line closes, used on that line: the
    // part parsed again for that use starts before the definition.
    QTest::newRow("a definition closed by an unended last line that uses it")
        << QByteArray("LSBbIF0gQnV5IG1pbGsgPCEtLSBrZWx2LSBbIF0gQiB5dW1pbGsgPCEtLSBrZWx2bzp0YXN+fn4gcGFyYQotIFt4XTo9PT08"
                      "ZGl2Pj09PT09PT09PT09PW86dGFzazowjAAAAEMzRCAtLT4NCi0gW3hdIENhbGwgPCEtLSBrZWx2bzp0YXNrOjBhMWIyYzNk"
                      "LWZmZmYgLS0tIGEKLSB+fn4gcGFyYQotIFt4XTogL3UKICAtIGMKICAgIC0gZAoxDw8PDw8PDw/vv73vv73vv73vv73vv73v"
                      "PgogIC0gWyBdIG5lc3Q6dGFzazowjAAAAEMzRO+7ACAtLWENPj4+Pj4+Pj4+Nj4+Pi0gYQotIGIKCiAgcGFyYUItCi0gYgoK"
                      "ICBwYXJhPg0KLSBbeF0gQ2FsbCA8IS0tIGtlbHZvOnRhc2s6MGExYjJjM2QtZmZmZiAtLT4KICAtIFsgXSBuZXN0ZWQKLSBb"
                      "WyBdIEJ1eSBtaWxrIDwhLS1zazpEZWQKLSBbWyBdIEJ1eSBtaWxrIDwhLS1zazpERSdECi0gW3hdOiAKb3JCRbYKLSBbeF06"
                      "IG8+b29vb29NaW5nKGZvRUYgLS1yIElTTzEwNjQ2KW9vb28+ICA+")
        << int(MarkdownSyntaxTree::kPieceBytes);
    QTest::newRow("a definition item above an unended last line")
        << QByteArray("YQ0+Pj4+Pj4+Pj4+Pj4+LSBhCi0gYgoKICBwYXJhCi0KLSBiCgogIHBhcmEKLSBbeF06IC91CiAgLT4+Pj4+Pj4+Pj4+Pj4+Pj4+"
                      "Pj4+Pj4gYwpvcmEKLSBbeF06IG8+b29vb29vb29vICA+")
        << int(MarkdownSyntaxTree::kPieceBytes);
    // Pieces of a few lines; the change ends a line with a hard line break,
    // below a line that is an address made a link (placed on no line by the
    // parser), and the paragraph was read on from that link as though it
    // stood on the change's line: its lines one off, the piece the whole
    // text starts past the bound went unseen.
    QTest::newRow("a piece after a hard break below an address")
        << QByteArray("ZUAuYwqAqVwKAAAA/wAA/wAAAAAAAAAADf8=") << 53;
    // Pieces of a few lines: the line after a part, read with the next
    // part, is a place (nothing before it stays open), which starts no
    // piece; a piece started there where the part ended before it, looked
    // at unread.
    QTest::newRow("a place on the line after a part") << QByteArray("AQBg////AApuCgAgd3d3Lnj//yAKZQ==") << 17;
    // A short paragraph whose second line is a place past the bound, with a
    // trailing blank before it: one piece, whether read whole or followed.
    QTest::newRow("a place past the bound after a trailing blank") << QByteArray("AeL/vLxcIyAK/w==") << 17;
}

void TestSyntaxTreeSplice::foundByFuzzing()
{
    QFETCH(QByteArray, base64);
    QFETCH(int, bound);
    const PieceBound pieces(bound);
    const QString text = QString::fromUtf8(QByteArray::fromBase64(base64));
    const qsizetype at = text.size() / 3;
    QString shorter = text;
    shorter.remove(at, std::min(text.size() - at, 1 + text.size() / 7));
    const MarkdownSyntaxTree before(shorter);
    const MarkdownSyntaxTree whole(text);
    const QString grown = differenceOf(text, MarkdownSyntaxTree(text, before), whole);
    QVERIFY2(grown.isEmpty(), qPrintable(grown));
    const QString shrunk = differenceOf(shorter, MarkdownSyntaxTree(shorter, whole), before);
    QVERIFY2(shrunk.isEmpty(), qPrintable(shrunk));
    // The same followed in place, and each parsed in the shortest parts.
    MarkdownSyntaxTree inPlace(shorter);
    if (inPlace.update(text, int(at), int(shorter.size() - at))) {
        const QString followed = differenceOf(text, inPlace, whole);
        QVERIFY2(followed.isEmpty(), qPrintable(followed));
    }
    MarkdownSyntaxTree shrunkInPlace(text);
    if (shrunkInPlace.update(shorter, int(at), int(shorter.size() - at))) {
        const QString followed = differenceOf(shorter, shrunkInPlace, before);
        QVERIFY2(followed.isEmpty(), qPrintable(QStringLiteral("shrunk in place: ") + followed));
    }
    const QString parts = differenceOf(text, MarkdownSyntaxTree(text, 1), whole);
    QVERIFY2(parts.isEmpty(), qPrintable(parts));
}

#include "tst_syntaxtreesplice.moc"
