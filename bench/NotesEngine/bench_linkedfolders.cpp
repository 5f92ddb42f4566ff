// Linked folders: scanning a folder of 10,000 Markdown files in 500 folders
// against a bare recursive walk of the same tree, and setting up the watcher
// on that tree.

#include "FileAccessKit/FolderWatcher.h"
#include "FolderTreeGenerator.h"
#include "NotesEngine/LinkedFolderScanner.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <filesystem>

using namespace kelvo;

namespace {

constexpr int folderCount = 500;
constexpr int fileCount = 10000;

const QString &treeRoot()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = dir.filePath(QStringLiteral("Linked"));
        bench::generateFolderTree(path, folderCount, fileCount);
        return path;
    }();
    return root;
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floors: a walk that only lists every entry of the tree, once with
// std::filesystem and once with QDirIterator.
qint64 walkWithFilesystem(const QString &root)
{
    qint64 entries = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root.toStdString())) {
        benchmark::DoNotOptimize(entry);
        ++entries;
    }
    return entries;
}

qint64 walkWithQDirIterator(const QString &root)
{
    qint64 entries = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++entries;
    }
    return entries;
}

int countFiles(const QList<FolderItem> &items)
{
    int count = 0;
    for (const FolderItem &item : items)
        count += item.kind == FolderItem::Kind::markdown ? 1 : countFiles(item.children);
    return count;
}

// The scan against the faster of the two walks, measured in turn in every
// iteration so that both see the same state of the page cache.
void BM_ScanAgainstBareWalk(benchmark::State &state)
{
    const QString &root = treeRoot();
    double filesystemMs = 0;
    double qdirMs = 0;
    double scanMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(walkWithFilesystem(root));
        filesystemMs += elapsedMs(timer);

        timer.restart();
        benchmark::DoNotOptimize(walkWithQDirIterator(root));
        qdirMs += elapsedMs(timer);

        timer.restart();
        const QList<FolderItem> items = LinkedFolderScanner::scan(root, QStringLiteral("assets"));
        scanMs += elapsedMs(timer);
        if (countFiles(items) != fileCount)
            state.SkipWithError("the scan missed files");
    }
    const double n = double(state.iterations());
    state.counters["floor_filesystem_ms"] = filesystemMs / n;
    state.counters["floor_qdiriterator_ms"] = qdirMs / n;
    state.counters["scan_ms"] = scanMs / n;
    state.counters["ratio"] = scanMs / std::min(filesystemMs, qdirMs);
}
BENCHMARK(BM_ScanAgainstBareWalk)->Unit(benchmark::kMillisecond)->Iterations(20);

// From create() to a watcher that covers every folder of the tree.
void BM_WatcherSetUp(benchmark::State &state)
{
    const QString &root = treeRoot();
    QObject receiver;
    double setUpMs = 0;
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto watcher = FolderWatcher::create(root, std::chrono::milliseconds(500), &receiver, [] {});
        const double ms = elapsedMs(timer);
        if (!watcher || watcher->isRescanning())
            state.SkipWithError("no inotify watches for the tree");
        setUpMs += ms;
        worstMs = std::max(worstMs, ms);
        state.PauseTiming();
        watcher.reset();
        state.ResumeTiming();
    }
    state.counters["setup_ms"] = setUpMs / double(state.iterations());
    state.counters["worst_setup_ms"] = worstMs;
}
BENCHMARK(BM_WatcherSetUp)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
