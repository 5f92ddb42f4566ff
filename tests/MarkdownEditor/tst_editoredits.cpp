// After any edit made in the editor widget, the editor shows what a fresh
// open of the same text shows with the caret at the same place: the same
// line map, every character in the same format, the same markup hidden and
// revealed; and the text it saves, opened again, is the text it showed.
// First the edits that once left the editor otherwise, then random edits
// from a fixed seed (KELVO_EDIT_COUNT sets how many, a few thousand by
// default, and KELVO_EDIT_SEED another seed), then random edits of long
// notes, which are styled as they are shown (KELVO_LONG_EDIT_COUNT sets how
// many for each of them).

#include "EditorDifferential.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/RestyleEngine.h"

#include <QStandardPaths>
#include <QTest>
#include <random>

using namespace kelvo;
using kelvo::test::EditorUnderEdit;

class TestEditorEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void editReadsAsAFreshOpen_data();
    void editReadsAsAFreshOpen();
    void hiddenRunChainsReadAsAFreshOpen_data();
    void hiddenRunChainsReadAsAFreshOpen();
    void randomEditsReadAsAFreshOpen();
    void longTextEditsReadAsAFreshOpen();
    void longListEditsReadAsAFreshOpen();
    void sharedDefinitionEditsReadAsAFreshOpen();
    void keysWhileAParseIsMadeAside();
    void aParseAsideWaitsForItsRoom();
    void longNoteRandomEditsReadAsAFreshOpen_data();
    void longNoteRandomEditsReadAsAFreshOpen();
};

namespace {

// The two texts from shortly before where they first differ, for a readable
// comparison of long texts.
std::pair<QString, QString> fromFirstDifference(const QString &a, const QString &b)
{
    qsizetype at = 0;
    while (at < std::min(a.size(), b.size()) && a[at] == b[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 20);
    return { testing::visible(a.mid(from, 60)), testing::visible(b.mid(from, 60)) };
}

// Prose lines up to `start`, where the next line then begins, the last of
// them followed by a blank line.
QString proseUpTo(int start)
{
    QString text;
    while (start - text.size() >= 130)
        text += QString(63, u'w') + u'\n';
    return text + QString(start - text.size() - 2, u'w') + QStringLiteral("\n\n");
}

} // namespace

// Each row: the text, the selection (anchor and caret; an anchor of -1 for a
// caret alone), the keys: characters as typed, "{Del}", "{BS}", "{Right}",
// "{End}", "{Undo}", "{Return}", "{ShiftReturn}", "{@N}" (the caret put at N), and the
// text the document then saves (null where the row does not say).
void TestEditorEdits::editReadsAsAFreshOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("saved");

    const QString autolink = QStringLiteral("long first line\n<http://b>\n\n");
    QTest::newRow("an autolink's place read from another block: typed")
        << autolink + QStringLiteral("1234<") << -1 << 28 << "x" << QString();
    QTest::newRow("an autolink's place read from another block: deleted")
        << autolink + QStringLiteral("x1234<") << -1 << 28 << "{Del}" << QString();
    QTest::newRow("emphasis over two lines of a single paragraph") << "*a\nc*" << -1 << 3 << "*" << QString();
    QTest::newRow("a code span over two lines of a single paragraph")
        << "`\n`" << -1 << 0 << "`" << QString();
    QTest::newRow("a setext underline in a list item stops being one")
        << "- x\n  -" << -1 << 7 << "~" << QString();
    QTest::newRow("a list item turns into a quote, its indented line into code")
        << "0. o\n\n       r" << -1 << 0 << ">" << QString();
    QTest::newRow("a link reference definition broken")
        << "[r]\n\n[r]: /u" << -1 << 5 << "{Del}" << QString();
    QTest::newRow("a link reference definition completed")
        << "[foo]\n\n[foo" << -1 << 11 << "]: u" << QString();
    QTest::newRow("a fence opens where the caret revealed one") << "```\n```" << -1 << 0 << "-" << QString();
    QTest::newRow("a link made of two by typing over a selection")
        << "p\n\n[a](x) [b](y)\n\nq" << 5 << 10 << " " << QString();
    QTest::newRow("a lone surrogate beside an edit")
        << QStringLiteral("a\n\n    b") + QChar(0xD83D) << -1 << 1 << "x" << QString();
    QTest::newRow("a line break keeps the style of the line it ended")
        << "> \n\n0. o\n\n       r" << 2 << 8 << "{Del}" << QString();
    QTest::newRow("Backspace undone with the caret where it stood before")
        << "ab **c**" << -1 << 2 << "{BS}{Right}{Undo}" << QString();

    // A line break put next to a lone carriage return never becomes one
    // break with a line feed beside it: every line keeps its own.
    QTest::newRow("Return after a lone CR") << "a\rb\n" << -1 << 2 << "\n" << "a\r\rb\n";
    QTest::newRow("Shift+Return after a lone CR") << "a\rb\n" << -1 << 2 << "{ShiftReturn}" << "a\r\rb\n";
    QTest::newRow("keys after it are saved where they show")
        << "a\rbcd\n" << -1 << 2 << "\n{Right}Y{Right}Z" << "a\r\rbYcZd\n";
    QTest::newRow("Backspace empties the line between a lone CR and an LF")
        << "a\rx\nb" << -1 << 3 << "{BS}" << "a\r\r\nb";
    QTest::newRow("Delete empties it") << "a\rx\n\nb" << -1 << 2 << "{Del}" << "a\r\r\n\nb";
    QTest::newRow("Return typed over it") << "a\rx\nb" << 2 << 3 << "\n" << "a\r\r\r\nb";
    QTest::newRow("a CRLF line after a lone CR split with its own break")
        << "a\rcd\r\n" << -1 << 3 << "\n" << "a\rc\r\nd\r\n";

    // A long list changed around an edit in the middle of it: the items
    // around the edit are parsed again, and must read as the list does.
    QString list;
    for (int i = 0; i < 40; ++i)
        list += QStringLiteral("- item %1\n").arg(i, 2, 10, QLatin1Char('0'));
    const int item20 = int(list.indexOf(u"- item 20"));
    QString loose = list;
    loose.insert(item20, u'\n');
    QTest::newRow("a blank line between two items: the list turns loose")
        << list << -1 << item20 - 1 << "{ShiftReturn}" << loose;
    QString lazy = list;
    lazy.remove(item20, 2);
    QTest::newRow("an item's marker deleted: the item is a lazy line of the one above")
        << list << item20 << item20 + 2 << "{Del}" << lazy;
    QString indented = list;
    indented.insert(item20, QStringLiteral("  "));
    QTest::newRow("an item indented under the one above")
        << list << item20 << item20 + 2 << "  - " << indented;
    QTest::newRow("and back") << indented << item20 << item20 + 2 << "{Del}" << list;
    // One-item lists whose bullets take turns, and lists whose items end in
    // code: edited in the middle, only the items around the edit are parsed
    // again there too.
    QString alternating;
    for (int i = 0; i < 40; ++i)
        alternating
            += QStringLiteral("%1 item %2\n").arg(QChar(u"-*+"[i % 3])).arg(i, 2, 10, QLatin1Char('0'));
    const int turn20 = int(alternating.indexOf(u"item 20")) - 2; // its marker
    QTest::newRow("a key in one of a run of one-item lists")
        << alternating << -1 << turn20 + 9 << "x" << QString();
    QString joined = alternating;
    joined[turn20] = u'*';
    QTest::newRow("its bullet typed over with the one above's: the two lists join")
        << alternating << turn20 << turn20 + 1 << "*" << joined;
    QTest::newRow("and back") << joined << turn20 << turn20 + 1 << "+" << alternating;
    QTest::newRow("an empty item of a third kind typed above it")
        << alternating << -1 << turn20 - 1 << "{ShiftReturn}-" << QString();
    QString fenced;
    QString indentedCode;
    for (int i = 0; i < 30; ++i) {
        fenced += QStringLiteral("- item %1\n  ```\n  log %1\n  ```\n").arg(i, 2, 10, QLatin1Char('0'));
        indentedCode += QStringLiteral("- item %1\n\n      code %1\n\n").arg(i, 2, 10, QLatin1Char('0'));
    }
    const int log15 = int(fenced.indexOf(u"log 15"));
    QTest::newRow("a key in the fence of an item of a long list")
        << fenced << -1 << log15 + 3 << "x" << QString();
    QTest::newRow("that item's closing fence joined to the line above")
        << fenced << -1 << log15 + 6 << "{Del}" << QString();
    QTest::newRow("a key in the indented code of an item of a long list")
        << indentedCode << -1 << int(indentedCode.indexOf(u"code 15")) + 4 << "x" << QString();
    QString tasks;
    for (int i = 0; i < 40; ++i)
        tasks += QStringLiteral("- [ ] task %1 [ref]\n").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("a definition typed in a list item, used by every item")
        << tasks << -1 << int(tasks.indexOf(u" [ref]\n- [ ] task 21")) << "{End}{Return}[ref]: /there"
        << QString();

    // A link reference definition added, renamed, made again and taken away
    // while links far before and far after it use its label.
    QString prose;
    for (int i = 0; i < 30; ++i)
        prose += QStringLiteral("Paragraph %1 of plain prose, long enough to stand apart.\n\n").arg(i);
    const QString uses = QStringLiteral("A [link][ref] at the top, and [ref] alone.\n\n") + prose
        + QStringLiteral("- a list that uses [ref][]\n- and [Ref] too\n\n");
    const QString bottom = prose + QStringLiteral("The [end][REF] of it.\n");
    const QString defined = uses + QStringLiteral("[ref]: /there 'Title'\n\n") + bottom;
    const int definition = int(uses.size());
    QTest::newRow("a definition typed between the links that use it")
        << uses + bottom << -1 << definition << "[ref]: /there 'Title'\n\n"
        << defined;
    QTest::newRow("its label renamed") << defined << -1 << definition + 4 << "x" << QString();
    QTest::newRow("its destination changed") << defined << -1 << definition + 13 << "/more" << QString();
    QTest::newRow("taken away") << defined << definition << definition + 23 << "{Del}" << uses + bottom;
    QTest::newRow("another definition of its label above it")
        << defined << -1 << 0 << "[REF]: /first\n\n"
        << QStringLiteral("[REF]: /first\n\n") + defined;
    QTest::newRow("another definition of its label below it")
        << defined << -1 << int(defined.size()) << "\n[ref]: /second"
        << defined + QStringLiteral("\n[ref]: /second");

    // A long table, a long quote and a long paragraph changed around an
    // edit in the middle: longer than what is styled at once, with more rows
    // than a table is measured over, so that the caret's reveal of the table
    // and the units parsed again are styled where they are shown.
    QString table = QStringLiteral("| a | link | word |\n|---|---|---|\n");
    for (int i = 0; i < 3000; ++i)
        table += QStringLiteral("| a %1 | [l](/u) | *w* |\n").arg(i, 4, 10, QLatin1Char('0'));
    const int row1500 = int(table.indexOf(u"| a 1500"));
    QString split = table;
    split.insert(row1500, u'\n');
    QTest::newRow("a blank line in a long table: the rows below it a paragraph")
        << table << -1 << row1500 - 1 << "{Return}" << split;
    QTest::newRow("and back") << split << -1 << row1500 + 1 << "{BS}" << table;
    QString broken = table;
    broken.replace(22, 1, u'x');
    QTest::newRow("a long table's delimiter row broken") << table << 22 << 23 << "x" << broken;
    QTest::newRow("a row's first pipe deleted") << table << row1500 << row1500 + 1 << "{Del}" << QString();
    // Edits among the rows, which parse the rows around them again, and
    // edits that change how the rows below read.
    const int row1499 = int(table.indexOf(u"| a 1499"));
    QTest::newRow("a row typed in the middle of a long table")
        << table << -1 << row1500 << "| new | *row* |{Return}" << QString();
    const QString headed = QString(table).insert(row1500, QStringLiteral("# "));
    QTest::newRow("a row made a heading: it ends the table") << table << -1 << row1500 << "# " << headed;
    QTest::newRow("and back to a row") << headed << row1500 << row1500 + 2 << "{Del}" << table;
    QTest::newRow("a row made blank: the rows below a paragraph")
        << table << row1499 << row1500 - 1 << "{Del}" << QString();
    QTest::newRow("a letter in the header") << table << -1 << 2 << "x" << QString();
    QTest::newRow("a column added to the header, and taken out")
        << table << -1 << 2 << "| x {BS}{BS}{BS}{BS}" << table;
    QTest::newRow("an alignment typed in the delimiter row") << table << -1 << 21 << ":" << QString();
    QTest::newRow("a key in the last row") << table << -1 << int(table.size()) - 3 << "x" << QString();
    QString unended = table;
    unended.chop(1);
    QTest::newRow("a key in the last row, no final line break")
        << unended << -1 << int(unended.size()) - 2 << "x" << QString();
    QTest::newRow("a row after the last, no final line break")
        << unended << -1 << int(unended.size()) << "{Return}| n |" << QString();
    QString labelled = table;
    labelled.replace(QStringLiteral("[l](/u)"), QStringLiteral("[l][ref]"));
    const QString labelDefined = labelled + QStringLiteral("\n[ref]: /there\n");
    QTest::newRow("a definition that the rows use typed below the table")
        << labelled << -1 << int(labelled.size()) << "\n[ref]: /there\n"
        << labelDefined;
    QTest::newRow("taken away") << labelDefined << int(labelled.size()) << int(labelDefined.size()) << "{Del}"
                                << labelled;
    QTest::newRow("a header's first pipe deleted, a row below it with more cells than the header")
        << "x\n\n| h |\n|---|\n| `!c` | [l](u) \n\ny" << -1 << 3 << "{Del}" << QString();
    QString quote;
    for (int i = 0; i < 2500; ++i)
        quote += QStringLiteral("> line %1 with [l](/u) and *w*\n").arg(i, 4, 10, QLatin1Char('0'));
    const int line1200 = int(quote.indexOf(u"> line 1200"));
    QTest::newRow("a long quote's marker deleted: the line is lazy")
        << quote << line1200 << line1200 + 2 << "{Del}" << QString();
    QTest::newRow("a list item typed into a long quote") << quote << -1 << line1200 + 2 << "- " << QString();
    // (A long quote is read in pieces of some 2 KB past its first 32 KB.)
    QTest::newRow("keys in a long quote, a line split and joined")
        << quote << -1 << line1200 + 9 << "x*{Return}{BS}{Return}> {BS}{BS}{BS}" << QString();
    QTest::newRow("emphasis opened in a long quote and closed lines below")
        << quote << -1 << line1200 + 2 << QStringLiteral("_{@%1}_").arg(quote.indexOf(u"> line 1230") + 3)
        << QString();
    // A long list in a quote (read in parts that end at its items).
    QString quotedList = quote;
    quotedList.replace(QStringLiteral("> line"), QStringLiteral("> - line"));
    const int item1200 = int(quotedList.indexOf(u"> - line 1200"));
    QTest::newRow("keys in an item of a long quoted list, a line split and joined")
        << quotedList << -1 << item1200 + 11 << "x*{Return}{BS}{Return}{BS}" << QString();
    QTest::newRow("a long quoted list's item marker deleted: the line goes on with the item above")
        << quotedList << item1200 + 2 << item1200 + 4 << "{Del}" << QString();
    QTest::newRow("a long quoted list's quote marker deleted: the quote ends there")
        << quotedList << item1200 << item1200 + 2 << "{Del}{@5}" << QString();
    QTest::newRow("a blank line and a nested item typed into a long quoted list")
        << quotedList << -1 << item1200 - 1 << "{Return}{Return}  * nested{@5}" << QString();
    QString paragraph = quote;
    paragraph.remove(QStringLiteral("> "));
    const int para1200 = int(paragraph.indexOf(u"line 1200"));
    const int para1210 = int(paragraph.indexOf(u"line 1210"));
    QTest::newRow("emphasis opened in a long paragraph and closed lines below")
        << paragraph << -1 << para1200 << QStringLiteral("_{@%1}_").arg(para1210 + 1) << QString();
    QTest::newRow("a link opened there and closed lines below")
        << paragraph << -1 << para1200 << QStringLiteral("[{@%1}](x)").arg(para1210 + 1) << QString();
    QTest::newRow("a code span over a line end of a long paragraph")
        << paragraph << -1 << para1200 << QStringLiteral("`{@%1}`").arg(para1200 + 20) << QString();
    QTest::newRow("a blank line typed into a long paragraph and taken out")
        << paragraph << -1 << para1200 << "{Return}{Return}{BS}" << QString();
    QTest::newRow("keys in the middle of a long paragraph, a line joined and split again")
        << paragraph << -1 << para1200 + 9 << QStringLiteral("*x* [y](z){@%1}{BS}{Return}").arg(para1200)
        << QString();
    QTest::newRow("a heading typed at a line of a long paragraph")
        << paragraph << -1 << para1200 << "# " << QString(paragraph).insert(para1200, QStringLiteral("# "));
    QTest::newRow("a backslash line break at a line's end")
        << paragraph << -1 << para1210 - 1 << "\\" << QString();
    const int para1300 = int(paragraph.indexOf(u"line 1300"));
    QTest::newRow("emphasis opened in a long paragraph and closed past a piece's bound")
        << paragraph << -1 << para1200 << QStringLiteral("_{@%1}_").arg(para1300 + 1) << QString();
    // A long paragraph that leaves an emphasis open on every line: it is
    // parsed in pieces of some 2 KB.
    QString openRun = paragraph;
    openRun.replace(QStringLiteral(" and *w*\n"), QStringLiteral(" and *w\n"));
    const int open1200 = int(openRun.indexOf(u"line 1200"));
    QTest::newRow("keys in a paragraph read in pieces, lines split and joined")
        << openRun << -1 << open1200
        << QStringLiteral("x*{Return}{BS}{@%1}{Return}{BS}{BS}").arg(openRun.indexOf(u"line 1260") + 2)
        << QString();
    QTest::newRow("a blank line typed into a paragraph read in pieces and taken out")
        << openRun << -1 << open1200 << "{Return}{Return}{BS}" << QString();
    QTest::newRow("the emphasis of one of its lines closed")
        << openRun << -1 << int(openRun.indexOf(u" and *w\n", open1200)) + 7 << "*" << QString();
    QTest::newRow("an address typed below a bracket left open on the first line")
        << QStringLiteral("[open\n") + paragraph << -1 << para1200 + 6 << " www.example.org" << QString();

    // Edits after which the parser stands in a paragraph of definitions
    // where the list above it seemed to go on, and labels the parser reads
    // otherwise than they are written.
    QTest::newRow("an ordered item after an HTML item becomes a definition")
        << "1. <div>\n2. [x]: /u\n3. c\n4. d\n" << 9 << 12 << "{Del}" << "1. <div>\n[x]: /u\n3. c\n4. d\n";
    QTest::newRow("a bullet item after an HTML item becomes a definition")
        << "- <div>\n- [x]: /u\n- c\n" << 8 << 10 << "{Del}" << "- <div>\n[x]: /u\n- c\n";
    QTest::newRow("an item after an empty item becomes a definition")
        << "- a\n-\n- [x]: /u\n- c\n" << 6 << 8 << "{Del}" << "- a\n-\n[x]: /u\n- c\n";
    const QString lazyDefinition = QStringLiteral("- item one\n- item two\n[ref]: /u\n- item three [ref]\n- item four\n");
    QTest::newRow("a blank line typed between two items whose second holds a definition as a lazy line")
        << lazyDefinition << -1 << int(lazyDefinition.indexOf(u"two")) + 3 << "{ShiftReturn}"
        << QString(lazyDefinition).insert(lazyDefinition.indexOf(u"two") + 3, u'\n');
    QTest::newRow("a definition in the item above an unended last line")
        << "- item\n- [x]: /u\n- see [x]" << 12 << 13 << "{BS}" << "- item\n- [x] /u\n- see [x]";
    const QString brokenLabel = QStringLiteral("[foo\\ bar]: /u\n\npara\n\n> see [foo\\\n> bar] here\n");
    QTest::newRow("a label broken by a backslash line break in a quote")
        << brokenLabel << -1 << int(brokenLabel.indexOf(u"here")) + 4 << "x" << QString();
    const QString cell = QStringLiteral("| h |\n|---|\n| [a\\|b] |\n\n") + prose;
    const QString cellDefined = cell + QStringLiteral("[a|b]: /one");
    QTest::newRow("a table cell's label with an escaped pipe: defined")
        << cell << -1 << int(cell.size()) << "[a|b]: /one" << cellDefined;
    QTest::newRow("its definition taken away")
        << cellDefined << int(cell.size()) << int(cellDefined.size()) << "{Del}" << cell;
    QTest::newRow("its definition's address changed")
        << cellDefined << -1 << int(cellDefined.size()) - 3 << "x" << cell + QStringLiteral("[a|b]: /xone");

    // Hidden markup across the end of what a long note styles at once,
    // after an edit above it, when its line is reached.
    const int cut = RestyleEngine::kEagerStyleLength;
    const QString task
        = QStringLiteral("- [ ] Call Anna <!-- kelvo:task:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D -->\n");
    const int idAt = int(task.indexOf(u"0A1B2C3D")) + 7; // the cut between "3" and "D"
    QString typed = QStringLiteral("x") + proseUpTo(cut - idAt) + task + QStringLiteral("after\n");
    typed.insert(cut + 1 - idAt + int(task.indexOf(u" <!--")), u'Q');
    QTest::newRow("End and a key on a task line at the cut")
        << proseUpTo(cut - idAt) + task + QStringLiteral("after\n") << -1 << 0
        << QStringLiteral("x{@%1}{End}Q").arg(cut + 1 - idAt) << typed;
    const QString bold = QStringLiteral("**bold** and on\n");
    QTest::newRow("a key after the opening of bold at the cut")
        << proseUpTo(cut - 1) + bold << -1 << 0 << QStringLiteral("x{@%1}{Right}Q").arg(cut)
        << QStringLiteral("x") + proseUpTo(cut - 1) + QStringLiteral("**Qbold** and on\n");
    QTest::newRow("Backspace after the closing of bold at the cut")
        << proseUpTo(cut - 7) + QStringLiteral("**bold**\nafter\n") << -1 << 0
        << QStringLiteral("x{@%1}{BS}").arg(cut + 2)
        << QStringLiteral("x") + proseUpTo(cut - 7) + QStringLiteral("**bold\nafter\n");
}

void TestEditorEdits::editReadsAsAFreshOpen()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, saved);
    EditorUnderEdit edited(text);
    QVERIFY(QTest::qWaitForWindowExposed(&edited.view()));
    edited.place(caret, anchor);
    QCOMPARE(edited.selection().location, anchor < 0 ? caret : std::min(anchor, caret));
    for (qsizetype i = 0; i < keys.size();) {
        const QStringView rest = QStringView(keys).sliced(i);
        const auto named = [&](QStringView name) {
            if (!rest.startsWith(name))
                return false;
            i += name.size();
            return true;
        };
        if (named(u"{Del}")) {
            edited.key(Qt::Key_Delete);
        } else if (named(u"{BS}")) {
            edited.key(Qt::Key_Backspace);
        } else if (named(u"{Undo}")) {
            edited.key(Qt::Key_Z, Qt::ControlModifier);
        } else if (named(u"{Right}")) {
            edited.key(Qt::Key_Right);
        } else if (named(u"{End}")) {
            edited.key(Qt::Key_End);
        } else if (named(u"{ShiftReturn}")) {
            edited.key(Qt::Key_Return, Qt::ShiftModifier);
        } else if (named(u"{Return}")) {
            edited.key(Qt::Key_Return);
        } else if (named(u"{@")) {
            const qsizetype close = keys.indexOf(u'}', i);
            edited.place(keys.sliced(i, close - i).toInt());
            i = close + 1;
        } else {
            edited.type(keys.sliced(i, 1));
            ++i;
        }
    }

    // The model follows the widget, and reads as a fresh editor on the
    // same text reads with the caret at the same place, over what it has
    // styled; what the document saves is what the widget shows.
    QCOMPARE(edited.model().text(), edited.shown());
    QCOMPARE(test::shownAfterReopening(edited.document()), edited.shown());
    if (!saved.isNull()) {
        const auto [savedText, expectedText] = fromFirstDifference(edited.document().text(), saved);
        QCOMPARE(savedText, expectedText);
    }
    const TextRange selection = edited.selection();
    QCOMPARE(edited.model().selection(), selection);
    EditorUnderEdit fresh(edited.shown());
    QVERIFY(QTest::qWaitForWindowExposed(&fresh.view()));
    fresh.place(selection.end(), selection.length > 0 ? selection.location : -1);
    QCOMPARE(fresh.selection(), selection);
    const QString difference = test::differenceFromFresh(edited.model(), fresh.model());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Links whose hidden "](…)" runs over a line break into the line of the
// next link, so that the hidden runs reach into each other in a chain as long
// as the paragraph: `kinds` says, link by link in turn, whether its address
// ('a') or its title ('t') starts a line.
void TestEditorEdits::hiddenRunChainsReadAsAFreshOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chainStart");

    const auto chain = [](int links, QLatin1StringView kinds) {
        QStringList written;
        for (int i = 0; i < links; ++i) {
            written << (kinds[i % kinds.size()] == u'a' ? QStringLiteral("[c%1](\n/u%1)")
                                                        : QStringLiteral("[c%1](/u%1 \"t%1\nx\")"))
                           .arg(i);
        }
        return written.join(u' ');
    };
    // In a short note, and in a long one whose styling first stops on the
    // chain's first line (at its end, where that link's address wraps).
    const QString shortNote = QStringLiteral("top\n\n");
    const QString longNote = proseUpTo(RestyleEngine::kEagerStyleLength - 6);
    const struct
    {
        const char *name;
        QLatin1StringView kinds;
        std::vector<int> counts;
    } chains[] = {
        { "wrapped addresses", QLatin1StringView("a"), { 1, 5, 6, 9, 10, 20 } },
        { "wrapped titles", QLatin1StringView("t"), { 6, 20 } },
        { "addresses and titles", QLatin1StringView("at"), { 9, 20 } },
    };
    for (const auto &[where, before] :
        { std::pair { "short note", shortNote }, std::pair { "at the cut", longNote } }) {
        for (const auto &[name, kinds, counts] : chains) {
            for (const int links : counts) {
                QTest::addRow("%s, %d %s", where, links, name)
                    << before + chain(links, kinds) + QStringLiteral("\n\nend\n") << int(before.size());
            }
        }
    }
}

// A key typed above the chain moves it; the caret then goes past the
// chain's end (a long note styles what it had left pending there), into the
// first link and on into each link in turn: every hidden run is the one a
// fresh open has. And on each line, after the key above and those first
// moves, Home and a key land where they land in a fresh open (a hidden run
// styled in two parts let the caret stop at a line's start, inside a link's
// address, and the key changed where the link points).
void TestEditorEdits::hiddenRunChainsReadAsAFreshOpen()
{
    QFETCH(QString, text);
    QFETCH(int, chainStart);
    const QString typed = QStringLiteral("Q") + text;
    // Each line of the chain: where its link starts, which reveals nothing,
    // or past the last hidden run.
    std::vector<int> stops;
    const int chainEnd = int(typed.indexOf(u"\n\nend"));
    for (int lineStart = chainStart + 1; lineStart < chainEnd;) {
        const int lineEnd = std::min(int(typed.indexOf(u'\n', lineStart)), chainEnd);
        const qsizetype link = QStringView(typed).sliced(lineStart, lineEnd - lineStart).indexOf(u"[c");
        stops.push_back(link >= 0 ? lineStart + int(link) : lineEnd);
        lineStart = lineEnd + 1;
    }
    const auto check = [](EditorUnderEdit &editor, const QString &what) {
        const QString difference = test::checkAgainstFresh(editor);
        return difference.isEmpty() ? QString() : what + QStringLiteral(": ") + difference;
    };
    const auto typeAboveAndMoveIn = [&](EditorUnderEdit &editor) {
        editor.place(0);
        editor.type(QStringLiteral("Q"));
        editor.place(chainEnd);
        const QString failed = check(editor, QStringLiteral("caret past the chain"));
        editor.place(stops.front() + 2); // "[c|0"
        return failed.isEmpty() ? check(editor, QStringLiteral("caret in the first link")) : failed;
    };

    EditorUnderEdit edited(text);
    QVERIFY(QTest::qWaitForWindowExposed(&edited.view()));
    QString failed = typeAboveAndMoveIn(edited);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(edited.shown(), typed);
    for (std::size_t line = 1; line < stops.size(); ++line) {
        edited.place(stops[line] + 2); // in the link's text, or past the chain's end
        failed = check(edited, QStringLiteral("caret on line %1").arg(line));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    for (std::size_t line = 0; line < stops.size(); ++line) {
        EditorUnderEdit keyed(text);
        QVERIFY(QTest::qWaitForWindowExposed(&keyed.view()));
        typeAboveAndMoveIn(keyed);
        EditorUnderEdit fresh(typed);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.view()));
        for (EditorUnderEdit *editor : { &keyed, &fresh }) {
            editor->place(stops[line]);
            QCOMPARE(editor->selection(), (TextRange { stops[line], 0 }));
            editor->key(Qt::Key_Home);
            editor->type(QStringLiteral("Z"));
        }
        const auto [landed, expected] = fromFirstDifference(keyed.shown(), fresh.shown());
        QVERIFY2(landed == expected,
            qPrintable(QStringLiteral("Home, Z on line %1: \"%2\", in a fresh open \"%3\"")
                           .arg(line)
                           .arg(landed, expected)));
        failed = check(keyed, QStringLiteral("Home, Z on line %1").arg(line));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
}

void TestEditorEdits::randomEditsReadAsAFreshOpen()
{
    const int total = qEnvironmentVariableIsSet("KELVO_EDIT_COUNT")
        ? qEnvironmentVariableIntValue("KELVO_EDIT_COUNT")
        : 2500;
    constexpr int kEditsPerNote = 50;
    // Longer notes go for a new one: a few blocks show every fault, and
    // each edit reads both editors whole.
    constexpr int kLongest = 600;
    const unsigned seed = qEnvironmentVariableIsSet("KELVO_EDIT_SEED")
        ? unsigned(qEnvironmentVariableIntValue("KELVO_EDIT_SEED"))
        : 84u;
    std::mt19937 random(seed);
    const auto pick = [&random](int bound) {
        return bound <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, bound - 1)(random));
    };
    const QStringList &notes = test::startingNotes();
    for (int made = 0, note = 0; made < total; ++note) {
        const QString start = note < notes.size() ? notes[note] : test::randomNote(pick);
        EditorUnderEdit editor(start);
        QStringList edits;
        for (int k = 0; k < kEditsPerNote && made < total && editor.length() <= kLongest; ++k, ++made) {
            edits << test::makeEdit(editor, pick);
            const QString difference = test::checkAgainstFresh(editor);
            if (!difference.isEmpty()) {
                QFAIL(qPrintable(QStringLiteral("start \"%1\", then %2:\n%3\ntext now \"%4\"")
                                     .arg(testing::visible(start), edits.join(QStringLiteral(", ")),
                                         difference, testing::visible(editor.shown()))));
            }
        }
    }
}

// A text longer than is styled at once: an edit that changes how the rest
// of it reads (a fence that opens, a link reference definition) leaves the
// rest to be styled where it is shown, and it then reads as a fresh open.
void TestEditorEdits::longTextEditsReadAsAFreshOpen()
{
    QString text;
    while (text.size() < 3 * RestyleEngine::kEagerStyleLength / 2)
        text += test::startingNotes().join(QStringLiteral("\n\n")) + QStringLiteral("\n\n");
    EditorUnderEdit editor(QStringLiteral("top\n\n") + text);
    // Loaded at once: the rest is styled as it is shown.
    QVERIFY(!editor.view().coordinator()->isLoading());
    QVERIFY(QTest::qWaitForWindowExposed(&editor.view()));
    const auto check = [&](const char *what) {
        const QString difference = test::checkAgainstFresh(editor);
        QVERIFY2(difference.isEmpty(),
            qPrintable(QStringLiteral("%1: %2").arg(QLatin1StringView(what), difference)));
    };
    editor.place(5);
    editor.type(QStringLiteral("```"));
    check("a fence opened over the rest");
    editor.type(QStringLiteral("x"));
    check("typed in the open fence");
    editor.key(Qt::Key_Backspace);
    editor.key(Qt::Key_Backspace);
    check("the fence taken back");
    editor.place(0);
    editor.type(QStringLiteral("[top]: /t\n\n"));
    check("a definition typed at the top");
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    check("undone");
}

// A definition that every paragraph of a long text uses, typed in: its
// address, its label, before it and after it. The paragraphs that use it are
// parsed again after the key, a slice at a time, and the text then reads as
// a fresh open, there and at the far uses once they are shown.
void TestEditorEdits::sharedDefinitionEditsReadAsAFreshOpen()
{
    QString text;
    for (int i = 0; text.size() <= MarkdownSyntaxTree::kUsesParsedAtOnce; ++i)
        text += QStringLiteral("Plain prose paragraph %1 with [a link][ref] and more words.\n\n").arg(i);
    text += QStringLiteral("[ref]: https://example.com/reference");
    EditorUnderEdit editor(text);
    QVERIFY(QTest::qWaitForWindowExposed(&editor.view()));
    QTRY_VERIFY_WITH_TIMEOUT(!editor.view().coordinator()->isLoading(), 60'000);
    RestyleEngine &restyler = editor.model().restyler();
    const auto checkEditor = [](EditorUnderEdit &edited, const char *what) {
        QTRY_VERIFY_WITH_TIMEOUT(!edited.model().restyler().hasPendingUses(), 60'000);
        edited.model().restyler().ensureStyled({ 0, int(edited.shown().size()) });
        const QString difference = test::checkAgainstFresh(edited);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1StringView(what), difference)));
    };
    const auto check = [&](const char *what) { checkEditor(editor, what); };
    const int definition = int(text.lastIndexOf(u"[ref]"));
    editor.place(int(text.size()) - 3);
    editor.type(QStringLiteral("x"));
    QVERIFY(restyler.hasPendingUses());
    check("a key in the address");
    editor.place(definition + 3);
    editor.type(QStringLiteral("f"));
    check("a key in the label");
    editor.key(Qt::Key_Backspace);
    check("and taken back");
    editor.place(definition);
    editor.type(QStringLiteral("x"));
    check("a key before it");
    editor.place(int(editor.shown().size()));
    editor.type(QStringLiteral("\n"));
    check("a line break after it");

    // Uses in a paragraph read in pieces (a mark left open on every line):
    // parsing them again gives up, and the text is parsed whole, aside or on
    // the window's thread, never read from the tree that gave up.
    // (An emphasis from its first line to its last, which its pieces part.)
    QString run = QStringLiteral("_Start\n");
    for (int i = 0; i < 120; ++i)
        run += QStringLiteral("Line %1 opens *a [a link][ref] and more\n").arg(i);
    run += QStringLiteral("end_\n");
    for (const bool aside : { true, false }) {
        EditorUnderEdit pieced(run + u'\n' + text);
        QTRY_VERIFY_WITH_TIMEOUT(!pieced.view().coordinator()->isLoading(), 60'000);
        if (!aside)
            pieced.model().restyler().setParsesAside(false, 0);
        pieced.place(int(pieced.shown().size()) - 3);
        pieced.type(QStringLiteral("x"));
        QVERIFY(pieced.model().restyler().hasPendingUses());
        checkEditor(pieced, aside ? "uses in pieces, parsed aside" : "uses in pieces");
    }
}

// A key whose parse would hold the window (in a long quote, which is parsed
// whole) is shown at once, its parse made on another thread: the keys typed
// meanwhile are taken as they come, the line map holds the text's lines
// throughout, and once the parse of the text as it then stands comes, the
// editor reads as a fresh open. Whoever waits for the parse gets it (of the
// text as it stands, not of the one it was started for), and a text
// replaced meanwhile drops it.
void TestEditorEdits::keysWhileAParseIsMadeAside()
{
    QString quote;
    for (int i = 0; i < 2500; ++i)
        quote += QStringLiteral("> line %1 with [l](/u) and *w*\n").arg(i, 4, 10, QLatin1Char('0'));
    EditorUnderEdit editor(quote);
    QVERIFY(QTest::qWaitForWindowExposed(&editor.view()));
    QTRY_VERIFY_WITH_TIMEOUT(!editor.view().coordinator()->isLoading(), 60'000);
    RestyleEngine &restyler = editor.model().restyler();
    const auto linesOfTheText = [&] {
        std::vector<TextRange> lines;
        for (const LineMap::Line &line : editor.model().lineMap()->lines)
            lines.push_back(line.paragraphRange);
        return lines == LineMapBuilder::paragraphRanges(editor.shown());
    };
    const auto check = [&](const char *what) {
        const QString difference = test::checkAgainstFresh(editor);
        QVERIFY2(difference.isEmpty(),
            qPrintable(QStringLiteral("%1: %2").arg(QLatin1StringView(what), difference)));
    };
    const auto lineAt = [&](int line) {
        return int(editor.shown().indexOf(QStringLiteral("> line %1").arg(line, 4, 10, QLatin1Char('0'))));
    };

    editor.place(lineAt(1200) + 7);
    editor.type(QStringLiteral("x"));
    QVERIFY(restyler.isParsingAside());
    QVERIFY(linesOfTheText());
    const std::vector<std::function<void()>> meanwhile {
        [&] { editor.key(Qt::Key_Return); },
        [&] { editor.type(QStringLiteral("- item *a")); },
        [&] {
            editor.place(lineAt(1100));
            editor.key(Qt::Key_Delete);
            editor.key(Qt::Key_Delete);
        },
        [&] {
            editor.place(lineAt(10));
            editor.paste(QStringLiteral("> p *q\n> r* `s\n\nt`\n"));
        },
        [&] {
            editor.place(lineAt(2000) - 1, lineAt(1990));
            editor.key(Qt::Key_Backspace);
        },
    };
    for (const auto &edit : meanwhile) {
        edit();
        QVERIFY(linesOfTheText());
    }
    check("keys while the parse was made aside");

    editor.place(lineAt(600) + 7);
    editor.type(QStringLiteral("y"));
    QVERIFY(restyler.isParsingAside());
    editor.type(QStringLiteral("**z"));
    restyler.finishParseAside();
    QVERIFY(!restyler.isParsingAside());
    check("waited for");

    // Replaced from outside, the text comes in as one opened: in parts,
    // parsed on another thread, the caret put back where it stood once the
    // text is in.
    editor.type(QStringLiteral("w"));
    QVERIFY(restyler.isParsingAside());
    const int caret = editor.selection().location;
    EditorCoordinator *coordinator = editor.view().coordinator();
    coordinator->replaceTextFromOutside(QStringLiteral("> new\n") + quote);
    QVERIFY(!restyler.isParsingAside());
    QVERIFY(coordinator->isLoading());
    QVERIFY(editor.shown().size() < quote.size());
    QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 60'000);
    QCOMPARE(editor.shown(), QStringLiteral("> new\n") + quote);
    QCOMPARE(editor.selection(), (TextRange { caret, 0 }));
    check("the text replaced from outside");
}

// A text that held no long block when it opened has no room made ahead for
// the copy a parse aside reads (a table made one long paragraph by a key in
// its delimiter row, here), and a paste can outgrow the room there is: the
// room is made on another thread first. Keys typed while it is made, and a
// wait for the parse that begins before it is there, read as a fresh open.
void TestEditorEdits::aParseAsideWaitsForItsRoom()
{
    QString table = QStringLiteral("| a | link | word |\n|---|---|---|\n");
    for (int i = 0; i < 2500; ++i)
        table += QStringLiteral("| cell %1 | [l](/u) | *w* |\n").arg(i);
    EditorUnderEdit editor(table);
    QVERIFY(QTest::qWaitForWindowExposed(&editor.view()));
    QTRY_VERIFY_WITH_TIMEOUT(!editor.view().coordinator()->isLoading(), 60'000);
    RestyleEngine &restyler = editor.model().restyler();
    const auto check = [&](const char *what) {
        const QString difference = test::checkAgainstFresh(editor);
        QVERIFY2(difference.isEmpty(),
            qPrintable(QStringLiteral("%1: %2").arg(QLatin1StringView(what), difference)));
    };

    editor.place(int(table.indexOf(QStringLiteral("|---"))));
    editor.type(QStringLiteral("x"));
    QVERIFY(restyler.isParsingAside());
    restyler.finishParseAside();
    QVERIFY(!restyler.isParsingAside());
    check("waited for as the first key left it");

    editor.place(int(editor.shown().indexOf(QStringLiteral("cell 1200"))));
    editor.type(QStringLiteral("*y"));
    QVERIFY(restyler.isParsingAside());
    editor.paste(QStringLiteral("| z | *v | [k](/u) |\n").repeated(1200));
    editor.type(QStringLiteral("w"));
    QTRY_VERIFY_WITH_TIMEOUT(!restyler.isParsingAside(), 60'000);
    check("keys and a paste past the room while it was made");
}

// One list longer than what is styled at once and than a part of a long
// text's parse: edits on the items where the styling stops at first and
// where the first part of the parse ends (it ends at an item, and the next
// part's list goes on with the first's) read as a fresh open.
void TestEditorEdits::longListEditsReadAsAFreshOpen()
{
    QString text;
    for (int i = 0; text.size() < MarkdownSyntaxTree::kPartBytes + 40'000; ++i) {
        text += i % 5 == 4 ? QStringLiteral("- [ ] task %1 with *emphasis*\n").arg(i)
                           : QStringLiteral("- item %1 and a [link](/u%1)\n").arg(i);
    }
    EditorUnderEdit editor(text);
    QVERIFY(QTest::qWaitForWindowExposed(&editor.view()));
    QTRY_VERIFY_WITH_TIMEOUT(!editor.view().coordinator()->isLoading(), 60'000);
    const auto check = [&](const QString &what) {
        const QString difference = test::checkAgainstFresh(editor);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(what, difference)));
    };
    for (const int cut : { RestyleEngine::kEagerStyleLength, MarkdownSyntaxTree::kPartBytes }) {
        // The item at the cut, and the ones before and after it.
        const int lineStart = int(editor.shown().lastIndexOf(u'\n', cut) + 1);
        for (const int at : { lineStart - 2, lineStart + 6, int(editor.shown().indexOf(u'\n', cut)) }) {
            editor.place(at);
            editor.type(QStringLiteral("x"));
            check(QStringLiteral("a key at %1 by the cut at %2").arg(at).arg(cut));
        }
        editor.place(lineStart - 1);
        editor.key(Qt::Key_Return, Qt::ShiftModifier);
        check(QStringLiteral("a blank line by the cut at %1").arg(cut));
        editor.key(Qt::Key_Backspace);
        check(QStringLiteral("taken out again by the cut at %1").arg(cut));
        editor.place(lineStart + 2, lineStart);
        editor.key(Qt::Key_Delete);
        check(QStringLiteral("the marker at the cut at %1 deleted").arg(cut));
        editor.key(Qt::Key_Z, Qt::ControlModifier);
        check(QStringLiteral("undone at the cut at %1").arg(cut));
    }
}

// Random edits of long notes whose hidden markup crosses the places where
// their styling stops, with lines ending in every way in one of them, and of
// long lists (an edit there parses the items around it again). The
// checks leave what is not styled yet as it is, so that the edits meet it
// as the user's do; the caret goes as often to where the styling stopped.
void TestEditorEdits::longNoteRandomEditsReadAsAFreshOpen_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("mixedBreaks");
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("edits"); // for each note
    QTest::addColumn<bool>("list"); // one long list instead
    QTest::newRow("70 K") << 70'000 << false << 3 << 12 << false;
    QTest::newRow("200 K, lines ending in every way") << 200'000 << true << 2 << 8 << false;
    QTest::newRow("1.4 MB") << 1'400'000 << false << 1 << 3 << false;
    QTest::newRow("a list of 70 K") << 70'000 << false << 3 << 12 << true;
    QTest::newRow("a list of 600 K, past its parse's first part") << 600'000 << false << 1 << 6 << true;
}

void TestEditorEdits::longNoteRandomEditsReadAsAFreshOpen()
{
    QFETCH(int, length);
    QFETCH(bool, mixedBreaks);
    QFETCH(int, notes);
    QFETCH(int, edits);
    QFETCH(bool, list);
    if (qEnvironmentVariableIsSet("KELVO_LONG_EDIT_COUNT"))
        edits = qEnvironmentVariableIntValue("KELVO_LONG_EDIT_COUNT");
    const unsigned seed = qEnvironmentVariableIsSet("KELVO_EDIT_SEED")
        ? unsigned(qEnvironmentVariableIntValue("KELVO_EDIT_SEED"))
        : 93u;
    for (int note = 0; note < notes; ++note) {
        std::mt19937 random(seed + unsigned(length) + unsigned(note));
        const auto pick = [&random](int bound) {
            return bound <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, bound - 1)(random));
        };
        EditorUnderEdit editor(
            list ? test::longList(length, pick) : test::longNote(length, pick, mixedBreaks));
        QTRY_VERIFY_WITH_TIMEOUT(!editor.view().coordinator()->isLoading(), 60'000);
        QStringList made;
        for (int k = 0; k < edits; ++k) {
            made << test::makeEdit(editor, pick);
            const QString difference = test::checkAgainstFresh(editor);
            if (!difference.isEmpty()) {
                QFAIL(qPrintable(QStringLiteral("seed %1, note %2, then %3:\n%4")
                                     .arg(seed)
                                     .arg(note)
                                     .arg(made.join(QStringLiteral(", ")), difference)));
            }
        }
    }
}

QTEST_MAIN(TestEditorEdits)
#include "tst_editoredits.moc"
