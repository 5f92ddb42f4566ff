// The program's memory with a large library: 20,000 tasks with 3 steps each in
// 30 lists, 10,000 notes of 5 KB, one note of 5,000 lines and 100 attachments
// of 1 MB. Each iteration starts a new process that opens the library and
// shows the main window; after its first paint it shows every smart view in
// turn, lets the search index catch up as it does 2 s after a start, and runs
// 10 searches, each to its hits. Beside it, in the same run, the floor: a new bare Qt process that
// opens the same two SQLite files and paints an empty window of the same size.
//
//   BM_MemoryAfterUse  first_paint_MB  peak resident memory (VmHWM) at the
//                                      first paint
//                      views_MB        the same after every smart view
//                      peak_MB         peak resident memory after every smart
//                                      view and 10 searches  (target <= 150)
//                      floor_MB        the floor's peak at its first paint
//                      ratio           peak_MB / floor_MB
//
//   BM_MemoryAfterUseLongNote   the same figures for a start that opens the
//                      note of 5,000 lines (the selection the last run left)
//                                                            (peak_MB <= 150)
//
// The peak is the process's own (VmHWM starts afresh at exec).

#include "KelvoState/Search/SearchModel.h"
#include "KelvoViews/Shell/AfterFirstPaint.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "HomeOfItsOwn.h"
#include "LibraryGenerator.h"
#include "ProgramOnLibrary.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/UserDefaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace kelvo;

namespace {

QString g_library; // the folder of the generated store

// The settings of a start that restores the long note, beside the library's
// own settings.json.
const QString longNoteSettings = QStringLiteral("/settings-long-note.json");

// Runs the event loop for `ms` milliseconds: the window paints and the work
// a view or the index started goes on.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void printPeaks(long firstPaintKB, long viewsKB)
{
    std::printf("ready %ld %ld %ld\n", firstPaintKB, viewsKB, bench::residentKB("VmHWM"));
    std::fflush(stdout);
}

void useTheProgram(KelvoMacApp &app, MainWindow *window)
{
    const long firstPaint = bench::residentKB("VmHWM");
    WorkspaceState &workspace = app.workspace();
    for (const TaskScope &scope : { TaskScope::inbox(), TaskScope::today(), TaskScope::week(),
             TaskScope::upcoming(), TaskScope::important() }) {
        workspace.setSelection(WorkspaceSelection::tasks(scope));
        window->update();
        settle(300);
    }
    const long views = bench::residentKB("VmHWM");
    // What the index does 2 s after a start: it compares every record with
    // what it holds. Searches wait for that write.
    SearchModel &search = app.searchModel();
    (void)search.update();
    const QStringList queries { QStringLiteral("task"), QStringLiteral("note 12"), QStringLiteral("markdown"),
        QStringLiteral("emphasis"), QStringLiteral("step"), QStringLiteral("list 7"),
        QStringLiteral("ordinary"), QStringLiteral("tag3"), QStringLiteral("link example"),
        QStringLiteral("sentence") };
    for (const QString &query : queries) {
        QFutureWatcher<QList<SearchHit>> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(search.search(query));
        if (!watcher.isFinished())
            loop.exec();
        benchmark::DoNotOptimize(watcher.result().size());
    }
    window->update();
    settle(100);
    printPeaks(firstPaint, views);
    QCoreApplication::exit(0);
}

int runProgram(const QString &library, const QString &settings)
{
    UserDefaults defaults(library + settings);
    const std::unique_ptr<KelvoMacApp> started = bench::startProgramOn(library, defaults);
    KelvoMacApp &app = *started;
    AppScenes scenes(app);
    MainWindow *window = scenes.mainWindow();
    afterFirstPaint(window, [&app, window] { useTheProgram(app, window); });
    scenes.showMainWindow();
    return QApplication::exec();
}

int runFloor(const QString &library)
{
    sqlite3 *databases[2] = {};
    int i = 0;
    for (const char *file : { "default.store", "device-local.store" }) {
        sqlite3_open_v2(QStringLiteral("%1/%2").arg(library, QLatin1StringView(file)).toUtf8().constData(),
            &databases[i], SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(databases[i++], "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    QMainWindow window;
    window.resize(MainWindow::defaultSize);
    afterFirstPaint(&window, [] {
        const long peak = bench::residentKB("VmHWM");
        printPeaks(peak, peak);
        QCoreApplication::exit(0);
    });
    window.show();
    const int result = QApplication::exec();
    for (sqlite3 *database : databases)
        sqlite3_close(database);
    return result;
}

struct Peaks
{
    double firstPaintMB = 0;
    double viewsMB = 0;
    double peakMB = 0;
};

// Starts this program again in `mode`, with its caches (the search index) in
// the library's folder, and reads its peaks from its "ready" line.
Peaks runChild(const QString &mode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), g_library + QStringLiteral("/cache"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { mode, g_library });
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(120000))
            qFatal("%s did not finish: %s", qPrintable(mode), child.readAllStandardError().constData());
    }
    const QList<QByteArray> fields = child.readLine().trimmed().split(' ');
    child.waitForFinished(60000);
    return { fields.value(1).toDouble() / 1024.0, fields.value(2).toDouble() / 1024.0,
        fields.value(3).toDouble() / 1024.0 };
}

// The stored selection of the long note, read once in this process before any
// child holds the store.
const QString &longNoteSelection()
{
    static const QString encoded = [] {
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = g_library;
        auto opened = KelvoStore::open(false, environment);
        if (!opened)
            qFatal("Cannot open the library: %s", qUtf8Printable(opened.error().message));
        const QList<Note *> notes = opened.value()->mainContext().fetch<Note>(
            { .predicate = [](const Note &note) { return note.title() == QStringLiteral("A long note"); } });
        if (notes.size() != 1)
            qFatal("The library has no long note");
        return WorkspaceState::encodeSelection(WorkspaceSelection::note(notes.first()->id()));
    }();
    return encoded;
}

// Writes the settings of a start into the long note: the selection a run
// leaves when it ends there. Before every start, as each run ends elsewhere.
void prepareLongNoteStart()
{
    UserDefaults defaults(g_library + longNoteSettings);
    defaults.setText(QStringLiteral("workspace.lastSelection"), longNoteSelection());
    if (!defaults.sync())
        qFatal("Cannot write %s", qUtf8Printable(defaults.filePath()));
}

void measureMemory(benchmark::State &state, const QString &mode, const std::function<void()> &prepare = {})
{
    Peaks ours;
    Peaks floor;
    for (auto _ : state) {
        if (prepare)
            prepare();
        const Peaks run = runChild(mode);
        const Peaks bare = runChild(QStringLiteral("--floor"));
        ours.firstPaintMB = std::max(ours.firstPaintMB, run.firstPaintMB);
        ours.viewsMB = std::max(ours.viewsMB, run.viewsMB);
        ours.peakMB = std::max(ours.peakMB, run.peakMB);
        floor.peakMB = std::max(floor.peakMB, bare.peakMB);
    }
    state.counters["first_paint_MB"] = ours.firstPaintMB;
    state.counters["views_MB"] = ours.viewsMB;
    state.counters["peak_MB"] = ours.peakMB;
    state.counters["floor_MB"] = floor.peakMB;
    state.counters["ratio"] = ours.peakMB / floor.peakMB;
}

void BM_MemoryAfterUse(benchmark::State &state)
{
    measureMemory(state, QStringLiteral("--program"));
}
BENCHMARK(BM_MemoryAfterUse)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemoryAfterUseLongNote(benchmark::State &state)
{
    measureMemory(state, QStringLiteral("--program-long-note"), prepareLongNoteStart);
}
BENCHMARK(BM_MemoryAfterUseLongNote)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    bench::useHomeOfItsOwn();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3) {
        QApplication app(argc, argv);
        const QString library = QString::fromLocal8Bit(argv[2]);
        if (qstrcmp(argv[1], "--program") == 0)
            return runProgram(library, QStringLiteral("/settings.json"));
        if (qstrcmp(argv[1], "--program-long-note") == 0)
            return runProgram(library, longNoteSettings);
        if (qstrcmp(argv[1], "--floor") == 0)
            return runFloor(library);
    }

    QCoreApplication app(argc, argv);
    bench::LibrarySize size;
    size.lists = 30;
    size.notes = 10000;
    size.longNoteLines = 5000;
    return bench::runOnGeneratedLibrary(argc, argv, g_library, size);
}
