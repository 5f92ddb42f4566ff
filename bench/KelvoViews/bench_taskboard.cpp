// The task board over a library of 20,000 open tasks in the "Tasks" scope
// (the Inbox, so that every task is a row), each figure against a floor
// measured in the same run:
// - switching to the scope and painting the first screen, against a bare
//   QListView showing the same 20,000 titles (target: <= 50 ms, <= 3x);
// - one task edited and saved elsewhere until the board's model has taken
//   the change, against the store's own re-evaluation of the scope's query
//   for the same change (target: <= 2 ms of model work, no reset);
// - scrolling one screen and painting it, against the bare list doing the
//   same (target: <= 16 ms per frame).

#include "KelvoState/AI/AIController.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace kelvo;

namespace {

constexpr int taskCount = 20000;
constexpr QSize windowSize(820, 900);

// One library for every benchmark of the run.
struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<KelvoStore> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<WorkspaceState> workspace;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<MicrosoftSyncState> sync;
    QStringList titles;

    Library()
    {
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = dir.filePath(QStringLiteral("store"));
        store = KelvoStore::open(true, environment).take();
        context().setAutosaveEnabled(false);
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        const QDateTime base(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
        for (int i = 0; i < taskCount; ++i) {
            const QString title = (i % 7 == 0)
                ? QStringLiteral("Prepare the quarterly report #work and send it to the whole team before Friday %1").arg(i)
                : QStringLiteral("Task %1 #home").arg(i);
            auto task = std::make_shared<TodoTask>(title);
            task->setManualOrder(i);
            if (i % 3 == 0)
                task->setDueDate(base.addDays(i % 60));
            task->setIsImportant(i % 11 == 0);
            context().insert(task);
            titles.append(title);
        }
        context().save();
        QCoreApplication::processEvents();
        workspace = std::make_unique<WorkspaceState>(context(), *defaults);
        workspace->setAI(std::make_shared<AIController>(*workspace));
        settings = std::make_unique<AppSettings>(*defaults, AppSettings::Services {});
        sync = std::make_unique<MicrosoftSyncState>(context());
    }

    ModelContext &context() const { return store->mainContext(); }
    ViewEnvironment environment() const
    {
        ViewEnvironment env;
        env.context = &context();
        env.settings = settings.get();
        env.workspace = workspace.get();
        env.microsoftSync = sync.get();
        return env;
    }
};

Library &library()
{
    static Library instance;
    return instance;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The mean time per iteration of the floor benchmarks, read by the measured
// ones that follow them.
double floorFirstScreen = 0;
double floorUpdate = 0;
double floorScroll = 0;

void report(benchmark::State &state, double total, double floor, double *floorOut = nullptr)
{
    const double mean = total / double(std::max<int64_t>(1, state.iterations()));
    state.counters["ms"] = mean * 1000;
    if (floorOut)
        *floorOut = mean;
    else if (floor > 0)
        state.counters["x_floor"] = mean / floor;
}

QImage &frame()
{
    static QImage image(windowSize, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void paintOnce(QWidget &widget)
{
    widget.render(&frame());
}

// Runs the event loop until nothing is left to do: the list lays its rows
// out in batches from timers, and a batch left over from building the board
// would otherwise land in whatever is timed next.
void settle()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 100000 && dispatcher->processEvents(QEventLoop::AllEvents); ++turn) { }
}

void BM_FloorBareListFirstScreen(benchmark::State &state)
{
    Library &lib = library();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QStringListModel model(lib.titles);
        QListView view;
        view.setModel(&model);
        view.resize(windowSize);
        paintOnce(view);
        total += seconds(start);
    }
    report(state, total, 0, &floorFirstScreen);
}

void BM_TaskBoardFirstScreen(benchmark::State &state)
{
    Library &lib = library();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TaskBoardView board(TaskScope::inbox(), lib.environment(), nullptr);
        board.resize(windowSize);
        paintOnce(board);
        total += seconds(start);
    }
    report(state, total, floorFirstScreen);
}

// The store's own work for one edited task: its live query of the scope
// evaluated again.
void BM_FloorStoreQueryUpdate(benchmark::State &state)
{
    Library &lib = library();
    LiveQuery<TodoTask> query(lib.context(), TaskScope::inbox().taskQuery());
    TodoTask *task = query.results().at(taskCount / 2);
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        task->setTitle(QStringLiteral("Edited %1").arg(++i));
        lib.context().save();
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        total += seconds(start);
    }
    report(state, total, 0, &floorUpdate);
}

// The same change with a board shown: the store, the board's queries and its
// model taking the change row by row.
void BM_TaskBoardEditUpdate(benchmark::State &state)
{
    Library &lib = library();
    TaskBoardView board(TaskScope::inbox(), lib.environment(), nullptr);
    board.resize(windowSize);
    paintOnce(board);
    settle();
    int resets = 0;
    QObject::connect(&board.model(), &QAbstractItemModel::modelReset, &board, [&resets] { ++resets; });
    TodoTask *task = board.model().openTasks().at(taskCount / 2);
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        task->setTitle(QStringLiteral("Edited %1").arg(++i));
        lib.context().save();
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        total += seconds(start);
    }
    report(state, total, floorUpdate);
    state.counters["resets"] = double(resets);
}

template<typename View>
void scrollScreens(benchmark::State &state, View &view, QAbstractScrollArea &area, double *floorOut)
{
    QScrollBar *bar = area.verticalScrollBar();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int next = bar->value() + area.viewport()->height();
        if (next >= bar->maximum())
            next = 0;
        bar->setValue(next);
        paintOnce(view);
        total += seconds(start);
    }
    report(state, total, floorScroll, floorOut);
}

void BM_FloorBareListScroll(benchmark::State &state)
{
    Library &lib = library();
    QStringListModel model(lib.titles);
    QListView view;
    view.setModel(&model);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(windowSize);
    paintOnce(view);
    scrollScreens(state, view, view, &floorScroll);
}

void BM_TaskBoardScroll(benchmark::State &state)
{
    Library &lib = library();
    TaskBoardView board(TaskScope::inbox(), lib.environment(), nullptr);
    board.resize(windowSize);
    paintOnce(board);
    // Let the batched layout measure every row first.
    settle();
    scrollScreens(state, board, *board.list(), nullptr);
}

} // namespace

BENCHMARK(BM_FloorBareListFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TaskBoardFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloorStoreQueryUpdate)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TaskBoardEditUpdate)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_FloorBareListScroll)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TaskBoardScroll)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
