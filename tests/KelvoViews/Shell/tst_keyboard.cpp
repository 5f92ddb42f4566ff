// The started program driven by the keyboard alone, from a fresh start:
// keys go where the window system hands them (an open menu or popup, else
// the focused widget, the window's shortcuts first), and after each step the
// test looks where the keyboard is and what a typed letter reaches. A task
// added, reached, opened, renamed, closed and completed; its reminder and due
// date (from the calendar) set, and its planning rows cleared; lists named
// (also with the name typed straight after the command), renamed, given an
// icon and deleted in the sidebar; the week board's field, Tab order and a
// card moved to another day; a drawing, the folder dialog, the API key, the
// shortcuts sheet and the settings window closed with the keyboard given
// back; what the command palette opens taking the keyboard; the settings'
// Clear ID and Reset; the settings' pane list as one Tab
// stop; buttons that are off while their work runs keeping the keyboard; Tab
// following the window's layout; and the design system's focus ring drawn
// where the keyboard is, light and dark. Also: a sidebar scrolled away from
// its selected row, AI capture and suggested tags while the user types on,
// a tag board's filter chips, the editor's checkboxes, task cards, links and
// drawings, the shortcut recorder, and an unasked alert turned to with F6.

#include "ShellFixture.h"

#include "../../support/RingContrast.h"
#include "AIKit/AIProviderKind.h"
#include "AIKit/APIKeyStore.h"
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/NewTaskBar.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "FakeAIProvider.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "KelvoState/SystemServices/FeedbackForm.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/AI/AICaptureButton.h"
#include "KelvoViews/AI/AIEditorMenu.h"
#include "KelvoViews/AI/AITaskCaptureCard.h"
#include "KelvoViews/AI/AITaskTagSuggestions.h"
#include "KelvoViews/EditorScreens/DrawingCanvasSheet.h"
#include "KelvoViews/EditorScreens/DrawingCanvasView.h"
#include "KelvoViews/EditorScreens/DrawingSheetHost.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/EditorScreens/NoteEditorScreen.h"
#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoViews/Settings/GeneralSettingsPane.h"
#include "KelvoViews/Settings/KeyboardShortcutsSheet.h"
#include "KelvoViews/Settings/SettingsView.h"
#include "KelvoViews/Settings/ShortcutRecorderButton.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Shell/ModalSurfaces.h"
#include "KelvoViews/Shell/SettingsWindow.h"
#include "KelvoViews/Shell/SidebarColumn.h"
#include "KelvoViews/Sidebar/SidebarDropRow.h"
#include "KelvoViews/Sidebar/SidebarIconPicker.h"
#include "KelvoViews/Sidebar/SidebarRenameField.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "KelvoViews/SystemServices/FeedbackSettingsPane.h"
#include "KelvoViews/TaskViews/Detail/AttachmentRow.h"
#include "KelvoViews/TaskViews/Detail/CompletionCircle.h"
#include "KelvoViews/TaskViews/Detail/DetailIconRow.h"
#include "KelvoViews/TaskViews/Detail/PlainLineEdit.h"
#include "KelvoViews/TaskViews/Detail/StepRow.h"
#include "KelvoViews/TaskViews/Detail/TaskAttachmentsSection.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"
#include "KelvoViews/TaskViews/Detail/TaskPlanningRows.h"
#include "KelvoViews/TaskViews/Detail/TaskStepsSection.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoViews/TaskViews/WeekBoardView.h"
#include "KelvoViews/TaskViews/WeekDayColumn.h"
#include "KelvoViews/TaskViews/WeekTaskCardView.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoroTask>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Where a key goes, as the window system hands it on: to the open menu or
// popup (its focused control), else to the focused widget, else to the
// active window itself.
QWidget *keyReceiver()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

// Works the menus that open by keys alone, as they open: in each, Down until
// the item whose text begins with the next title of `path` is current, then
// Right into its submenu, or Return. Runs inside a menu's own event loop.
class MenuKeys final : public QObject
{
public:
    explicit MenuKeys(QStringList path)
        : m_path(std::move(path))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start();
    }

    bool isDone() const { return m_path.isEmpty(); }
    // What the open menus offered, as they showed.
    const QStringList &seen() const { return m_seen; }

private:
    static QString plain(QString text) { return text.remove(u'&'); }

    void step()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || m_path.isEmpty() || !menu->isVisible() || menu == m_left)
            return;
        if (m_seen.isEmpty() || m_lastMenu != menu) {
            m_lastMenu = menu;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    m_seen << plain(action->text());
            }
        }
        QAction *current = menu->activeAction();
        if (current && plain(current->text()).startsWith(m_path.first())) {
            m_path.removeFirst();
            if (current->menu()) {
                m_left = menu;
                QTest::keyClick(menu, Qt::Key_Right);
            } else {
                QTest::keyClick(menu, Qt::Key_Return);
            }
            return;
        }
        if (++m_presses > 60) {
            m_path.clear();
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        QTest::keyClick(menu, Qt::Key_Down);
    }

    QStringList m_path;
    QStringList m_seen;
    QTimer m_timer;
    QPointer<QMenu> m_lastMenu;
    QPointer<QMenu> m_left; // a menu whose submenu is open
    int m_presses = 0;
};

// Stands in for the desktop's browser: keeps the last link it was asked to
// open.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QUrl opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened = url; }
};

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;

    WorkspaceState &workspace() const { return m_fixture->app->workspace(); }
    ModelContext &context() const { return m_fixture->app->context(); }
    MainWindow *window() const { return m_scenes->mainWindow(); }
    ContentView *content() const { return window()->contentView(); }
    TaskBoardView *board() const { return qobject_cast<TaskBoardView *>(content()->screen()); }
    SidebarView *sidebar() const
    {
        return qobject_cast<SidebarView *>(content()->sidebarColumn()->sidebar());
    }
    static QWidget *focus() { return QApplication::focusWidget(); }

    // A key pressed where the keyboard is, the window's shortcuts first, as
    // the desktop delivers it; what it sets going is handled before the
    // next key, as between a user's keystrokes.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = keyReceiver();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    static void type(const QString &text)
    {
        for (const QChar character : text) {
            QWidget *target = keyReceiver();
            QVERIFY(target);
            QTest::keyClick(target, character.toLatin1());
            QCoreApplication::processEvents();
        }
    }

    // Keys pressed faster than the program takes them: each goes where the
    // keyboard is as it comes, but nothing an earlier key set going (a
    // queued call, a timer) runs before the last one is in, as when the
    // window system hands on a run of keys that queued up while the program
    // was busy.
    static void pressAtOnce(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = keyReceiver();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    static void typeAtOnce(const QString &text)
    {
        for (const QChar character : text) {
            QWidget *target = keyReceiver();
            QVERIFY(target);
            QTest::keyClick(target, character.toLatin1());
        }
    }

    // Types one letter where the keyboard is; the widget it reached first
    // (null when it went nowhere).
    static QWidget *typeLetter(char letter)
    {
        class Spy final : public QObject
        {
        public:
            explicit Spy(char letter)
                : m_text(QChar::fromLatin1(letter))
            { }
            QPointer<QWidget> reached;

        protected:
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (!reached && event->type() == QEvent::KeyPress && watched->isWidgetType()
                    && static_cast<QKeyEvent *>(event)->text() == m_text)
                    reached = static_cast<QWidget *>(watched);
                return false;
            }

        private:
            QString m_text;
        } spy(letter);
        qApp->installEventFilter(&spy);
        if (QWidget *target = keyReceiver())
            QTest::keyClick(target, letter);
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&spy);
        return spy.reached;
    }

    // Where the keyboard is, as the user must see it: the widget the next
    // key goes to is a control (never a window, never a widget too small to
    // see), shown in the part of its window that shows (scrolled into view),
    // with the ring round it. Empty when all of that holds.
    static QString keyboardPlaceFault()
    {
        QCoreApplication::processEvents(); // the ring follows on the next turn
        QWidget *target = keyReceiver();
        if (!target)
            return QStringLiteral("no widget takes the keys");
        const QString name
            = QString::fromLatin1(target->metaObject()->className()) + u' ' + target->objectName();
        if (target->isWindow())
            return name + QStringLiteral(" is a window");
        if (target->width() < 4 || target->height() < 4)
            return name + QStringLiteral(" has no size");
        if (!target->isVisible())
            return name + QStringLiteral(" is hidden");
        const QWidget *window = target->window();
        const QRect whole(target->mapTo(window, QPoint()), target->size());
        QRect shown = whole;
        for (const QWidget *parent = target->parentWidget(); parent && !parent->isWindow();
             parent = parent->parentWidget())
            shown &= QRect(parent->mapTo(window, QPoint()), parent->size());
        if (shown.height() < std::min(whole.height(), 20) || shown.width() < std::min(whole.width(), 20))
            return name + QStringLiteral(" is out of view");
        if (!DSFocusRing::instance()->isShown() || DSFocusRing::instance()->focusWidget() != target)
            return QStringLiteral("no ring round ") + name;
        return {};
    }

    // The program started afresh with an AI provider that answers as the
    // test scripts it.
    void startWithAI(const std::shared_ptr<FakeAIProvider> &provider)
    {
        m_scenes.reset();
        m_fixture = std::make_unique<ShellFixture>();
        KelvoMacApp::Environment environment = m_fixture->environment();
        environment.settingsServices.makeAIService
            = [provider](AIProviderKind, const QString &) { return kelvo::test::fakeService(provider); };
        m_fixture->start(std::move(environment));
        m_fixture->app->settings().setAIProvider(AIProviderKind::claude);
    }

    static TodoTask *currentTask(TaskBoardListView *list)
    {
        const QModelIndex current = list->currentIndex();
        return current.isValid() ? list->boardModel().row(current.row()).task : nullptr;
    }

    void showWindow(ThemePreference theme = ThemePreference::light)
    {
        m_fixture->app->settings().setTheme(theme);
        m_scenes = std::make_unique<AppScenes>(*m_fixture->app);
        m_scenes->showMainWindow();
        window()->resize(1180, 780);
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    TodoTask *addTask(const QString &title)
    {
        TodoTask *task = context().insert(std::make_shared<TodoTask>(title));
        task->setManualOrder(context().fetch<TodoTask>().size());
        return task;
    }

    TaskList *addList(const QString &name, qint64 order)
    {
        TaskList *list = context().insert(std::make_shared<TaskList>(name, order));
        return list;
    }

    // The row that shows the record with this line key ("list:<id>"); null
    // while it has no widget.
    QWidget *sidebarRow(const QString &key) const
    {
        auto *row = qobject_cast<SidebarDropRow *>(sidebar()->lineWidget(key));
        return row ? row->rowView() : nullptr;
    }

    // Whether `widget` is in one of the sidebar's lines (its scrolling column).
    bool isSidebarLine(const QWidget *widget) const
    {
        return widget && sidebar()->scrollArea()->widget()->isAncestorOf(widget);
    }

    static QString lineKey(const char *kind, const QUuid &id)
    {
        const QString prefix = QString::fromLatin1(kind) + u':';
        return uuidString(id, prefix);
    }

    // Tab until the keyboard is on `target` (or satisfies `reached`);
    // false when a round of the window's order passes without it.
    template<typename Reached>
    bool tabUntil(Reached reached, Qt::Key key = Qt::Key_Tab)
    {
        for (int step = 0; step < 80 && !reached(); ++step) {
            press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return reached();
    }
    bool tabTo(const QWidget *target, Qt::Key key = Qt::Key_Tab)
    {
        return tabUntil([target] { return focus() == target; }, key);
    }

    // The sidebar's lines by keys: Tab into them, then the arrows to the row
    // with `key`.
    bool arrowToSidebarRow(const QString &key)
    {
        if (!tabUntil([this] { return isSidebarLine(focus()); }))
            return false;
        for (Qt::Key arrow : { Qt::Key_Down, Qt::Key_Up }) {
            for (int step = 0; step < 40 && focus() != sidebarRow(key); ++step)
                press(arrow);
        }
        return focus() == sidebarRow(key);
    }

    // On a board: Ctrl+N into the new-task field, then Backtab into the
    // list; false when the keyboard is not there.
    bool reachTheListByKeys()
    {
        press(Qt::Key_N, Qt::ControlModifier);
        if (!QTest::qWaitFor([this] {
                return board() && board()->newTaskBar() && focus() == board()->newTaskBar()->lineEdit();
            }))
            return false;
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        return focus() == board()->list();
    }

    // Ctrl+, : the settings window, active; null when it did not come.
    SettingsWindow *openSettingsByKeys()
    {
        press(Qt::Key_Comma, Qt::ControlModifier);
        SettingsWindow *settings = nullptr;
        if (!QTest::qWaitFor([&] {
                settings = m_scenes->settingsWindow();
                return settings && settings->isVisible() && QApplication::activeWindow() == settings;
            }))
            return nullptr;
        return settings;
    }

    // In the settings window just opened: the pane list's rows by Down (and
    // Up), then Return on the row of `pane`; its view, null when it did not
    // open.
    QWidget *openSettingsPaneByKeys(SettingsView::Pane pane)
    {
        auto *settings = m_scenes->settingsWindow()->findChild<SettingsView *>();
        QWidget *row = settings ? settings->findChild<QWidget *>(SettingsView::rawValue(pane)) : nullptr;
        if (!row)
            return nullptr;
        for (Qt::Key arrow : { Qt::Key_Down, Qt::Key_Up }) {
            for (int step = 0; step < 8 && focus() != row; ++step)
                press(arrow);
        }
        if (focus() != row)
            return nullptr;
        press(Qt::Key_Return);
        return settings->currentPane() == pane ? settings->paneView() : nullptr;
    }

    // From a fresh start on a board: the task of its first row opened in
    // the detail panel by keys, the keyboard in its title.
    TaskDetailPanel *openFirstTaskByKeys()
    {
        if (!reachTheListByKeys())
            return nullptr;
        press(Qt::Key_Return);
        auto *panel = qobject_cast<TaskDetailPanel *>(board()->detailPanel());
        if (!panel || !QTest::qWaitFor([panel] { return focus() == panel->titleField(); }))
            return nullptr;
        return panel;
    }

    // The week board shown with a card on a day other than today; the
    // index of that day.
    qsizetype showWeekWithACard(const QString &title)
    {
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::week()));
        showWindow();
        const QList<WeekDayColumn *> days = week()->columns();
        const qsizetype from = days.first()->isToday() ? 1 : 0;
        addTask(title)->setDueDate(days[from]->day());
        addTask(QStringLiteral("Haircut"))->setDueDate(days[from + 1]->day());
        week()->reload();
        return QTest::qWaitFor([&] { return days[from]->cards().size() == 1; }) ? from : -1;
    }
    WeekBoardView *week() const { return qobject_cast<WeekBoardView *>(content()->screen()); }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_fixture->start();
    }

    void cleanup()
    {
        m_scenes.reset();
        m_fixture.reset();
    }

    // At start the keyboard is on the screen's first control: the new-task
    // field of a board, where a typed letter goes.
    void startsWhereTheUserTypes()
    {
        showWindow();
        QTRY_VERIFY(board() && board()->newTaskBar());
        QLineEdit *field = board()->newTaskBar()->lineEdit();
        QTRY_COMPARE(focus(), field);
        QCOMPARE(typeLetter('q'), field);
        QCOMPARE(field->text(), QStringLiteral("q"));
    }

    // Up in the empty new-task field stays there: a title typed after it
    // goes into the field (Space on a row would complete its task).
    void upStaysInTheNewTaskField()
    {
        addTask(QStringLiteral("Buy milk"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        press(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(board() && board()->newTaskBar());
        QLineEdit *field = board()->newTaskBar()->lineEdit();
        QTRY_COMPARE(focus(), field);
        press(Qt::Key_Up);
        QCOMPARE(focus(), field);
        type(QStringLiteral("Call Ann"));
        QCOMPARE(field->text(), QStringLiteral("Call Ann"));
        QVERIFY(!context().fetch<TodoTask>().first()->isCompleted());
        // Backtab reaches the list.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), board()->list());
    }

    // From a fresh start, keys only: Ctrl+N, two tasks typed, Backtab into
    // the list, the arrows over its tasks, Return opens the task with the
    // keyboard in its title, the title edited, Escape back to the row, Space
    // completes it.
    void drivesTheWindowByKeysAlone()
    {
        showWindow();

        press(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(board() && board()->newTaskBar());
        QLineEdit *field = board()->newTaskBar()->lineEdit();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        type(QStringLiteral("Buy milk"));
        press(Qt::Key_Return);
        type(QStringLiteral("Call the plumber"));
        press(Qt::Key_Return);
        TaskBoardListView *list = board()->list();
        QTRY_COMPARE(list->boardModel().openTasks().size(), 2);

        // Backtab from the field: the list, on its first task; Down to the
        // last, Up back.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), list);
        TodoTask *task = currentTask(list);
        QVERIFY(task);
        QCOMPARE(task, list->boardModel().openTasks().constFirst());
        press(Qt::Key_Down);
        TodoTask *last = currentTask(list);
        QVERIFY(last && last != task);
        QCOMPARE(last, list->boardModel().openTasks().constLast());
        press(Qt::Key_Down);
        QCOMPARE(currentTask(list), last);
        press(Qt::Key_Up);
        QCOMPARE(currentTask(list), task);
        const QString oldTitle = task->title();

        // Return: the panel, the keyboard in its title.
        press(Qt::Key_Return);
        QCOMPARE(workspace().selectedTaskID(), std::optional<QUuid>(task->id()));
        auto *panel = qobject_cast<TaskDetailPanel *>(board()->detailPanel());
        QVERIFY(panel);
        QTRY_COMPARE(QApplication::focusWidget(), panel->titleField());
        QTRY_VERIFY(DSFocusRing::instance()->isShown());
        type(QStringLiteral(" today"));
        QTRY_COMPARE(task->title(), oldTitle + QStringLiteral(" today"));

        // Escape: the panel closes, the keyboard is back on the row.
        press(Qt::Key_Escape);
        QCOMPARE(workspace().selectedTaskID(), std::nullopt);
        QTRY_VERIFY(!board()->detailPanel());
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QCOMPARE(currentTask(list), task);

        // Space completes the current task.
        press(Qt::Key_Space);
        QTRY_VERIFY(task->isCompleted());
        QVERIFY(!last->isCompleted());
        QCOMPARE(QApplication::focusWidget(), list);
    }

    void settingsCloseByKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    // The settings open with Ctrl+, and close with Escape, Ctrl+W and
    // Ctrl+F4, giving the keyboard back to the row it came from.
    void settingsCloseByKey()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        addTask(QStringLiteral("Buy milk"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        QVERIFY(reachTheListByKeys());

        QVERIFY(openSettingsByKeys());
        press(key, modifiers);
        QTRY_VERIFY(!m_scenes->settingsWindow()->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), window());
        QTRY_COMPARE(focus(), board()->list());
        QCOMPARE(typeLetter('q'), board()->list());
    }

    void shortcutsSheetGivesTheKeyboardBack_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return (Done)") << int(Qt::Key_Return);
        QTest::newRow("Space on Done") << int(Qt::Key_Space);
    }

    // The Keyboard Shortcuts sheet, opened from the settings' "View and
    // edit" and closed by keys (Escape, or Done): the settings window is
    // active again with the keyboard on the button that opened the sheet.
    void shortcutsSheetGivesTheKeyboardBack()
    {
        QFETCH(int, key);
        showWindow();
        SettingsWindow *window = openSettingsByKeys();
        QVERIFY(window);
        auto *general = window->findChild<GeneralSettingsPane *>();
        QVERIFY(general);
        QVERIFY(tabTo(general->shortcutsButton()));
        press(Qt::Key_Return);
        QTRY_VERIFY(general->shortcutsSheet() && general->shortcutsSheet()->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), general->shortcutsSheet());
        if (key == Qt::Key_Space) {
            auto *done = general->shortcutsSheet()->findChild<QPushButton *>();
            QVERIFY(done && done->text() == u"Done");
            QVERIFY(tabTo(done));
        }
        press(key);
        QTRY_VERIFY(!general->shortcutsSheet());
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTRY_COMPARE(focus(), general->shortcutsButton());
        QCOMPARE(typeLetter('q'), general->shortcutsButton());
    }

    void remindMeByKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("a click") << 0;
    }

    // "Remind me" by key (or a click) sets the reminder and hands the
    // keyboard to the date and time field that takes its place, where typed
    // digits go.
    void remindMeByKey()
    {
        QFETCH(int, key);
        addTask(QStringLiteral("Water the plants"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        TaskDetailPanel *panel = openFirstTaskByKeys();
        QVERIFY(panel);
        TaskPlanningRows *planning = panel->planning();
        QVERIFY(tabTo(planning->reminderButton()));
        QCOMPARE(typeLetter('q'), planning->reminderButton());

        if (key) {
            press(key);
        } else {
            // The pointer comes from the title, where the keyboard was.
            panel->titleField()->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(planning->reminderButton(), Qt::LeftButton);
        }
        QVERIFY(panel->task().reminderDate());
        QDateTimeEdit *field = planning->reminderField();
        QTRY_VERIFY(field->isVisible());
        QTRY_VERIFY2(focus() == field || field->isAncestorOf(focus()),
            focus() ? focus()->metaObject()->className() : "nothing");
        if (key)
            QTRY_VERIFY(DSFocusRing::instance()->isShown());
        // Digits typed go into the field's first part, the day.
        QWidget *reached = typeLetter('2');
        QVERIFY(reached == field || field->isAncestorOf(reached));
        type(QStringLiteral("8"));
        QTRY_COMPARE(panel->task().reminderDate()->toLocalTime().date().day(), 28);
    }

    void panelClearByKey_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("My Day") << QStringLiteral("My Day");
        QTest::newRow("reminder") << QStringLiteral("reminder");
        QTest::newRow("due date") << QStringLiteral("due date");
        QTest::newRow("repeat") << QStringLiteral("repeat");
    }

    // A planning row of the task panel cleared by Space on its Clear
    // control, which goes with what it cleared: the keyboard goes to the
    // control that takes its place in the row ("Add to My Day", "Remind me",
    // "Add due date", the repeat menu), where a typed letter goes.
    void panelClearByKey()
    {
        QFETCH(QString, row);
        TodoTask *task = addTask(QStringLiteral("Water the plants"));
        const QDateTime now = workspace().now();
        task->setPlannedFor(now);
        task->setReminderDate(now.addDays(1));
        task->setDueDate(Calendar::current().startOfDay(Calendar::current().localDate(now).addDays(1)));
        task->setRepeatRule(RepeatRule::daily);
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        TaskDetailPanel *panel = openFirstTaskByKeys();
        QVERIFY(panel);
        TaskPlanningRows *planning = panel->planning();
        const std::map<QString, std::pair<DetailIconRow *, QWidget *>> rows {
            { QStringLiteral("My Day"), { planning->myDayRow(), planning->myDayButton() } },
            { QStringLiteral("reminder"), { planning->reminderRow(), planning->reminderButton() } },
            { QStringLiteral("due date"), { planning->dueDateRow(), planning->dueDateButton() } },
            { QStringLiteral("repeat"), { planning->repeatRow(), planning->repeatButton() } },
        };
        const auto [iconRow, taker] = rows.at(row);
        QPointer<QWidget> clear = iconRow->clearButton();
        QVERIFY(clear);
        QVERIFY(tabTo(clear));

        press(Qt::Key_Space);
        if (row == u"My Day")
            QTRY_VERIFY(!task->plannedFor());
        else if (row == u"reminder")
            QTRY_VERIFY(!task->reminderDate());
        else if (row == u"due date")
            QTRY_VERIFY(!task->dueDate());
        else
            QTRY_COMPARE(task->repeatRule(), RepeatRule::never);
        QTRY_VERIFY(!iconRow->clearButton());
        QTRY_COMPARE(focus(), taker);
        QTRY_VERIFY(DSFocusRing::instance()->isShown());
        QCOMPARE(typeLetter('q'), taker);
    }

    void panelRowRemovedByKey_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::newRow("a step with one below") << QStringLiteral("step") << 2;
        QTest::newRow("the only step") << QStringLiteral("step") << 1;
        QTest::newRow("an attachment with one below") << QStringLiteral("attachment") << 2;
        QTest::newRow("the only attachment") << QStringLiteral("attachment") << 1;
    }

    // A step deleted, or an attachment removed, by Space on its row's
    // button: the keyboard goes to the same button of the row that takes
    // its place, or to the section's own control ("Add step", "Paste file
    // or image") when none is left.
    void panelRowRemovedByKey()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        const bool step = kind == u"step";
        TodoTask *task = addTask(QStringLiteral("Water the plants"));
        for (int index = 0; index < count; ++index) {
            const QString name = QStringLiteral("Part %1").arg(index);
            if (step)
                context().insert(std::make_shared<TaskStep>(name, index))->setTask(task);
            else
                context()
                    .insert(
                        std::make_shared<TaskAttachment>(name + u".txt", AssetKind::file, QByteArray("x")))
                    ->setTask(task);
        }
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        TaskDetailPanel *panel = openFirstTaskByKeys();
        QVERIFY(panel);
        const auto buttons = [&]() -> QList<QWidget *> {
            QList<QWidget *> found;
            if (step) {
                for (StepRow *row : panel->steps()->rows())
                    found << row->deleteButton();
            } else {
                for (AttachmentRow *row : panel->attachments()->rows())
                    found << row->removeButton();
            }
            return found;
        };
        QTRY_COMPARE(buttons().size(), count);
        QVERIFY(tabTo(buttons().first()));

        press(Qt::Key_Space);
        QTRY_COMPARE(buttons().size(), count - 1);
        QWidget *taker = count > 1 ? buttons().first()
            : step                 ? static_cast<QWidget *>(panel->steps()->newStepField())
                                   : panel->attachments()->pasteButton();
        QTRY_COMPARE(focus(), taker);
        QCOMPARE(typeLetter('q'), taker);
    }

    void settingsClearByKey_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("Clear ID") << QStringLiteral("Clear ID");
        QTest::newRow("quick capture's Reset") << QStringLiteral("Reset");
    }

    // A settings button that goes once it has done its work, pressed by
    // Space: Clear ID in Accounts hands the keyboard to the emptied ID
    // field, where the next ID is typed; the quick-capture shortcut's Reset
    // to the shortcut's Change button beside it.
    void settingsClearByKey()
    {
        QFETCH(QString, what);
        const bool clearID = what == u"Clear ID";
        if (clearID)
            m_fixture->app->settings().setMicrosoftClientID(
                QStringLiteral("00000000-1111-2222-3333-444444444444"));
        else
            m_fixture->app->settings().setQuickCaptureKey(QStringLiteral("j"));
        showWindow();
        QVERIFY(openSettingsByKeys());
        auto *settings = m_scenes->settingsWindow()->findChild<SettingsView *>();
        QVERIFY(settings);
        QVERIFY(openSettingsPaneByKeys(clearID ? SettingsView::Pane::accounts : SettingsView::Pane::general));
        const QString names[2][2] = { { QStringLiteral("resetShortcut"), QStringLiteral("changeShortcut") },
            { QStringLiteral("clearClientID"), QStringLiteral("clientID") } };
        QPointer<QWidget> button = settings->paneView()->findChild<QWidget *>(names[clearID][0]);
        QWidget *taker = settings->paneView()->findChild<QWidget *>(names[clearID][1]);
        QVERIFY(button && taker);
        QVERIFY(tabTo(button));

        press(Qt::Key_Space);
        if (clearID)
            QTRY_VERIFY(m_fixture->app->settings().microsoftClientID().isEmpty());
        else
            QTRY_COMPARE(m_fixture->app->settings().quickCaptureKey(), QStringLiteral("n"));
        QTRY_VERIFY(!button || !button->isVisible());
        QTRY_COMPARE(focus(), taker);
        QCOMPARE(typeLetter('q'), taker);
        if (clearID)
            QCOMPARE(static_cast<QLineEdit *>(taker)->text(), QStringLiteral("q"));
    }

    void returnActsOnLinkButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("week board's This Week") << QStringLiteral("This Week");
        QTest::newRow("settings' View and edit") << QStringLiteral("View and edit");
    }

    // Return on a button drawn as a link acts as Space does (the detail
    // panel's, in remindMeByKey).
    void returnActsOnLinkButtons()
    {
        QFETCH(QString, button);
        if (button == u"This Week") {
            workspace().setSelection(WorkspaceSelection::tasks(TaskScope::week()));
            showWindow();
            QVERIFY(week());
            QVERIFY(tabTo(week()->nextButton()));
            press(Qt::Key_Space);
            QTRY_VERIFY(week()->thisWeekButton()->isVisible());
            QVERIFY(tabTo(week()->thisWeekButton(), Qt::Key_Backtab));
            press(Qt::Key_Return);
            QTRY_VERIFY(!week()->thisWeekButton()->isVisible());
            QVERIFY(std::any_of(week()->columns().cbegin(), week()->columns().cend(),
                [](WeekDayColumn *day) { return day->isToday(); }));
            return;
        }
        showWindow();
        QVERIFY(openSettingsByKeys());
        auto *general = m_scenes->settingsWindow()->findChild<GeneralSettingsPane *>();
        QVERIFY(general);
        QVERIFY(tabTo(general->shortcutsButton()));
        press(Qt::Key_Return);
        QTRY_VERIFY(general->shortcutsSheet() && general->shortcutsSheet()->isVisible());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!general->shortcutsSheet());
    }

    void dueDateFromTheCalendar_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("sets");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }

    // "Add due date" → "Choose a Date…" by keys: the calendar opens with the
    // keyboard on the day it shows, the arrows move it, Return or Space sets
    // that day and closes, one Escape closes; the keyboard is back on the
    // due-date button.
    void dueDateFromTheCalendar()
    {
        QFETCH(int, key);
        QFETCH(bool, sets);
        addTask(QStringLiteral("Water the plants"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        TaskDetailPanel *panel = openFirstTaskByKeys();
        QVERIFY(panel);
        TaskPlanningRows *planning = panel->planning();
        DetailLabelButton *due = planning->dueDateButton();
        QVERIFY(tabTo(due));

        MenuKeys menu({ QStringLiteral("Choose a Date") });
        press(Qt::Key_Space);
        QTRY_VERIFY(menu.isDone());
        QTRY_VERIFY(planning->dueDatePicker() && planning->dueDatePicker()->isVisible());
        QCalendarWidget *calendar = planning->dueDatePicker();
        const QDate today = Calendar::current().localDate(workspace().now());
        QCOMPARE(calendar->selectedDate(), today);
        // (A typed digit or letter there starts typing a date: the
        // calendar's own.)
        QTRY_VERIFY(calendar->isAncestorOf(focus()));

        press(Qt::Key_Right);
        QCOMPARE(calendar->selectedDate(), today.addDays(1));
        QVERIFY(!panel->task().dueDate());
        press(key);
        QTRY_VERIFY(!planning->dueDatePicker());
        if (sets)
            QCOMPARE(
                panel->task().dueDate(), std::optional(Calendar::current().startOfDay(today.addDays(1))));
        else
            QVERIFY(!panel->task().dueDate());
        QTRY_COMPARE(focus(), due);
        QCOMPARE(typeLetter('q'), due);
    }

    void namingLeavesTheKeyboardOnTheRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("new list") << QStringLiteral("new list");
        QTest::newRow("new group") << QStringLiteral("new group");
        QTest::newRow("new notebook") << QStringLiteral("new notebook");
        QTest::newRow("rename") << QStringLiteral("rename");
    }

    // A name typed into the sidebar's field (a new list by its shortcut, a
    // new group or notebook from the palette, a list renamed from its menu)
    // and Return: the keyboard is on the row of what was
    // named, where the arrows go on.
    void namingLeavesTheKeyboardOnTheRow()
    {
        QFETCH(QString, how);
        TaskList *existing = addList(QStringLiteral("Errands"), 1);
        showWindow();
        QTRY_VERIFY(sidebar());
        const QString name = QStringLiteral("Garden");

        if (how == u"rename") {
            const QString key = lineKey("list", existing->id());
            QTRY_VERIFY(sidebarRow(key));
            QVERIFY(arrowToSidebarRow(key));
            MenuKeys menu({ QStringLiteral("Rename List") });
            press(Qt::Key_Menu);
            QVERIFY(menu.isDone());
            QVERIFY(menu.seen().contains(QStringLiteral("Delete List")));
        } else if (how == u"new list") {
            press(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        } else {
            press(Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY(content()->palette());
            type(how == u"new group" ? QStringLiteral("New Group") : QStringLiteral("New Notebook"));
            press(Qt::Key_Return);
        }
        QTRY_VERIFY(workspace().renamingItemID());
        const QUuid named = *workspace().renamingItemID();
        QTRY_VERIFY(qobject_cast<SidebarRenameField *>(focus()));
        press(Qt::Key_A, Qt::ControlModifier);
        type(name);
        press(Qt::Key_Return);
        QTRY_VERIFY(!workspace().renamingItemID());

        const char *kind = how == u"new group" ? "group" : how == u"new notebook" ? "notebook" : "list";
        QTRY_VERIFY(sidebarRow(lineKey(kind, named)));
        QWidget *row = sidebarRow(lineKey(kind, named));
        QTRY_COMPARE(focus(), row);
        QVERIFY2(static_cast<SidebarItemRowView *>(row)->row().label.contains(name, Qt::CaseInsensitive),
            qPrintable(static_cast<SidebarItemRowView *>(row)->row().label));
        QTRY_VERIFY(DSFocusRing::instance()->isShown());
        QCOMPARE(typeLetter('q'), row);
        press(Qt::Key_Up);
        QVERIFY(isSidebarLine(focus()));
        QVERIFY(focus() != row);
    }

    void nameTypedAtOnceReachesTheField_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("new list") << QStringLiteral("new list");
        QTest::newRow("new group") << QStringLiteral("new group");
        QTest::newRow("new notebook") << QStringLiteral("new notebook");
        QTest::newRow("new note") << QStringLiteral("new note");
    }

    // The command that makes a new item and its name typed straight after,
    // before the program has had a turn (the shortcut, or Return in the
    // palette, then the name and Return): every key of the name lands in the
    // sidebar's field, none in the field the keyboard was in before, and the
    // item has that name.
    void nameTypedAtOnceReachesTheField()
    {
        QFETCH(QString, how);
        showWindow();
        QTRY_VERIFY(sidebar() && board() && board()->newTaskBar());
        const QPointer<QLineEdit> taskField = board()->newTaskBar()->lineEdit();
        QTRY_COMPARE(focus(), taskField.get());
        const QString name = QStringLiteral("Garden");

        if (how == u"new list") {
            pressAtOnce(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        } else if (how == u"new note") {
            pressAtOnce(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        } else {
            press(Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY(content()->palette());
            type(how == u"new group" ? QStringLiteral("New Group") : QStringLiteral("New Notebook"));
            pressAtOnce(Qt::Key_Return);
        }
        typeAtOnce(name);
        pressAtOnce(Qt::Key_Return);
        QCoreApplication::processEvents();

        QTRY_VERIFY(!content()->palette());
        QTRY_VERIFY(!workspace().renamingItemID());
        QStringList names;
        if (how == u"new list") {
            for (const TaskList *list : context().fetch<TaskList>())
                names << list->name();
        } else if (how == u"new group") {
            for (const ListGroup *group : context().fetch<ListGroup>())
                names << group->name();
        } else if (how == u"new note") {
            for (const Note *note : context().fetch<Note>())
                names << note->title();
        } else {
            for (const Notebook *notebook : context().fetch<Notebook>())
                names << notebook->name();
        }
        QVERIFY2(names.contains(name), qPrintable(names.join(u", ")));
        if (taskField)
            QCOMPARE(taskField->text(), QString());
    }

    // Shift+F10 opens a sidebar row's menu as the menu key does; no ring is
    // drawn round the menu, and Escape gives the keyboard back to the row.
    void shiftF10OpensTheRowMenu()
    {
        TaskList *list = addList(QStringLiteral("Errands"), 1);
        showWindow();
        const QString key = lineKey("list", list->id());
        QTRY_VERIFY(sidebar() && sidebarRow(key));
        QVERIFY(arrowToSidebarRow(key));
        QTRY_VERIFY(DSFocusRing::instance()->isShown());

        QStringList offered;
        QTimer::singleShot(50, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                offered << action->text();
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        press(Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(!offered.isEmpty());
        QVERIFY(offered.contains(QStringLiteral("Rename List")));
        QVERIFY(offered.contains(QStringLiteral("Delete List")));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(focus(), sidebarRow(key));
        QCOMPARE(typeLetter('q'), sidebarRow(key));
    }

    // No ring round the menu bar and a menu opened from it by Alt+F, nor
    // round a menu whose submenu is open: they show their current item.
    void menusDrawNoRing()
    {
        addTask(QStringLiteral("Water the plants"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        QVERIFY(reachTheListByKeys());
        QTRY_VERIFY(DSFocusRing::instance()->isShown());
        const auto ringOnAMenu = [] {
            QCoreApplication::processEvents();
            QWidget *ringed = DSFocusRing::instance()->focusWidget();
            return DSFocusRing::instance()->isShown()
                && (qobject_cast<QMenu *>(ringed) || qobject_cast<QMenuBar *>(ringed));
        };

        press(Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QVERIFY(!ringOnAMenu());
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(focus(), board()->list());

        // The task's menu with its "Move to Day…" submenu open.
        bool ringed = true;
        bool submenuOpened = false;
        MenuKeys menu({ QStringLiteral("Move to Day") });
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu.isDone() || !open || open->title() != u"Move to Day…")
                return;
            watch.stop();
            submenuOpened = true;
            ringed = ringOnAMenu();
            QTest::keyClick(open, Qt::Key_Escape);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        });
        watch.start(5);
        press(Qt::Key_Menu);
        QTRY_VERIFY(submenuOpened);
        QVERIFY(!ringed);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // The icon picker of a group, from its row's menu: the keyboard is on
    // the icon in use, the arrows move over the grid, Return chooses and
    // closes, and the keyboard is back on the row.
    void iconPickerByKeys()
    {
        ListGroup *group = context().insert(std::make_shared<ListGroup>(QStringLiteral("Home"), 1));
        showWindow();
        const QString key = lineKey("group", group->id());
        QTRY_VERIFY(sidebar() && sidebarRow(key));
        QVERIFY(arrowToSidebarRow(key));
        MenuKeys menu({ QStringLiteral("Change Icon") });
        press(Qt::Key_Menu);
        QVERIFY(menu.isDone());
        SidebarIconPicker *picker = nullptr;
        QTRY_VERIFY((picker = window()->findChild<SidebarIconPicker *>()) && picker->isVisible());
        const QList<QWidget *> cells = picker->cells();
        const qsizetype current = std::find_if(cells.cbegin(), cells.cend(), [](QWidget *cell) {
            return static_cast<QAbstractButton *>(cell)->isChecked();
        }) - cells.cbegin();
        QVERIFY(current < cells.size());
        QTRY_COMPARE(focus(), cells[current]);
        QCOMPARE(typeLetter('q'), cells[current]);
        press(Qt::Key_Right);
        QCOMPARE(focus(), cells[current + 1]);
        press(Qt::Key_Down);
        QCOMPARE(focus(), cells[current + 6]);
        press(Qt::Key_Return);
        QTRY_VERIFY(!window()->findChild<SidebarIconPicker *>());
        QCOMPARE(group->iconName(), SidebarPresenter::iconChoices().at(current + 6));
        QTRY_COMPARE(focus(), sidebarRow(key));
    }

    void deletedListLeavesTheKeyboardOnItsNeighbour_data()
    {
        QTest::addColumn<bool>("last");
        QTest::newRow("a list with one below") << false;
        QTest::newRow("the last list") << true;
    }

    // The list shown, deleted from its row's menu ("Delete List", Return in
    // the alert): the keyboard goes to the row that took its place (the one
    // above for the last list), not to the board that shows next.
    void deletedListLeavesTheKeyboardOnItsNeighbour()
    {
        QFETCH(bool, last);
        TaskList *first = addList(QStringLiteral("Errands"), 1);
        TaskList *second = addList(QStringLiteral("Garden"), 2);
        TaskList *doomed = last ? second : first;
        TaskList *next = last ? first : second;
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::list(doomed->id())));
        showWindow();
        const QString key = lineKey("list", doomed->id());
        QTRY_VERIFY(sidebar() && sidebarRow(key));
        QVERIFY(arrowToSidebarRow(key));
        MenuKeys menu({ QStringLiteral("Delete List") });
        press(Qt::Key_Menu);
        QVERIFY(menu.isDone());
        QTRY_VERIFY(content()->modalSurfaces()->deletionDialog());
        QTRY_COMPARE(QApplication::activeWindow(), content()->modalSurfaces()->deletionDialog());
        press(Qt::Key_Return);
        QTRY_VERIFY(!content()->modalSurfaces()->deletionDialog());
        QTRY_VERIFY(!sidebar()->lineWidget(key));
        QTRY_COMPARE(QApplication::activeWindow(), window());
        const QString neighbour = lineKey("list", next->id());
        QTRY_COMPARE(focus(), sidebarRow(neighbour));
        QCOMPARE(typeLetter('q'), sidebarRow(neighbour));
    }

    // My Week: Tab goes day by day, a day's plus and then its cards, before
    // the next day's plus.
    void weekTabGoesDayByDay()
    {
        const qsizetype from = showWeekWithACard(QStringLiteral("Dentist"));
        QVERIFY(from >= 0);
        const QList<WeekDayColumn *> days = week()->columns();
        QVERIFY(tabTo(days[from]->addButton()));
        press(Qt::Key_Tab);
        QCOMPARE(focus(), days[from]->cards().first());
        press(Qt::Key_Tab);
        QCOMPARE(focus(), days[from + 1]->addButton());
        press(Qt::Key_Tab);
        QCOMPARE(focus(), days[from + 1]->cards().first());
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), days[from]->cards().first());
    }

    // My Week: a day's plus opens its field; Return adds a task and leaves
    // the keyboard in the field, in view, for the next one; Escape gives it
    // to the plus again.
    void weekFieldKeepsTheKeyboard()
    {
        const qsizetype from = showWeekWithACard(QStringLiteral("Dentist"));
        QVERIFY(from >= 0);
        WeekDayColumn *day = week()->columns()[from];
        QVERIFY(tabTo(day->addButton()));
        press(Qt::Key_Space);
        QTRY_VERIFY(day->newTaskField());
        QLineEdit *field = day->newTaskField();
        QTRY_COMPARE(focus(), field);
        for (const QString &title : { QStringLiteral("Pay rent"), QStringLiteral("Call Ann") }) {
            type(title);
            press(Qt::Key_Return);
            QTRY_VERIFY(std::any_of(day->cards().cbegin(), day->cards().cend(),
                [&](WeekTaskCardView *card) { return card->task().title() == title; }));
            QCOMPARE(day->newTaskField(), field);
            QTRY_COMPARE(focus(), field);
        }
        QCOMPARE(typeLetter('q'), field);
        QCOMPARE(field->text(), QStringLiteral("q"));
        // The field in view, not cut at an edge of the board's area.
        auto *area = week()->findChild<QScrollArea *>();
        QVERIFY(area && area->isAncestorOf(field));
        const QRect shown(field->mapTo(area->viewport(), QPoint()), field->size());
        QVERIFY(area->viewport()->rect().contains(shown));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!day->newTaskField());
        QTRY_COMPARE(focus(), day->addButton());
        QCOMPARE(typeLetter('q'), day->addButton());
    }

    // My Week: a card moved to today from its menu ("Move to Day…") keeps
    // the keyboard in its new day.
    void weekMovedCardKeepsTheKeyboard()
    {
        const qsizetype from = showWeekWithACard(QStringLiteral("Dentist"));
        QVERIFY(from >= 0);
        const QList<WeekDayColumn *> days = week()->columns();
        WeekTaskCardView *card = days[from]->cards().first();
        QVERIFY(tabTo(card));
        TodoTask *moved = &card->task();
        MenuKeys menu({ QStringLiteral("Move to Day"), QStringLiteral("Today") });
        press(Qt::Key_Menu);
        QTRY_VERIFY(menu.isDone());
        const qsizetype today = std::find_if(days.cbegin(), days.cend(), [](WeekDayColumn *day) {
            return day->isToday();
        }) - days.cbegin();
        QTRY_VERIFY(Calendar::current().isSameDay(*moved->dueDate(), days[today]->day()));
        QTRY_VERIFY(qobject_cast<WeekTaskCardView *>(focus()));
        auto *focused = static_cast<WeekTaskCardView *>(focus());
        QCOMPARE(&focused->task(), moved);
        QVERIFY(days[today]->cards().contains(focused));
        QCOMPARE(typeLetter('q'), focused);
    }

    // Arrows pass the lines nothing acts on (the title, the date line, the
    // empty board's text) in both directions.
    void arrowsPassLinesNothingActsOn()
    {
        TodoTask *task = addTask(QStringLiteral("Water the plants"));
        task->setPlannedFor(workspace().now());
        showWindow();
        QVERIFY(reachTheListByKeys());
        TaskBoardListView *list = board()->list();
        QCOMPARE(focus(), list);
        QCOMPARE(currentTask(list), task);
        for (Qt::Key key : { Qt::Key_Up, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_End }) {
            press(key);
            QCOMPARE(currentTask(list), task);
        }
    }

    // Completing the only task of a board by Space keeps the keyboard on it,
    // now in the completed section; Space there opens it again.
    void completingTheOnlyTaskKeepsItsRow()
    {
        workspace().setShowsCompleted(true);
        TodoTask *task = addTask(QStringLiteral("Water the plants"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        QVERIFY(reachTheListByKeys());
        TaskBoardListView *list = board()->list();
        QCOMPARE(currentTask(list), task);
        press(Qt::Key_Space);
        QTRY_VERIFY(task->isCompleted());
        QTRY_COMPARE(list->boardModel().rowOf(task) >= 0
                && list->boardModel().row(list->boardModel().rowOf(task)).kind
                    == TaskBoardRow::Kind::completedTask,
            true);
        QTRY_COMPARE(currentTask(list), task);
        QCOMPARE(focus(), list);
        QTRY_VERIFY(DSFocusRing::instance()->isShown());
        press(Qt::Key_Down);
        QCOMPARE(currentTask(list), task);
        press(Qt::Key_Space);
        QTRY_VERIFY(!task->isCompleted());
        QTRY_COMPARE(currentTask(list), task);
    }

    // The drawing sheet opened from the palette and closed with Escape: the
    // keyboard is back in the note's editor, where typing goes on.
    void drawingGivesTheKeyboardBack()
    {
        Note *note
            = context().insert(std::make_shared<Note>(QStringLiteral("Sketches\n"), QStringLiteral("Plan")));
        QVERIFY(!context().save());
        workspace().setSelection(WorkspaceSelection::note(note->id()));
        showWindow();
        NoteEditorScreen *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<NoteEditorScreen *>(content()->screen())) && page->editor());
        MarkdownEditorView *editor = page->editor();
        QVERIFY(tabUntil([editor] { return editor->isAncestorOf(focus()); }));

        press(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(content()->palette());
        type(QStringLiteral("New Drawing"));
        press(Qt::Key_Return);
        QTRY_VERIFY(page->drawingHost()->sheet() && page->drawingHost()->sheet()->isVisible());
        QTRY_VERIFY(page->drawingHost()->sheet()->isAncestorOf(focus()));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!page->drawingHost()->sheet());
        QTRY_VERIFY2(editor->isAncestorOf(focus()), focus() ? focus()->metaObject()->className() : "nothing");
        QVERIFY(editor->isAncestorOf(typeLetter('q')));
        QTRY_VERIFY(page->document()->text().contains(u'q'));
    }

    // The folder dialog of "Link Folder…" (from the palette, the first thing
    // done after start), closed with Escape: the keyboard is back where it
    // was, not on a toolbar button.
    void folderDialogGivesTheKeyboardBack()
    {
        showWindow();
        QTRY_VERIFY(board() && board()->newTaskBar());
        QLineEdit *field = board()->newTaskBar()->lineEdit();
        press(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(content()->palette());
        type(QStringLiteral("Link Folder"));
        press(Qt::Key_Return);
        QTRY_VERIFY(content()->modalSurfaces()->filePicker());
        QFileDialog *dialog = content()->modalSurfaces()->filePicker();
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!content()->modalSurfaces()->filePicker());
        QTRY_COMPARE(QApplication::activeWindow(), window());
        QTRY_COMPARE(focus(), field);
        QCOMPARE(typeLetter('q'), field);
    }

    void paletteOpensWhereTheUserActs_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("opens");
        QTest::newRow("note") << QStringLiteral("quillwort") << QStringLiteral("note");
        QTest::newRow("the note on screen") << QStringLiteral("quillwort") << QStringLiteral("same note");
        QTest::newRow("linked file") << QStringLiteral("marram") << QStringLiteral("file");
        QTest::newRow("long linked file") << QStringLiteral("marram") << QStringLiteral("long file");
        QTest::newRow("task") << QStringLiteral("bracken") << QStringLiteral("task");
        QTest::newRow("smart view") << QStringLiteral("Go to Important") << QStringLiteral("board");
        QTest::newRow("week") << QStringLiteral("Go to My Week") << QStringLiteral("week");
    }

    // With the keyboard on a sidebar row (as after a click on it): Ctrl+K, a
    // query, Return on what it found. The keyboard is where the user acts
    // next on what opened: the page's editor (the caret at the text's start,
    // or where it was on the page already shown), the task's title in its
    // panel as Return on its row gives, a board's new-task field, the week
    // board's first control.
    void paletteOpensWhereTheUserActs()
    {
        QFETCH(QString, query);
        QFETCH(QString, opens);
        QTemporaryDir disk;
        const QString root = QFileInfo(disk.path()).canonicalFilePath();
        QFile file(root + QStringLiteral("/Dunes.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Marram grass holds the sand.\n");
        // Long enough to be read away from the window's thread: the page
        // has nothing to take the keyboard until it is in.
        while (opens == u"long file" && file.size() <= WorkspaceState::kBackgroundReadBytes)
            file.write("The dunes move a little with every storm of the winter.\n");
        file.close();
        m_fixture->app->linkedFolders().linkFolder(QUrl::fromLocalFile(root));
        Note *note = context().insert(
            std::make_shared<Note>(QStringLiteral("Quillwort grows in the pond.\n"), QStringLiteral("Pond")));
        note->setNotebook(context().insert(std::make_shared<Notebook>(QStringLiteral("Garden notes"))));
        TaskList *garden = addList(QStringLiteral("Garden"), 1);
        TodoTask *task = addTask(QStringLiteral("Cut back the bracken"));
        task->setList(garden);
        QVERIFY(!context().save());
        m_fixture->app->settings().setShowsMyWeek(true);
        QSignalSpy indexed(&m_fixture->app->searchModel(), &SearchModel::writeFinished);
        m_fixture->app->searchModel().rebuild();
        QTRY_VERIFY(!indexed.isEmpty());
        const auto pageEditor = [this]() -> MarkdownEditorView * {
            if (auto *page = qobject_cast<NoteEditorScreen *>(content()->screen()))
                return page->editor();
            if (auto *page = qobject_cast<FileEditorScreen *>(content()->screen()))
                return page->editor();
            return nullptr;
        };

        if (opens == u"same note") {
            // The note shown, the caret taken to its end, then a click on
            // its row.
            workspace().setSelection(WorkspaceSelection::note(note->id()));
            showWindow();
            QTRY_VERIFY(pageEditor() && pageEditor()->isAncestorOf(focus()));
            press(Qt::Key_End, Qt::ControlModifier);
            const QString key = lineKey("note", note->id());
            QTRY_VERIFY(sidebar() && sidebarRow(key));
            QTest::mouseClick(sidebarRow(key), Qt::LeftButton);
            QTRY_COMPARE(focus(), sidebarRow(key));
        } else {
            workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
            showWindow();
            const QString key = QStringLiteral("smart:inbox");
            QTRY_VERIFY(sidebar() && sidebarRow(key));
            QVERIFY(arrowToSidebarRow(key));
        }

        press(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(content()->palette());
        auto *palette = qobject_cast<CommandPaletteView *>(content()->palette());
        QVERIFY(palette);
        type(query);
        if (!query.startsWith(u"Go to"))
            QTRY_VERIFY(!palette->hits().isEmpty());
        press(Qt::Key_Return);
        QTRY_VERIFY(!content()->palette());

        if (opens.endsWith(u"note") || opens.endsWith(u"file")) {
            MarkdownEditorView *editor = nullptr;
            QTRY_VERIFY(editor = pageEditor());
            QCOMPARE(bool(qobject_cast<FileEditorScreen *>(content()->screen())), opens.endsWith(u"file"));
            QTRY_VERIFY2(editor->isAncestorOf(focus()), focus() ? focus()->metaObject()->className() : "nothing");
            // A long text takes no keys until the whole of it is in.
            QTRY_VERIFY_WITH_TIMEOUT(!editor->coordinator()->isLoading(), 30000);
            QVERIFY(editor->isAncestorOf(typeLetter('q')));
            if (opens == u"same note")
                QTRY_VERIFY2(editor->document()->text().endsWith(u"\nq"), qPrintable(editor->document()->text()));
            else
                QTRY_VERIFY2(editor->document()->text().startsWith(u'q'), qPrintable(editor->document()->text()));
        } else if (opens == u"task") {
            QTRY_VERIFY(board() && board()->detailPanel());
            QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(garden->id())));
            auto *panel = qobject_cast<TaskDetailPanel *>(board()->detailPanel());
            QVERIFY(panel && &panel->task() == task);
            QTRY_COMPARE(focus(), panel->titleField());
            QCOMPARE(typeLetter('q'), panel->titleField());
        } else if (opens == u"board") {
            QTRY_VERIFY(board() && board()->newTaskBar());
            QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::important()));
            QLineEdit *field = board()->newTaskBar()->lineEdit();
            QTRY_COMPARE(focus(), field);
            QCOMPARE(typeLetter('q'), field);
        } else {
            QTRY_VERIFY(week());
            QTRY_VERIFY2(week()->isAncestorOf(focus()), focus() ? focus()->metaObject()->className() : "nothing");
            QCOMPARE(typeLetter('q'), focus());
        }
    }

    // Saving the AI key by Return in its field, and removing it again: the
    // keyboard stays in the key's row (on Remove, then in the field), not on
    // the console link below.
    void apiKeyKeepsTheKeyboardInItsRow()
    {
        m_fixture->app->settings().setAIProvider(AIProviderKind::openAI);
        showWindow();
        QVERIFY(openSettingsByKeys());
        auto *settings = m_scenes->settingsWindow()->findChild<SettingsView *>();
        QVERIFY(settings);
        QVERIFY(openSettingsPaneByKeys(SettingsView::Pane::intelligence));
        QLineEdit *key = nullptr;
        for (QLineEdit *edit : settings->paneView()->findChildren<QLineEdit *>()) {
            if (edit->echoMode() == QLineEdit::Password)
                key = edit;
        }
        QVERIFY(key);
        QVERIFY(tabTo(key));
        type(QStringLiteral("sk-test1234"));
        press(Qt::Key_Return);
        QPushButton *remove = nullptr;
        for (QPushButton *button : settings->paneView()->findChildren<QPushButton *>()) {
            if (button->text() == u"Remove")
                remove = button;
        }
        QVERIFY(remove);
        QTRY_VERIFY(remove->isVisible());
        QTRY_COMPARE(focus(), remove);
        QCOMPARE(typeLetter('q'), remove);
    }

    void settingsPaneTabOrder_data()
    {
        QTest::addColumn<QString>("check");
        QTest::newRow("no scroll area") << QStringLiteral("no scroll area");
        QTest::newRow("help after the field") << QStringLiteral("help after the field");
    }

    // Tab in the settings' Accounts pane: the pane's scroll area is no
    // stop, and the Application ID field comes before the help under it.
    void settingsPaneTabOrder()
    {
        QFETCH(QString, check);
        showWindow();
        QVERIFY(openSettingsByKeys());
        auto *settings = m_scenes->settingsWindow()->findChild<SettingsView *>();
        QVERIFY(openSettingsPaneByKeys(SettingsView::Pane::accounts));
        QWidget *clientID = settings->paneView()->findChild<QLineEdit *>(QStringLiteral("clientID"));
        QVERIFY(clientID);
        // Round once (a label steps through its links before it lets go).
        QList<QWidget *> walk { focus() };
        for (int step = 0; step < 60; ++step) {
            press(Qt::Key_Tab);
            if (focus() == walk.first())
                break;
            if (walk.last() != focus())
                walk << focus();
        }
        QVERIFY(walk.contains(clientID));
        if (check == u"no scroll area") {
            for (QWidget *stop : std::as_const(walk))
                QVERIFY2(!qobject_cast<QScrollArea *>(stop), "a scroll area is a Tab stop");
            return;
        }
        const auto help = std::find_if(walk.cbegin(), walk.cend(), [settings](QWidget *stop) {
            auto *label = qobject_cast<QLabel *>(stop);
            return label && settings->paneView()->isAncestorOf(label);
        });
        QVERIFY(help != walk.cend());
        QVERIFY2(walk.indexOf(clientID) < help - walk.cbegin(), "the help comes before the field");
    }

    // The settings' pane list is one stop of the window's Tab order, on the
    // selected pane's row: a round of Tab meets one row, the arrows move
    // between the rows and open their panes, Tab leaves for the pane and
    // Shift+Tab comes back to the row.
    void settingsPaneListIsOneStop()
    {
        using Pane = SettingsView::Pane;
        showWindow();
        QVERIFY(openSettingsByKeys());
        auto *settings = m_scenes->settingsWindow()->findChild<SettingsView *>();
        QVERIFY(settings);
        const auto row
            = [settings](Pane pane) { return settings->findChild<QWidget *>(SettingsView::rawValue(pane)); };
        QTRY_COMPARE(focus(), row(Pane::general));

        QList<QWidget *> walk { focus() };
        for (int step = 0; step < 60; ++step) {
            press(Qt::Key_Tab);
            if (focus() == walk.first())
                break;
            walk << focus();
        }
        QCOMPARE(focus(), walk.first());
        const auto rows = std::count_if(walk.cbegin(), walk.cend(),
            [](QWidget *stop) { return qobject_cast<SidebarItemRowView *>(stop) != nullptr; });
        QCOMPARE(rows, 1);

        const struct
        {
            Qt::Key key;
            Pane pane;
        } steps[] = { { Qt::Key_Down, Pane::appearance }, { Qt::Key_End, Pane::feedback },
            { Qt::Key_Down, Pane::feedback }, { Qt::Key_Home, Pane::general }, { Qt::Key_Up, Pane::general },
            { Qt::Key_Down, Pane::appearance }, { Qt::Key_Down, Pane::tasks } };
        for (const auto &step : steps) {
            press(step.key);
            QCOMPARE(focus(), row(step.pane));
            QCOMPARE(settings->currentPane(), step.pane);
        }
        press(Qt::Key_Tab);
        QVERIFY(settings->paneView()->isAncestorOf(focus()));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), row(Pane::tasks));
        QCOMPARE(typeLetter('q'), row(Pane::tasks));
        QCOMPARE(settings->currentPane(), Pane::tasks);
    }

    void busyButtonKeepsTheKeyboard_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("alert"); // what the failed work shows; empty: no alert

        const auto row = [](const char *button, const char *alert) {
            QTest::newRow(button) << QString::fromUtf8(button) << QString::fromUtf8(alert);
        };
        row("Check for Updates", "Could not check for updates");
        row("Send Feedback", "");
        row("AI actions", "AI action failed");
        row("Create task with AI", "AI action failed");
    }

    // A button that is off while the work it started runs, pressed with
    // Space, the network away: while the work runs nothing else in the
    // window has the keyboard (no row of the settings' pane list, which a
    // Space would open, losing what the pane held), and once the work failed
    // and its alert was answered with Escape, the keyboard is on the button.
    void busyButtonKeepsTheKeyboard()
    {
        QFETCH(QString, button);
        QFETCH(QString, alert);
        const bool ai = button.contains(u"AI");
        if (ai) {
            m_fixture->app->settings().setAIProvider(AIProviderKind::openAI);
            QVERIFY(QCoro::waitFor(
                m_fixture->app->aiKeyStore().save(QStringLiteral("sk-test1234"), AIProviderKind::openAI)));
        }
        if (button == u"AI actions") {
            Note *note = context().insert(std::make_shared<Note>(
                QStringLiteral("# Errands\nBuy milk and call Ann\n"), QStringLiteral("Errands")));
            QVERIFY(!context().save());
            workspace().setSelection(WorkspaceSelection::note(note->id()));
        }
        showWindow();
        QAbstractButton *target = nullptr;
        if (button == u"Check for Updates") {
            QVERIFY(openSettingsByKeys());
            target = m_scenes->settingsWindow()->findChild<GeneralSettingsPane *>()->checkForUpdatesButton();
        } else if (button == u"Send Feedback") {
            QVERIFY(openSettingsByKeys());
            QWidget *pane = openSettingsPaneByKeys(SettingsView::Pane::feedback);
            QVERIFY(pane);
            auto *message = pane->findChild<QPlainTextEdit *>();
            QVERIFY(message);
            QVERIFY(tabTo(message));
            type(QStringLiteral("The week board is nice"));
            for (QPushButton *push : pane->findChildren<QPushButton *>()) {
                if (push->text().startsWith(u"Send"))
                    target = push;
            }
        } else if (button == u"AI actions") {
            QTRY_VERIFY(
                window()->findChild<AIEditorMenu *>() && window()->findChild<AIEditorMenu *>()->isVisible());
            target = window()->findChild<AIEditorMenu *>()->button();
        } else {
            QTRY_VERIFY(board() && board()->newTaskBar());
            press(Qt::Key_N, Qt::ControlModifier);
            type(QStringLiteral("Call Ann tomorrow"));
            auto *capture = window()->findChild<AICaptureButton *>();
            QVERIFY(capture);
            QTRY_VERIFY(capture->button()->isEnabled());
            target = capture->button();
        }
        QVERIFY(target);
        // (The editor keeps Tab for its text: Shift+Tab leaves it.)
        QVERIFY(tabTo(target, button == u"AI actions" ? Qt::Key_Backtab : Qt::Key_Tab));

        // Where the keyboard goes in the button's window until the end.
        QWidget *home = target->window();
        QStringList strays;
        const QMetaObject::Connection watch = connect(
            qApp, &QApplication::focusChanged, this, [&](QWidget *, QWidget *now) {
                const QRect place(target->mapTo(home, QPoint()), target->size());
                if (now && now->window() == home
                    && !QRect(now->mapTo(home, QPoint()), now->size()).intersects(place))
                    strays << QString::fromLatin1(now->metaObject()->className()) + u' ' + now->objectName();
            });
        std::optional<MenuKeys> menu;
        if (button == u"AI actions")
            menu.emplace(QStringList { QStringLiteral("Find Tasks in Note") });
        press(Qt::Key_Space);
        if (menu)
            QTRY_VERIFY(menu->isDone());
        if (!alert.isEmpty()) {
            DSAlert *shown = nullptr;
            QTRY_VERIFY((shown = qobject_cast<DSAlert *>(QApplication::activeWindow())));
            QCOMPARE(shown->title(), alert);
            press(Qt::Key_Escape);
        } else {
            auto *form = &home->findChild<FeedbackSettingsPane *>()->form();
            QTRY_COMPARE(form->state(), FeedbackForm::SendState::failed);
        }
        QTRY_COMPARE(QApplication::activeWindow(), home);
        QTRY_VERIFY(target->isEnabled());
        disconnect(watch);
        QCOMPARE(focus(), target);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(u", ")));
        QCOMPARE(typeLetter('q'), target);
    }

    // The week board's cards: Right to the nearest card of a later day with
    // cards, Left back, Down and Up within a day; Return opens the task with
    // the keyboard in the panel's title, Escape gives it back to the card,
    // Space completes the task.
    void weekCardsByKeys()
    {
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::week()));
        showWindow();
        auto *week = qobject_cast<WeekBoardView *>(content()->screen());
        QVERIFY(week);
        const QList<WeekDayColumn *> days = week->columns();
        QCOMPARE(days.size(), 7);
        ModelContext &context = m_fixture->app->context();
        QList<TodoTask *> tasks;
        using Due = std::pair<QString, int>; // the title, the day's column
        for (const auto &[title, day] : { Due { QStringLiteral("Dentist"), 0 },
                 Due { QStringLiteral("Groceries"), 0 }, Due { QStringLiteral("Haircut"), 2 } }) {
            tasks << context.insert(std::make_shared<TodoTask>(title));
            tasks.last()->setDueDate(days[day]->day());
        }
        week->reload();
        QTRY_COMPARE(days[0]->cards().size(), 2);
        QTRY_COMPARE(days[2]->cards().size(), 1);
        const auto focusedTask = []() -> TodoTask * {
            auto *card = qobject_cast<WeekTaskCardView *>(QApplication::focusWidget());
            return card ? &card->task() : nullptr;
        };

        days[0]->cards().first()->setFocus(Qt::TabFocusReason);
        TodoTask *top = focusedTask();
        QVERIFY(top);
        press(Qt::Key_Down);
        TodoTask *below = focusedTask();
        QVERIFY(below && below != top);
        press(Qt::Key_Right); // day 1 is empty: on to day 2
        QCOMPARE(focusedTask(), tasks[2]);
        press(Qt::Key_Left);
        QCOMPARE(focusedTask(), top);
        press(Qt::Key_Up);
        QCOMPARE(focusedTask(), top);

        press(Qt::Key_Return);
        QCOMPARE(workspace().selectedTaskID(), std::optional<QUuid>(top->id()));
        auto *panel = qobject_cast<TaskDetailPanel *>(week->detailPanel());
        QVERIFY(panel);
        QTRY_COMPARE(QApplication::focusWidget(), panel->titleField());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!week->detailPanel());
        QCOMPARE(focusedTask(), top);
        press(Qt::Key_Space);
        QTRY_VERIFY(top->isCompleted());
    }

    // Tab visits the sidebar (its lines one stop, as a list is, however
    // many there are), then the board, then the detail panel, top to bottom
    // there, and comes round; Backtab walks the same way back.
    void tabFollowsTheLayout()
    {
        auto *task = m_fixture->app->context().insert(
            std::make_shared<TodoTask>(QStringLiteral("Water the plants")));
        for (int index = 0; index < 12; ++index)
            addList(QStringLiteral("List %1").arg(index), index + 1);
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        workspace().setSelectedTaskID(task->id());
        QTRY_VERIFY(board() && board()->detailPanel() && board()->detailPanel()->isVisible());
        QWidget *panel = board()->detailPanel();
        QWidget *sidebar = content()->sidebarColumn();

        const QList<QWidget *> order = content()->tabOrder();
        QVERIFY(order.size() > 6);
        const auto regionOf = [&](QWidget *widget) {
            if (panel->isAncestorOf(widget))
                return 2;
            if (sidebar->isAncestorOf(widget))
                return 0;
            return board()->isAncestorOf(widget) ? 1 : -1;
        };

        order.first()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> forward { QApplication::focusWidget() };
        for (qsizetype step = 1; step < order.size(); ++step) {
            press(Qt::Key_Tab);
            forward.append(QApplication::focusWidget());
        }
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), forward.first()); // round again

        QList<int> regions;
        for (QWidget *widget : forward) {
            if (const int region = regionOf(widget); region >= 0)
                regions.append(region);
        }
        QVERIFY(regions.contains(0) && regions.contains(1) && regions.contains(2));
        QVERIFY2(std::is_sorted(regions.cbegin(), regions.cend()), "sidebar, then board, then panel");
        // One stop for the sidebar's lines: the selected row.
        const auto lines = std::count_if(
            forward.cbegin(), forward.cend(), [this](QWidget *widget) { return isSidebarLine(widget); });
        QCOMPARE(lines, 1);
        QVERIFY(forward.contains(sidebarRow(QStringLiteral("smart:inbox"))));
        // The list and the new-task bar are on the way, the panel's title
        // first within the panel.
        QVERIFY(forward.contains(board()->list()));
        QVERIFY(forward.contains(board()->newTaskBar()->lineEdit()));
        auto *detail = qobject_cast<TaskDetailPanel *>(panel);
        const auto firstInPanel
            = std::find_if(forward.cbegin(), forward.cend(), [&](QWidget *w) { return regionOf(w) == 2; });
        QVERIFY(firstInPanel != forward.cend());
        QVERIFY(*firstInPanel == static_cast<QWidget *>(detail->completionButton())
            || *firstInPanel == static_cast<QWidget *>(detail->titleField()));
        // Top to bottom within the panel.
        int lastTop = -1;
        for (QWidget *widget : forward) {
            if (regionOf(widget) != 2)
                continue;
            const int top = widget->mapTo(panel, QPoint()).y();
            QVERIFY2(top >= lastTop, qPrintable(widget->metaObject()->className()));
            lastTop = top;
        }

        QList<QWidget *> backward { QApplication::focusWidget() };
        for (qsizetype step = 1; step < order.size(); ++step) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            backward.append(QApplication::focusWidget());
        }
        std::reverse(backward.begin() + 1, backward.end());
        QCOMPARE(backward, forward);
    }

    void focusRingIsDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Tab to a task row: the band around its card is painted in the accent
    // of the appearance; a click (or focus that did not come by the
    // keyboard) draws none.
    void focusRingIsDrawn()
    {
        QFETCH(bool, dark);
        m_fixture->app->context().insert(std::make_shared<TodoTask>(QStringLiteral("Water the plants")));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow(dark ? ThemePreference::dark : ThemePreference::light);
        QTRY_VERIFY(board());
        TaskBoardListView *list = board()->list();
        QTRY_VERIFY(list->boardModel().openTasks().size() == 1);

        list->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTest::qWait(20);
        QVERIFY(DSFocusRing::instance());
        QVERIFY(!DSFocusRing::instance()->isShown());
        const QImage without = window()->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // By the keyboard: Backtab from the new-task field onto the list.
        board()->newTaskBar()->lineEdit()->setFocus(Qt::MouseFocusReason);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTRY_VERIFY(DSFocusRing::instance()->isShown());
        QTest::qWait(20);
        const QRectF ring = DSFocusRing::instance()->ringRect().value_or(QRectF());
        QVERIFY(!ring.isEmpty());
        const QImage with = window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = window()->devicePixelRatioF();

        const QColor accent = dsAccent(list).color().resolve(dsAppearance(list));
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
                + std::abs(a.blue() - b.blue())
                < 60;
        };
        // The band's middle, on the left, right, top and bottom edges.
        const qreal out = DSFocusRing::gap + DSFocusRing::ringWidth / 2;
        const QList<QPointF> band { { ring.left() - out, ring.center().y() },
            { ring.right() + out, ring.center().y() }, { ring.center().x(), ring.top() - out },
            { ring.center().x(), ring.bottom() + out } };
        for (const QPointF &point : band) {
            const QPoint pixel = (point * dpr).toPoint();
            QVERIFY2(near(QColor(with.pixel(pixel)), accent),
                qPrintable(QStringLiteral("%1,%2: %3 not %4")
                               .arg(pixel.x())
                               .arg(pixel.y())
                               .arg(QColor(with.pixel(pixel)).name(), accent.name())));
            QVERIFY(!near(QColor(without.pixel(pixel)), accent));
        }

        // A click hides it again.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualRect(list->currentIndex()).center());
        QTRY_VERIFY(!DSFocusRing::instance()->isShown());
    }

    // Delete on a task row asks to delete that task, as its menu's "Delete
    // Task" does: the question opens with the keyboard on its default
    // button ("Delete Task"), Escape keeps the task and gives the keyboard
    // back to the row, and Delete with Return moves it to the Trash.
    void deleteKeyOnATaskRow()
    {
        TodoTask *task = addTask(QStringLiteral("Water the plants"));
        addTask(QStringLiteral("Call Ann"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        QVERIFY(reachTheListByKeys());
        QCOMPARE(currentTask(board()->list()), task);
        for (const Qt::Key answer : { Qt::Key_Escape, Qt::Key_Return }) {
            press(Qt::Key_Delete);
            DSAlert *alert = nullptr;
            QTRY_VERIFY((alert = qobject_cast<DSAlert *>(QApplication::activeWindow())));
            QTRY_COMPARE(focus(), static_cast<QWidget *>(alert->defaultButton()));
            QCOMPARE(alert->defaultButton()->text(), QStringLiteral("Delete Task"));
            const QString fault = keyboardPlaceFault();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            press(answer);
            QTRY_COMPARE(QApplication::activeWindow(), window());
            if (answer == Qt::Key_Escape) {
                QVERIFY(!task->deletedAt());
                QTRY_COMPARE(focus(), board()->list());
                QCOMPARE(currentTask(board()->list()), task);
            }
        }
        QTRY_VERIFY(task->deletedAt());
    }

    void sidebarKeyboardStaysInView_data()
    {
        QTest::addColumn<QString>("scrolled"); // where the sidebar was scrolled to with the wheel
        QTest::newRow("the selected row just above the view") << QStringLiteral("above");
        QTest::newRow("the selected row just below the view") << QStringLiteral("below");
        QTest::newRow("to the end") << QStringLiteral("end");
        QTest::newRow("not at all") << QStringLiteral("top");
    }

    // With 40 lists the sidebar scrolls. Wherever it was scrolled to, Tab
    // into its lines (and Backtab back into them) lands on a line in view
    // with the ring round it; the arrows keep the line they reach in view.
    void sidebarKeyboardStaysInView()
    {
        QFETCH(QString, scrolled);
        QList<TaskList *> lists;
        for (int index = 0; index < 40; ++index)
            lists << addList(QStringLiteral("List %1").arg(index + 1), index + 1);
        TaskList *selected = lists[12];
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::list(selected->id())));
        showWindow();
        const QString key = lineKey("list", selected->id());
        QTRY_VERIFY(sidebar() && sidebarRow(key) && board() && board()->newTaskBar());
        QScrollBar *bar = sidebar()->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QWidget *line = sidebar()->lineWidget(key);
        const int viewHeight = sidebar()->scrollArea()->viewport()->height();
        if (scrolled == u"above")
            bar->setValue(line->y() + line->height() + 8);
        else if (scrolled == u"below")
            bar->setValue(std::max(0, line->y() - viewHeight - 8));
        else if (scrolled == u"end")
            bar->setValue(bar->maximum());
        else
            bar->setValue(0);
        QCoreApplication::processEvents();

        press(Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(focus(), board()->newTaskBar()->lineEdit());
        for (const Qt::Key key : { Qt::Key_Tab, Qt::Key_Backtab }) {
            QVERIFY(tabUntil([this] { return isSidebarLine(focus()); }, key));
            const QString fault = keyboardPlaceFault();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QCOMPARE(typeLetter('q'), focus());
            for (const Qt::Key arrow : { Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End,
                     Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Home }) {
                press(arrow);
                const QString moved = keyboardPlaceFault();
                QVERIFY2(moved.isEmpty(), qPrintable(moved));
            }
            // Out of the sidebar again, and scrolled away from its line.
            press(Qt::Key_Tab);
            QVERIFY(!isSidebarLine(focus()));
            bar->setValue(scrolled == u"top" ? bar->maximum() : 0);
            QCoreApplication::processEvents();
        }
    }

    void aiCaptureLeavesTheKeysWhereTyped_data()
    {
        QTest::addColumn<QString>("before"); // typed after Return, before the reply comes
        QTest::addColumn<QString>("after"); // typed on as the card comes
        QTest::addColumn<bool>("returnAgain"); // then Return in the field, the card still open
        QTest::newRow("nothing typed") << QString() << QString() << false;
        QTest::newRow("the next task typed as the reply comes")
            << QStringLiteral("Fl") << QStringLiteral("our") << false;
        QTest::newRow("the next task typed and sent") << QStringLiteral("Apples") << QString() << true;
    }

    // With an AI provider, Return in the new-task field sends its text to
    // the AI, and the reply opens a card to confirm. The user types the next
    // task meanwhile: every letter stays in the field, whenever the card
    // comes, and a Return while the card is open loses nothing. Only when
    // nothing was typed since Return (and nothing as it came) does the card
    // take the keyboard; F6 turns to one that did not. Its Add makes the
    // task, and the field keeps what was typed after the text sent.
    void aiCaptureLeavesTheKeysWhereTyped()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, returnAgain);
        auto provider = std::make_shared<FakeAIProvider>();
        startWithAI(provider);
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        press(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(board() && board()->newTaskBar());
        QLineEdit *field = board()->newTaskBar()->lineEdit();
        QTRY_COMPARE(focus(), field);
        auto *capture = window()->findChild<AICaptureButton *>();
        QVERIFY(capture);
        type(QStringLiteral("Book the venue"));

        provider->hold();
        provider->enqueueText(QStringLiteral(R"({"title":"Book the venue","tags":[],"important":false})"));
        press(Qt::Key_Return);
        QTRY_VERIFY(workspace().ai()->inFlight());
        QCOMPARE(focus(), field);
        type(before);
        provider->release();
        QTRY_VERIFY(capture->card() && capture->card()->isVisible());
        AITaskCaptureCard *card = capture->card();
        typeAtOnce(after);
        QCoreApplication::processEvents();
        const QString typed = before + after;
        if (typed.isEmpty()) {
            QTRY_VERIFY2(
                card->isAncestorOf(focus()), focus() ? focus()->metaObject()->className() : "nothing");
        } else {
            QTRY_COMPARE(QApplication::activeWindow(), window());
            QCOMPARE(focus(), field);
            QCOMPARE(field->text(), QStringLiteral("Book the venue") + typed);
            QCOMPARE(card->titleField()->toPlainText(), QStringLiteral("Book the venue"));
            if (returnAgain) {
                press(Qt::Key_Return);
                QCOMPARE(focus(), field);
                QCOMPARE(field->text(), QStringLiteral("Book the venue") + typed);
            }
            press(Qt::Key_F6);
            QTRY_VERIFY2(
                card->isAncestorOf(focus()), focus() ? focus()->metaObject()->className() : "nothing");
        }
        const QString fault = keyboardPlaceFault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(tabTo(card->addButton()));
        press(Qt::Key_Space);
        QTRY_VERIFY(!capture->card());
        QTRY_COMPARE(QApplication::activeWindow(), window());
        QTRY_COMPARE(focus(), field);
        QCOMPARE(field->text(), typed);
        QCOMPARE(workspace().newTaskTitle(), typed);
        QStringList titles;
        for (const TodoTask *task : context().fetch<TodoTask>())
            titles << task->title();
        QCOMPARE(titles, QStringList { QStringLiteral("Book the venue") });
    }

    // Suggested tags taken with Space one after another: the keyboard stays
    // in the suggestions, on the next one, so that the next Space takes the
    // next tag; after the last it is on "Suggest tags" again. Nothing else
    // of the window (the sidebar's AI button, whose Space opens the AI
    // palette) ever has it meanwhile.
    void suggestedTagsBySpace()
    {
        auto provider = std::make_shared<FakeAIProvider>();
        startWithAI(provider);
        TodoTask *task = addTask(QStringLiteral("Book flights"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow();
        TaskDetailPanel *panel = openFirstTaskByKeys();
        QVERIFY(panel);
        AITaskTagSuggestions *row = panel->planning()->tagSuggestions();
        QVERIFY(row);
        QVERIFY(tabTo(row->suggestButton()));
        QStringList strays;
        const QMetaObject::Connection watch = connect(
            qApp, &QApplication::focusChanged, this, [&](QWidget *, QWidget *now) {
                if (now && !panel->isAncestorOf(now))
                    strays << QString::fromLatin1(now->metaObject()->className()) + u' ' + now->objectName();
            });
        provider->enqueueText(QStringLiteral(R"({"tags":["travel","plans","work"]})"));
        press(Qt::Key_Space);
        QTRY_COMPARE(row->chips().size(), 3);
        QTRY_COMPARE(focus(), row->chips().first());
        QString title = QStringLiteral("Book flights");
        for (const QString &tag :
            { QStringLiteral("travel"), QStringLiteral("plans"), QStringLiteral("work") }) {
            QVERIFY(!row->chips().isEmpty());
            QCOMPARE(focus(), row->chips().first());
            const QString fault = keyboardPlaceFault();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            press(Qt::Key_Space);
            title += QStringLiteral(" #") + tag;
            QTRY_COMPARE(task->title(), title);
        }
        QTRY_COMPARE(focus(), static_cast<QWidget *>(row->suggestButton()));
        disconnect(watch);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(u", ")));
        QVERIFY(!workspace().isPaletteVisible());
        QCOMPARE(typeLetter('q'), static_cast<QWidget *>(row->suggestButton()));
    }

    // A tag's board by keys: on its filter chips the arrows move the ring
    // from chip to chip, and Return or Space chooses the one with the ring;
    // the ring is round that chip, not the whole row.
    void tagFilterChipsByKeys()
    {
        addTask(QStringLiteral("Pack #travel"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::tag(QStringLiteral("travel"))));
        showWindow();
        QTRY_VERIFY(board() && board()->newTaskBar());
        TaskBoardListView *list = board()->list();
        QVERIFY(reachTheListByKeys());
        press(Qt::Key_Home);
        TaskBoardState &state = list->boardModel().state();
        QCOMPARE(list->boardModel().row(list->currentIndex().row()).kind, TaskBoardRow::Kind::tagChips);
        QCOMPARE(state.tagFilter(), TagContentFilter::all);
        const auto ring = [] {
            QCoreApplication::processEvents();
            return DSFocusRing::instance()->ringRect().value_or(QRectF());
        };
        QTRY_VERIFY(ring().width() > 0);
        QVERIFY(ring().width() < list->viewport()->width() / 2);
        const qreal allLeft = ring().left();

        press(Qt::Key_Right);
        QVERIFY(ring().left() > allLeft);
        press(Qt::Key_Space);
        QCOMPARE(state.tagFilter(), TagContentFilter::tasksOnly);
        press(Qt::Key_Right);
        press(Qt::Key_Return);
        QCOMPARE(state.tagFilter(), TagContentFilter::notesOnly);
        press(Qt::Key_Right); // the last chip: the ring stays
        press(Qt::Key_Left);
        press(Qt::Key_Left);
        press(Qt::Key_Space);
        QCOMPARE(state.tagFilter(), TagContentFilter::all);
        QCOMPARE(focus(), list);
        const QString fault = keyboardPlaceFault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void editorBlocksByKeys_data()
    {
        QTest::addColumn<QString>("line"); // the start of the line the caret goes to
        QTest::addColumn<int>("column"); // where on it
        QTest::addColumn<bool>("shift"); // Ctrl+Shift+Return, else Ctrl+Return
        QTest::addColumn<QString>("result");
        QTest::newRow("tick a checklist item")
            << QStringLiteral("- [ ] Buy milk") << 3 << false << QStringLiteral("ticked");
        QTest::newRow("untick a checklist item")
            << QStringLiteral("- [x] Post") << 3 << false << QStringLiteral("unticked");
        QTest::newRow("complete a task card")
            << QStringLiteral("- [ ] Call Ann") << 3 << false << QStringLiteral("completed");
        QTest::newRow("open a task card")
            << QStringLiteral("- [ ] Call Ann") << 3 << true << QStringLiteral("opened");
        QTest::newRow("follow a web link")
            << QStringLiteral("See [the site]") << 7 << false << QStringLiteral("browser");
        QTest::newRow("follow a tag link")
            << QStringLiteral("Errand: [errand]") << 11 << false << QStringLiteral("tag");
        QTest::newRow("edit the drawing just above")
            << QStringLiteral("![Drawing]") << 0 << false << QStringLiteral("drawing");
    }

    // What a click does on the editor's blocks, a key does on the caret's
    // line: Ctrl+Return ticks a checklist item or completes a task card,
    // follows the link at the caret, or edits the drawing (which the caret
    // passes: from the start of the line after it); Ctrl+Shift+Return opens
    // the task card's task. The keyboard stays in the editor (or goes to
    // what opened), and the keys are in the Keyboard Shortcuts sheet.
    void editorBlocksByKeys()
    {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(bool, shift);
        QFETCH(QString, result);
        const QString marker = QStringLiteral("5A0C1D2E-0000-4000-8000-000000000092");
        TodoTask *task = addTask(QStringLiteral("Call Ann"));
        task->setNoteMarkerID(marker);
        Note *note
            = context().insert(std::make_shared<Note>(QStringLiteral("Plan\n- [ ] Buy milk\n- [x] Post\n"
                                                                     "- [ ] Call Ann <!-- kelvo:task:%1 -->\n"
                                                                     "See [the site](https://example.com/) "
                                                                     "soon\nErrand: [errand](kelvo-tag://tag/"
                                                                     "errand)\n")
                                                          .arg(marker),
                QStringLiteral("Plan")));
        task->setNoteID(note->id());
        QVERIFY(!context().save());
        workspace().setSelection(WorkspaceSelection::note(note->id()));
        showWindow();
        NoteEditorScreen *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<NoteEditorScreen *>(content()->screen())) && page->editor());
        EditorTextView *view = page->editor()->textView();
        QVERIFY(tabUntil([view] { return focus() == view; }));
        if (result == u"drawing") {
            // A drawing made and kept: its embed line ends the note.
            QTextCursor end = view->textCursor();
            end.movePosition(QTextCursor::End);
            view->setTextCursor(end);
            workspace().startDrawing();
            QTRY_VERIFY(page->drawingHost()->sheet());
            QWidget *canvas = page->drawingHost()->sheet()->canvas();
            QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(40, 40));
            QTest::mouseMove(canvas, QPoint(120, 80));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 120));
            page->drawingHost()->sheet()->doneButton()->click();
            QTRY_VERIFY(!page->drawingHost()->sheet());
            QTRY_VERIFY(page->document()->text().contains(line));
            QTRY_COMPARE(focus(), view);
        }
        // The caret to the line by keys: Ctrl+Home, Down to it, Right along.
        press(Qt::Key_Home, Qt::ControlModifier);
        const QStringList lines = page->document()->text().split(u'\n');
        qsizetype at = std::find_if(lines.cbegin(), lines.cend(), [&](const QString &text) {
            return text.startsWith(line);
        }) - lines.cbegin();
        QVERIFY(at < lines.size());
        // The caret passes a drawing's line: it stands just after it.
        if (result == u"drawing")
            ++at;
        for (int step = 0; step < 20 && view->textCursor().block().blockNumber() < at; ++step)
            press(Qt::Key_Down);
        for (int step = 0; step < 20 && view->textCursor().block().blockNumber() > at; ++step)
            press(Qt::Key_Up);
        press(Qt::Key_Home);
        for (int step = 0; step < column; ++step)
            press(Qt::Key_Right);
        QCOMPARE(view->textCursor().block().blockNumber(), int(at));

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
        const QString before = page->document()->text();
        press(Qt::Key_Return, shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        if (result == u"ticked") {
            QTRY_VERIFY(page->document()->text().contains(QStringLiteral("- [x] Buy milk")));
        } else if (result == u"unticked") {
            QTRY_VERIFY(page->document()->text().contains(QStringLiteral("- [ ] Post")));
        } else if (result == u"completed") {
            QTRY_VERIFY(page->document()->text().contains(QStringLiteral("- [x] Call Ann")));
            QTRY_VERIFY(task->isCompleted());
        } else if (result == u"opened") {
            QTRY_COMPARE(workspace().selectedTaskID(), std::optional<QUuid>(task->id()));
        } else if (result == u"browser") {
            QTRY_COMPARE(catcher.opened, QUrl(QStringLiteral("https://example.com/")));
        } else if (result == u"tag") {
            const WorkspaceSelection tag
                = WorkspaceSelection::tasks(TaskScope::tag(QStringLiteral("errand")));
            QTRY_VERIFY(workspace().selection() == tag);
        } else {
            QTRY_VERIFY(page->drawingHost()->sheet() && page->drawingHost()->sheet()->isVisible());
            QTRY_VERIFY(page->drawingHost()->sheet()->isAncestorOf(focus()));
        }
        // Nothing typed: the key wrote no line break. (A tag link leaves the
        // note: its page goes.)
        if (result != u"ticked" && result != u"unticked" && result != u"completed" && result != u"tag")
            QCOMPARE(page->document()->text(), before);
        if (result == u"ticked" || result == u"unticked" || result == u"browser") {
            QCOMPARE(focus(), view);
            QCOMPARE(typeLetter('q'), view);
        }

        // The sheet names both keys.
        QStringList listed;
        for (const KeyboardShortcutsSheet::Row &row :
            KeyboardShortcutsSheet::rows(m_fixture->app->settings()))
            listed << row.keys;
        QVERIFY(listed.contains(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
        QVERIFY(listed.contains(
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return).toString(QKeySequence::NativeText)));
    }

    // The Keyboard Shortcuts sheet lists the keys that work everywhere:
    // F6 to an alert, Shift+F10 for a menu, Ctrl+Return beside Return in
    // the new-task field, Ctrl+W and Ctrl+F4 to close.
    void shortcutsSheetListsTheKeys()
    {
        QStringList listed;
        for (const KeyboardShortcutsSheet::Row &row :
            KeyboardShortcutsSheet::rows(m_fixture->app->settings()))
            listed << row.keys;
        const QString all = listed.join(u' ');
        for (const QKeySequence &keys : { QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F10),
                 QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_W),
                 QKeySequence(Qt::CTRL | Qt::Key_F4) })
            QVERIFY2(all.contains(keys.toString(QKeySequence::NativeText)), qPrintable(keys.toString()));
    }

    // The quick-capture shortcut recorder by keys: Space on "Change" starts
    // recording with the keyboard (and its ring) on the button itself, the
    // next Ctrl+letter is stored; Tab away while it records stops it, and the
    // button says so.
    void shortcutRecorderByKeys()
    {
        showWindow();
        SettingsWindow *settings = openSettingsByKeys();
        QVERIFY(settings);
        auto *general = settings->findChild<GeneralSettingsPane *>();
        QVERIFY(general);
        ShortcutRecorderButton *recorder = general->recorder();
        QPushButton *change = recorder->changeButton();
        QVERIFY(tabTo(change));

        press(Qt::Key_Space);
        QVERIFY(recorder->isRecording());
        QCOMPARE(change->text(), QStringLiteral("Press shortcut…"));
        QString fault = keyboardPlaceFault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(focus(), change);
        press(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!recorder->isRecording());
        QCOMPARE(m_fixture->app->settings().quickCaptureKey(), QStringLiteral("j"));
        QCOMPARE(change->text(), QStringLiteral("Change"));
        QCOMPARE(focus(), change);

        press(Qt::Key_Space);
        QVERIFY(recorder->isRecording());
        press(Qt::Key_Tab);
        QVERIFY(!recorder->isRecording());
        QCOMPARE(change->text(), QStringLiteral("Change"));
        QVERIFY(focus() != change);
        fault = keyboardPlaceFault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Keys after it act where the keyboard is now, not as a shortcut.
        press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_fixture->app->settings().quickCaptureKey(), QStringLiteral("j"));
    }

    void focusRingContrasts_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("control");
        for (const bool dark : { false, true }) {
            for (const char *control : { "task row", "sidebar row", "new-task field", "toolbar button" })
                QTest::addRow("%s, %s", dark ? "dark" : "light", control)
                    << dark << QString::fromLatin1(control);
        }
    }

    // The ring changes what it is drawn over by 3:1 or more, in light and
    // dark: round a task card, in the (always dark) sidebar, round the
    // new-task field and a toolbar button.
    void focusRingContrasts()
    {
        QFETCH(bool, dark);
        QFETCH(QString, control);
        addTask(QStringLiteral("Water the plants"));
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        showWindow(dark ? ThemePreference::dark : ThemePreference::light);
        QTRY_VERIFY(
            board() && board()->newTaskBar() && board()->list()->boardModel().openTasks().size() == 1);
        QWidget *target = nullptr;
        if (control == u"task row") {
            target = board()->list();
        } else if (control == u"sidebar row") {
            QTRY_VERIFY((target = sidebarRow(QStringLiteral("smart:inbox"))));
        } else if (control == u"new-task field") {
            target = board()->newTaskBar()->lineEdit();
        } else {
            const QList<QWidget *> order = content()->tabOrder();
            const auto found = std::find_if(order.cbegin(), order.cend(), [this](QWidget *widget) {
                return qobject_cast<QAbstractButton *>(widget) && !isSidebarLine(widget);
            });
            QVERIFY(found != order.cend());
            target = *found;
        }
        const auto picture = [&](Qt::FocusReason reason) {
            // Focus that comes anew, for the reason given.
            target->clearFocus();
            target->setFocus(reason);
            QTest::qWait(40);
            return window()->grab().toImage();
        };
        const QImage without = picture(Qt::MouseFocusReason);
        QVERIFY(!DSFocusRing::instance()->isShown());
        const QImage with = picture(Qt::TabFocusReason);
        QTRY_VERIFY(DSFocusRing::instance()->isShown());
        const QRectF ring = DSFocusRing::instance()->ringRect().value_or(QRectF());
        const qreal dpr = with.devicePixelRatio();
        const QRect place((ring.topLeft() * dpr).toPoint(), (ring.size() * dpr).toSize());
        const RingChange change = ringChange(without, with, place);
        QVERIFY2(change.isSeen(), qPrintable(change.describe()));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
