// The program's start against the store benchmarks' library (20,000 tasks
// with 3 steps each, 200 lists, 2,000 notes, 100 attachments of 1 MB): each
// iteration starts a new process that opens the library, runs the whole
// start-up and shows the main window, and measures until its first paint.
// Beside it, in the same run, the floor: a new bare Qt process that opens the
// same two SQLite files and paints an empty window of the same size.
//
//   BM_ColdStart   start_ms        a new process to the main window's first
//                                  paint                       (target <= 1000)
//                  ratio           start_ms / floor_ms            (target <= 3)
//                  ratio_read      start_ms / the floor that also reads every
//                                  row the store loads          (target <= 1.5)
//                  rss_MB          resident memory after the first paint
//                                                               (target <= 100)
//                  floor_rss_MB    the same for the floor
//                  stall_ms        the longest turn of the window's event loop
//                                  in the first second after its first paint
//                                  (what a click or the window manager waits
//                                  for at most), over all iterations
//                                                               (target <= 100)
//
//   BM_ColdStartManyNotes   the same figures with the library of 20,000 tasks
//                  in 30 lists and 10,000 notes of 5 KB        (start_ms <= 300)
//
//   BM_ColdStartLarge   the same figures with the large library: 20,000 tasks
//                  with 3 steps each in 30 lists, 10,000 notes of 5 KB, 100
//                  attachments of 1 MB (whose bytes a start does not read)
//                  and one note of 5,000 lines
//                                      (ratio_read <= 1.5, rss_MB <= 100)
//
//   BM_WindowStartLarge   the program itself, the `kelvo` executable as a
//                  user starts it (in the benchmark's home of its own, its
//                  store the large library, its settings those the runs of
//                  BM_ColdStartLarge leave: the view they restore), to the
//                  first frame of its main window; floor B beside it: a Qt
//                  program that reads every row the store loads and shows an
//                  empty window of the same size. Both in the window system
//                  the benchmark runs in (a real one where DISPLAY is set).
//                  start_ms, floor_ms, ratio                  (ratio <= 1.5)
//
// The library's files are in the page cache after the first iteration, for
// the floor as for the program: "cold" means a new process, not a cold disk.

#include "KelvoViews/Shell/AfterFirstPaint.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "HomeOfItsOwn.h"
#include "LibraryGenerator.h"
#include "ProgramOnLibrary.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

using namespace kelvo;

namespace {

QString g_library; // the folder of the generated store

// The library with 10,000 notes, generated when its benchmark first runs so
// that a run filtered to the other benchmark does not wait for it.
QString generated(QTemporaryDir &folder, const bench::LibrarySize &size)
{
    if (const QString error = bench::generateLibrary(folder.path(), size); !error.isEmpty())
        qFatal("Cannot generate the library: %s", qUtf8Printable(error));
    return folder.path();
}

const QString &manyNotesLibrary()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        bench::LibrarySize size;
        size.lists = 30;
        size.notes = 10000;
        return generated(folder, size);
    }();
    return path;
}

bench::LibrarySize largeSize()
{
    bench::LibrarySize size;
    size.lists = 30;
    size.notes = 10000;
    size.longNoteLines = 5000;
    return size;
}

// The large library, generated when its benchmark first runs.
const QString &largeLibrary()
{
    static QTemporaryDir folder;
    static const QString path = generated(folder, largeSize());
    return path;
}

// How long the program runs on after its first paint while its turns are
// watched.
constexpr qint64 watchedAfterPaintNs = 1'000'000'000;

// Once `window` has painted for the first time, prints "ready <resident KB>
// <peak KB>" for the parent. Without `watchTurns` the process ends there;
// with it, it runs on for a second and then prints "stall <ms>": the longest
// gap between two ticks of a zero timer, which ticks once per turn of the
// event loop, so that whatever the program does after its first paint (the
// launch jobs among it) counts with the turn it holds.
void exitAfterFirstPaint(QWidget *window, bool watchTurns)
{
    afterFirstPaint(window, [watchTurns] {
        std::printf("ready %ld %ld\n", bench::residentKB("VmRSS"), bench::residentKB("VmHWM"));
        std::fflush(stdout);
        if (!watchTurns) {
            QCoreApplication::exit(0);
            return;
        }
        auto *tick = new QTimer(QCoreApplication::instance());
        QElapsedTimer sincePaint;
        sincePaint.start();
        tick->callOnTimeout([tick, sincePaint, last = qint64(0), longest = qint64(0)]() mutable {
            const qint64 now = sincePaint.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            if (now >= watchedAfterPaintNs) {
                tick->stop();
                std::printf("stall %f\n", double(longest) / 1e6);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }
        });
        tick->start(0);
    });
}

int runProgram(const QString &library)
{
    UserDefaults defaults(library + QStringLiteral("/settings.json"));
    const std::unique_ptr<KelvoMacApp> started = bench::startProgramOn(library, defaults);
    AppScenes scenes(*started);
    exitAfterFirstPaint(scenes.mainWindow(), true);
    scenes.showMainWindow();
    return QApplication::exec();
}

int runFloor(const QString &library, bool readRows)
{
    qint64 checksum = 0;
    sqlite3 *databases[2] = {};
    if (readRows) {
        checksum = bench::readLibraryBare(library);
    } else {
        int i = 0;
        for (const char *file : { "default.store", "device-local.store" }) {
            sqlite3_open_v2(QStringLiteral("%1/%2").arg(library, QLatin1StringView(file)).toUtf8().constData(),
                &databases[i], SQLITE_OPEN_READONLY, nullptr);
            // Opening reads nothing until the first statement.
            sqlite3_exec(databases[i++], "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
    }
    QMainWindow window;
    window.resize(MainWindow::defaultSize);
    exitAfterFirstPaint(&window, false);
    window.show();
    const int result = QApplication::exec();
    for (sqlite3 *database : databases)
        sqlite3_close(database);
    benchmark::DoNotOptimize(checksum);
    return result;
}

struct ChildRun
{
    double ms = 0;
    double rssMB = 0;
    double stallMs = 0; // from a "stall <ms>" line after the first
};

// Starts `program` and times it to its first line ("ready <resident KB>
// <peak KB>" from this program, "painted" from the program itself, which
// is then asked to quit); reads a "stall" line that follows.
ChildRun runExecutable(const QString &program, const QStringList &arguments)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(60000))
            qFatal("%s did not start: %s", qPrintable(arguments.value(0, program)),
                child.readAllStandardError().constData());
    }
    ChildRun run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    const QList<QByteArray> fields = child.readLine().trimmed().split(' ');
    run.rssMB = fields.value(1).toDouble() / 1024.0;
    if (fields.value(0) == "painted")
        child.terminate();
    if (!child.waitForFinished(60000))
        qFatal("%s did not end", qPrintable(arguments.value(0, program)));
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("stall "))
            run.stallMs = line.mid(6).trimmed().toDouble();
    }
    return run;
}

// Starts this program again in `mode` on `library` and times it to its
// "ready" line.
ChildRun runChild(const QString &mode, const QString &library)
{
    return runExecutable(QCoreApplication::applicationFilePath(), { mode, library });
}

void measureColdStart(benchmark::State &state, const QString &library)
{
    double program = 0, floor = 0, floorRead = 0, rss = 0, floorRss = 0, stall = 0;
    for (auto _ : state) {
        const ChildRun ours = runChild(QStringLiteral("--program"), library);
        const ChildRun bare = runChild(QStringLiteral("--floor"), library);
        const ChildRun bareRead = runChild(QStringLiteral("--floor-read"), library);
        program += ours.ms;
        floor += bare.ms;
        floorRead += bareRead.ms;
        rss = std::max(rss, ours.rssMB);
        floorRss = std::max(floorRss, bare.rssMB);
        stall = std::max(stall, ours.stallMs);
    }
    const double n = double(state.iterations());
    state.counters["start_ms"] = program / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = program / floor;
    state.counters["ratio_read"] = program / floorRead;
    state.counters["rss_MB"] = rss;
    state.counters["floor_rss_MB"] = floorRss;
    state.counters["stall_ms"] = stall;
}

void BM_ColdStart(benchmark::State &state)
{
    measureColdStart(state, g_library);
}
BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ColdStartManyNotes(benchmark::State &state)
{
    const QString &library = manyNotesLibrary();
    measureColdStart(state, library);
}
BENCHMARK(BM_ColdStartManyNotes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ColdStartLarge(benchmark::State &state)
{
    const QString &library = largeLibrary();
    measureColdStart(state, library);
}
BENCHMARK(BM_ColdStartLarge)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowStartLarge(benchmark::State &state)
{
    const QString &library = largeLibrary();
    // The program's data and settings folders in the benchmark's home are
    // the library's.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kelvo");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kelvo");
    QFile::remove(data);
    if (!QFile::link(library, data) || !QDir().mkpath(config))
        qFatal("Cannot lay out the program's home");
    QFile::remove(config + QStringLiteral("/settings.json"));
    if (QFile::exists(library + QStringLiteral("/settings.json"))
        && !QFile::copy(library + QStringLiteral("/settings.json"), config + QStringLiteral("/settings.json")))
        qFatal("Cannot copy the settings");
    qputenv("KELVO_REPORT_FIRST_PAINT", "1");
    double program = 0, floor = 0;
    for (auto _ : state) {
        program += runExecutable(QStringLiteral(KELVO_EXECUTABLE), {}).ms;
        floor += runChild(QStringLiteral("--floor-read"), library).ms;
    }
    qunsetenv("KELVO_REPORT_FIRST_PAINT");
    const double n = double(state.iterations());
    state.counters["start_ms"] = program / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = program / floor;
}
BENCHMARK(BM_WindowStartLarge)->Unit(benchmark::kMillisecond)->Iterations(5);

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
            return runProgram(library);
        if (qstrcmp(argv[1], "--floor") == 0)
            return runFloor(library, false);
        if (qstrcmp(argv[1], "--floor-read") == 0)
            return runFloor(library, true);
        // Leaves the ordinary or the large library in a folder of one's
        // choosing, so that the program can be profiled on it ("--program
        // FOLDER" under perf or callgrind).
        const bool ordinary = qstrcmp(argv[1], "--make-library") == 0;
        if (ordinary || qstrcmp(argv[1], "--make-large") == 0) {
            if (const QString error
                = bench::generateLibrary(library, ordinary ? bench::LibrarySize() : largeSize());
                !error.isEmpty())
                qFatal("Cannot generate the library: %s", qUtf8Printable(error));
            return 0;
        }
    }

    QCoreApplication app(argc, argv);
    return bench::runOnGeneratedLibrary(argc, argv, g_library);
}
