// The external task mirror over a linked folder of 10,000 Markdown files in
// 500 folders, 5,000 of them holding a task line bound to its task:
// - a pass that finds nothing changed, against reading every file bare (the
//   floor): read from nothing (the first pass of a run), with the markers
//   kept from the previous pass and every file's stamp compared (a folder
//   that is not watched), and with the markers kept and the watcher
//   reporting nothing (a watched folder);
// - the pass after one file changed, as a watcher event brings it (the
//   changed path reported), in milliseconds and against the same floor.

#include "FolderTreeGenerator.h"
#include "NotesEngine/LinkedFolderScanner.h"
#include "NotesEngine/TaskMirrorEngine.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

using namespace kelvo;

namespace {

constexpr int folderCount = 500;
constexpr int fileCount = 10000;
constexpr int markerCount = 5000;

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString markerLine(int n, bool done)
{
    return QStringLiteral("- [%1] Task number %2 <!-- kelvo:task:%3 -->\n")
        .arg(done ? QLatin1Char('x') : QLatin1Char(' '))
        .arg(n)
        .arg(QStringLiteral("0000%1-0000-4000-8000-000000000000").arg(n, 4, 10, QLatin1Char('0')));
}

// The folder, its tree, and a store whose tasks and links match every task
// line already (the first pass made them), with every file old enough for
// its markers to be kept between passes.
struct Library
{
    QTemporaryDir dir;
    QString root;
    LinkedFolder folder;
    QStringList files;
    std::unique_ptr<KelvoStore> store;

    Library()
    {
        root = dir.filePath(QStringLiteral("Linked"));
        bench::generateFolderTree(root, folderCount, fileCount);
        folder.refID = QUuid::createUuid();
        folder.rootPath = root;
        folder.assetFolderName = QStringLiteral("assets");
        folder.items = LinkedFolderScanner::scan(root, folder.assetFolderName);
        files = markdownFilePaths(folder.items);
        for (int n = 0; n < markerCount; ++n) {
            QFile file(files.at(n * 2));
            if (!file.open(QIODevice::Append))
                qFatal("Cannot write the library");
            file.write(markerLine(n, n % 3 == 0).toUtf8());
        }
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = dir.filePath(QStringLiteral("store"));
        StoreResult<std::unique_ptr<KelvoStore>> opened = KelvoStore::open(true, environment);
        if (!opened)
            qFatal("Cannot open the store: %s", qUtf8Printable(opened.error().message));
        store = opened.take();
        store->mainContext().setAutosaveEnabled(false);
        TaskMirrorEngine engine(store->mainContext());
        engine.runPass({ folder }, true, QDateTime::currentDateTimeUtc());
        if (store->mainContext().fetchCount<TaskNoteLink>() != markerCount)
            qFatal("The first pass did not bind every task line");
        // Files changed within the last seconds are read at every pass.
        QThread::sleep(4);
    }

    ModelContext &context() const { return store->mainContext(); }
};

Library &library()
{
    static Library instance;
    return instance;
}

// The floor: every file opened, read whole and closed, nothing decoded.
qint64 readEveryFileBare(const QStringList &files)
{
    qint64 bytes = 0;
    char buffer[65536];
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            bytes += n;
        ::close(fd);
    }
    return bytes;
}

void BM_MirrorPassNothingChanged(benchmark::State &state)
{
    Library &lib = library();
    TaskMirrorEngine warm(lib.context());
    warm.runPass({ lib.folder }, true, QDateTime::currentDateTimeUtc());
    double floorMs = 0;
    double coldMs = 0;
    double warmMs = 0;
    double watchedMs = 0;
    const FolderWatcher::Changes nothing;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(readEveryFileBare(lib.files));
        floorMs += elapsedMs(timer);

        TaskMirrorEngine cold(lib.context());
        timer.restart();
        const bool coldChanged = cold.runPass({ lib.folder }, true, QDateTime::currentDateTimeUtc());
        coldMs += elapsedMs(timer);

        timer.restart();
        const bool warmChanged = warm.runPass({ lib.folder }, true, QDateTime::currentDateTimeUtc());
        warmMs += elapsedMs(timer);

        timer.restart();
        const bool watchedChanged = warm.runPass({ lib.folder }, true, QDateTime::currentDateTimeUtc(), &nothing);
        watchedMs += elapsedMs(timer);
        if (coldChanged || warmChanged || watchedChanged)
            state.SkipWithError("a pass over unchanged files changed something");
    }
    const double n = double(state.iterations());
    state.counters["floor_read_ms"] = floorMs / n;
    state.counters["first_pass_ms"] = coldMs / n;
    state.counters["stamps_pass_ms"] = warmMs / n;
    state.counters["watched_pass_ms"] = watchedMs / n;
    state.counters["ratio_first"] = coldMs / floorMs;
    state.counters["ratio_stamps"] = warmMs / floorMs;
    state.counters["ratio_watched"] = watchedMs / floorMs;
}
BENCHMARK(BM_MirrorPassNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

// One task line ticked or unticked in a file between passes; the pass must
// complete or reopen its task.
void BM_MirrorPassOneFileChanged(benchmark::State &state)
{
    Library &lib = library();
    TaskMirrorEngine engine(lib.context());
    engine.runPass({ lib.folder }, true, QDateTime::currentDateTimeUtc());
    double passMs = 0;
    double worstMs = 0;
    double rescanMs = 0;
    double floorMs = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The floor, for a figure that travels between machines.
        QElapsedTimer floorTimer;
        floorTimer.start();
        benchmark::DoNotOptimize(readEveryFileBare(lib.files));
        floorMs += elapsedMs(floorTimer);

        const int n = 2 * (round % 50) + 1; // changes tasks 1, 3, 5, ...
        const QString path = lib.files.at(n * 2);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read a file");
        QByteArray text = file.readAll();
        file.close();
        const QByteArray open = "- [ ] Task number " + QByteArray::number(n) + " ";
        const QByteArray done = "- [x] Task number " + QByteArray::number(n) + " ";
        text = text.contains(open) ? text.replace(open, done) : text.replace(done, open);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.SkipWithError("cannot write a file");
        file.write(text);
        file.close();
        ++round;
        // What the watcher's event costs besides the pass: the rescan.
        QElapsedTimer timer;
        timer.start();
        lib.folder.items = LinkedFolderScanner::scan(lib.root, lib.folder.assetFolderName);
        rescanMs += elapsedMs(timer);
        state.ResumeTiming();

        timer.restart();
        const FolderWatcher::Changes reported { { path }, false };
        const bool changed = engine.runPass({ lib.folder }, true, QDateTime::currentDateTimeUtc(), &reported);
        const double ms = elapsedMs(timer);
        passMs += ms;
        worstMs = std::max(worstMs, ms);
        if (!changed)
            state.SkipWithError("the pass missed the changed line");
    }
    const double n = double(state.iterations());
    state.counters["pass_ms"] = passMs / n;
    state.counters["worst_pass_ms"] = worstMs;
    state.counters["rescan_ms"] = rescanMs / n;
    state.counters["floor_read_ms"] = floorMs / n;
    state.counters["ratio_pass"] = passMs / floorMs;
}
BENCHMARK(BM_MirrorPassOneFileChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
