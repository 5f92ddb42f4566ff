// The started program driven by the keyboard alone: a task added, reached,
// opened, renamed, closed and completed without the pointer; the settings
// window closed by key with the keyboard given back; Tab following the
// window's layout; and the design system's focus ring drawn where the
// keyboard is, light and dark.

#include "ShellFixture.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/NewTaskBar.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Shell/SettingsWindow.h"
#include "KelvoViews/Shell/SidebarColumn.h"
#include "KelvoViews/TaskViews/Detail/CompletionCircle.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoViews/TaskViews/WeekBoardView.h"
#include "KelvoViews/TaskViews/WeekDayColumn.h"
#include "KelvoViews/TaskViews/WeekTaskCardView.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "PersistenceKit/TodoTask.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

using namespace kelvo;
using namespace kelvo::test;

class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;

    WorkspaceState &workspace() const { return m_fixture->app->workspace(); }
    MainWindow *window() const { return m_scenes->mainWindow(); }
    ContentView *content() const { return window()->contentView(); }
    TaskBoardView *board() const { return qobject_cast<TaskBoardView *>(content()->screen()); }

    // A key pressed where the keyboard is, as the desktop delivers it.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    static void type(const QString &text)
    {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClicks(target, text);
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

    // From a fresh start, keys only: Ctrl+N, two tasks typed, Up into the
    // list and Up again, Return opens the task with the keyboard in its
    // title, the title edited, Escape back to the row, Space completes it,
    // the settings open and close with Escape and Ctrl+W, the keyboard back
    // on the row each time.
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

        // Up from the empty field: the last task, then the one above it.
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), list);
        TodoTask *last = currentTask(list);
        QVERIFY(last);
        QCOMPARE(last, list->boardModel().openTasks().constLast());
        press(Qt::Key_Up);
        TodoTask *task = currentTask(list);
        QVERIFY(task && task != last);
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

        // The settings close with Escape and with Ctrl+W, and give the
        // keyboard back.
        for (const auto &[key, modifiers] :
            { std::pair { Qt::Key_Escape, Qt::NoModifier }, std::pair { Qt::Key_W, Qt::ControlModifier } }) {
            press(Qt::Key_Comma, Qt::ControlModifier);
            QTRY_VERIFY(m_scenes->settingsWindow() && m_scenes->settingsWindow()->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), m_scenes->settingsWindow());
            press(key, modifiers);
            QTRY_VERIFY(!m_scenes->settingsWindow()->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), window());
            QTRY_COMPARE(QApplication::focusWidget(), list);
        }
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
        for (const auto &[title, day] :
            { Due { QStringLiteral("Dentist"), 0 }, Due { QStringLiteral("Groceries"), 0 },
                Due { QStringLiteral("Haircut"), 2 } }) {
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

    // Tab visits the sidebar, then the board, then the detail panel, top to
    // bottom there, and comes round; Backtab walks the same way back.
    void tabFollowsTheLayout()
    {
        auto *task = m_fixture->app->context().insert(std::make_shared<TodoTask>(QStringLiteral("Water the plants")));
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
        // The list and the new-task bar are on the way, the panel's title
        // first within the panel.
        QVERIFY(forward.contains(board()->list()));
        QVERIFY(forward.contains(board()->newTaskBar()->lineEdit()));
        auto *detail = qobject_cast<TaskDetailPanel *>(panel);
        const auto firstInPanel = std::find_if(forward.cbegin(), forward.cend(), [&](QWidget *w) { return regionOf(w) == 2; });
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
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
        };
        // The band's middle, on the left, right, top and bottom edges.
        const qreal out = DSFocusRing::gap + DSFocusRing::ringWidth / 2;
        const QList<QPointF> band { { ring.left() - out, ring.center().y() }, { ring.right() + out, ring.center().y() },
            { ring.center().x(), ring.top() - out }, { ring.center().x(), ring.bottom() + out } };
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
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->currentIndex()).center());
        QTRY_VERIFY(!DSFocusRing::instance()->isShown());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
