// The first sync of an account with 1,000 tasks in 10 lists (and its two
// empty built-in lists) against the fake Graph server on loopback, against
// the floor: the same requests made bare through the Graph client (the list
// read, and for each list its latest delta link and its task pages), with
// nothing applied to a store.

#include "../../tests/KelvoState/MicrosoftSync/SyncFixture.h"

#include "GraphClient/GraphClient.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

constexpr int listCount = 10;
constexpr int tasksPerList = 100;

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void populate(FakeGraphServer &server)
{
    for (int l = 0; l < listCount; ++l) {
        const QString list = server.addList(QStringLiteral("List %1").arg(l));
        for (int t = 0; t < tasksPerList; ++t) {
            server.addTask(list, { { QStringLiteral("title"), QStringLiteral("Task %1 of list %2").arg(t).arg(l) },
                                     { QStringLiteral("importance"), t % 3 ? QStringLiteral("normal") : QStringLiteral("high") } });
        }
    }
}

// The requests of a first sync, made bare.
void bareRequests(MicrosoftSyncState &engine, const QString &accountID)
{
    const GraphClient client = engine.client(accountID);
    const GraphResult<QList<GraphTaskListDTO>> lists = QCoro::waitFor(client.fetchTaskLists());
    if (!lists)
        qFatal("The bare list read failed");
    for (const GraphTaskListDTO &list : lists.value()) {
        if (!QCoro::waitFor(client.fetchLatestDeltaLink(list.id)) || !QCoro::waitFor(client.fetchTasks(list.id)))
            qFatal("A bare list read failed");
    }
}

void BM_FirstSync(benchmark::State &state)
{
    double syncMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        SyncFixture f;
        f.connectAccount();
        populate(f.server);

        QElapsedTimer timer;
        timer.start();
        bareRequests(f.engine(), f.accountID());
        floorMs += elapsedMs(timer);

        // Both wait in the same way: a nested event loop until the work ends.
        timer.restart();
        QCoro::waitFor(f.engine().run());
        syncMs += elapsedMs(timer);
        if (f.context().fetchCount<TodoTask>() != listCount * tasksPerList)
            qFatal("The first sync did not bring every task");
    }
    const double n = double(state.iterations());
    state.counters["first_sync_ms"] = syncMs / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["ratio"] = syncMs / floorMs;
}
BENCHMARK(BM_FirstSync)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
