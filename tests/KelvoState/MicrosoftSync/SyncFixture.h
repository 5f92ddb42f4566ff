#pragma once

#include "FakeGraph/FakeGraphServer.h"
#include "GraphClient/GraphTokenStore.h"
#include "GraphClient/GraphTokens.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/MicrosoftSync/SyncScheduler.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/MemorySecretStore.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "../../support/TestStore.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <vector>

namespace kelvo::test {

// Time that moves only when a test advances it: callbacks come due in order
// of their due time (then of their request) and run inside advance().
class ManualSyncScheduler final : public SyncScheduler
{
public:
    QDateTime now() const override { return m_start.addMSecs(m_elapsed); }
    // Milliseconds since the scheduler was made.
    qint64 elapsed() const { return m_elapsed; }

    Handle after(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        auto handle = std::make_unique<QObject>();
        m_entries.push_back({ m_elapsed + std::max<qint64>(0, delay.count()), m_next++, std::move(callback),
            QPointer<QObject>(handle.get()) });
        return handle;
    }

    // Moves time on by `ms`, running each callback that comes due on the way
    // (and the event loop after each, as the program would).
    void advance(qint64 ms)
    {
        // Work already queued runs now, before time moves.
        QCoreApplication::processEvents();
        const qint64 target = m_elapsed + ms;
        for (;;) {
            auto due = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->handle && it->due <= target
                    && (due == m_entries.end() || std::pair(it->due, it->order) < std::pair(due->due, due->order)))
                    due = it;
            }
            if (due == m_entries.end())
                break;
            m_elapsed = due->due;
            std::function<void()> callback = std::move(due->callback);
            m_entries.erase(due);
            callback();
            QCoreApplication::processEvents();
        }
        std::erase_if(m_entries, [](const Entry &entry) { return !entry.handle; });
        m_elapsed = target;
        QCoreApplication::processEvents();
    }

    // Forgets every pending callback: no run, debounced or periodic, comes
    // unless a test asks for one.
    void discardPending() { m_entries.clear(); }

    // When the earliest pending callback comes due (ms since the scheduler
    // was made); none when nothing is pending.
    std::optional<qint64> nextDue() const
    {
        std::optional<qint64> next;
        for (const Entry &entry : m_entries) {
            if (entry.handle && (!next || entry.due < *next))
                next = entry.due;
        }
        return next;
    }

private:
    struct Entry
    {
        qint64 due = 0;
        quint64 order = 0;
        std::function<void()> callback;
        QPointer<QObject> handle;
    };

    const QDateTime m_start { QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc() };
    qint64 m_elapsed = 0;
    quint64 m_next = 0;
    std::vector<Entry> m_entries;
};

// The sync engine over a real store file in a temporary folder, an
// in-memory keychain, the fake Graph server and manual time. One account
// (the fake server's user) can be connected with connectAccount(); its
// Microsoft list "Tasks" is the account's default list, "Errands" another.
// Make one per test function.
class SyncFixture
{
public:
    SyncFixture()
    {
        if (!m_dir.isValid() || !server.listen())
            qFatal("Cannot set up the sync fixture");
        m_store = openTestStore(m_dir.filePath(QStringLiteral("store")), false);
        makeEngine();
    }

    ~SyncFixture() { m_engine.reset(); }

    ModelContext &context() const { return m_store->mainContext(); }
    MicrosoftSyncState &engine() const { return *m_engine; }
    QString accountID() const { return server.userID(); }

    GraphConfiguration endpoints() const
    {
        GraphConfiguration configuration { server.clientID() };
        configuration.authority = server.authority();
        configuration.graphBaseURL = server.graphBaseURL();
        return configuration;
    }

    // A new engine over the same store, keychain and time, as after a restart.
    void makeEngine()
    {
        m_engine.reset();
        m_engine = std::make_unique<MicrosoftSyncState>(context());
        m_engine->setSecretStore(secrets);
        m_engine->setScheduler(scheduler);
        m_engine->setEndpoints(endpoints());
        m_engine->setClientID([this] { return clientID; });
        QObject::connect(m_engine.get(), &MicrosoftSyncState::runStarted,
            [this] { runTimes.append(scheduler.elapsed()); });
    }

    // The program quit and started again: the store is opened anew from its
    // files and a new engine started over it; nothing of the old engine's
    // memory is left. Record pointers taken before are stale; the account's
    // lists are looked up again. The runs that start() asks for are left to
    // the test.
    void restart()
    {
        settle();
        m_engine.reset();
        m_store.reset();
        m_store = openTestStore(m_dir.filePath(QStringLiteral("store")), false);
        makeEngine();
        defaultList = errands = nullptr;
        for (TaskList *list : context().fetch<TaskList>()) {
            if (list->graphID() && list->graphID() == m_defaultListGraphID)
                defaultList = list;
            else if (list->graphID() && list->graphID() == m_errandsGraphID)
                errands = list;
        }
        m_engine->start();
        scheduler.discardPending();
        settle();
    }

    // The web-authentication function of a user who signs in at once.
    MicrosoftAuthenticator::WebAuthentication signInAtOnce()
    {
        return [this](QUrl url, QString) -> QCoro::Task<GraphResult<QUrl>> { co_return server.authorize(url); };
    }

    // Runs the engine's connect to its end.
    void connectWith(MicrosoftAuthenticator::WebAuthentication authenticate)
    {
        bool done = false;
        QCoro::connect(m_engine->connect(std::move(authenticate)), m_engine.get(), [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    }

    // Connects the fake server's user as an account with a default list and
    // one other list, in Graph and locally as a sync would leave them, without
    // a run.
    void connectAccount()
    {
        const FakeGraphServer::Tokens tokens = server.issueTokens();
        secrets.setSecret(GraphTokenStore::service(), accountID(),
            GraphTokens { tokens.accessToken, tokens.refreshToken, QDateTime::currentDateTimeUtc().addSecs(3600) }
                .toJson());
        const QString tasksID = server.addList(QStringLiteral("Tasks"), QStringLiteral("defaultList"));
        const QString errandsID = server.addList(QStringLiteral("Errands"));
        m_engine->performSyncWrite([&] {
            auto account = std::make_shared<MicrosoftAccount>(
                accountID(), QStringLiteral("test.user@example.com"), QStringLiteral("Test User"), false);
            account->setAddedAt(scheduler.now());
            context().insert(account);
            defaultList = addList(QStringLiteral("Tasks"), tasksID, QStringLiteral("defaultList"));
            errands = addList(QStringLiteral("Errands"), errandsID, std::nullopt);
        });
        m_defaultListGraphID = tasksID;
        m_errandsGraphID = errandsID;
        m_engine->recordSyncedName(tasksID, QStringLiteral("Tasks"));
        m_engine->recordSyncedName(errandsID, QStringLiteral("Errands"));
        settle();
    }

    // Connects the account, starts the engine and syncs once, as the tests of
    // runs begin; the runs the engine asks for from then on are the test's to
    // make.
    void startSynced()
    {
        connectAccount();
        m_engine->start();
        scheduler.discardPending();
        sync();
    }

    // The store's task of that title, or of that id; null when there is none.
    TodoTask *task(const QString &title) const
    {
        for (TodoTask *found : context().fetch<TodoTask>()) {
            if (found->title() == title)
                return found;
        }
        return nullptr;
    }

    TodoTask *task(const QUuid &id) const
    {
        const QList<TodoTask *> found = context().fetch(
            FetchDescriptor<TodoTask> { [&id](const TodoTask &t) { return t.id() == id; }, {}, 1 });
        return found.isEmpty() ? nullptr : found.first();
    }

    // A task made in To Do's Errands and brought here by a sync.
    TodoTask *syncedTask(const QString &title)
    {
        server.addTask(*errands->graphID(), { { QStringLiteral("title"), title } });
        sync();
        return task(title);
    }

    // A task the user adds to `list`, not saved yet.
    TodoTask *addUserTask(const QString &title, TaskList *list)
    {
        TodoTask *added = context().insert(std::make_shared<TodoTask>(title));
        added->setList(list);
        return added;
    }

    // Runs the engine's run to its end.
    void sync()
    {
        bool done = false;
        QEventLoop loop;
        QCoro::connect(m_engine->run(), m_engine.get(), [&] {
            done = true;
            loop.quit();
        });
        waitFor(loop, done, "The sync run did not end");
        settle();
    }

    // Waits for the run under way, if any, to end: events are handled as
    // they come (the fake server's answers), without polling.
    void waitWhileRunning()
    {
        QElapsedTimer waited;
        waited.start();
        QTimer wake; // wakes the wait now and then to look at the clock
        wake.start(100);
        while (m_engine->isRunning()) {
            if (waited.hasExpired(30000))
                qFatal("The sync run did not end");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // Runs `loop` until `done` (set by what quits the loop); the loop waits
    // for events instead of polling, so that requests to the fake server go
    // at its pace.
    static void waitFor(QEventLoop &loop, const bool &done, const char *failure)
    {
        if (done)
            return;
        QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
        if (loop.exec() != 0)
            qFatal("%s", failure);
    }

    TaskList *addList(const QString &name, const std::optional<QString> &graphID,
        const std::optional<QString> &wellKnownName)
    {
        auto list = std::make_shared<TaskList>(name);
        list->setSource(TaskSourceKind::microsoft);
        list->setGraphAccountID(accountID());
        list->setGraphID(graphID);
        list->setGraphWellKnownName(wellKnownName);
        return context().insert(list);
    }

    // A task of `list` as the last sync left it: in Graph and in the echo
    // hashes, saved as the engine's own write.
    TodoTask *addSyncedTask(const QString &title, TaskList *list, const QString &graphID)
    {
        TodoTask *task = nullptr;
        m_engine->performSyncWrite([&] {
            task = context().insert(std::make_shared<TodoTask>(title));
            task->setSource(TaskSourceKind::microsoft);
            task->setList(list);
            task->setGraphID(graphID);
            task->setGraphListID(list->graphID());
        });
        m_engine->recordSyncedHash(*task);
        settle();
        return task;
    }

    // Moves time on to when the engine would next run by itself (the end of
    // the account's hold, or the next try of a record or list that waits),
    // dropping the runs it asked for: the test runs the next sync itself.
    void waitForNextTry()
    {
        std::optional<QDateTime> until = m_engine->nextWakeUp();
        if (const std::optional<QDateTime> held = m_engine->throttledUntil(accountID()); held && (!until || *held > *until))
            until = held;
        scheduler.discardPending();
        if (until)
            scheduler.advance(std::max<qint64>(0, scheduler.now().msecsTo(*until)));
    }

    // Saves as the user's edit would be saved, and lets change capture run.
    void save()
    {
        saveTestStore(context());
        settle();
    }

    // Lets queued work (change processing, zero-delay runs) run.
    void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // The kind of each queued record of the account, oldest first.
    QStringList outbox() const
    {
        QStringList kinds;
        for (const GraphOutboxOp *op : m_engine->outboxOps(accountID()))
            kinds.append(op->kindRaw());
        return kinds;
    }

    bool hasStoredTokens() const
    {
        return secrets.secret(GraphTokenStore::service(), accountID()).has_value();
    }

    // The requests the fake server logged whose path matches `pattern`.
    QList<HttpRequest> requests(const QString &pattern)
    {
        return server.http().requests(QRegularExpression(pattern));
    }

    FakeGraphServer server;
    MemorySecretStore secrets;
    ManualSyncScheduler scheduler;
    QString clientID = QStringLiteral("test-client");
    QList<qint64> runTimes;
    TaskList *defaultList = nullptr;
    TaskList *errands = nullptr;

private:
    QTemporaryDir m_dir;
    QString m_defaultListGraphID;
    QString m_errandsGraphID;
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<MicrosoftSyncState> m_engine;
};

} // namespace kelvo::test
