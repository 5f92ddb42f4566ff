// One task saved with 200 lists in 20 groups and 20,000 tasks: how long the
// sidebar takes to follow (its queries, counts and entries, and the view
// updating its rows in place), against a floor of one bare pass over the
// open tasks that reads the same fields. And the notebook tree: 2,000 notes
// in 100 notebooks four levels deep, built whole, and one note renamed; and
// the start-up library's notes, 10,000 in one notebook, built by a new
// sidebar (as at start, names never sorted before) and built again.

#include "../../tests/KelvoState/Workspace/WorkspaceFixture.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "PersistenceKit/SyncMonitor.h"
#include "SidebarStoreGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace kelvo;

namespace {

struct Setup
{
    Setup()
    {
        tasks = bench::generateSidebarStore(fixture.context(), 20, 200, 20000, fixture.now());
        fixture.commit();
        QCoreApplication::processEvents();
    }

    test::WorkspaceFixture fixture;
    AppSettings settings { fixture.workspace().defaults(), {} };
    SyncMonitor monitor { false };
    QList<TodoTask *> tasks;
};

Setup &setup()
{
    static Setup shared;
    return shared;
}

// The floor: one pass over the store's tasks reading what the counts read.
qsizetype barePass(const ModelContext &context)
{
    qsizetype sum = 0;
    for (const TodoTask *task : context.fetch<TodoTask>()) {
        if (!task->deletedAt() && !task->isCompleted())
            sum += (task->list() ? 1 : 0) + (task->isImportant() ? 1 : 0) + (task->dueDate() ? 1 : 0);
    }
    return sum;
}

// A floor's time in milliseconds, the best of a few runs of `pass`.
double floorMilliseconds(const ModelContext &context, qsizetype (*pass)(const ModelContext &) = barePass)
{
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(pass(context));
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void BM_BarePass(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(barePass(s.fixture.context()));
}

// One task toggled and saved, then the coalesced change delivered: the
// sidebar's queries, counts, entries and every row updated in place.
void BM_TaskSavedSidebarFollows(benchmark::State &state)
{
    Setup &s = setup();
    ViewEnvironment environment;
    environment.context = &s.fixture.context();
    environment.settings = &s.settings;
    environment.workspace = &s.fixture.workspace();
    environment.syncMonitor = &s.monitor;
    SidebarView view(environment);
    view.resize(220, 800);
    const QString key = QStringLiteral("smart:important");
    QWidget *const before = view.lineWidget(key);
    TodoTask *task = s.tasks[7];
    const double floor = floorMilliseconds(s.fixture.context());
    double followed = 0;
    for (auto _ : state) {
        task->setIsImportant(!task->isImportant());
        s.fixture.commit();
        // What the sidebar does: from the coalesced change to rows updated.
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        followed += timer.nsecsElapsed() / 1e6;
    }
    state.counters["follow_ms"] = benchmark::Counter(followed, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = floor;
    state.counters["ratio_to_floor"]
        = benchmark::Counter(followed / floor, benchmark::Counter::kAvgIterations);
    if (view.lineWidget(key) != before)
        state.SkipWithError("a row widget was made again");
}

// A tree of notebooks with their notes, all expanded.
struct NotesSetup
{
    NotesSetup(int notebooks, int depth, int noteCount)
    {
        notes = bench::generateNotebookTree(fixture.context(), notebooks, depth, noteCount);
        fixture.commit();
        QCoreApplication::processEvents();
    }

    test::WorkspaceFixture fixture;
    AppSettings settings { fixture.workspace().defaults(), {} };
    QList<Note *> notes;
};

// 2,000 notes in 100 notebooks, four levels deep.
NotesSetup &notesSetup()
{
    static NotesSetup shared(100, 4, 2000);
    return shared;
}

// The floor of the notebook tree: one pass over the notebooks and the notes
// reading what the rows show (name, parent, title, notebook, Trash date).
qsizetype bareNotesPass(const ModelContext &context)
{
    qsizetype sum = 0;
    for (const Notebook *notebook : context.fetch<Notebook>())
        sum += notebook->name().size() + (notebook->parent() ? 1 : 0);
    for (const Note *note : context.fetch<Note>()) {
        if (!note->deletedAt())
            sum += note->title().size() + (note->notebook() ? 1 : 0);
    }
    return sum;
}

// The sidebar over `s` built again, every entry of the tree included, as a
// change of selection does.
void measureRebuild(benchmark::State &state, NotesSetup &s)
{
    SidebarPresenter presenter(s.fixture.workspace(), s.settings);
    const double floor = floorMilliseconds(s.fixture.context(), bareNotesPass);
    double built = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        presenter.rebuild();
        built += timer.nsecsElapsed() / 1e6;
    }
    state.counters["entries"] = double(presenter.entries().size());
    state.counters["build_ms"] = benchmark::Counter(built, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = floor;
    state.counters["ratio_to_floor"] = benchmark::Counter(built / floor, benchmark::Counter::kAvgIterations);
}

void BM_NotesTreeBuild(benchmark::State &state)
{
    measureRebuild(state, notesSetup());
}

// 10,000 notes in one notebook, as the start-up library has them.
NotesSetup &largeNotesSetup()
{
    static NotesSetup shared(1, 1, 10000);
    return shared;
}

// A new sidebar over the 10,000 notes: its first build, as at start-up
// (build_ms leaves out the presenter's end).
void BM_LargeNotesFirstBuild(benchmark::State &state)
{
    NotesSetup &s = largeNotesSetup();
    const double floor = floorMilliseconds(s.fixture.context(), bareNotesPass);
    double built = 0;
    qsizetype entries = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SidebarPresenter presenter(s.fixture.workspace(), s.settings);
        built += timer.nsecsElapsed() / 1e6;
        entries = presenter.entries().size();
    }
    state.counters["entries"] = double(entries);
    state.counters["build_ms"] = benchmark::Counter(built, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = floor;
    state.counters["ratio_to_floor"] = benchmark::Counter(built / floor, benchmark::Counter::kAvgIterations);
}

void BM_LargeNotesRebuild(benchmark::State &state)
{
    measureRebuild(state, largeNotesSetup());
}

// One note renamed: from the coalesced change to the rows updated in place.
void BM_NoteRenamed(benchmark::State &state)
{
    NotesSetup &s = notesSetup();
    ViewEnvironment environment;
    environment.context = &s.fixture.context();
    environment.settings = &s.settings;
    environment.workspace = &s.fixture.workspace();
    SidebarView view(environment);
    view.resize(220, 800);
    // Laid out once and scrolled to the note (only lines near the visible
    // part of the column have widgets), then hidden again: what is measured
    // is the sidebar's work, not painting.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    Note *note = s.notes[123];
    const QString key = QStringLiteral("note:") + note->id().toString(QUuid::WithoutBraces).toUpper();
    QWidget *const before = view.scrollToLine(key);
    QCoreApplication::processEvents();
    view.hide();
    const QString title = note->title();
    int round = 0;
    double followed = 0;
    for (auto _ : state) {
        // A title that keeps the note's place among its siblings, so that its
        // row stays in view.
        note->setTitle(title + QStringLiteral(" renamed %1").arg(++round));
        s.fixture.commit();
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        followed += timer.nsecsElapsed() / 1e6;
    }
    const double floor = floorMilliseconds(s.fixture.context(), bareNotesPass);
    state.counters["follow_ms"] = benchmark::Counter(followed, benchmark::Counter::kAvgIterations);
    state.counters["floor_ms"] = floor;
    state.counters["ratio_to_floor"] = benchmark::Counter(followed / floor, benchmark::Counter::kAvgIterations);
    if (!before || view.lineWidget(key) != before)
        state.SkipWithError("the note's row was made again");
}

BENCHMARK(BM_BarePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesTreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeNotesFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeNotesRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteRenamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskSavedSidebarFollows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
