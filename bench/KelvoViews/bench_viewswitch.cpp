// Switching the main window's content from one view to another, through the
// whole program: the sidebar's selection changes, the content view makes the
// new screen (the task board: its state's queries, the model's rows, the
// painted list), and the window paints. The program runs as it does for a
// user (KelvoMacApp, the main window of AppScenes) on a library of 20,000
// open tasks filed under no list (so that the Tasks view lists every one of
// them), half of them due on one of 60 days, beside 30 lists of 100 tasks
// each. Each figure against its floor in the same run:
//
//   BM_FloorBareList       a plain QListView showing the same 20,000 titles
//                          in place of the previous content of a shown
//                          window, from its creation to its first paint
//   BM_SwitchTo/<view>     from the sidebar's selection change (My Day to
//                          Tasks or Upcoming) to the end of the first paint
//                          of the new board that shows task rows
//                          ms         (target <= 100)
//                          x_floor    ms / the bare list's   (target <= 3)
//                          blank      paints of the new board's list that
//                                     showed none of its task rows, from the
//                                     click until everything is loaded
//                                     (target 0)
//                          first_ms   the first of these switches after the
//                                     program's start
//                          loaded_ms  until the board holds every row and
//                                     nothing is left to do, for reference
//                          stall_ms   the longest turn of the event loop
//                                     after the first paint until then: how
//                                     long a click or a paint waits at most
//                                     while the rest loads
//
// The program's start and the generated library are outside every timing.

#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kelvo;

namespace {

constexpr int inboxTasks = 20000;
constexpr int listCount = 30;
constexpr int tasksPerList = 100;

QString g_folder;
QStringList g_titles;

void generate(const QString &folder)
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    auto opened = KelvoStore::open(false, environment);
    if (!opened)
        qFatal("cannot open the store: %s", qUtf8Printable(opened.error().message));
    ModelContext &context = opened.value()->mainContext();
    context.setAutosaveEnabled(false);
    const QDateTime base = QDateTime::currentDateTime().addDays(-5);
    int order = 0;
    for (int l = 0; l < listCount; ++l) {
        TaskList *list = context.insert(std::make_shared<TaskList>(QStringLiteral("List %1").arg(l + 1), l));
        for (int t = 0; t < tasksPerList; ++t) {
            TodoTask *task = context.insert(std::make_shared<TodoTask>(QStringLiteral("Listed task %1.%2").arg(l).arg(t)));
            task->setList(list);
            task->setManualOrder(order++);
        }
    }
    for (int i = 0; i < inboxTasks; ++i) {
        const QString title = (i % 7 == 0)
            ? QStringLiteral("Prepare the quarterly report #work and send it to the whole team before Friday %1").arg(i)
            : QStringLiteral("Task %1 #home").arg(i);
        TodoTask *task = context.insert(std::make_shared<TodoTask>(title));
        task->setManualOrder(order++);
        if (i % 2 == 0)
            task->setDueDate(base.addDays(i % 60));
        task->setIsImportant(i % 11 == 0);
        g_titles << title;
    }
    if (auto error = context.save())
        qFatal("cannot save the library: %s", qUtf8Printable(error->message));
}

// Runs the event loop until it has nothing left to do, or `limitMs` passed
// (the program keeps timers of its own). Returns the longest turn in ms: how
// long input and paints waited at most meanwhile.
double settle(int limitMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    double longest = 0;
    while (timer.elapsed() < limitMs) {
        QElapsedTimer turn;
        turn.start();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    return longest;
}

// Watches the paints of the main window's content: whether a paint of the
// board's list showed task rows, and how many paints showed the content area
// empty (neither the old screen nor rows of the new one).
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(ContentView &content)
        : m_content(content)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    void arm(QWidget *oldScreen)
    {
        m_oldScreen = oldScreen;
        m_rowsPainted = false;
        m_blank = 0;
        m_paints = 0;
    }
    int paints() const { return m_paints; }
    bool rowsPainted() const { return m_rowsPainted; }
    int blank() const { return m_blank; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isVisible())
            return false;
        auto *board = qobject_cast<TaskBoardView *>(m_content.screen());
        if (!board || board == m_oldScreen) {
            return false;
        }
        if (widget != board->list()->viewport())
            return false;
        if (showsTaskRows(*board->list()))
            m_rowsPainted = true;
        else
            ++m_blank;
        ++m_paints;
        return false;
    }

private:
    static bool showsTaskRows(const TaskBoardListView &list)
    {
        const TaskBoardModel &model = list.boardModel();
        for (int row = 0; row < std::min(model.rowCount(), 200); ++row) {
            if (model.row(row).isTask() && list.visualRect(model.index(row)).intersects(list.viewport()->rect()))
                return true;
        }
        return false;
    }

    ContentView &m_content;
    QPointer<QWidget> m_oldScreen;
    bool m_rowsPainted = false;
    int m_blank = 0;
    int m_paints = 0;
};

struct Program
{
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KelvoMacApp> app;
    std::unique_ptr<AppScenes> scenes;

    Program()
    {
        QApplication::setApplicationName(QStringLiteral("Kelvo"));
        QApplication::setOrganizationDomain(QStringLiteral("kelvo.app"));
        defaults = std::make_unique<UserDefaults>(g_folder + QStringLiteral("/settings.json"));
        KelvoMacApp::Environment environment = KelvoMacApp::Environment::standard();
        environment.openStore = [] {
            KelvoStore::Environment store = KelvoStore::Environment::standard();
            store.directory = g_folder;
            return KelvoStore::open(false, store);
        };
        environment.defaults = defaults.get();
        auto started = KelvoMacApp::start(std::move(environment));
        if (!started)
            qFatal("cannot start: %s", qUtf8Printable(started.error().message));
        app = started.take();
        scenes = std::make_unique<AppScenes>(*app);
        scenes->showMainWindow();
        settle();
    }

    ContentView &content() const { return *scenes->mainWindow()->contentView(); }
    // A click on the sidebar's row of `scope`.
    void clickSidebar(const TaskScope &scope) const
    {
        auto *view = content().findChild<SidebarView *>();
        if (!view)
            qFatal("no sidebar");
        SidebarPresenter &presenter = view->presenter();
        for (const SidebarEntry &entry : presenter.entries()) {
            if (entry.kind == SidebarEntry::Kind::smartRow && entry.scope == scope) {
                // A copy: the click rebuilds the entries.
                const SidebarEntry clicked = entry;
                presenter.activate(clicked);
                return;
            }
        }
        qFatal("no sidebar row for the view");
    }
};

Program &program()
{
    static Program *made = new Program; // the store's files stay open to the end
    return *made;
}

double g_floorMs = 0;

// The floor: in a window that is shown already, a plain QListView of the
// same 20,000 titles takes the place of the previous content, as the board
// takes the place of the previous screen; timed to the end of its first
// paint.
void BM_FloorBareList(benchmark::State &state)
{
    program();
    QWidget window;
    window.resize(MainWindow::defaultSize);
    auto *previous = new QWidget(&window);
    window.show();
    settle(500);
    struct Watch final : QObject
    {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *model = new QStringListModel(g_titles);
        auto *view = new QListView(&window);
        model->setParent(view);
        watch.painted = false;
        view->viewport()->installEventFilter(&watch);
        view->setModel(model);
        view->setGeometry(window.rect());
        delete previous;
        view->show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        total += double(timer.nsecsElapsed()) / 1e6;
        previous = view;
        state.PauseTiming();
        settle(500);
        state.ResumeTiming();
    }
    g_floorMs = total / double(state.iterations());
    state.counters["ms"] = g_floorMs;
}

void BM_SwitchTo(benchmark::State &state, TaskScope scope)
{
    Program &p = program();
    PaintWatch watch(p.content());
    double total = 0, loaded = 0, first = -1, stall = 0;
    int blank = 0, paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.clickSidebar(TaskScope::today());
        settle();
        watch.arm(p.content().screen());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        p.clickSidebar(scope);
        while (!watch.rowsPainted()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (timer.elapsed() > 60000)
                qFatal("the board never painted its rows");
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (first < 0)
            first = ms;
        total += ms;
        stall = std::max(stall, settle());
        loaded += double(timer.nsecsElapsed()) / 1e6;
        blank += watch.blank();
        paints += watch.paints();
    }
    const double n = double(state.iterations());
    state.counters["ms"] = total / n;
    if (g_floorMs > 0)
        state.counters["x_floor"] = total / n / g_floorMs;
    state.counters["blank"] = blank;
    state.counters["paints"] = paints;
    state.counters["loaded_ms"] = loaded / n;
    state.counters["first_ms"] = first;
    state.counters["stall_ms"] = stall;
}

} // namespace

BENCHMARK(BM_FloorBareList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SwitchTo, tasks, TaskScope::inbox())->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SwitchTo, upcoming, TaskScope::upcoming())->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    g_folder = folder.path();
    generate(g_folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
