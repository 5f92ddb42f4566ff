// The note page in the started program, driven with the pointer and the
// keyboard: a click in a task's title edits that title and shows that task,
// and a drawing asked for away from a note's page never waits for the next
// page.

#include "ShellFixture.h"

#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/EditorScreens/DrawingCanvasSheet.h"
#include "KelvoViews/EditorScreens/NoteEditorScreen.h"
#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoViews/Search/PaletteRowView.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>

using namespace kelvo;
using namespace kelvo::test;

namespace {

QString marker(int n)
{
    return QStringLiteral("5A0C1D2E-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

TodoTask *taskWithMarker(ModelContext &context, const QString &markerID)
{
    const QList<TodoTask *> found = context.fetch<TodoTask>(
        { [&markerID](const TodoTask &task) { return task.noteMarkerID() == markerID; }, {}, {} });
    return found.size() == 1 ? found.first() : nullptr;
}

// The started program with its main window shown.
struct RunningProgram
{
    ShellFixture shell;
    KelvoMacApp &app = shell.start();
    AppScenes scenes { app };

    RunningProgram() { scenes.showMainWindow(); }

    MainWindow *window() const { return scenes.mainWindow(); }
    WorkspaceState &workspace() const { return app.workspace(); }

    Note *addNote(const QString &content)
    {
        Note *note = app.context().insert(std::make_shared<Note>(content, QStringLiteral("Plan")));
        if (app.context().save())
            qFatal("Cannot save the note");
        return note;
    }

    NoteEditorScreen *notePage() const
    {
        return qobject_cast<NoteEditorScreen *>(window()->contentView()->screen());
    }

    CommandPaletteView *palette() const { return window()->findChild<CommandPaletteView *>(); }

    // Ctrl+K, the query typed, and the titles of the rows it lists.
    QStringList askPalette(const QString &query) const
    {
        QTest::keyClick(window(), Qt::Key_K, Qt::ControlModifier);
        if (!QTest::qWaitFor([this] { return palette() && palette()->field()->hasFocus(); }))
            return { QStringLiteral("no palette") };
        QTest::keyClicks(palette()->field(), query);
        QStringList rows;
        for (QWidget *entry : palette()->listEntries()) {
            if (auto *row = qobject_cast<PaletteRowView *>(entry))
                rows << row->item().title;
        }
        return rows;
    }

    DrawingCanvasSheet *shownCanvas() const
    {
        for (DrawingCanvasSheet *canvas : window()->findChildren<DrawingCanvasSheet *>()) {
            if (canvas->isVisible())
                return canvas;
        }
        return nullptr;
    }
};

// The block of a line of the open note, and where its task card lies in
// the editor's viewport.
struct TaskCard
{
    QTextBlock block;
    std::shared_ptr<TaskBlockLayoutFragment> fragment;
    QPointF origin; // the block's top-left corner in the viewport

    static TaskCard at(MarkdownEditorView *editor, int line)
    {
        EditorTextView *view = editor->textView();
        const QTextBlock block = view->document()->findBlockByNumber(line);
        MarkdownDocumentLayout *layout = view->documentLayout();
        return { block, std::dynamic_pointer_cast<TaskBlockLayoutFragment>(layout->fragment(block)),
            layout->blockBox(block).topLeft() - QPointF(0, view->verticalScrollBar()->value()) };
    }
};

} // namespace

class TestNotePageInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // With the caret on the first line, a click in the title of an empty
    // task, then in the title of another task: each time the caret goes
    // there, the typed keys land there, and the details show that task.
    void clickInATaskTitleEditsItAndShowsTheTask()
    {
        RunningProgram program;
        QVERIFY(QTest::qWaitForWindowExposed(program.window()));
        const QString first = QStringLiteral("- [ ]  <!-- kelvo:task:%1 -->").arg(marker(1));
        const QString second = QStringLiteral("- [ ] Call Ann <!-- kelvo:task:%1 -->").arg(marker(2));
        Note *note = program.addNote(QStringLiteral("Groceries\n%1\n%2\n").arg(first, second));
        program.workspace().setSelection(WorkspaceSelection::note(note->id()));
        QTRY_VERIFY(program.notePage() && program.notePage()->editor());
        NoteEditorScreen *page = program.notePage();
        MarkdownEditorView *editor = page->editor();
        EditorTextView *view = editor->textView();
        QTRY_VERIFY(taskWithMarker(program.app.context(), marker(1)));
        QTRY_VERIFY(taskWithMarker(program.app.context(), marker(2)));
        const QUuid emptyTask = taskWithMarker(program.app.context(), marker(1))->id();
        const QUuid callAnn = taskWithMarker(program.app.context(), marker(2))->id();

        // The caret on the first line.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->textCursor().blockNumber(), 0);

        // The empty title's row, halfway between where its text starts and
        // the card's right end.
        TaskCard card = TaskCard::at(editor, 1);
        QVERIFY(card.fragment);
        const QRectF title = card.fragment->firstLineBounds();
        const qreal middle = (title.left() + card.fragment->cardRect().right()) / 2;
        QVERIFY(middle > title.right() + 20);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            (card.origin + QPointF(middle, title.center().y())).toPoint());
        QCOMPARE(view->textCursor().blockNumber(), 1);
        QTRY_COMPARE(page->panelTaskID(), std::optional(emptyTask));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Buy milk"));
        QTRY_COMPARE(page->document()->text(),
            QStringLiteral("Groceries\n- [ ] Buy milk <!-- kelvo:task:%1 -->\n%2\n").arg(marker(1), second));

        // The title of the other task, on its text.
        card = TaskCard::at(editor, 2);
        QVERIFY(card.fragment);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            (card.origin + card.fragment->firstLineBounds().center()).toPoint());
        QCOMPARE(view->textCursor().blockNumber(), 2);
        QTRY_COMPARE(page->panelTaskID(), std::optional(callAnn));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" soon"));
        QTRY_VERIFY(page->document()->text().contains(u"- [ ] Call Ann soon <!-- kelvo:task:"));
        QCOMPARE(page->panelTaskID(), std::optional(callAnn));
    }

    // "New Drawing" is offered on a note's page only; asked for elsewhere it
    // does nothing, and a drawing begun on a page ends with that page.
    void drawingNeverWaitsForTheNextPage()
    {
        RunningProgram program;
        QVERIFY(QTest::qWaitForWindowExposed(program.window()));
        Note *note = program.addNote(QStringLiteral("Sketches\n"));
        const auto showNote = [&] {
            program.workspace().setSelection(WorkspaceSelection::note(note->id()));
            return QTest::qWaitFor([&] { return program.notePage() && program.notePage()->editor(); });
        };

        // The note opened once, then My Day through the palette.
        QVERIFY(showNote());
        QCOMPARE(program.askPalette(QStringLiteral("new drawing")), QStringList { "New Drawing" });
        QTest::keyClick(program.palette()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!program.palette());
        QCOMPARE(program.askPalette(QStringLiteral("go to my day")), QStringList { "Go to My Day" });
        QTest::keyClick(program.palette()->field(), Qt::Key_Return);
        QTRY_COMPARE(program.workspace().selection(), WorkspaceSelection::tasks(TaskScope::today()));
        QTRY_VERIFY(!program.palette());
        QVERIFY(!program.notePage());

        // In My Day there is no drawing to start: not offered, and Return
        // starts nothing.
        QCOMPARE(program.askPalette(QStringLiteral("new drawing")), QStringList());
        QTest::keyClick(program.palette()->field(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!program.workspace().drawingSession());
        QTest::keyClick(program.palette()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!program.palette());

        // The note opens as it was, with no canvas over it.
        QVERIFY(showNote());
        QCoreApplication::processEvents();
        QVERIFY(!program.shownCanvas());
        QVERIFY(!program.workspace().drawingSession());

        // Begun on the note's page, the drawing ends when another page shows.
        QCOMPARE(program.askPalette(QStringLiteral("new drawing")), QStringList { "New Drawing" });
        QTest::keyClick(program.palette()->field(), Qt::Key_Return);
        QTRY_VERIFY(program.shownCanvas());
        program.workspace().setSelection(WorkspaceSelection::tasks(TaskScope::today()));
        QTRY_VERIFY(!program.shownCanvas());
        QVERIFY(!program.workspace().drawingSession());
        QVERIFY(showNote());
        QCoreApplication::processEvents();
        QVERIFY(!program.shownCanvas());
        QCOMPARE(program.notePage()->document()->text(), QStringLiteral("Sketches\n"));
    }
};

QTEST_MAIN(TestNotePageInput)
#include "tst_notepageinput.moc"
