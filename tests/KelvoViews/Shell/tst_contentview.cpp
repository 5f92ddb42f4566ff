/*
 * Drives a real ContentView through its public accessors and checks the widgets it builds against
 * the state behind it. Each test changes the workspace, the settings or the AI controller, or
 * sends input events, then reads back geometry, the current screen, dialogs, keyboard focus and
 * the stored values. A shared fixture supplies the state and a set of fake views supplies the
 * contents, so both have to be set up before the view is made. Effects that must come within the
 * call are checked directly, while those that need the event loop or the window system are waited
 * for with the QTRY macros.
 */
#include "ShellFixture.h"
#include "../../support/AlertFit.h"

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSSheet.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/ModalSurfaces.h"
#include "KelvoViews/Shell/PlaceholderScreen.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"
#include "KelvoViews/Shell/SidebarColumn.h"
#include "KelvoViews/Shell/SidebarResizeHandle.h"
#include "KelvoViews/Shell/WorkspaceToolbar.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskSourceKind.h"
#include "PersistenceKit/TodoTask.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Key under which the fixture's defaults hold the sidebar width. Reading it beside the setting
// shows that a width was written through and not only kept in memory.
const QString kSidebarWidth = QStringLiteral("settings.sidebarWidth");

// Delivers one mouse event synchronously, so its effects can be checked on the next line.
// `buttons` is the state after the event: the left button while it is held, none on release.
void sendMouse(QWidget *widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    // Worked out anew for each event, because the widget may move between two of them: the resize
    // handle travels with the column's edge, so one global point maps to different local points
    // during a drag.
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Runs `action` in place of `watched`'s own handler of events of `type`.
class EventHook final : public QObject
{
public:
    // The hook is active from here until it is destroyed, when Qt drops the filter. An action that
    // captures locals by reference needs them declared before the hook, so that they outlive it.
    EventHook(QWidget *watched, QEvent::Type type, std::function<void()> action)
        : m_type(type)
        , m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false lets events of other types go on to the widget. Returning true below
        // ends the delivery, so the widget's own handler does not see the event.
        if (event->type() != m_type)
            return false;
        m_action();
        return true;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_action;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and also around each data row, so
// rows share no state through the fixture, the fake views or the view.
class TestContentView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    // Serves as both input and record: its flags decide which views the fakes supply and are set
    // before makeView(), while `made` lists the names of the views built and is read afterwards.
    FakeViews m_views;
    // Works on the fixture's workspace and settings, so it must not outlive m_fixture.
    std::unique_ptr<ContentView> m_view;

    // Like settings(), usable only between init() and cleanup(), while the fixture exists.
    WorkspaceState &workspace() const { return m_fixture->app->workspace(); }
    AppSettings &settings() const { return m_fixture->app->settings(); }

    // The expected rectangles in layout() and the handle positions in the drag test rest on this
    // size. Anything that the view reads while being built has to be set before this call.
    void makeView()
    {
        m_view = std::make_unique<ContentView>(workspace(), settings(), m_views);
        m_view->resize(1180, 780);
        m_view->show();
    }

    // The view shown and active, with the keyboard in a field of its own;
    // none when it does not get there.
    QLineEdit *makeViewWithFocusedField()
    {
        makeView();
        // A widget becomes the application's focus widget only in the active window, so asking for
        // focus before this wait could leave focusWidget() unchanged.
        if (!QTest::qWaitForWindowActive(m_view.get()))
            return nullptr;
        // The view owns the field and deletes it with itself.
        auto *field = new QLineEdit(m_view.get());
        // A child added to a parent that is already visible stays hidden until it is shown, and a
        // hidden widget does not get the keyboard.
        field->show();
        field->setFocus();
        return QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }) ? field : nullptr;
    }

    // Hands the list over to the fixture's context and returns a plain pointer that the test uses
    // without owning it.
    TaskList *insertList(const QString &name)
    {
        return m_fixture->app->context().insert(std::make_shared<TaskList>(name));
    }

private Q_SLOTS:
    // Runs once, before the first init(), so that standard paths already point to Qt's test
    // locations when the first fixture starts, and not to the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_fixture->start();
        // Clears the flags and the record of built views left by the test before; otherwise the
        // counts of `made` would add up across tests.
        m_views = FakeViews();
    }

    void cleanup()
    {
        // The view goes first because it still refers to the workspace and settings that the
        // fixture owns.
        m_view.reset();
        m_fixture.reset();
    }

    // Traces the layout from the sidebar width of 220: with a margin of 8 on each side the column
    // is 220 + 16 = 236 wide, and the screen gets the remaining 1180 - 236 = 944 pixels.
    void layout()
    {
        makeView();
        QCOMPARE(m_view->minimumSize(), QSize(900, 600));
        // The column: sidebar width plus its margins, from the very top.
        QCOMPARE(m_view->sidebarColumn()->geometry(), QRect(0, 0, 236, 780));
        // The margins also apply above and below: 780 - 16 = 764. The sidebar ends at 8 + 220 =
        // 228, so the handle, which spans 226 to 236, overlaps its last two pixels and covers the
        // margin beside it.
        QCOMPARE(m_view->sidebarColumn()->sidebar()->geometry(), QRect(8, 8, 220, 764));
        QCOMPARE(m_view->sidebarColumn()->handle()->geometry(), QRect(226, 0, 10, 780));
        // The screen starts right of the column and below the toolbar.
        QCOMPARE(m_view->screen()->geometry(), QRect(236, 52, 1180 - 236, 780 - 52));
        // Unlike the screen, the background spans the whole view and runs on beneath the column
        // and the toolbar.
        QCOMPARE(m_view->background()->geometry(), QRect(0, 0, 1180, 780));
        QCOMPARE(m_view->toolbar()->insets(), (ToolbarInsets { 60, 56 }));

        // A new width is laid out within the call. The screen moves to 300 + 16 = 316, and the
        // leading inset grows by the same 80 pixels as the sidebar, from 60 to 140.
        settings().setSidebarWidth(300);
        QCOMPARE(m_view->screen()->x(), 316);
        QCOMPARE(m_view->toolbar()->insets(), (ToolbarInsets { 140, 56 }));

        // Hidden: no spacer, the content starts at the leading edge, both
        // insets 8, and the sidebar view is gone.
        workspace().setSidebarVisible(false);
        QCOMPARE(m_view->screen()->x(), 0);
        QVERIFY(!m_view->sidebarColumn()->isVisible());
        QCOMPARE(m_view->toolbar()->insets(), (ToolbarInsets { 8, 8 }));
        workspace().setSidebarVisible(true);
        // One sidebar came with makeView() and a second with showing it again, since hiding had
        // dropped the first.
        QCOMPARE(m_views.made.count(QStringLiteral("sidebar")), 2);
    }

    // The workspace flag flips at once while the column follows over time, so the state is checked
    // directly and the end of the animation is waited for.
    void animatedToggle()
    {
        makeView();
        workspace().toggleSidebarAnimated();
        QVERIFY(!workspace().isSidebarVisible());
        // The column slides out and only then goes.
        QVERIFY(m_view->isSidebarAnimating());
        QVERIFY(m_view->sidebarColumn()->isVisible());
        QTRY_VERIFY(!m_view->isSidebarAnimating());
        QVERIFY(!m_view->sidebarColumn()->isVisible());
        QCOMPARE(m_view->screen()->x(), 0);
        // The way back must end exactly where the unanimated layout would be: the column at 0 and
        // the screen at 236.
        workspace().toggleSidebarAnimated();
        QTRY_VERIFY(!m_view->isSidebarAnimating());
        QCOMPARE(m_view->sidebarColumn()->x(), 0);
        QCOMPARE(m_view->screen()->x(), 236);
    }

    // Offsets count from the point of the press, at a starting width of 220. So -50 gives 170,
    // raised to 200, and 300 gives 520, cut to 420. In the last row 90 gives 310 and then 10 gives
    // 230; adding up the steps would give 320 instead.
    void resizeDrag_data()
    {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<QList<double>>("widths");
        QTest::newRow("narrower than the minimum") << QList<double> { -50 } << QList<double> { 200 };
        QTest::newRow("wider than the maximum") << QList<double> { 300 } << QList<double> { 420 };
        QTest::newRow("out and back") << QList<double> { 90, 10 } << QList<double> { 310, 230 };
    }

    // Every move of the drag stores its width at once.
    void resizeDrag()
    {
        QFETCH(QList<double>, moves);
        QFETCH(QList<double>, widths);
        makeView();
        SidebarResizeHandle *handle = m_view->sidebarColumn()->handle();
        // A point in the middle of the handle, which is 10 wide. It is kept in global coordinates
        // because the handle itself moves during the drag.
        const QPointF start = handle->mapToGlobal(QPointF(5, 300));
        sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (qsizetype i = 0; i < moves.size(); ++i) {
            // Each move is placed relative to the press and not to the move before, in keeping
            // with how the expected widths are counted.
            sendMouse(handle, QEvent::MouseMove, start + QPointF(moves[i], 0), Qt::LeftButton);
            // Setting, stored value and laid out column are compared after each move, so a width
            // held back until the release would fail here.
            QCOMPARE(settings().sidebarWidth(), widths[i]);
            QCOMPARE(m_fixture->defaults->doubleValue(kSidebarWidth), widths[i]);
            QCOMPARE(m_view->sidebarColumn()->width(), int(widths[i]) + 16);
        }
        sendMouse(handle, QEvent::MouseButtonRelease, start + QPointF(moves.last(), 0), Qt::NoButton);
        QVERIFY(!handle->drag().isDragging());

        // A new drag starts from the width stored now.
        const QPointF again = handle->mapToGlobal(QPointF(5, 300));
        sendMouse(handle, QEvent::MouseButtonPress, again, Qt::LeftButton);
        sendMouse(handle, QEvent::MouseMove, again + QPointF(4, 0), Qt::LeftButton);
        // The drag before ended on the last width, so the rows give 200 + 4 = 204, 420 + 4 cut
        // back to 420, and 230 + 4 = 234. A start value kept from the first drag would show up as
        // 224.
        QCOMPARE(settings().sidebarWidth(), SidebarResizeDrag::clamp(widths.last() + 4));
        sendMouse(handle, QEvent::MouseButtonRelease, again + QPointF(4, 0), Qt::NoButton);

        // A double click on the handle brings back the width of 220, in the setting and in the
        // store alike.
        QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(5, 300));
        QCOMPARE(settings().sidebarWidth(), 220.0);
        QCOMPARE(m_fixture->defaults->doubleValue(kSidebarWidth), 220.0);
    }

    // Compares screens by pointer, because the object name of a board carries only the kind of its
    // scope: the boards of lists A and B have the same name.
    void screenIdentity()
    {
        TaskList *a = insertList(QStringLiteral("A"));
        TaskList *b = insertList(QStringLiteral("B"));
        makeView();
        // Returns the screen that is current right after the change, which works because the view
        // swaps screens within setSelection(). A replaced screen is deleted later from the event
        // loop, so its address cannot be reused for the next one here.
        const auto select = [this](const WorkspaceSelection &selection) {
            workspace().setSelection(selection);
            return m_view->screen();
        };

        QWidget *boardA = select(WorkspaceSelection::tasks(TaskScope::list(a->id())));
        QCOMPARE(boardA->objectName(), QStringLiteral("taskBoard:%1").arg(int(TaskScope::Kind::list)));
        // The same scope again keeps the board; another scope makes a fresh one.
        QCOMPARE(select(WorkspaceSelection::tasks(TaskScope::list(a->id()))), boardA);
        QWidget *boardB = select(WorkspaceSelection::tasks(TaskScope::list(b->id())));
        QVERIFY(boardB != boardA);
        QWidget *week = select(WorkspaceSelection::tasks(TaskScope::week()));
        QCOMPARE(week->objectName(), QStringLiteral("weekBoard"));
        QCOMPARE(select(WorkspaceSelection::tasks(TaskScope::week())), week);
        // No note has this fresh id, yet the fakes still supply a note screen. The title shown for
        // a missing note is a matter for placeholderTitles().
        QCOMPARE(select(WorkspaceSelection::note(QUuid::createUuid()))->objectName(), QStringLiteral("note"));
        QCOMPARE(select(WorkspaceSelection::file(QStringLiteral("/tmp/a.md")))->objectName(), QStringLiteral("file"));
        // My Day's board at the start, then one per list.
        QCOMPARE(m_views.made.filter(QStringLiteral("taskBoard")).size(), 3);
        // The week was selected twice in a row, but its board was built once.
        QCOMPARE(m_views.made.count(QStringLiteral("weekBoard")), 1);

        // The background follows the scope, and none for a file.
        QWidget *background = m_view->background();
        select(WorkspaceSelection::file(QStringLiteral("/tmp/b.md")));
        QCOMPARE(m_view->background(), background);
        select(WorkspaceSelection::tasks(TaskScope::inbox()));
        QVERIFY(m_view->background() != background);
    }

    // The screen whose own click or key changes the selection is still in
    // its handler when the new screen comes: from then on it is off the
    // screen (hidden, disabled, without the keyboard, no longer the view's
    // screen), and it is deleted only once control is back in the event
    // loop. The keyboard it had moves on with the screen.
    void screenReplacedFromItsOwnEvent_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("key") << true;
    }

    void screenReplacedFromItsOwnEvent()
    {
        QFETCH(bool, byKey);
        makeView();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        // Turns null when the screen is deleted, which is how the end of the test tells a screen
        // that is merely hidden from one that is gone.
        QPointer<QWidget> old = m_view->screen();
        old->setFocusPolicy(Qt::StrongFocus);
        old->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), old.data());

        // The defaults are the failing answers, so a hook that does not run cannot pass. The
        // values are only recorded in the hook and checked after it, because a failing QVERIFY
        // returns from the function it stands in, which there would be just the lambda.
        struct Seen
        {
            bool handled = false;
            bool visible = true;
            bool enabled = true;
            bool focused = true;
            bool current = true;
            bool replaced = false;
        } seen;
        const WorkspaceSelection inbox = WorkspaceSelection::tasks(TaskScope::inbox());
        // For a click the hook waits for the release, the last event that the click sends, so the
        // screen is not replaced between press and release.
        EventHook hook(old, byKey ? QEvent::KeyPress : QEvent::MouseButtonRelease, [&] {
            workspace().setSelection(inbox);
            // Still in the screen's own handler.
            seen.handled = true;
            seen.visible = old->isVisible();
            seen.enabled = old->isEnabled();
            seen.focused = old->hasFocus();
            seen.current = m_view->screen() == old;
            seen.replaced = m_view->screen() && m_view->screen()->isVisible();
        });
        if (byKey)
            QTest::keyClick(old, Qt::Key_Return);
        else
            QTest::mouseClick(old, Qt::LeftButton);
        QVERIFY(seen.handled);
        QVERIFY(!seen.visible);
        QVERIFY(!seen.enabled);
        QVERIFY(!seen.focused);
        QVERIFY(!seen.current);
        QVERIFY(seen.replaced);
        QVERIFY(m_view->screenSelection() == inbox);
        // Without a control of its own, the new screen leaves the keyboard
        // to the view.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_view.get()));
        // The two checks belong in this order: the first finds the old screen alive before the
        // event loop has run again, and the second runs the loop until the deferred deletion has
        // happened.
        QVERIFY(old);
        QTRY_VERIFY(!old);
    }

    // `which` is an index into the list of selections in placeholderTitles(), so a new row needs
    // an entry at the same position there. A missing list falls back to a general title, a tag
    // gets a # in front, and a file shows its name with the suffix.
    void placeholderTitles_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("title");
        QTest::newRow("inbox") << 0 << "Tasks";
        QTest::newRow("my day") << 1 << "My Day";
        QTest::newRow("week") << 2 << "My Week";
        QTest::newRow("list") << 3 << "Errands";
        QTest::newRow("list that is gone") << 4 << "List";
        QTest::newRow("tag") << 5 << "#home";
        QTest::newRow("note") << 6 << "Plan";
        QTest::newRow("untitled note") << 7 << "Untitled";
        QTest::newRow("note that is gone") << 8 << "Note not found";
        QTest::newRow("file") << 9 << "Plan.md";
    }

    // Without the screen of a selection the pane shows its title.
    void placeholderTitles()
    {
        QFETCH(int, which);
        QFETCH(QString, title);
        ModelContext &context = m_fixture->app->context();
        TaskList *list = insertList(QStringLiteral("Errands"));
        Note *note = context.insert(std::make_shared<Note>(QString(), QStringLiteral("Plan")));
        Note *untitled = context.insert(std::make_shared<Note>());
        // The order has to match the numbers in the data rows. The two random ids stand for a list
        // and a note that are gone, since nothing in the context has them.
        const QList<WorkspaceSelection> selections {
            WorkspaceSelection::tasks(TaskScope::inbox()),
            WorkspaceSelection::tasks(TaskScope::today()),
            WorkspaceSelection::tasks(TaskScope::week()),
            WorkspaceSelection::tasks(TaskScope::list(list->id())),
            WorkspaceSelection::tasks(TaskScope::list(QUuid::createUuid())),
            WorkspaceSelection::tasks(TaskScope::tag(QStringLiteral("home"))),
            WorkspaceSelection::note(note->id()),
            WorkspaceSelection::note(untitled->id()),
            WorkspaceSelection::note(QUuid::createUuid()),
            WorkspaceSelection::file(QStringLiteral("/notes/Plan.md")),
        };
        // Set before the view is made, because it builds its first screen during makeView().
        m_views.screens = false;
        makeView();
        workspace().setSelection(selections[which]);
        // The cast gives null for any other kind of screen, so the next check also proves that the
        // placeholder is what the pane shows.
        auto *placeholder = qobject_cast<PlaceholderScreen *>(m_view->screen());
        QVERIFY(placeholder);
        QCOMPARE(placeholder->title(), title);
    }

    // Opening builds the palette within the call, over the whole of the view. Closing may take a
    // while, so its removal is waited for.
    void palette()
    {
        m_views.palette = true;
        makeView();
        QVERIFY(!m_view->palette());
        workspace().openPalette();
        QVERIFY(m_view->palette() && m_view->palette()->isVisible());
        QCOMPARE(m_view->palette()->geometry(), m_view->rect());
        workspace().setPaletteVisible(false);
        QTRY_VERIFY(!m_view->palette());
    }

    // `kind` is an index into the targets in deletionDialog(). Kinds 0 and 1 are the same task,
    // which gets a Microsoft source for 1, so the rows show that the message depends on where the
    // task comes from.
    void deletionDialog_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        // 0: a click on the button; else the key (Return answers with the
        // default button, Escape with Cancel).
        QTest::addColumn<int>("key");
        QTest::newRow("local task, confirmed with Return")
            << 0 << true << "Delete “Pay rent”?" << "This task will be moved to the Trash." << "Delete Task"
            << int(Qt::Key_Return);
        QTest::newRow("Microsoft task, cancelled with Escape")
            << 1 << false << "Delete “Pay rent”?" << "The task will also be deleted from Microsoft To Do."
            << "Delete Task" << int(Qt::Key_Escape);
        QTest::newRow("list, confirmed") << 2 << true << "Delete “Errands”?"
                                         << "The list and all of its tasks will be deleted." << "Delete List" << 0;
        QTest::newRow("untitled note, cancelled")
            << 3 << false << "Delete “Untitled”?" << "This note and any tasks mirrored from it will be moved to the Trash."
            << "Delete Note" << 0;
        QTest::newRow("notebook, confirmed") << 4 << true << "Delete “Work”?"
                                             << "All folders and notes inside will be deleted."
                                             << "Delete Notebook and Notes" << 0;
    }

    void deletionDialog()
    {
        QFETCH(int, kind);
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, button);
        QFETCH(int, key);
        ModelContext &context = m_fixture->app->context();
        TaskList *list = insertList(QStringLiteral("Errands"));
        TodoTask *task = context.insert(std::make_shared<TodoTask>(QStringLiteral("Pay rent")));
        // The source is set before the deletion is requested, since the dialog's message is chosen
        // from it.
        if (kind == 1)
            task->setSource(TaskSourceKind::microsoft);
        Note *note = context.insert(std::make_shared<Note>());
        Notebook *notebook = context.insert(std::make_shared<Notebook>(QStringLiteral("Work")));
        const QList<WorkspaceState::PendingDeletion::Target> targets { task, task, list, note, notebook };
        // Tells whether the target was deleted, in the way that suits its kind: tasks and notes go
        // to the Trash and get a deletion date, while lists and notebooks are deleted from the
        // context.
        const auto gone = [&] {
            switch (kind) {
            case 0:
            case 1:
                return task->deletedAt().has_value();
            case 2:
                return list->isDeleted();
            case 3:
                return note->deletedAt().has_value();
            default:
                return notebook->isDeleted();
            }
        };
        makeView();

        // Has to exist before the alert opens, as it is about the size at which the alert is first
        // mapped. mappedUnfit() compares later and returns an empty text when all fits.
        MappedAlertSizes mapped;
        workspace().setPendingDeletion(WorkspaceState::PendingDeletion(targets[kind]));
        // The dialog is there as soon as the pending deletion is set, with no event loop in
        // between.
        DSAlert *dialog = m_view->modalSurfaces()->deletionDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->title(), title);
        QCOMPARE(dialog->message(), message);
        // The window manager gets the alert at its full size, with all of its
        // texts: one that ignores a later resize leaves it as it was mapped.
        QCoreApplication::processEvents();
        const QString unfit = mappedUnfit(mapped, *dialog);
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit));
        QCOMPARE(dialog->buttons().size(), 2);
        QAbstractButton *confirmButton = nullptr;
        QAbstractButton *cancelButton = nullptr;
        // Whatever is not destructive lands in cancelButton. With exactly two buttons, the check
        // that both pointers are set therefore proves that there is one of each kind; two
        // destructive buttons would leave cancelButton null.
        for (QAbstractButton *b : dialog->buttons())
            (dialog->role(b) == DSAlert::Role::destructive ? confirmButton : cancelButton) = b;
        QVERIFY(confirmButton && cancelButton);
        QCOMPARE(confirmButton->text(), button);
        QCOMPARE(dialog->role(cancelButton), DSAlert::Role::cancel);
        QCOMPARE(cancelButton->text(), QStringLiteral("Cancel"));
        // The deletion answers Return, Cancel answers Escape.
        QCOMPARE(dialog->defaultButton(), confirmButton);
        QCOMPARE(dialog->cancelButton(), cancelButton);
        // Both ways of answering must come to the same end: the pending deletion is cleared and
        // the dialog is dropped, whether the answer was yes or no.
        if (key)
            QTest::keyClick(dialog, Qt::Key(key));
        else
            (confirm ? confirmButton : cancelButton)->click();
        QVERIFY(!workspace().pendingDeletion());
        QVERIFY(!m_view->modalSurfaces()->deletionDialog());
        // A cancelled dialog must leave the target untouched, so this compares with `confirm` and
        // does not just check that something was deleted.
        QCOMPARE(gone(), confirm);
    }

    void focusReturnsAfterAlert_data()
    {
        QTest::addColumn<bool>("fieldSurvives");
        QTest::newRow("to the field that had it") << true;
        // The answer takes the focused widget away (as deleting a task takes
        // its row): the window still gets the keyboard.
        QTest::newRow("to the window when the field is gone") << false;
    }

    void focusReturnsAfterAlert()
    {
        QFETCH(bool, fieldSurvives);
        TodoTask *task = m_fixture->app->context().insert(std::make_shared<TodoTask>(QStringLiteral("Pay rent")));
        QLineEdit *field = makeViewWithFocusedField();
        QVERIFY(field);
        // Counts how often the window's shortcut fires. It works only while the window is active,
        // so it shows whether the keyboard really came back.
        int shortcutHits = 0;
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), m_view.get());
        connect(shortcut, &QShortcut::activated, this, [&shortcutHits] { ++shortcutHits; });
        if (!fieldSurvives)
            connect(&workspace(), &WorkspaceState::pendingDeletionChanged, field, &QObject::deleteLater);

        workspace().setPendingDeletion(WorkspaceState::PendingDeletion(task));
        QPointer<DSAlert> dialog = m_view->modalSurfaces()->deletionDialog();
        QVERIFY(dialog);
        // The key below goes to whichever window has the focus, so sending it before the alert is
        // active could land it in the view.
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        // Sent to the focused window and not to the dialog widget, so the key takes the same route
        // as real typing and fails if the alert lacks the keyboard.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QVERIFY(task->deletedAt().has_value());

        QTRY_COMPARE(QApplication::activeWindow(), m_view.get());
        if (fieldSurvives)
            QTRY_COMPARE(QApplication::focusWidget(), field);
        // The window's shortcuts work without a click first.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_K, Qt::ControlModifier);
        // Exactly one activation: none would mean that the keyboard was lost with the alert.
        QCOMPARE(shortcutHits, 1);
    }

    // A persistent popover (a form) is a window of its own that takes the
    // keyboard; closed, it gives it back.
    void focusReturnsAfterPopover()
    {
        QLineEdit *field = makeViewWithFocusedField();
        QVERIFY(field);
        auto *content = new QLineEdit;
        // Held in a QPointer because the popover is expected to delete itself after close(), which
        // the wait below checks.
        QPointer<PopoverFrame> popover = new PopoverFrame(content, field, PopoverFrame::Dismissal::persistent);
        popover->popup();
        content->setFocus();
        // Focus has to be seen inside the popover first; otherwise finding it in the field at the
        // end would prove nothing about its return.
        QTRY_COMPARE(QApplication::focusWidget(), content);
        QTRY_COMPARE(QApplication::activeWindow(), popover.data());

        popover->close();
        QTRY_VERIFY(!popover);
        QTRY_COMPARE(QApplication::activeWindow(), m_view.get());
        // The right window being active is not enough: the keyboard must be back in the very field
        // that had it.
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    void sourceMoveDialog_data()
    {
        QTest::addColumn<bool>("toMicrosoft");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // Used for the move to no list. In that row the title names the target “Tasks”, although
        // there is no list of that name in the test.
        const QString toLocal = QStringLiteral("The task becomes a local task and is removed from Microsoft To Do.");
        QTest::newRow("to Microsoft, confirmed")
            << true << true << QStringLiteral("Move “Pay rent” to “Work”?")
            << QStringLiteral("The task moves into the Microsoft To Do list “Work” and leaves its current source.");
        QTest::newRow("to no list, cancelled") << false << false << QStringLiteral("Move “Pay rent” to “Tasks”?") << toLocal;
    }

    void sourceMoveDialog()
    {
        QFETCH(bool, toMicrosoft);
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(QString, message);
        ModelContext &context = m_fixture->app->context();
        TaskList *home = insertList(QStringLiteral("Home"));
        TaskList *work = insertList(QStringLiteral("Work"));
        // The two lists get opposite sources, so a move between them crosses from one source to
        // the other.
        work->setSource(toMicrosoft ? TaskSourceKind::microsoft : TaskSourceKind::local);
        home->setSource(toMicrosoft ? TaskSourceKind::local : TaskSourceKind::microsoft);
        TodoTask *task = context.insert(std::make_shared<TodoTask>(QStringLiteral("Pay rent")));
        task->setList(home);
        makeView();

        MappedAlertSizes mapped;
        // A null target asks for a move out of any list, which the second row uses.
        workspace().setPendingSourceMove(
            WorkspaceState::PendingSourceMove { QUuid::createUuid(), task, toMicrosoft ? work : nullptr });
        DSAlert *dialog = m_view->modalSurfaces()->sourceMoveDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->title(), title);
        QCOMPARE(dialog->message(), message);
        QCoreApplication::processEvents();
        const QString unfit = mappedUnfit(mapped, *dialog);
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit));
        QStringList buttons;
        for (QAbstractButton *button : dialog->buttons())
            buttons.append(button->text());
        QCOMPARE(buttons, (QStringList { "Move Task", "Cancel" }));
        // A move has the plain action role and not the destructive one that a deletion has, though
        // it is the default button here as well.
        QCOMPARE(dialog->role(dialog->button(QStringLiteral("Move Task"))), DSAlert::Role::action);
        QCOMPARE(dialog->defaultButton()->text(), QStringLiteral("Move Task"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        QAbstractButton *clicked = nullptr;
        // Picks “Move Task” when confirming and the other button when not: for a cancelled row the
        // text test must come out false. The button list was compared above, so one of the two
        // always matches.
        for (QAbstractButton *button : dialog->buttons())
            if ((button->text() == QStringLiteral("Move Task")) == confirm)
                clicked = button;
        clicked->click();
        QVERIFY(!workspace().pendingSourceMove());
        QVERIFY(!m_view->modalSurfaces()->sourceMoveDialog());
        // A cancelled move leaves the task in the list it started in.
        QCOMPARE(task->list(), confirm ? work : home);
    }

    // The alert mirrors the controller's error: setting one opens it, answering it clears the
    // error, and clearing the error closes it. The parts below take these directions in turn.
    void aiAlert()
    {
        makeView();
        AIController *ai = workspace().ai();
        MappedAlertSizes mapped;
        ai->setError(QStringLiteral("The service did not answer."));
        DSAlert *alert = m_view->modalSurfaces()->aiErrorAlert();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->title(), QStringLiteral("AI action failed"));
        QCOMPARE(alert->message(), QStringLiteral("The service did not answer."));
        QCoreApplication::processEvents();
        const QString unfit = mappedUnfit(mapped, *alert);
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit));
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        // It answers what the user asked for: an ordinary alert over the
        // window, OK its default and its cancel answer.
        QVERIFY(!alert->appearsUnasked());
        QCOMPARE(alert->parentWidget(), m_view.get());
        QCOMPARE(alert->defaultButton(), alert->buttons().first());
        QCOMPARE(alert->cancelButton(), alert->buttons().first());
        alert->buttons().first()->click();
        QCOMPARE(ai->error(), std::nullopt);
        QVERIFY(!m_view->modalSurfaces()->aiErrorAlert());

        // Cleared elsewhere, the alert closes.
        ai->setError(QStringLiteral("Again"));
        // The alert may be deleted while the test waits, so the QPointer lets the check accept
        // both a deleted and a merely hidden alert.
        QPointer<DSAlert> second = m_view->modalSurfaces()->aiErrorAlert();
        QVERIFY(second);
        ai->setError(std::nullopt);
        QTRY_VERIFY(!second || !second->isVisible());

        // It has the keyboard: Return and Escape, typed where the keyboard
        // is, answer it as OK does.
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
            // Each key gets an alert of its own, because the answer to the first one clears the
            // error.
            ai->setError(QStringLiteral("Once more"));
            DSAlert *third = m_view->modalSurfaces()->aiErrorAlert();
            QVERIFY(third);
            QTRY_COMPARE(QGuiApplication::focusWindow(), third->windowHandle());
            QTest::keyClick(QGuiApplication::focusWindow(), key);
            QCOMPARE(ai->error(), std::nullopt);
            // Waits for the view to have the keyboard again, so the next round does not start
            // while focus is still on its way back.
            QTRY_COMPARE(QGuiApplication::focusWindow(), m_view->windowHandle());
        }
    }

    // A question typed in the Assistant fails: the alert stands over the
    // Assistant, takes the keyboard from it (typing reaches neither window
    // behind: the keyboard is on its OK), and Return gives the keyboard back
    // to the Assistant.
    void aiAlertOverTheAssistant()
    {
        // Without this flag no Assistant sheet would be built, as sheetsWithoutViews() shows, and
        // the alert would have nothing to stand over.
        m_views.sheets = true;
        makeView();
        AIController *ai = workspace().ai();
        ai->setAssistantPresented(true);
        DSSheet *assistant = m_view->modalSurfaces()->assistantSheet();
        QVERIFY(assistant);
        QTRY_COMPARE(QGuiApplication::focusWindow(), assistant->windowHandle());

        ai->setError(QStringLiteral("The service could not be reached."));
        DSAlert *alert = m_view->modalSurfaces()->aiErrorAlert();
        QVERIFY(alert);
        // The parent is the Assistant here and not the view as in aiAlert(), so the alert belongs
        // to the window it covers.
        QCOMPARE(alert->parentWidget(), assistant);
        QTRY_COMPARE(QGuiApplication::focusWindow(), alert->windowHandle());
        QVERIFY(QGuiApplication::modalWindow() == alert->windowHandle());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(alert->defaultButton()));
        // An ordinary letter must not answer the alert, so the error is still set afterwards.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A);
        QVERIFY(ai->error());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCOMPARE(ai->error(), std::nullopt);
        // Return answered the alert alone; the Assistant beneath it stays open.
        QVERIFY(ai->isAssistantPresented());
        QTRY_COMPARE(QGuiApplication::focusWindow(), assistant->windowHandle());
    }

    // Covers both directions between a sheet and the controller field behind it: setting the field
    // opens the sheet, and finishing or dismissing the sheet clears the field.
    void sheets()
    {
        m_views.sheets = true;
        makeView();
        AIController *ai = workspace().ai();
        ModalSurfaces *surfaces = m_view->modalSurfaces();

        ai->setVoiceCapturePresented(true);
        QVERIFY(surfaces->voiceCaptureSheet() && surfaces->voiceCaptureSheet()->isVisible());
        // The sheet's own finish closes it.
        m_views.voiceCaptureDone();
        QVERIFY(!ai->isVoiceCapturePresented());
        QVERIFY(!surfaces->voiceCaptureSheet());

        // Closed by the window, the sheet clears its field.
        ai->setResult(AIController::AIResult {});
        QVERIFY(surfaces->resultSheet());
        // reject() is also what a QDialog does on Escape or when its window is closed.
        surfaces->resultSheet()->reject();
        QCOMPARE(ai->result(), std::nullopt);
        ai->setAssistantPresented(true);
        QVERIFY(surfaces->assistantSheet());
        // The prefill belongs to one opening of the Assistant. Dismissing the sheet has to clear
        // it along with the flag, or the text would turn up again the next time.
        ai->setAssistantPrefill(QStringLiteral("Plan my week"));
        surfaces->assistantSheet()->reject();
        QVERIFY(!ai->isAssistantPresented());
        QCOMPARE(ai->assistantPrefill(), std::nullopt);

        // A new result replaces the sheet of the old one and stays set.
        ai->setResult(AIController::AIResult {});
        // If the old sheet is deleted, the QPointer turns null, so the comparison below stays
        // valid even when the new sheet gets the same address.
        QPointer<QDialog> first = surfaces->resultSheet();
        const AIController::AIResult next;
        ai->setResult(next);
        // Dismissing a sheet clears the result, as seen above, so closing the old sheet in the
        // course of the exchange must not wipe out the result that replaced it.
        QCOMPARE(ai->result(), next);
        QVERIFY(surfaces->resultSheet() && surfaces->resultSheet() != first);
    }

    // With no sheet supplied by the views nothing opens, and the controller's flag stays as it was
    // set instead of being reset.
    void sheetsWithoutViews()
    {
        makeView();
        workspace().ai()->setAssistantPresented(true);
        QVERIFY(!m_view->modalSurfaces()->assistantSheet());
        QVERIFY(workspace().ai()->isAssistantPresented());
    }

    void filePicker()
    {
        // Removed with its contents when the test returns.
        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("photo.png"));
        QFile file(image);
        // The dialog takes existing files only, so an empty one is created for it to pick.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        makeView();

        // Two separate lists show which request's callback ran, the one the dialog was opened with
        // or the one that replaced it.
        QList<QUrl> picked;
        QList<QUrl> pickedLater;
        workspace().setFilePickerRequest(WorkspaceState::FilePickerRequest {
            { QStringLiteral("image/png") }, [&picked](const QUrl &url) { picked.append(url); } });
        // The request is set first because the dialog takes its file mode, filters and folder from
        // it when it opens.
        workspace().setFilePickerPresented(true);
        QFileDialog *dialog = m_view->modalSurfaces()->filePicker();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->mimeTypeFilters(), QStringList { QStringLiteral("image/png") });
        // Never in the program's working folder: in the user's home, unless
        // the request names a folder.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir::home().canonicalPath());
        // The request as it is when the file is picked counts.
        workspace().setFilePickerRequest(WorkspaceState::FilePickerRequest {
            { QStringLiteral("image/png") }, [&pickedLater](const QUrl &url) { pickedLater.append(url); } });
        dialog->setDirectory(folder.path());
        dialog->selectFile(image);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system, in place of a click on the Open button.
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY(picked.isEmpty());
        QCOMPARE(pickedLater, QList<QUrl> { QUrl::fromLocalFile(image) });
        QVERIFY(!workspace().isFilePickerPresented());
        // Picking a file ends the presentation but leaves the request in place.
        QVERIFY(workspace().filePickerRequest());

        // Cancelled: nothing picked; a folder request picks folders.
        workspace().setFilePickerRequest(WorkspaceState::FilePickerRequest {
            { QStringLiteral("inode/directory") }, [&picked](const QUrl &url) { picked.append(url); } });
        workspace().setFilePickerPresented(true);
        dialog = m_view->modalSurfaces()->filePicker();
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        // The callback of this request would add to `picked`, so the list staying empty shows that
        // cancelling does not call it.
        dialog->reject();
        QVERIFY(picked.isEmpty());
        QVERIFY(!workspace().isFilePickerPresented());

        // Linking a folder opens beside the folder linked last, or at home.
        workspace().pickFolderToLink();
        dialog = m_view->modalSurfaces()->filePicker();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        // Canonical paths are compared here and elsewhere because one folder can be reached by
        // different spellings, for example through a symbolic link.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(workspace().linkFolderDirectory()).canonicalPath());
        dialog->reject();
        // The third value is the folder to start in. The requests above leave it out, which is why
        // the first dialog opened in the home folder.
        workspace().setFilePickerRequest(WorkspaceState::FilePickerRequest {
            { QStringLiteral("inode/directory") }, [](const QUrl &) { }, folder.path() });
        workspace().setFilePickerPresented(true);
        dialog = m_view->modalSurfaces()->filePicker();
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        dialog->reject();
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
