// The object store against a generated library of 20,000 tasks (3 steps each),
// 200 lists, 2,000 notes of about 5 KB and 100 attachments of 1 MB. Each figure
// is measured beside its floor in the same run and reported as a ratio:
//
//   BM_OpenStore        opening the store / a bare sequential read of the same
//                       rows through SQLite                       (target <= 3)
//   BM_EditTitleAndSave editing one title and saving / a bare single-row
//                       UPDATE in its own transaction             (target <= 5)
//   BM_LiveQueryAfterEdit  one change, then the re-evaluation of a live query
//                       over all open tasks: median_ms            (target <= 2)
//   BM_PeakMemoryAfterOpen peak resident memory of a process that opened the
//                       store, attachment bytes not loaded: peak_MB (target <= 150)

#include "LibraryGenerator.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kelvo;

namespace {

QString g_library; // the folder of the generated store

std::unique_ptr<KelvoStore> openLibrary()
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = g_library;
    auto opened = KelvoStore::open(false, environment);
    if (!opened)
        qFatal("Cannot open the library: %s", qUtf8Printable(opened.error().message));
    opened.value()->mainContext().setAutosaveEnabled(false);
    return opened.take();
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The mean of both figures per iteration and the store's time over the floor's.
void reportRatio(benchmark::State &state, double floorMs, double storeMs)
{
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floorMs / n;
    state.counters["store_ms"] = storeMs / n;
    state.counters["ratio"] = storeMs / floorMs;
}

void BM_OpenStore(benchmark::State &state)
{
    double floorMs = 0;
    double oursMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(bench::readLibraryBare(g_library));
        floorMs += elapsedMs(timer);

        timer.restart();
        auto store = openLibrary();
        benchmark::DoNotOptimize(store->mainContext().fetchCount<TodoTask>());
        store.reset();
        oursMs += elapsedMs(timer);
    }
    reportRatio(state, floorMs, oursMs);
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EditTitleAndSave(benchmark::State &state)
{
    auto store = openLibrary();
    ModelContext &context = store->mainContext();
    const QList<TodoTask *> tasks = context.fetch<TodoTask>();

    sqlite3 *db = nullptr;
    sqlite3_open_v2(QStringLiteral("%1/default.store").arg(g_library).toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE, nullptr);
    // The same settings as the store's own connection.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA busy_timeout = 5000",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE \"TodoTask\" SET \"title\" = ? WHERE \"pk\" = ?", -1, &update, nullptr);

    double floorMs = 0;
    double oursMs = 0;
    qint64 i = 0;
    for (auto _ : state) {
        const QByteArray title = QByteArray("Edited title ") + QByteArray::number(i);
        QElapsedTimer timer;
        timer.start();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(update, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, 1 + (i * 7919) % tasks.size());
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        floorMs += elapsedMs(timer);

        timer.restart();
        tasks[(i * 104729) % tasks.size()]->setTitle(QString::fromUtf8(title));
        if (context.save())
            state.SkipWithError("save failed");
        oursMs += elapsedMs(timer);
        ++i;
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    reportRatio(state, floorMs, oursMs);
}
BENCHMARK(BM_EditTitleAndSave)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_LiveQueryAfterEdit(benchmark::State &state)
{
    auto store = openLibrary();
    ModelContext &context = store->mainContext();
    // The open tasks of every list, as the task board shows them.
    LiveQuery<TodoTask> open(context,
        { [](const TodoTask &task) { return task.isOpen(); },
            { SortDescriptor<TodoTask>::by(&TodoTask::isImportant, Qt::DescendingOrder),
                SortDescriptor<TodoTask>::by(&TodoTask::manualOrder) },
            {} });
    const QList<TodoTask *> tasks = open.results();
    int updates = 0;
    QObject::connect(&open, &LiveQueryBase::resultsChanged, &open, [&updates] { ++updates; });
    std::vector<double> samples;
    qint64 i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TodoTask *task = tasks[(i * 7919) % tasks.size()];
        task->setIsImportant(!task->isImportant());
        QCoreApplication::processEvents(); // the coalesced change, then the query
        samples.push_back(elapsedMs(timer));
        ++i;
    }
    if (updates != state.iterations())
        state.SkipWithError("the live query missed a change");
    state.counters["open_tasks"] = double(open.results().size());
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_LiveQueryAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(200);

// Runs this program again to open the store in a fresh process and reads its
// peak resident memory; a second run that does not open gives the floor.
void BM_PeakMemoryAfterOpen(benchmark::State &state)
{
    auto peakOf = [](const QString &mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { mode, g_library });
        child.waitForFinished(120000);
        return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
    };
    double peak = 0;
    double floor = 0;
    for (auto _ : state) {
        peak = peakOf(QStringLiteral("--peak-after-open"));
        floor = peakOf(QStringLiteral("--peak-without-open"));
    }
    state.counters["peak_MB"] = peak;
    state.counters["process_floor_MB"] = floor;
}
BENCHMARK(BM_PeakMemoryAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3
        && (qstrcmp(argv[1], "--peak-after-open") == 0 || qstrcmp(argv[1], "--peak-without-open") == 0)) {
        g_library = QString::fromLocal8Bit(argv[2]);
        std::unique_ptr<KelvoStore> store;
        if (qstrcmp(argv[1], "--peak-after-open") == 0)
            store = openLibrary();
        std::printf("%ld\n", bench::residentKB("VmHWM"));
        return 0;
    }

    return bench::runOnGeneratedLibrary(argc, argv, g_library);
}
