// What the main window shows frame by frame when the user clicks a view in
// the sidebar, and when the program starts into a saved view: every frame
// the window paints is grabbed from its backing store. A frame shows over the
// board's list either what the window showed before the click or the rows as
// they settle; never the new view without its rows, nor rows that then move.

#include "ShellFixture.h"
#include "../../support/FrameRecorder.h"

#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Sidebar/SidebarDropRow.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QStandardPaths>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString listName = QStringLiteral("Errands");

// Runs the event loop until nothing is left to do (the program's own timers
// aside), for at most two seconds.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    int idle = 0;
    while (timer.elapsed() < 2000 && idle < 3) {
        if (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents))
            idle = 0;
        else
            ++idle;
    }
    QTest::qWait(150);
}

} // namespace

class TestViewSwitchFrames : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;
    std::unique_ptr<FrameRecorder> m_recorder;

    MainWindow &window() const { return *m_scenes->mainWindow(); }

    // The program over a store on disk, so that it can start again on it.
    void start()
    {
        KelvoMacApp::Environment environment = m_fixture->environment();
        const QString directory = m_fixture->folder.filePath(QStringLiteral("store"));
        environment.openStore = [directory] {
            KelvoStore::Environment store = KelvoStore::Environment::standard();
            store.directory = directory;
            return KelvoStore::open(false, store);
        };
        auto started = KelvoMacApp::start(std::move(environment));
        QVERIFY2(started, started ? "" : qPrintable(started.error().message));
        m_fixture->app = started.take();
    }

    // Open tasks in no list, some due today, some important, each with
    // steps; and a list of as many: more than a screenful everywhere.
    void fill()
    {
        ModelContext &context = m_fixture->app->context();
        TaskList *list = context.insert(std::make_shared<TaskList>(listName, 0));
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 120; ++i) {
            auto task = std::make_shared<TodoTask>(
                i % 5 == 0 ? QStringLiteral("A task with a title long enough to take two lines in a narrow board %1").arg(i)
                           : QStringLiteral("Task %1 #home").arg(i));
            task->setManualOrder(i);
            task->setDueDate(now.addDays(i % 3));
            task->setIsImportant(i % 2 == 0);
            for (int s = 0; s < 3; ++s)
                std::make_shared<TaskStep>(QStringLiteral("Step %1").arg(s), s)->setTask(task.get());
            context.insert(task);
            TodoTask *listed = context.insert(std::make_shared<TodoTask>(QStringLiteral("Listed %1").arg(i)));
            listed->setList(list);
            listed->setManualOrder(1000 + i);
        }
        QVERIFY(!context.save());
    }

    void show()
    {
        m_scenes = std::make_unique<AppScenes>(*m_fixture->app);
        m_recorder = std::make_unique<FrameRecorder>(window());
        m_scenes->showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        settle();
    }

    SidebarDropRow *rowOf(const QString &name) const
    {
        for (SidebarDropRow *row : window().findChildren<SidebarDropRow *>()) {
            if (row->isVisible() && row->entry().isItemRow() && row->entry().row.label == name)
                return row;
        }
        return nullptr;
    }

    void click(const QString &name)
    {
        SidebarDropRow *row = rowOf(name);
        QVERIFY2(row, qPrintable(name));
        auto *button = row->findChild<QAbstractButton *>();
        QTest::mouseClick(button ? static_cast<QWidget *>(button) : row, Qt::LeftButton);
    }

    // The board's list in window coordinates, once it shows task rows.
    QRect listArea() const
    {
        auto *board = qobject_cast<TaskBoardView *>(window().contentView()->screen());
        if (!board)
            return {};
        const TaskBoardListView &list = *board->list();
        const TaskBoardModel &model = list.boardModel();
        bool rows = false;
        for (int row = 0; row < model.rowCount() && !rows; ++row)
            rows = model.row(row).isTask() && list.visualRect(model.index(row)).intersects(list.viewport()->rect());
        if (!rows)
            return {};
        const QWidget *viewport = list.viewport();
        return QRect(viewport->mapTo(&window(), QPoint(0, 0)), viewport->size()) & window().rect();
    }

    // Every frame shows over `area` what `before` shows there (when given)
    // or what the settled window shows; once it shows the latter, it stays.
    void checkFrames(const QRect &area, const QImage &before)
    {
        const QImage settled = m_recorder->current().copy(area);
        const QImage previous = before.isNull() ? QImage() : before.copy(area);
        bool arrived = false;
        for (qsizetype i = 0; i < m_recorder->frames().size(); ++i) {
            const QImage shown = m_recorder->frames().at(i).image.copy(area);
            if (shown == settled) {
                arrived = true;
                continue;
            }
            QVERIFY2(!arrived, qPrintable(QStringLiteral("frame %1 changed the rows shown before").arg(i)));
            QVERIFY2(!previous.isNull() && shown == previous,
                qPrintable(QStringLiteral("frame %1 of %2 shows the view without its rows")
                        .arg(i + 1)
                        .arg(m_recorder->frames().size())));
        }
        QVERIFY(arrived);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        start();
        fill();
    }

    void cleanup()
    {
        m_recorder.reset();
        m_scenes.reset();
        m_fixture.reset();
    }

    void click_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("tasks") << "My Day" << "Tasks";
        QTest::newRow("upcoming") << "My Day" << "Upcoming";
        QTest::newRow("important") << "My Day" << "Important";
        QTest::newRow("list") << "My Day" << listName;
        QTest::newRow("my day") << "Tasks" << "My Day";
        QTest::newRow("back and forth") << "Tasks" << "Important";
    }

    void click()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        show();
        click(from);
        settle();
        // Twice: the first switch to a view, and a later one.
        for (int round = 0; round < 2; ++round) {
            const QImage before = m_recorder->current();
            m_recorder->restart();
            click(to);
            settle();
            const QRect area = listArea();
            QVERIFY2(area.isValid(), "the settled board shows no task rows");
            checkFrames(area, before);
            if (QTest::currentTestFailed())
                return;
            click(from);
            settle();
        }
    }

    void startInto_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("tasks") << "Tasks";
        QTest::newRow("upcoming") << "Upcoming";
        QTest::newRow("list") << listName;
    }

    // The first frame of the window has the saved view's rows.
    void startInto()
    {
        QFETCH(QString, view);
        show();
        click(view);
        settle();
        m_recorder.reset();
        m_scenes.reset();
        // The same program again, as after a restart: the view is the last
        // one shown.
        ModelContext &context = m_fixture->app->context();
        QVERIFY(!context.save());
        m_fixture->app.reset();
        start();
        show();
        const QRect area = listArea();
        QVERIFY2(area.isValid(), "the settled board shows no task rows");
        QVERIFY(!m_recorder->frames().isEmpty());
        checkFrames(area, QImage());
    }
};

QTEST_MAIN(TestViewSwitchFrames)
#include "tst_viewswitchframes.moc"
