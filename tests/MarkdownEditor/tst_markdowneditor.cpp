// The editor widget driven like a user drives it: typing and undo, the caret
// around hidden markup and blocks, clicks on checkboxes, cards, tables and
// links, pasting, the delayed save, and text replaced from outside.

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSEnvironment.h"
#include "EditorFixture.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/RestyleEngine.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>

using namespace kelvo;
using kelvo::test::Editor;
using kelvo::test::FakeScreenHost;

namespace {

const QString kTaskId = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// Stands in for the desktop: records the URLs it is asked to open.
class OpenedUrls final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

class TestMarkdownEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void typingAndUndoTouchOnlyTheEdit()
    {
        const QString original = QStringLiteral("# Title\n\nSome **bold** text\n- [ ] milk\n");
        Editor editor(original);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QCOMPARE(editor.shown(), original);

        editor.place(original.indexOf(u"text") + 4);
        for (const QChar c : QStringLiteral(" here")) {
            QTest::keyClick(editor.text(), c.toLatin1());
            // The document follows every keystroke.
            QCOMPARE(editor.document.text(), editor.shown());
        }
        QString typed = original;
        typed.insert(original.indexOf(u"text") + 4, QStringLiteral(" here"));
        QCOMPARE(editor.shown(), typed);
        QVERIFY(editor.document.hasUnsavedChanges());

        // A command is an undo step of its own, apart from the typing.
        const auto checkbox
            = std::dynamic_pointer_cast<CheckableLineFragment>(editor.layout()->fragment(editor.block(3)));
        QVERIFY(checkbox);
        editor.click(
            editor.layout()->blockBox(editor.block(3)).topLeft() + checkbox->checkboxRect().center());
        QString ticked = typed;
        ticked.replace(QStringLiteral("- [ ] milk"), QStringLiteral("- [x] milk"));
        QCOMPARE(editor.shown(), ticked);
        QCOMPARE(editor.document.text(), ticked);

        editor.text()->undo();
        QCOMPARE(editor.shown(), typed);
        editor.text()->undo();
        QCOMPARE(editor.shown(), original);
        QCOMPARE(editor.document.text(), original);
        QVERIFY(!editor.text()->document()->isUndoAvailable());
        editor.text()->redo();
        QCOMPARE(editor.shown(), typed);
        editor.text()->redo();
        QCOMPARE(editor.shown(), ticked);
        QCOMPARE(editor.document.text(), ticked);
    }

    // A long note shows its first screen without styling the rest first;
    // the rest is styled as the layout reaches it, and typing at its end
    // works before that.
    void longNoteIsStyledAsItIsLaidOut()
    {
        QString note;
        // Longer than is styled at once, shorter than a text loaded in parts.
        static_assert(3 * RestyleEngine::kEagerStyleLength / 2 < EditorCoordinator::kLoadInPartsLength);
        for (int i = 0; note.size() < 3 * RestyleEngine::kEagerStyleLength / 2; ++i)
            note += QStringLiteral("Line %1 with **bold** and [a link](u%1).\n- [ ] item %1\n\n").arg(i);
        Editor editor(note);
        QVERIFY(!editor.view.coordinator()->isLoading());
        editor.text()->viewport()->grab();
        EditorTextModel &model = editor.view.coordinator()->model();
        QVERIFY(!model.restyler().pendingRanges().empty());
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));

        QTest::keyClick(editor.text(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor.text(), QStringLiteral("x **end**"));
        QCOMPARE(editor.document.text(), note + QStringLiteral("x **end**"));
        QCOMPARE(model.attributes().attributesAt(model.length() - 4).font, EditorFont::Bold);

        // Laid out to the end, the note reads as if styled in one go (but
        // for its last line, where the caret reveals the markup).
        QTRY_COMPARE_WITH_TIMEOUT(
            editor.layout()->laidOutCount(), editor.text()->document()->blockCount(), 60000);
        QVERIFY(model.restyler().pendingRanges().empty());
        EditorTextModel reference;
        reference.setText(model.text());
        reference.restyler().ensureStyled({ 0, reference.length() });
        QVERIFY(reference.restyler().pendingRanges().empty());
        for (int i = 0; i < int(note.size()); ++i)
            QVERIFY2(model.attributes().attributesAt(i) == reference.attributes().attributesAt(i),
                qPrintable(QString::number(i)));
    }

    // A text of megabytes shows its first screen before all of it is in the
    // view; the rest comes in while the event loop is idle. Until it is all
    // in, the commands (and an append from outside the editor), which act on
    // the model's text, change nothing, a save writes the whole text, and a
    // replacement from outside takes over. Then the view holds exactly the
    // document's text (line breaks, characters of two code units, a line
    // longer than a slice, non-breaking spaces and line separators), styled,
    // and edits work.
    void longTextLoadsInParts()
    {
        QString note = QStringLiteral("# Start\r\n\r\n");
        for (int i = 0; note.size() < 3 * EditorCoordinator::kLoadInPartsLength / 2; ++i) {
            note += QStringLiteral("Line %1 with **bold**, a\u00A0space and \U0001F600.\r\n- [ ] item %1\r\n\r\n")
                        .arg(i);
            if (i == 5000)
                note += QString(EditorCoordinator::kLoadSliceLength + 1000, u'w') + QStringLiteral("\u2028x\r\n");
        }
        note += QStringLiteral("last **line**");
        const QString expected = MarkdownDocument(note, QUrl(), {}).editorText();

        Editor editor(note);
        EditorCoordinator *coordinator = editor.view.coordinator();
        qint64 laidOutWhileLoading = -1;
        QObject::connect(coordinator, &EditorCoordinator::loadingChanged, &editor.view, [&](bool loading) {
            if (!loading)
                laidOutWhileLoading = editor.layout()->work().blocksLaidOut;
        });
        const auto *label = editor.view.findChild<QLabel *>(QStringLiteral("loadingLabel"));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Loading…"));
        QVERIFY(editor.shown().size() < expected.size() / 10);
        QVERIFY(expected.startsWith(editor.shown()));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));

        // Commands while the text comes in are refused.
        editor.place(0);
        QVERIFY(!coordinator->replaceText({ 0, 5 }, QStringLiteral("x")));
        coordinator->appendText(QStringLiteral("- [ ] appended"));
        QVERIFY(!editor.document.hasUnsavedChanges());
        QVERIFY(editor.scheduler->delays.empty());
        // A save asked for now writes the whole text, never the part shown.
        editor.document.setHasUnsavedChanges(true);
        QVERIFY(!editor.document.save());
        QCOMPARE(editor.savedTexts, QStringList { note });
        QVERIFY(label->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 120000);
        QVERIFY(!label->isVisible());
        QCOMPARE(editor.shown(), expected);
        QCOMPARE(coordinator->model().text(), expected);
        QCOMPARE(editor.document.text(), note);
        QVERIFY(!editor.text()->isReadOnly());
        QVERIFY(!editor.text()->document()->isUndoAvailable());
        // Coming in did not lay out the lines it brought (only what was
        // shown): the idle layout does that once the whole text is styled.
        QVERIFY2(laidOutWhileLoading >= 0 && laidOutWhileLoading < 1000,
            qPrintable(QString::number(laidOutWhileLoading)));
        // The whole text is styled as it is laid out, up to its last line.
        editor.text()->moveCursor(QTextCursor::End);
        editor.text()->ensureCursorVisible();
        EditorTextModel &model = coordinator->model();
        model.restyler().ensureStyled({ model.length() - 4, 1 });
        QCOMPARE(model.attributes().attributesAt(model.length() - 3).font, EditorFont::Bold);
        QTest::keyClick(editor.text(), Qt::Key_X);
        QCOMPARE(editor.document.text(), note + u'x');
        QVERIFY(editor.text()->document()->isUndoAvailable());

        // Text replaced from outside while loading ends the loading.
        Editor replaced(note);
        QVERIFY(replaced.view.coordinator()->isLoading());
        replaced.document.setText(QStringLiteral("short\n"));
        QVERIFY(!replaced.view.coordinator()->isLoading());
        QCOMPARE(replaced.shown(), QStringLiteral("short\n"));
        QVERIFY(!replaced.text()->isReadOnly());
        QTest::qWait(50);
        QCOMPARE(replaced.shown(), QStringLiteral("short\n"));
    }

    // A shorter text comes in so too where it holds a block whose parse may
    // take long: a run of lines without a blank one longer than the parser's
    // long run (a long quote, a hard-wrapped paragraph; whitespace-only lines
    // are blank), then styled whole; short blocks are shown and styled at once.
    // A key lays out its line once, with the styles the key gave it: the
    // restyle the key sets off asks for that line before the layout gets to
    // it, and a long line laid out twice cost every key twice.
    void aKeyLaysOutItsLineOnceWithItsNewStyles()
    {
        const QString line = QStringLiteral("word *e* and [l](/u) ").repeated(150) + QStringLiteral("end");
        Editor editor(line + QStringLiteral("\n\nnext"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        MarkdownDocumentLayout *layout = editor.layout();
        QTRY_VERIFY(!layout->laysOutAhead());
        QApplication::setActiveWindow(&editor.view);
        editor.text()->setFocus();
        editor.place(0);
        for (const char key : { '#', ' ' }) {
            const qint64 before = layout->work().blocksLaidOut;
            QTest::keyClick(editor.text(), key);
            QCOMPARE(layout->work().blocksLaidOut - before, 1);
        }
        // (The line is a heading now: laid out as the same text opened is.)
        Editor fresh(editor.shown());
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.view));
        QTRY_VERIFY(!fresh.layout()->laysOutAhead());
        QCOMPARE(editor.block(0).layout()->formats(), fresh.block(0).layout()->formats());
        QCOMPARE(editor.layout()->blockBoundingRect(editor.block(0)).height(),
            fresh.layout()->blockBoundingRect(fresh.block(0)).height());
    }

    // A text whose first line runs on far past the first part (a paragraph
    // of hundreds of kilobytes without a line break) shows the start of that
    // line first; the rest of it comes in after, and the text reads as the
    // same text opened whole.
    void aLongFirstLineComesInAfterItsStart()
    {
        // (29 code units: the first part's end falls after a high surrogate.)
        const QString note = QStringLiteral("a *e* and [l](/u) words ab \U0001F600").repeated(3'000);
        QVERIFY(note[EditorCoordinator::kFirstPartLength - 1].isHighSurrogate());
        Editor editor(note);
        EditorCoordinator *coordinator = editor.view.coordinator();
        QVERIFY(coordinator->isLoading());
        QVERIFY(editor.shown().size() <= EditorCoordinator::kFirstPartLength);
        QVERIFY(note.startsWith(editor.shown()));
        QVERIFY(!editor.shown().back().isHighSurrogate());
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 60000);
        QCOMPARE(coordinator->model().text(), note);
        EditorTextModel &model = coordinator->model();
        EditorTextModel fresh;
        fresh.setText(note);
        for (const int at : { 0, 2, 16'000, int(note.size()) - 3 }) {
            model.restyler().ensureStyled({ at, 1 });
            fresh.restyler().ensureStyled({ at, 1 });
            QVERIFY2(model.attributes().attributesAt(at) == fresh.attributes().attributesAt(at),
                qPrintable(QString::number(at)));
        }
    }

    // A text of very short lines comes in slices of a bounded number of
    // lines, not only of characters: the view's cost is by the line. Its
    // quote of some 50,000 lines (lazy ones among them), placed while it is
    // parsed ahead, is styled as the same text set at once is.
    void shortLinesComeInSlicesOfFewLines()
    {
        QString note;
        for (int i = 0; note.size() < 2 * EditorCoordinator::kLoadInPartsLength; ++i)
            note += i % 2 ? QStringLiteral("> a\n") : QStringLiteral("b\n");
        Editor editor(note);
        EditorCoordinator *coordinator = editor.view.coordinator();
        QVERIFY(coordinator->isLoading());
        int largestSlice = 0;
        QObject::connect(editor.text()->document(), &QTextDocument::contentsChange, &editor.view,
            [&](int from, int, int added) {
                largestSlice = std::max(largestSlice, int(note.sliced(from, added).count(u'\n')));
            });
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 60000);
        QCOMPARE(coordinator->model().text(), note);
        QVERIFY2(largestSlice > 0 && largestSlice <= EditorCoordinator::kLoadSliceLines,
            qPrintable(QString::number(largestSlice)));
        EditorTextModel &model = coordinator->model();
        EditorTextModel fresh;
        fresh.setText(note);
        for (const int at : { 0, 2, 7, int(note.size()) / 2 + 1, int(note.size()) - 2 }) {
            model.restyler().ensureStyled({ at, 1 });
            fresh.restyler().ensureStyled({ at, 1 });
            QVERIFY2(model.attributes().attributesAt(at) == fresh.attributes().attributesAt(at),
                qPrintable(QString::number(at)));
        }
    }

    void shortTextWithALongBlockLoadsInParts()
    {
        const auto lines = [](const QString &line, const QString &between) {
            QString text;
            for (int i = 0; text.size() <= MarkdownSyntaxTree::kLongRun + 2000; ++i)
                text += line.arg(i) + between;
            return text;
        };
        const struct
        {
            QString text;
            bool inParts;
        } cases[] {
            { lines(QStringLiteral("> line %1 with [l](/u) and *w*\n"), QString()), true },
            { lines(QStringLiteral("line %1 *a [b](c)\r\n"), QString()), true },
            { lines(QStringLiteral("> line %1 with [l](/u) and *w*\n"), QStringLiteral(">\n")), true },
            { lines(QStringLiteral("line %1 with [l](/u) and *w*\n"), QStringLiteral(" \t\n")), false },
            { lines(QStringLiteral("- item %1 with **b**\n"), QStringLiteral("\n")), false },
        };
        for (const auto &[text, inParts] : cases) {
            QVERIFY(text.size() < EditorCoordinator::kLoadInPartsLength);
            QCOMPARE(MarkdownSyntaxTree::holdsLongRun(text), inParts);
            Editor editor(text);
            EditorCoordinator *coordinator = editor.view.coordinator();
            QCOMPARE(coordinator->isLoading(), inParts);
            QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 60000);
            QCOMPARE(coordinator->model().text(), MarkdownDocument(text, QUrl(), {}).editorText());
            // Styled as the same text set at once is, once it is in.
            EditorTextModel &model = coordinator->model();
            EditorTextModel fresh;
            fresh.setText(model.text());
            for (const int at : { 0, 3, 7, 20, 200 }) {
                model.restyler().ensureStyled({ at, 1 });
                fresh.restyler().ensureStyled({ at, 1 });
                QVERIFY(model.attributes().attributesAt(at) == fresh.attributes().attributesAt(at));
            }
        }
    }

    // Keys typed through the window system while a long text comes in, at
    // the places the view holds already (in the start the model styles, after
    // it, over its end; a selection, Backspace, Delete, Return), arrive in
    // the order they were typed: in the view, in the document (a save
    // meanwhile writes them), and in the model once the text is all in; none
    // is lost. The random rows type at random places of what is in.
    void keysTypedWhileLoadingArrive_data()
    {
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<int>("seed"); // 0: the fixed script
        QTest::newRow("fixed script") << u"\n"_qs << 0;
        QTest::newRow("fixed script, CRLF") << u"\r\n"_qs << 0;
        QTest::newRow("random 1") << u"\n"_qs << 1;
        QTest::newRow("random 2, CRLF") << u"\r\n"_qs << 2;
    }
    void keysTypedWhileLoadingArrive()
    {
        QFETCH(QString, lineBreak);
        QFETCH(int, seed);
        QString note;
        // Long enough for keys typed three slices in while it still loads.
        static_assert(8 * EditorCoordinator::kLoadSliceLength > EditorCoordinator::kLoadInPartsLength);
        for (int i = 0; note.size() < 8 * EditorCoordinator::kLoadSliceLength; ++i)
            note += QStringLiteral("Line %1 with **bold** and a [link](x.md).%2- [ ] item %1%2%2").arg(i).arg(lineBreak);
        Editor editor(note);
        EditorCoordinator *coordinator = editor.view.coordinator();
        QVERIFY(coordinator->isLoading());
        QApplication::setActiveWindow(&editor.view);
        editor.text()->setFocus();
        QWindow *window = editor.view.windowHandle();
        const int firstPart = int(coordinator->model().length());
        QVERIFY(firstPart < EditorCoordinator::kLoadInPartsLength / 4);
        const auto viewLength = [&] { return editor.text()->document()->characterCount() - 1; };

        // The whole text as the editor shows it, with every key typed so far.
        QString expected = MarkdownDocument(note, QUrl(), {}).editorText();
        int typed = 0;
        // Types `keys` with the caret at `at` (the text from `anchor` on
        // selected, when not -1); false once the text is all in.
        const auto type = [&](int at, int anchor, const QString &keys) {
            editor.place(at, anchor);
            for (const QChar key : keys) {
                if (!coordinator->isLoading())
                    return false;
                const QTextCursor cursor = editor.text()->textCursor();
                const int start = cursor.selectionStart();
                const int length = cursor.selectionEnd() - start;
                if (key == u'\b') {
                    if (length > 0 || start > 0)
                        expected.remove(length > 0 ? start : start - 1, std::max(length, 1));
                    QTest::keyClick(window, Qt::Key_Backspace);
                } else if (key == u'\x7f') {
                    if (length > 0 || start < viewLength())
                        expected.remove(start, std::max(length, 1));
                    QTest::keyClick(window, Qt::Key_Delete);
                } else if (key == u'\n') {
                    expected.replace(start, length, QStringLiteral("\n"));
                    QTest::keyClick(window, Qt::Key_Return);
                } else {
                    expected.replace(start, length, key);
                    QTest::keyClick(window, key.toLatin1());
                }
                ++typed;
            }
            return true;
        };
        // A slice or two comes in at each key; more while the test waits.
        const auto waitFor = [&](int length) {
            while (coordinator->isLoading() && viewLength() < length)
                QCoreApplication::processEvents();
        };

        if (seed == 0) {
            QVERIFY(type(0, -1, QStringLiteral("Hi ")));
            QVERIFY(type(20, -1, QStringLiteral("typed\nmore\b\b\x7f")));
            waitFor(firstPart + 3 * EditorCoordinator::kLoadSliceLength);
            QVERIFY(type(firstPart + 2 * EditorCoordinator::kLoadSliceLength, -1, QStringLiteral("far\b")));
            // A selection over the end of the model's part.
            QVERIFY(type(firstPart + 5, firstPart - 5, QStringLiteral("x")));
            QVERIFY(type(firstPart - 30, firstPart - 40, QStringLiteral("\b")));
            QVERIFY(type(3, -1, QStringLiteral("!")));
        } else {
            QRandomGenerator random { quint32(seed) };
            const QString keys = QStringLiteral("ab \n\b\x7f");
            for (int step = 0; step < 30; ++step) {
                const int reach = random.bounded(2) ? std::min(firstPart + 50, viewLength()) : viewLength();
                const int at = random.bounded(reach + 1);
                const int anchor = random.bounded(4) == 0 ? std::clamp(at - 40 + random.bounded(80), 0, viewLength()) : -1;
                QString burst;
                for (int k = 1 + random.bounded(4); k > 0; --k)
                    burst += keys[random.bounded(keys.size())];
                if (!type(at, anchor, burst))
                    break;
            }
        }
        QVERIFY2(typed > 10, qPrintable(QString::number(typed)));
        QCOMPARE(editor.document.editorText(), expected);
        if (coordinator->isLoading()) {
            // A save now writes the keys typed so far with the whole text.
            editor.scheduler->fire();
            QCOMPARE(editor.savedTexts.size(), 1);
            QCOMPARE(editor.savedTexts.last(), QString(expected).replace(u'\n', lineBreak));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 120000);
        QCOMPARE(coordinator->model().text(), expected);
        QCOMPARE(editor.shown(), expected);
        QCOMPARE(editor.document.editorText(), expected);
        editor.scheduler->fire();
        QVERIFY(!editor.document.hasUnsavedChanges());
        QCOMPARE(editor.savedTexts.last(), QString(expected).replace(u'\n', lineBreak));
        // Styled as a fresh open of the same text, around the keys typed.
        // (The reference reads the start of the text, up to a line break
        // well after the part compared.)
        EditorTextModel &model = coordinator->model();
        EditorTextModel reference;
        reference.setText(expected.left(expected.indexOf(u'\n', firstPart + 2000) + 1));
        reference.selectionDidChange(model.selection());
        const TextRange start { 0, firstPart + 200 };
        model.restyler().ensureStyled(start);
        reference.restyler().ensureStyled(start);
        for (int i = 0; i < start.length; ++i)
            QVERIFY2(model.attributes().attributesAt(i) == reference.attributes().attributesAt(i),
                qPrintable(QString::number(i)));
    }

    // Ctrl+End right after a long text came in lays out the lines it shows
    // at the end, not the megabytes above them; the caret and the view are
    // at the end, and typing there works.
    // Closing an editor while its long text is still parsed on another thread
    // does not wait for that parse: the parse ends on its own afterwards.
    void closingWhileTheTextIsParsedDoesNotWait()
    {
        QString note;
        while (note.size() < 4 * EditorCoordinator::kLoadInPartsLength)
            note += QStringLiteral("Line with **bold** and a [link](x.md).\n- [ ] item\n\n");
        auto editor = std::make_unique<Editor>(note);
        QVERIFY(editor->view.coordinator()->isLoading());
        editor.reset();
        QVERIFY(foregroundThreads().activeThreadCount() > 0);
        QVERIFY(foregroundThreads().waitForDone(120000));
    }

    // A long text with hundreds of tables, each with cells of its own:
    // coming in measures none but those it shows (setting every cell of
    // every table in its font would keep the window from answering for
    // seconds); a table is measured when it comes into view.
    void longTextMeasuresOnlyTheTablesItShows()
    {
        constexpr int kTables = 400;
        // A table every 50 lines or so, as many as a long text loaded in
        // parts holds.
        constexpr int kPartLength = 2'700;
        static_assert(kTables * kPartLength > EditorCoordinator::kLoadInPartsLength);
        QString note;
        for (int i = 0; i < kTables; ++i) {
            note += QStringLiteral("## Part %1\n\n").arg(i);
            while (note.size() < (i + 1) * kPartLength)
                note += QStringLiteral("Prose about part %1 goes on for a while here.\n").arg(i);
            note += QStringLiteral("\n| Item | Amount %1 |\n|---|--:|\n| Rent %1 | %2 |\n\n")
                        .arg(i)
                        .arg(i * 7);
        }
        TableLayout::clearMeasureCache();
        Editor editor(note);
        EditorCoordinator *coordinator = editor.view.coordinator();
        QVERIFY(coordinator->isLoading());
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 120000);
        QCOMPARE(coordinator->lineMap()->tables.size(), std::size_t(kTables));
        editor.text()->viewport()->grab();
        // The tables of the first screen, no more.
        const qsizetype measured = TableLayout::measureCacheSize();
        QVERIFY2(measured < 20, qPrintable(QString::number(measured)));

        // The last table, shown, is measured, and its rows take its height.
        editor.layout()->holdIdleLayout(true);
        const qsizetype before = TableLayout::measureCacheSize();
        QTest::keyClick(editor.text(), Qt::Key_End, Qt::ControlModifier);
        editor.text()->viewport()->grab();
        QVERIFY(TableLayout::measureCacheSize() > before);
        const TableInfo &last = coordinator->lineMap()->tables.back();
        const QTextBlock row = editor.text()->document()->findBlock(last.rows.back().location);
        QCOMPARE(editor.layout()->blockBox(row).height(),
            last.rowHeight(last.rows.back().location, &coordinator->theme()));
    }

    void jumpToTheEndOfALongTextLaysOutOnlyTheEnd()
    {
        QString note;
        for (int i = 0; note.size() < EditorCoordinator::kLoadInPartsLength + 1000; ++i)
            note += QStringLiteral("Line %1 with **bold** and [a link](u%1).\n- [ ] item %1\n\n").arg(i);
        note += QStringLiteral("last line");
        Editor editor(note);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        EditorCoordinator *coordinator = editor.view.coordinator();
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator->isLoading(), 120000);
        MarkdownDocumentLayout *layout = editor.layout();
        // What the jump lays out, not the idle layout.
        layout->holdIdleLayout(true);
        const qint64 before = layout->work().blocksLaidOut;
        QTest::keyClick(editor.text(), Qt::Key_End, Qt::ControlModifier);
        editor.text()->viewport()->grab();
        const qint64 laidOut = layout->work().blocksLaidOut - before;
        QVERIFY2(laidOut < 200, qPrintable(QString::number(laidOut)));
        QCOMPARE(editor.caret(), int(editor.shown().size()));
        QVERIFY(editor.text()->viewport()->rect().contains(editor.text()->cursorRect()));
        QTest::keyClick(editor.text(), Qt::Key_X);
        QCOMPARE(editor.document.text(), note + u'x');
        QVERIFY(editor.text()->viewport()->rect().contains(editor.text()->cursorRect()));
    }

    void textIsKeptExactly()
    {
        // Non-breaking spaces, a line separator and a missing final line
        // break survive loading and editing untouched.
        const QString original = QStringLiteral("a\u00A0b\u2028c\n\ttab  two  spaces");
        Editor editor(original);
        QCOMPARE(editor.shown(), original);
        editor.place(int(original.size()));
        QTest::keyClick(editor.text(), Qt::Key_X);
        QCOMPARE(editor.document.text(), original + u'x');

        // Line breaks typed into CRLF text are CRLF too; the keystrokes reach
        // the document as edits, not as a whole new text.
        Editor crlf(QStringLiteral("a\r\nb"));
        crlf.place(1);
        QTest::keyClick(crlf.text(), Qt::Key_Return);
        QTest::keyClick(crlf.text(), Qt::Key_Y);
        QCOMPARE(crlf.document.text(), QStringLiteral("a\r\ny\r\nb"));
        QCOMPARE(crlf.shown(), QStringLiteral("a\ny\nb"));
        QCOMPARE(crlf.document.pendingStoredTextChange(), MarkdownDocument::StoredTextChange::None);
    }

    void caretSkipsHiddenMarkup()
    {
        const QString source = QStringLiteral("a **bold** b");
        Editor editor(source);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        const QRect before = editor.text()->cursorRect([&] {
            QTextCursor cursor(editor.text()->document());
            cursor.setPosition(2);
            return cursor;
        }());
        editor.place(2);
        QTest::keyClick(editor.text(), Qt::Key_Right);
        // One step right moves past the hidden "**" onto "b" and on.
        QCOMPARE(editor.caret(), 4);
        QCOMPARE(editor.text()->cursorRect().x(), before.x());
        editor.place(8);
        QTest::keyClick(editor.text(), Qt::Key_Right);
        QCOMPARE(editor.caret(), 10);
        QTest::keyClick(editor.text(), Qt::Key_Left);
        QCOMPARE(editor.caret(), 8);

        // A selection is never moved, even when it ends in hidden markup.
        editor.place(2);
        QTest::keyClick(editor.text(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(editor.text()->textCursor().selectionStart(), 2);
        QCOMPARE(editor.text()->textCursor().selectionEnd(), 3);
    }

    void backspaceRemovesHiddenMarkupWhole()
    {
        Editor editor(QStringLiteral("- item\n**bold** x"));
        editor.place(2);
        QTest::keyClick(editor.text(), Qt::Key_Backspace);
        QCOMPARE(editor.shown(), QStringLiteral("item\n**bold** x"));
        editor.text()->undo();
        QCOMPARE(editor.shown(), QStringLiteral("- item\n**bold** x"));
        editor.place(15);
        QTest::keyClick(editor.text(), Qt::Key_Backspace);
        QCOMPARE(editor.shown(), QStringLiteral("- item\n**bold x"));
    }

    void caretStepsOverBlockLines()
    {
        const QString source = QStringLiteral("above\n***\nbelow\n");
        Editor editor(source);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        editor.place(2);
        QTest::keyClick(editor.text(), Qt::Key_Down);
        // The rule is stepped over: the caret lands on the next line.
        QCOMPARE(editor.text()->textCursor().block().text(), QStringLiteral("below"));
        QTest::keyClick(editor.text(), Qt::Key_Up);
        QCOMPARE(editor.text()->textCursor().block().text(), QStringLiteral("above"));
    }

    // Typing at the end of a long note, and the caret going down or up the
    // lines, scroll the view so that a line's height of room stays below
    // the caret (above it going up; at either end of the text, as much as
    // there is); a click near the bottom scrolls nothing.
    void roomAroundTheCaret_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Return and a line at the end") << u"return"_qs;
        QTest::newRow("typing that wraps at the end") << u"wrap"_qs;
        QTest::newRow("Down through the lines") << u"down"_qs;
        QTest::newRow("Up through the lines") << u"up"_qs;
        QTest::newRow("back to the start") << u"start"_qs;
        QTest::newRow("a click near the bottom") << u"click"_qs;
    }
    void roomAroundTheCaret()
    {
        QFETCH(QString, how);
        QString note;
        for (int i = 0; i < 80; ++i)
            note += QStringLiteral("Line %1, quickly jumping gypsy pygmy\n").arg(i);
        note += QStringLiteral("last line");
        Editor editor(note);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        EditorTextView *text = editor.text();
        QScrollBar *bar = text->verticalScrollBar();
        text->setFocus();
        const auto hasRoom = [&] {
            text->viewport()->grab();
            const QRect caret = text->cursorRect();
            const int below = text->viewport()->height() - (caret.bottom() + 1);
            return caret.top() >= 0 && (below >= caret.height() || bar->value() == bar->maximum())
                && (caret.top() >= caret.height() || bar->value() == 0);
        };
        const auto describe = [&] {
            const QRect caret = text->cursorRect();
            return QStringLiteral("caret %1..%2 in a view of %3, scrolled %4 of %5")
                .arg(caret.top())
                .arg(caret.bottom())
                .arg(text->viewport()->height())
                .arg(bar->value())
                .arg(bar->maximum());
        };
        if (how == u"return" || how == u"wrap") {
            QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
            for (int i = 0; i < 6; ++i) {
                if (how == u"return") {
                    QTest::keyClick(text, Qt::Key_Return);
                    QTest::keyClicks(text, u"gypsy"_qs);
                } else {
                    QTest::keyClicks(text, u" quickly jumping"_qs);
                }
                QVERIFY2(hasRoom(), qPrintable(describe()));
            }
            return;
        }
        if (how == u"up" || how == u"start") {
            QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
            if (how == u"start") {
                QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
                QVERIFY2(hasRoom(), qPrintable(describe()));
                QCOMPARE(bar->value(), 0);
                return;
            }
            const int bottom = bar->value();
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(text, Qt::Key_Up);
                QVERIFY2(hasRoom(), qPrintable(QString::number(i) + u": "_qs + describe()));
            }
            QVERIFY(bar->value() < bottom);
            return;
        }
        editor.place(0);
        if (how == u"down") {
            for (int i = 0; i < 30; ++i) {
                QTest::keyClick(text, Qt::Key_Down);
                QVERIFY2(hasRoom(), qPrintable(QString::number(i) + u": "_qs + describe()));
            }
            QVERIFY(bar->value() > 0);
            return;
        }
        // The last line whose caret shows whole: less than a line's room
        // below it.
        const auto caretAt = [&](int line) {
            QTextCursor cursor(text->document());
            cursor.setPosition(editor.block(line).position());
            return text->cursorRect(cursor);
        };
        int line = 0;
        while (caretAt(line + 1).bottom() < text->viewport()->height() - 1)
            ++line;
        QVERIFY(text->viewport()->height() - caretAt(line).bottom() < caretAt(line).height());
        // Where the line shows stays (the view may follow lines above that
        // are laid out anew; it scrolls no further).
        const QRect before = caretAt(line);
        editor.click(editor.pointAt(int(editor.block(line).position())));
        QCOMPARE(editor.caret(), editor.block(line).position());
        text->viewport()->grab();
        QCOMPARE(text->cursorRect(), before);
    }

    void wrappedLinesMoveLineByLine()
    {
        const QString paragraph = QStringLiteral("word ").repeated(80).trimmed();
        Editor editor(paragraph + QStringLiteral("\nnext"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QVERIFY(editor.block(0).layout()->lineCount() >= 3);
        editor.place(0);
        QTest::keyClick(editor.text(), Qt::Key_Down);
        QCOMPARE(editor.text()->textCursor().block().blockNumber(), 0);
        QTest::keyClick(editor.text(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor.text()->textCursor().block().text(), QStringLiteral("next"));
    }

    void clicksOnTaskCardsAndTables()
    {
        const QString source = QStringLiteral("- [ ] Buy milk <!-- kelvo:task:%1 -->\n\n"
                                              "| a | b |\n|---|---|\n| 1 | 2 |\n")
                                   .arg(kTaskId);
        QStringList opened;
        QStringList asked;
        Editor editor(source, nullptr, [&](const QString &id) -> std::optional<TaskBlockMetadata> {
            asked << id;
            TaskBlockMetadata meta;
            meta.listName = QStringLiteral("Errands");
            return meta;
        });
        QObject::connect(&editor.view, &MarkdownEditorView::taskDetailsRequested, &editor.view,
            [&](const QString &id) { opened << id; });
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QVERIFY(asked.contains(kTaskId));
        const auto card
            = std::dynamic_pointer_cast<TaskBlockLayoutFragment>(editor.layout()->fragment(editor.block(0)));
        QVERIFY(card);
        QCOMPARE(card->metaListName(), QStringLiteral("Errands"));
        const QPointF origin = editor.layout()->blockBox(editor.block(0)).topLeft();

        // The meta line opens the task; the caret stays where it was.
        editor.place(source.size());
        const int caret = editor.caret();
        editor.click(
            origin + QPointF(card->firstLineBounds().left() + 4, card->firstLineBounds().bottom() + 8));
        QCOMPARE(opened, QStringList { kTaskId });
        QCOMPARE(editor.caret(), caret);

        // The checkbox ticks the task line.
        editor.click(origin + card->checkboxRect().center());
        QVERIFY(editor.shown().startsWith(QStringLiteral("- [x] Buy milk")));

        // A table shows as rows until a click puts the caret into it.
        const QTextBlock row = editor.block(4);
        QVERIFY(editor.layout()->presentation(row));
        editor.click(editor.layout()->presentationRect(row).center());
        QCOMPARE(editor.caret(), row.position());
        QVERIFY(editor.view.coordinator()->model().reveal().revealedTableGroup().has_value());
        QVERIFY(!editor.layout()->presentation(row));
    }

    void linksOpenOnlyWhenSafe_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("external");
        QTest::addColumn<bool>("tag");
        QTest::newRow("https") << QStringLiteral("https://example.com/a") << true << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:me@example.com") << true << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false << false;
        QTest::newRow("relative path") << QStringLiteral("notes/other.md") << false << false;
        QTest::newRow("tag link") << QStringLiteral("kelvo-tag://tag/work") << false << true;
    }

    void linksOpenOnlyWhenSafe()
    {
        QFETCH(QString, destination);
        QFETCH(bool, external);
        QFETCH(bool, tag);
        QList<QUrl> tags;
        Editor editor(QStringLiteral("see [the link](%1) here").arg(destination));
        QObject::connect(&editor.view, &MarkdownEditorView::tagLinkActivated, &editor.view,
            [&](const QUrl &url) { tags << url; });
        // The desktop's handlers stand in for the browser and the mail
        // program; a refused link reaches neither them nor the desktop.
        OpenedUrls opened;
        const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
            QStringLiteral("file"), QStringLiteral("javascript") };
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &opened, "open");
        const auto unset = qScopeGuard([&] {
            for (const QString &scheme : schemes)
                QDesktopServices::unsetUrlHandler(scheme);
        });
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));

        const QPointF onLink = editor.pointAt(6);
        editor.click(onLink);
        QVERIFY(opened.urls.isEmpty() && tags.isEmpty());
        editor.click(onLink, Qt::ControlModifier);
        QCOMPARE(opened.urls.size(), external ? 1 : 0);
        QCOMPARE(tags.size(), tag ? 1 : 0);
        QCOMPARE(editor.shown(), QStringLiteral("see [the link](%1) here").arg(destination));
    }

    void pasteAsksTheHostFirst()
    {
        FakeScreenHost host;
        host.takesImage = true;
        Editor editor(QStringLiteral("ab"), &host);
        auto *mime = new QMimeData;
        mime->setText(QStringLiteral("pasted"));
        mime->setHtml(QStringLiteral("<b>rich</b>"));
        QApplication::clipboard()->setMimeData(mime);
        editor.place(1);
        editor.text()->paste();
        QCOMPARE(host.pastesAsked, 1);
        QCOMPARE(editor.shown(), QStringLiteral("ab"));
        host.takesImage = false;
        editor.text()->paste();
        QCOMPARE(editor.shown(), QStringLiteral("apastedb"));
        // Line breaks of other systems arrive as one "\n" each.
        QApplication::clipboard()->setText(QStringLiteral("x\r\ny\rz"));
        editor.text()->paste();
        QCOMPARE(editor.shown(), QStringLiteral("apastedx\ny\nzb"));
    }

    void drawingsAndImagesAreBlocks()
    {
        QTemporaryDir assets;
        QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("assets")));
        QImage(200, 100, QImage::Format_RGB32).save(assets.filePath(QStringLiteral("assets/drawing-1.png")));
        QStringList edited;
        QStringList converted;
        FakeScreenHost host;
        host.drawingPrefix = QStringLiteral("assets/drawing");
        host.editsDrawings = true;
        host.convertsDrawings = true;
        MarkdownDocument document(
            QStringLiteral("text\n![Drawing](assets/drawing-1.png)\n![x](assets/gone.png)\n"),
            QUrl::fromLocalFile(assets.path() + u'/'), {});
        EditorController controller;
        MarkdownEditorView view(&document, &controller, nullptr, &host);
        QObject::connect(&view, &MarkdownEditorView::editDrawingRequested, &view,
            [&](const QString &path) { edited << path; });
        QObject::connect(&view, &MarkdownEditorView::convertDrawingRequested, &view,
            [&](const QString &path) { converted << path; });
        view.resize(600, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MarkdownDocumentLayout *layout = view.textView()->documentLayout();
        const QTextBlock drawing = view.textView()->document()->findBlockByNumber(1);
        const QTextBlock missing = drawing.next();
        QVERIFY(layout->presentation(drawing) && layout->presentation(drawing)->drawing());
        QVERIFY(layout->presentation(missing) && layout->presentation(missing)->image());
        QVERIFY(layout->presentation(missing)->image()->showsPlaceholder());
        QCOMPARE(layout->presentation(missing)->height, 96.0);

        const QRectF rect = layout->presentationRect(drawing);
        const DrawingBlockView *drawingView = layout->presentation(drawing)->drawing();
        const auto click = [&](QPointF point) {
            QTest::mouseClick(view.textView()->viewport(), Qt::LeftButton, {},
                (point - QPointF(0, view.textView()->verticalScrollBar()->value())).toPoint());
        };
        click(drawingView->convertButtonRect(rect).center());
        click(rect.center());
        QCOMPARE(converted, QStringList { QStringLiteral("assets/drawing-1.png") });
        QCOMPARE(edited, QStringList { QStringLiteral("assets/drawing-1.png") });
    }

    void delayedSaveRunsOnceAfterTheLastChange()
    {
        Editor editor(QStringLiteral("note"));
        editor.place(4);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(editor.text(), Qt::Key_A);
        QCOMPARE(editor.scheduler->delays.size(), std::size_t(10));
        for (const auto delay : editor.scheduler->delays)
            QCOMPARE(delay, std::chrono::milliseconds(1000));
        QVERIFY(editor.savedTexts.isEmpty());
        editor.scheduler->fire();
        QCOMPARE(editor.savedTexts, QStringList { QStringLiteral("noteaaaaaaaaaa") });
        QVERIFY(!editor.document.hasUnsavedChanges());
        QVERIFY(!editor.scheduler->isPending());
    }

    void failedSaveReachesTheHost()
    {
        QList<DocumentError> errors;
        Editor editor(QStringLiteral("note"));
        QObject::connect(&editor.view, &MarkdownEditorView::saveFailed, &editor.view,
            [&](const DocumentError &error) { errors << error; });
        editor.failSaves = true;
        QTest::keyClick(editor.text(), Qt::Key_B);
        editor.scheduler->fire();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().message, QStringLiteral("disk full"));
        QVERIFY(editor.document.hasUnsavedChanges());
    }

    void timerSchedulerRunsOnceAndOutlivesTheEditor()
    {
        QObject owner;
        int runs = 0;
        {
            TimerSaveScheduler scheduler(&owner);
            for (int i = 0; i < 3; ++i)
                scheduler.schedule(std::chrono::milliseconds(20), [&] { ++runs; });
            QVERIFY(scheduler.isPending());
        }
        // The scheduler is gone; its pending save still runs, once.
        QTRY_COMPARE(runs, 1);
        QTest::qWait(50);
        QCOMPARE(runs, 1);
        QVERIFY(owner.findChildren<QTimer *>().isEmpty() || !owner.findChild<QTimer *>()->isActive());
    }

    void replacementFromOutsideClearsUndo()
    {
        int changes = 0;
        Editor editor(QStringLiteral("- [ ] task one\nbody"));
        QObject::connect(
            &editor.view, &MarkdownEditorView::documentChanged, &editor.view, [&] { ++changes; });
        editor.place(17);
        QTest::keyClick(editor.text(), Qt::Key_Z);
        QCOMPARE(changes, 1);
        QVERIFY(editor.text()->document()->isUndoAvailable());

        // The workspace rewrites the text; the editor shows it, and no undo
        // can reach the old text any more.
        editor.document.setText(QStringLiteral("- [x] task one\nbody\n"));
        QCOMPARE(editor.shown(), QStringLiteral("- [x] task one\nbody\n"));
        QVERIFY(!editor.text()->document()->isUndoAvailable());
        QCOMPARE(changes, 1);
        QCOMPARE(editor.caret(), 18);

        // The same text in another normalisation is no change.
        editor.place(0);
        QKeyEvent accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00E9"));
        QApplication::sendEvent(editor.text(), &accent); // é, precomposed
        const QString composed = editor.shown();
        QVERIFY(editor.text()->document()->isUndoAvailable());
        editor.document.setText(composed.normalized(QString::NormalizationForm_D));
        QCOMPARE(editor.shown(), composed);
        QVERIFY(editor.text()->document()->isUndoAvailable());
    }

    void accentShowsAtTheNextPaint()
    {
        // The accent is the one of where the editor is placed (green where
        // nothing set one), as for every design-system view.
        Editor editor(QStringLiteral("- [x] done\n[link](https://example.com)"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        const DSAppearance light;
        // Text colours are resolved into the layout's formats, which the
        // accent change lays out again.
        const auto linkIn = [&](const DSAccent &accent) {
            const auto formats = editor.block(1).layout()->formats();
            return std::any_of(formats.begin(), formats.end(), [&](const QTextLayout::FormatRange &range) {
                return range.format.foreground().color() == accent.nsTextAccent().resolve(light);
            });
        };
        QCOMPARE(
            editor.view.coordinator()->paintContext().accent, DSAccent::green().nsAccent().resolve(light));
        QTRY_VERIFY(linkIn(DSAccent::green()));
        setDsAccent(&editor.view, DSAccent::blue());
        QCOMPARE(
            editor.view.coordinator()->paintContext().accent, DSAccent::blue().nsAccent().resolve(light));
        QTRY_VERIFY(linkIn(DSAccent::blue()));
    }

    void widthChangesAreReported()
    {
        Editor editor(QStringLiteral("text"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QSignalSpy changes(editor.text(), &EditorTextView::layoutWidthChanged);
        editor.view.resize(601, 400);
        QCOMPARE(changes.size(), 1);
        editor.view.resize(601, 500);
        QCOMPARE(changes.size(), 1);
    }
};

QTEST_MAIN(TestMarkdownEditor)
#include "tst_markdowneditor.moc"
