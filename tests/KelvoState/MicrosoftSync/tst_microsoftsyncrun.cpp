#include "SyncFixture.h"

#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/UuidString.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Status = MicrosoftSyncState::SyncStatus;

} // namespace

class TestMicrosoftSyncRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    QString errandsID() const { return *f->errands->graphID(); }
    QList<TodoTask *> tasks() const { return f->context().fetch<TodoTask>(); }

    // "Milk" in Errands, synced, then renamed "Oat milk" here and saved: its
    // update waits in the outbox. Its Graph id.
    QString milkEditedHere()
    {
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->sync();
        localTask(QStringLiteral("Milk"))->setTitle(QStringLiteral("Oat milk"));
        f->save();
        return milk;
    }

    // Syncs each time the engine would run by itself, `count` times at
    // most; the wait before each of those runs, in seconds.
    QList<qint64> nextTries(int count)
    {
        QList<qint64> waits;
        while (const std::optional<QDateTime> next = f->engine().nextWakeUp()) {
            if (waits.size() == count)
                break;
            waits.append(f->scheduler.now().secsTo(*next));
            f->waitForNextTry();
            f->sync();
        }
        return waits;
    }

    TodoTask *taskWithID(const QUuid &id) const { return f->task(id); }
    TodoTask *localTask(const QString &title) const { return f->task(title); }

    QList<HttpRequest> requests(const QString &pattern) const { return f->requests(pattern); }

    Status status() const { return f->engine().status().statuses().value(f->accountID()); }

    // Moves time past the account's back-off.
    void waitOutBackOff()
    {
        if (const std::optional<QDateTime> until = f->engine().throttledUntil(f->accountID())) {
            f->scheduler.discardPending();
            f->scheduler.advance(f->scheduler.now().msecsTo(*until));
        }
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        f->startSynced();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        f->server.http().clearLog();
    }
    void cleanup() { f.reset(); }

    // --- two-way sync ----------------------------------------------------------

    void localChangesReachGraph()
    {
        TodoTask *task = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Bread")));
        task->setList(f->errands);
        f->save();
        f->sync();
        QVERIFY(task->graphID());
        QCOMPARE(f->server.task(errandsID(), *task->graphID())->value(QStringLiteral("title")).toString(),
            QStringLiteral("Bread"));
        QVERIFY(f->outbox().isEmpty());

        task->setTitle(QStringLiteral("Rye bread"));
        f->save();
        f->sync();
        QCOMPARE(f->server.task(errandsID(), *task->graphID())->value(QStringLiteral("title")).toString(),
            QStringLiteral("Rye bread"));
        // Synced content is not sent again.
        f->server.http().clearLog();
        f->sync();
        QVERIFY(requests(QStringLiteral("/tasks/(?!delta)")).isEmpty());
    }

    void remoteChangesArrive()
    {
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->sync();
        TodoTask *task = localTask(QStringLiteral("Milk"));
        QVERIFY(task);
        QCOMPARE(task->list(), f->errands);
        QCOMPARE(task->source(), TaskSourceKind::microsoft);

        f->server.renameList(errandsID(), QStringLiteral("Chores"));
        f->server.updateTask(errandsID(), milk,
            { { QStringLiteral("title"), QStringLiteral("Oat milk") }, { QStringLiteral("importance"), QStringLiteral("high") } });
        f->server.addChecklistItem(errandsID(), milk, QStringLiteral("Two litres"), true);
        f->server.addAttachment(errandsID(), milk, QStringLiteral("list.txt"), QStringLiteral("text/plain"), "oats");
        f->sync();
        QCOMPARE(f->errands->name(), QStringLiteral("Chores"));
        QCOMPARE(task->title(), QStringLiteral("Oat milk"));
        QVERIFY(task->isImportant());
        QCOMPARE(task->steps().size(), 1);
        QVERIFY(task->steps().first()->isCompleted());
        QCOMPARE(task->attachments().size(), 1);
        QCOMPARE(task->attachments().first()->data(), QByteArray("oats"));
        // The pull's writes are not sent back.
        QVERIFY(f->outbox().isEmpty());
        f->server.http().clearLog();
        f->sync();
        QVERIFY(requests(QStringLiteral("/tasks/(?!delta)")).isEmpty());
    }

    // A remote removal wins, even over a queued local edit.
    void remoteDeleteRemovesTheTask()
    {
        const QString milk = milkEditedHere();
        f->server.removeTask(errandsID(), milk);
        f->sync();
        QVERIFY(!localTask(QStringLiteral("Oat milk")));
        QVERIFY(f->outbox().isEmpty());
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // An edit saved while the run reads Graph (here: when the delta request
    // arrives) is not overwritten by the remote change, nor forgotten.
    void editDuringThePullSurvives()
    {
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->sync();
        TodoTask *task = localTask(QStringLiteral("Milk"));
        f->server.updateTask(errandsID(), milk, { { QStringLiteral("title"), QStringLiteral("Remote milk") } });
        const QMetaObject::Connection edit = connect(&f->server.http(), &FakeHttpServer::requestReceived, this,
            [&](const HttpRequest &request) {
                if (request.path.endsWith(u"/delta") && task->title() == u"Milk")
                    task->setTitle(QStringLiteral("My milk"));
            });
        f->sync();
        disconnect(edit);
        QCOMPARE(task->title(), QStringLiteral("My milk"));
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });
        f->sync();
        QCOMPARE(f->server.task(errandsID(), milk)->value(QStringLiteral("title")).toString(), QStringLiteral("My milk"));
        QCOMPARE(task->title(), QStringLiteral("My milk"));
    }

    // A task trashed while the run reads Graph is not brought back by the
    // remote change, and goes from Graph at the next run.
    void queuedDeleteIsNotResurrected()
    {
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->sync();
        TodoTask *task = localTask(QStringLiteral("Milk"));
        f->server.updateTask(errandsID(), milk, { { QStringLiteral("title"), QStringLiteral("Remote milk") } });
        bool trashed = false;
        const QMetaObject::Connection trash = connect(&f->server.http(), &FakeHttpServer::requestReceived, this,
            [&](const HttpRequest &request) {
                if (request.path.endsWith(u"/delta") && !trashed) {
                    trashed = true;
                    task->setDeletedAt(f->scheduler.now());
                }
            });
        f->sync();
        disconnect(trash);
        QVERIFY(tasks().isEmpty());
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("deleteTask") });
        f->sync();
        QVERIFY(tasks().isEmpty());
        QVERIFY(f->server.taskIDs(errandsID()).isEmpty());
    }

    // A task trashed, or deleted for good, while Graph makes it: the copy
    // Graph made goes too, and nothing of it is left on either side.
    // A task that leaves the account while Graph makes it (trashed, deleted
    // for good, or moved out of the account's lists as the user confirms)
    // goes from To Do, as it would had Graph made it before; one moved to
    // another account before its create went is not sent to this one at all.
    void goneWhileItsCreateIsOnItsWay_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("inFlight"); // else before the run
        QTest::newRow("moved to the Trash") << "trash" << true;
        QTest::newRow("deleted for good") << "delete" << true;
        QTest::newRow("moved to a local list") << "local list" << true;
        QTest::newRow("moved to another account's list") << "other account" << true;
        QTest::newRow("moved to another account's list before the create") << "other account" << false;
    }

    void goneWhileItsCreateIsOnItsWay()
    {
        QFETCH(QString, act);
        QFETCH(bool, inFlight);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        WorkspaceState workspace(f->context(), defaults);
        TaskList *target = nullptr;
        const QString otherAccount = QStringLiteral("other-account");
        if (act == u"local list") {
            target = f->context().insert(std::make_shared<TaskList>(QStringLiteral("Home")));
        } else if (act == u"other account") {
            // Connected, but signed out: what is queued for it waits.
            f->engine().performSyncWrite([&] {
                f->context().insert(std::make_shared<MicrosoftAccount>(otherAccount,
                    QStringLiteral("other@example.com"), QStringLiteral("Other User"), false));
                target = f->context().insert(std::make_shared<TaskList>(QStringLiteral("Their errands")));
                target->setSource(TaskSourceKind::microsoft);
                target->setGraphAccountID(otherAccount);
                target->setGraphID(QStringLiteral("their-errands"));
            });
        }
        TodoTask *task = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Bread")));
        task->setList(f->errands);
        f->save();
        f->scheduler.discardPending();
        const QUuid taskID = task->id();
        // Graph takes 800 ms to answer the create; the user acts meanwhile.
        f->server.http().addFault(
            { "POST", QRegularExpression(QStringLiteral("/tasks$")), 0, {}, {}, 800, false, 0, 1 });
        bool acted = false;
        const auto actNow = [&] {
            acted = true;
            if (act == u"delete") {
                f->context().deleteRecord(task);
            } else if (act == u"trash") {
                task->setDeletedAt(f->scheduler.now());
            } else {
                workspace.taskCommands().moveTask(*task, target);
                workspace.taskCommands().confirmPendingSourceMove();
            }
            saveTestStore(f->context());
        };
        if (!inFlight)
            actNow();
        connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
            if (acted || request.method != "POST" || !request.path.endsWith(u"/tasks"))
                return;
            QTimer::singleShot(400, this, actNow);
        });
        f->sync();
        QVERIFY(acted);
        for (int run = 0; run < 3; ++run) {
            f->sync();
            f->waitForNextTry();
        }
        QVERIFY(f->server.taskIDs(errandsID()).isEmpty());
        QVERIFY(f->outbox().isEmpty());
        QCOMPARE(status().kind, Status::Kind::upToDate);
        if (act == u"trash" || act == u"delete") {
            // Nor is it kept in the Trash with the Graph id of a task To Do has.
            QVERIFY(!taskWithID(taskID));
            return;
        }
        // Where the user put it, with nothing of this account's To Do.
        QVERIFY(taskWithID(taskID) == task);
        QCOMPARE(task->list(), target);
        QCOMPARE(task->graphID(), std::nullopt);
        QCOMPARE(task->graphListID(), std::nullopt);
        if (act == u"local list") {
            QCOMPARE(task->source(), TaskSourceKind::local);
            return;
        }
        // Made in the other account's To Do when it signs in again.
        QCOMPARE(task->source(), TaskSourceKind::microsoft);
        const QList<GraphOutboxOp *> theirs = f->engine().outboxOps(otherAccount);
        QCOMPARE(theirs.size(), 1);
        QCOMPARE(theirs.first()->kind(), GraphOutboxOp::Kind::createTask);
        QCOMPARE(theirs.first()->taskID(), taskID);
    }

    // --- delta links -------------------------------------------------------------

    void deltaLinks()
    {
        const auto link = [&] { return f->engine().account(f->accountID())->deltaTokens().value(errandsID()); };
        const QString first = link();
        QVERIFY(!first.isEmpty());

        // Nothing changed: one list read and one delta per list.
        f->sync();
        QCOMPARE(requests(QStringLiteral("^/v1.0/me/todo/lists$")).size(), 1);
        QCOMPARE(requests(QStringLiteral("/delta$")).size(), 2);
        QVERIFY(requests(QStringLiteral("/tasks$")).isEmpty());
        const QString second = link();
        QVERIFY(!second.isEmpty());

        // A delta without a link keeps the stored one.
        f->server.http().addFault({ "GET", QRegularExpression(QStringLiteral("/delta$")), 200, R"({"value":[]})", {},
            0, false, 0, 2 });
        f->sync();
        QCOMPARE(link(), second);

        // An expired link: the list is read whole in the same run.
        f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->server.expireDeltaTokens();
        f->server.http().clearLog();
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(localTask(QStringLiteral("Milk")));
        QVERIFY(link() != second);
        QVERIFY(!requests(QStringLiteral("/tasks$")).isEmpty());
    }

    // --- lists -------------------------------------------------------------------

    void lists()
    {
        f->engine().performSyncWrite(
            [&] { f->context().insert(std::make_shared<ListGroup>(QStringLiteral("Group"), 41)); });
        const QString shopping = f->server.addList(QStringLiteral("Shopping"));
        const QString trip = f->server.addList(QStringLiteral("Trip"));
        f->sync();
        const QList<TaskList *> lists = f->engine().lists(f->accountID());
        QCOMPARE(lists.size(), 4);
        QCOMPARE(lists[2]->name(), QStringLiteral("Shopping"));
        QCOMPARE(lists[2]->manualOrder(), 42);
        QCOMPARE(lists[3]->manualOrder(), 43);

        // A list Graph no longer has goes with its synced tasks; a task not
        // sent yet moves to the Inbox.
        f->server.addTask(trip, { { QStringLiteral("title"), QStringLiteral("Passport") } });
        f->sync();
        TaskList *tripList = lists[3];
        TodoTask *unsent = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Visa")));
        unsent->setList(tripList);
        f->context().save();
        f->server.http().addFault({ "POST", QRegularExpression(QStringLiteral("/tasks$")), 503, {}, {}, 0, false, 0, 1 });
        f->sync(); // the create fails: the task stays unsent
        waitOutBackOff();
        f->server.http().clearFaults();
        f->server.removeList(trip);
        f->sync();
        QCOMPARE(f->engine().lists(f->accountID()).size(), 3);
        QVERIFY(!localTask(QStringLiteral("Passport")));
        QVERIFY(unsent->list() == nullptr);
        QCOMPARE(unsent->source(), TaskSourceKind::local);

        // A list without a name is "List".
        f->server.http().addFault({ "GET", QRegularExpression(QStringLiteral("^/v1.0/me/todo/lists$")), 200,
            QJsonDocument(QJsonObject { { QStringLiteral("value"),
                              QJsonArray { QJsonObject { { QStringLiteral("id"), *f->defaultList->graphID() },
                                               { QStringLiteral("wellknownListName"), QStringLiteral("defaultList") } },
                                  QJsonObject { { QStringLiteral("id"), errandsID() },
                                      { QStringLiteral("displayName"), QStringLiteral("Errands") } },
                                  QJsonObject { { QStringLiteral("id"), shopping } } } } })
                .toJson(),
            {}, 0, false, 0, 1 });
        f->sync();
        QCOMPARE(f->defaultList->name(), QStringLiteral("List"));

        // An answer without any list removes nothing.
        f->server.http().addFault({ "GET", QRegularExpression(QStringLiteral("^/v1.0/me/todo/lists$")), 200,
            R"({"value":[]})", {}, 0, false, 0, 1 });
        f->sync();
        QCOMPARE(f->engine().lists(f->accountID()).size(), 3);
    }

    // --- failures and back-off ----------------------------------------------------

    void backOff()
    {
        const QString milk = milkEditedHere();
        f->server.http().addFault({ "PATCH", QRegularExpression(QStringLiteral("/tasks/")), 503, {}, {}, 0, false, 0, -1 });
        QList<qint64> delays;
        for (int run = 0; run < 7; ++run) {
            const QDateTime before = f->scheduler.now();
            f->sync();
            QCOMPARE(status().kind, Status::Kind::error);
            delays.append(before.secsTo(*f->engine().throttledUntil(f->accountID())));
            // Held back: a run before the time visits nothing.
            f->server.http().clearLog();
            f->sync();
            QVERIFY(f->server.http().requests().isEmpty());
            waitOutBackOff();
        }
        QCOMPARE(delays, (QList<qint64> { 2, 4, 8, 16, 32, 64, 64 }));
        QCOMPARE(status().message, GraphError::http(503).errorDescription());
        QVERIFY(requests(QStringLiteral("/delta$")).isEmpty());

        f->server.http().clearFaults();
        QSignalSpy changes(&f->engine(), &MicrosoftSyncState::changed);
        f->sync();
        QCOMPARE(status(), Status::upToDate(f->scheduler.now()));
        QVERIFY(!f->engine().throttledUntil(f->accountID()));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(f->server.task(errandsID(), milk)->value(QStringLiteral("title")).toString(), QStringLiteral("Oat milk"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("backOff");

        const int error = int(Status::Kind::error);
        QTest::newRow("429 from the pull") << QByteArray("GET") << "/delta$" << 429 << false << error
                                           << GraphError::http(429).errorDescription() << 1;
        QTest::newRow("a dropped connection") << QByteArray("GET") << "/delta$" << 0 << true << error
                                              << "Waiting for a network connection." << 1;
        QTest::newRow("403 from the list read") << QByteArray("GET") << "^/v1.0/me/todo/lists$" << 403 << false << error
                                                << GraphError::http(403).errorDescription() << -1;
        QTest::newRow("unreadable lists") << QByteArray("GET") << "^/v1.0/me/todo/lists$" << 200 << false << error
                                          << GraphError::invalidResponse().errorDescription() << -1;
    }

    void failures()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, backOff);
        f->server.http().addFault(
            { method, QRegularExpression(path), status, "{broken", {}, 0, drop, 0, drop ? 3 : 1 });
        const QDateTime before = f->scheduler.now();
        f->sync();
        QCOMPARE(int(this->status().kind), kind);
        QCOMPARE(this->status().message, message);
        const std::optional<QDateTime> until = f->engine().throttledUntil(f->accountID());
        QCOMPARE(until ? before.secsTo(*until) : -1, qint64(backOff));
    }

    // Retry-After on a 429 or 503, in seconds or as a date, holds the whole
    // account back for that long (at most an hour), however often runs are
    // asked for meanwhile, and the status tells the wait.
    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("asked"); // seconds; -1: as a date 75 s ahead
        QTest::addColumn<qint64>("wait");
        QTest::newRow("429 on the pull") << QByteArray("GET") << "/delta$" << 429 << qint64(30) << qint64(30);
        QTest::newRow("503 on the push") << QByteArray("PATCH") << "/tasks/" << 503 << qint64(20) << qint64(20);
        QTest::newRow("429 with a date") << QByteArray("GET") << "/delta$" << 429 << qint64(-1) << qint64(75);
        QTest::newRow("longer than an hour") << QByteArray("GET") << "/delta$" << 429 << qint64(100'000) << qint64(3600);
    }

    void retryAfter()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(qint64, asked);
        QFETCH(qint64, wait);
        const QString milk = milkEditedHere();
        const QDateTime start = f->scheduler.now();
        f->server.http().addFault(asked < 0
                ? FakeGraphServer::throttlingUntil(method, path, status, start.addSecs(wait), -1)
                : FakeGraphServer::throttling(method, path, status, int(asked), -1));
        f->server.http().clearLog();
        f->sync();
        QCOMPARE(this->status().kind, Status::Kind::error);
        QCOMPARE(this->status().message, MicrosoftSyncState::waitText(start.addSecs(wait)));
        QCOMPARE(f->engine().throttledUntil(f->accountID()), std::optional(start.addSecs(wait)));
        const qsizetype sent = f->server.http().requests().size();

        // Runs asked for every second, as local edits ask for them: nothing
        // goes out before the time.
        for (qint64 second = 1; second < std::min<qint64>(wait, 90); ++second) {
            f->scheduler.discardPending();
            f->scheduler.advance(1000);
            f->sync();
        }
        QCOMPARE(f->server.http().requests().size(), sent);

        f->server.http().clearFaults();
        f->scheduler.discardPending();
        f->scheduler.advance(f->scheduler.now().msecsTo(start.addSecs(wait)));
        f->sync();
        QCOMPARE(this->status().kind, Status::Kind::upToDate);
        QCOMPARE(f->server.task(errandsID(), milk)->value(QStringLiteral("title")).toString(), QStringLiteral("Oat milk"));
        // The time of day, on the locale's clock with its seconds.
        const QDateTime at(QDate(2024, 5, 15), QTime(14, 30, 5));
        QCOMPARE(MicrosoftSyncState::waitText(at, QLocale(QLocale::German, QLocale::Germany)),
            QStringLiteral("Microsoft asked to wait: the next sync is at 14:30:05."));
        const QString english = MicrosoftSyncState::clockText(at, QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(english.startsWith(u"2:30:05") && english.endsWith(u"PM"), qPrintable(english));
    }

    // The hold Graph asked for ends in a run of its own: a local change
    // waiting meanwhile goes out then, not at the next periodic run, and the
    // status tells that time. A Retry-After of 0 s, or a date already past,
    // does not send at once: the back-off still holds.
    void runComesWhenTheHoldEnds_data()
    {
        QTest::addColumn<qint64>("asked"); // seconds; -1: a date 30 s past
        QTest::addColumn<qint64>("wait");
        QTest::newRow("5 s") << qint64(5) << qint64(5);
        QTest::newRow("0 s") << qint64(0) << qint64(2);
        QTest::newRow("a date past") << qint64(-1) << qint64(2);
    }

    void runComesWhenTheHoldEnds()
    {
        QFETCH(qint64, asked);
        QFETCH(qint64, wait);
        const QString milk = milkEditedHere();
        f->scheduler.discardPending();
        const QDateTime start = f->scheduler.now();
        f->server.http().addFault(asked < 0
                ? FakeGraphServer::throttlingUntil("PATCH", QStringLiteral("/tasks/"), 429, start.addSecs(-30))
                : FakeGraphServer::throttling("PATCH", QStringLiteral("/tasks/"), 429, int(asked)));
        f->sync();
        const QDateTime until = start.addSecs(wait);
        QCOMPARE(f->engine().throttledUntil(f->accountID()), std::optional(until));
        QCOMPARE(status().message, MicrosoftSyncState::waitText(until));

        // Time goes on as it does: the run comes by itself when the hold
        // ends, and not before.
        f->runTimes.clear();
        f->scheduler.advance(wait * 1000 - 1);
        QVERIFY(f->runTimes.isEmpty());
        f->scheduler.advance(1);
        QCOMPARE(f->runTimes, QList<qint64> { f->scheduler.elapsed() });
        QTRY_VERIFY(!f->engine().isRunning());
        QCOMPARE(f->server.task(errandsID(), milk)->value(QStringLiteral("title")).toString(), QStringLiteral("Oat milk"));
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // A run asked for while the account is held (as a local edit asks for
    // one) is not lost: it comes when the hold ends.
    void runAskedForWhileHeldComesAfterIt()
    {
        const QString milk = milkEditedHere();
        f->scheduler.discardPending();
        f->server.http().addFault({ "PATCH", QRegularExpression(QStringLiteral("/tasks/")), 503, {}, {}, 0, false, 0, 1 });
        f->sync();
        const std::optional<QDateTime> until = f->engine().throttledUntil(f->accountID());
        QCOMPARE(until, std::optional(f->scheduler.now().addSecs(2)));
        TodoTask *bread = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Bread")));
        bread->setList(f->errands);
        f->save(); // asks for a run 1.5 s later, inside the hold
        f->runTimes.clear();
        f->scheduler.advance(f->scheduler.now().msecsTo(*until) + 100);
        QTRY_VERIFY(!f->engine().isRunning());
        QCOMPARE(f->runTimes, (QList<qint64> { f->scheduler.elapsed() - 600, f->scheduler.elapsed() - 100 }));
        QCOMPARE(f->server.task(errandsID(), milk)->value(QStringLiteral("title")).toString(), QStringLiteral("Oat milk"));
        QVERIFY(bread->graphID());
        QCOMPARE(f->server.taskIDs(errandsID()).size(), 2);
    }

    // A record Graph does not take for a reason of its own (here: a 404 for
    // a task that Graph still has, on every update) holds up nothing else. It
    // is tried again after 2, 4, 8 and 16 s, then every five minutes, and
    // never dropped: the status names its task and why until Graph takes it.
    // Sync Now tries it at once.
    void aRecordThatKeepsFailingWaits()
    {
        const QString milk = milkEditedHere();
        TodoTask *task = localTask(QStringLiteral("Oat milk"));
        TodoTask *bread = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Bread")));
        bread->setList(f->errands);
        f->save();
        f->scheduler.discardPending();
        f->server.http().addFault(FakeGraphServer::liveTaskNotFound("PATCH", errandsID(), milk, QString(), -1));
        const QString patches = QStringLiteral("/tasks/") + QRegularExpression::escape(milk) + u'$';
        f->server.http().clearLog();
        f->sync();
        // The task behind it went at once.
        QVERIFY(bread->graphID());
        QCOMPARE(f->server.task(errandsID(), *bread->graphID())->value(QStringLiteral("title")).toString(),
            QStringLiteral("Bread"));
        QCOMPARE(status().kind, Status::Kind::error);
        QCOMPARE(status().message,
            u"Microsoft To Do did not take “Oat milk” yet (not found there for now); the next try is at %1."_qs
                .arg(MicrosoftSyncState::clockText(f->scheduler.now().addSecs(2))));

        QCOMPARE(nextTries(7), (QList<qint64> { 2, 4, 8, 16, 300, 300, 300 }));
        // Each PATCH, and after it one read of the list's tasks, which
        // still shows the task: it waits.
        QCOMPARE(requests(patches).size(), 8);
        QVERIFY(
            requests(QStringLiteral("/lists/%1/tasks$").arg(QRegularExpression::escape(errandsID()))).size()
            >= 8);
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });
        QVERIFY2(status().kind == Status::Kind::error && status().message.contains(u"“Oat milk”"),
            qPrintable(status().message));
        QCOMPARE(task->title(), QStringLiteral("Oat milk"));
        // Runs that come meanwhile do not send it before its time.
        f->scheduler.discardPending();
        f->sync();
        QCOMPARE(requests(patches).size(), 8);

        // Sync Now sends it at once; once Graph takes it, the status is clear.
        f->server.http().clearFaults();
        f->engine().syncNow();
        f->scheduler.advance(0);
        QTRY_VERIFY(f->outbox().isEmpty());
        QTRY_VERIFY(!f->engine().isRunning());
        QCOMPARE(f->server.task(errandsID(), milk)->value(QStringLiteral("title")).toString(), QStringLiteral("Oat milk"));
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // A list whose read never gives a readable answer holds up no other
    // list: the others are read, it is named in the status and read again
    // after 2, 4, 8 and 16 s, then every five minutes, until it can be read.
    void aListThatCannotBeReadHoldsUpNoOther()
    {
        const QList<TaskList *> lists = f->engine().lists(f->accountID());
        QCOMPARE(lists.size(), 2);
        TaskList *failing = lists.first();
        TaskList *other = lists.last();
        f->server.addTask(*failing->graphID(), { { QStringLiteral("title"), QStringLiteral("Blocked") } });
        f->server.addTask(*other->graphID(), { { QStringLiteral("title"), QStringLiteral("Through") } });
        const QString deltas
            = QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/delta$").arg(QRegularExpression::escape(*failing->graphID()));
        f->server.http().addFault({ "GET", QRegularExpression(deltas), 200, "{not json", {}, 0, false, 0, -1 });
        f->sync();
        QVERIFY(localTask(QStringLiteral("Through")));
        QVERIFY(!localTask(QStringLiteral("Blocked")));
        QCOMPARE(status(),
            Status::error(
                u"The list “%1” could not be read from Microsoft To Do (To Do’s answer could not be "
                u"read), so what other devices change in it does not arrive yet; the next try is at %2."_qs
                    .arg(failing->name(), MicrosoftSyncState::clockText(f->scheduler.now().addSecs(2)))));
        QCOMPARE(nextTries(5), (QList<qint64> { 2, 4, 8, 16, 300 }));
        QCOMPARE(requests(deltas).size(), 6);

        f->server.http().clearFaults();
        f->waitForNextTry();
        f->sync();
        QVERIFY(localTask(QStringLiteral("Blocked")));
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    void needsSignIn()
    {
        f->server.revokeAccessTokens();
        f->server.revokeRefreshToken(f->server.lastIssuedRefreshToken());
        f->sync();
        QCOMPARE(status().kind, Status::Kind::needsSignIn);
        QVERIFY(!f->engine().throttledUntil(f->accountID()));
    }

    void emptyClientIDDoesNothing()
    {
        f->clientID.clear();
        f->engine().disconnect(f->accountID());
        f->connectAccount();
        f->server.http().clearLog();
        f->sync();
        QVERIFY(f->server.http().requests().isEmpty());
        QVERIFY(f->engine().status().statuses().isEmpty());
        QVERIFY(!f->engine().isRunning());
    }

    // --- one run at a time --------------------------------------------------------

    void oneRunAtATime()
    {
        bool done = false;
        QCoro::connect(f->engine().run(), &f->engine(), [&done] { done = true; });
        QVERIFY(f->engine().isRunning());
        for (int i = 0; i < 3; ++i)
            f->sync(); // each ends at once
        QVERIFY(f->engine().isRunning());
        QTRY_VERIFY(done);
        QVERIFY(!f->engine().isRunning());
        QCOMPARE(requests(QStringLiteral("^/v1.0/me/todo/lists$")).size(), 2);
    }

    // A disconnect while a request runs ends the account's cycle cleanly.
    void disconnectDuringARun()
    {
        f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        bool disconnected = false;
        connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
            if (request.path.endsWith(u"/delta") && !disconnected) {
                disconnected = true;
                f->engine().disconnect(f->accountID());
            }
        });
        f->sync();
        QVERIFY(disconnected);
        QVERIFY(f->engine().fetchAccounts().isEmpty());
        QVERIFY(tasks().isEmpty());
        QVERIFY(f->engine().lists(f->accountID()).isEmpty());
        QVERIFY(f->engine().status().statuses().isEmpty());
    }

    // --- duplicates ----------------------------------------------------------------

    void duplicatesMerged()
    {
        TaskList *twin = nullptr;
        TodoTask *a = nullptr;
        TodoTask *b = nullptr;
        f->engine().performSyncWrite([&] {
            twin = f->addList(QStringLiteral("Errands again"), errandsID(), std::nullopt);
            a = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("A")));
            b = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("B")));
            for (TodoTask *task : { a, b }) {
                task->setGraphID(QStringLiteral("same="));
                task->setSource(TaskSourceKind::microsoft);
            }
            a->setList(twin);
        });
        f->engine().recordSyncedHash(*a);
        f->engine().recordSyncedHash(*b);
        const QString keptList = std::min(uuidString(twin->id()), uuidString(f->errands->id()));
        const QString keptTask = std::min(uuidString(a->id()), uuidString(b->id()));
        // Pushes nothing and the pull is held off: only the merge acts.
        f->server.http().addFault({ {}, QRegularExpression(QStringLiteral("^/v1.0/me/todo/lists$")), 503, {}, {}, 0,
            false, 0, 1 });
        f->sync();
        const QList<TaskList *> lists = f->engine().lists(f->accountID());
        QCOMPARE(lists.size(), 2);
        QVERIFY(std::any_of(lists.cbegin(), lists.cend(), [&](const TaskList *l) { return uuidString(l->id()) == keptList; }));
        QCOMPARE(tasks().size(), 1);
        QCOMPARE(uuidString(tasks().first()->id()), keptTask);
        QVERIFY(f->outbox().isEmpty());
    }

    // --- a long mixed session ------------------------------------------------------

    // Random local and remote edits over many runs, with faults injected as
    // Graph sends them (429 and 503 with Retry-After, dropped connections,
    // unreadable pages, a 404 for the list it still has on its delta read and
    // on a create, a 404 for a task it still has on its update, on the read
    // of its steps or attachments and on the first step or file sent after
    // its create), expired delta links, tasks removed in To Do while they are
    // edited here, even while their update is on its way, and tasks trashed
    // or deleted here while Graph makes them: both sides end equal (titles,
    // importance, steps, attachments), no task twice, nothing the user wrote
    // lost unless To Do removed it, and nothing left "could not be sent".
    void soak()
    {
        QRandomGenerator random(20240515);
        const QString errands = errandsID();
        QStringList localTitles; // titles the user wrote that must survive
        QSet<QUuid> removedRemotely; // tasks To Do removed: they go, edits or not
        int counter = 0;
        const auto faultKinds = QList<FaultScript> {
            FakeGraphServer::throttling({}, QStringLiteral("/tasks"), 429, 3),
            FakeGraphServer::throttling({}, QStringLiteral("/tasks"), 503, 10),
            { {}, QRegularExpression(QStringLiteral("/delta$")), 0, {}, {}, 0, true, 0, 3 },
            { "GET", QRegularExpression(QStringLiteral("/delta$")), 200, "{not json", {}, 0, false, 0, 1 },
            // Graph's 404 for the list it still has.
            FakeGraphServer::liveListDeltaNotFound(errands),
            FakeGraphServer::liveListCreateNotFound(errands),
            // Graph's 404 for a task it still has.
            FakeGraphServer::liveTaskNotFound("PATCH", errands, QString()),
            FakeGraphServer::liveTaskNotFound("GET", errands, QString(), QStringLiteral("checklistItems")),
            FakeGraphServer::liveTaskNotFound("GET", errands, QString(), QStringLiteral("attachments")),
            FakeGraphServer::liveTaskNotFound("POST", errands, QString(), QStringLiteral("checklistItems")),
            FakeGraphServer::liveTaskNotFound("POST", errands, QString(), QStringLiteral("attachments")),
        };
        auto removeRemotely = [&](const QString &graphID) {
            for (const TodoTask *task : tasks()) {
                if (task->graphID() == graphID) {
                    removedRemotely.insert(task->id());
                    localTitles.removeAll(task->title());
                }
            }
            f->server.removeTask(errandsID(), graphID);
        };
        // Now and then a task goes from To Do just as its update arrives, and
        // one is trashed or deleted here while Graph makes it.
        const QRegularExpression taskPath(QStringLiteral("/tasks/([^/]+)$"));
        const QRegularExpression createPath(QStringLiteral("^/v1.0/me/todo/lists/[^/]+/tasks$"));
        int goneInFlight = 0;
        connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
            const QRegularExpressionMatch match = taskPath.match(request.path);
            if (request.method == "PATCH" && match.hasMatch() && random.bounded(4) == 0)
                removeRemotely(match.captured(1));
            if (request.method == "POST" && createPath.match(request.path).hasMatch() && random.bounded(3) == 0) {
                const QString title = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("title")).toString();
                for (TodoTask *task : tasks()) {
                    if (task->title() != title || task->deletedAt() || task->graphID())
                        continue;
                    localTitles.removeAll(title);
                    if (random.bounded(2) == 0)
                        task->setDeletedAt(f->scheduler.now());
                    else
                        f->context().deleteRecord(task);
                    ++goneInFlight;
                    break;
                }
            }
        });
        for (int run = 0; run < 50; ++run) {
            for (int edit = 0; edit < 4; ++edit) {
                const int what = int(random.bounded(8));
                QList<TodoTask *> local = tasks();
                local.removeIf([](const TodoTask *task) { return task->deletedAt().has_value(); });
                const QStringList remote = f->server.taskIDs(errandsID());
                if (what == 0 || local.isEmpty()) {
                    const QString title = QStringLiteral("local %1").arg(++counter);
                    TodoTask *task = f->context().insert(std::make_shared<TodoTask>(title));
                    task->setList(f->errands);
                    localTitles.append(title);
                } else if (what == 1) {
                    TodoTask *task = local[random.bounded(int(local.size()))];
                    localTitles.removeAll(task->title());
                    task->setTitle(QStringLiteral("edited %1").arg(++counter));
                    if (!removedRemotely.contains(task->id()))
                        localTitles.append(task->title());
                } else if (what == 2 && !remote.isEmpty()) {
                    f->server.updateTask(errandsID(), remote[random.bounded(int(remote.size()))],
                        { { QStringLiteral("importance"), QStringLiteral("high") } });
                } else if (what == 3) {
                    f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("remote %1").arg(++counter) } });
                } else if (what == 4 && !remote.isEmpty()) {
                    // Any task, also one edited here: a removal in To Do wins.
                    removeRemotely(remote[random.bounded(int(remote.size()))]);
                } else if (what == 5 && !local.isEmpty()) {
                    TodoTask *task = local[random.bounded(int(local.size()))];
                    localTitles.removeAll(task->title());
                    task->setDeletedAt(f->scheduler.now());
                } else if (what == 6) {
                    TodoTask *task = local[random.bounded(int(local.size()))];
                    ++counter;
                    f->context()
                        .insert(std::make_shared<TaskStep>(QStringLiteral("step %1").arg(counter), counter))
                        ->setTask(task);
                } else if (what == 7) {
                    TodoTask *task = local[random.bounded(int(local.size()))];
                    ++counter;
                    f->context()
                        .insert(std::make_shared<TaskAttachment>(QStringLiteral("file %1.txt").arg(counter),
                            AssetKind::file, QByteArray::number(counter)))
                        ->setTask(task);
                }
                f->save();
            }
            if (random.bounded(3) == 0)
                f->server.http().addFault(faultKinds[random.bounded(int(faultKinds.size()))]);
            // Each 404 at least once, whatever the draw.
            if (run == 7)
                f->server.http().addFault(FakeGraphServer::liveListDeltaNotFound(errands));
            if (run == 23)
                f->server.http().addFault(FakeGraphServer::liveListCreateNotFound(errands));
            if (run >= 11 && run < 16)
                f->server.http().addFault(faultKinds[run - 11 + 6]);
            if (random.bounded(6) == 0)
                f->server.expireDeltaTokens();
            f->sync();
            f->waitForNextTry();
        }
        f->server.http().clearFaults();
        for (int settle = 0; settle < 8; ++settle) {
            f->sync();
            f->waitForNextTry();
        }
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(!removedRemotely.isEmpty());
        QVERIFY(goneInFlight > 0);

        // Each task as a line: title, importance, steps, attachments.
        QStringList localSide;
        for (const TodoTask *task : tasks()) {
            if (task->deletedAt() || task->list() != f->errands)
                continue;
            QStringList parts { task->title() + (task->isImportant() ? u"!" : u"") };
            QStringList steps;
            for (const TaskStep *step : task->steps())
                steps.append(step->title());
            steps.sort();
            parts.append(steps.join(u','));
            QStringList files;
            for (const TaskAttachment *attachment : task->attachments())
                files.append(attachment->filename() + u'=' + QString::fromLatin1(attachment->data().value_or(QByteArray())));
            files.sort();
            parts.append(files.join(u','));
            localSide.append(parts.join(u" | "));
        }
        QStringList remoteSide;
        for (const QString &id : f->server.taskIDs(errandsID())) {
            const QJsonObject task = *f->server.task(errandsID(), id);
            QStringList parts { task.value(QStringLiteral("title")).toString()
                + (task.value(QStringLiteral("importance")).toString() == u"high" ? u"!" : u"") };
            QStringList steps;
            for (const QJsonValue &item : task.value(QStringLiteral("checklistItems")).toArray())
                steps.append(item[QStringLiteral("displayName")].toString());
            steps.sort();
            parts.append(steps.join(u','));
            QStringList files;
            for (const QJsonObject &attachment : f->server.attachments(errandsID(), id)) {
                const QString name = attachment.value(QStringLiteral("name")).toString();
                files.append(name + u'='
                    + QString::fromLatin1(f->server.attachmentBytes(errandsID(), id, attachment[QStringLiteral("id")].toString())
                                              .value_or(QByteArray())));
            }
            files.sort();
            parts.append(files.join(u','));
            remoteSide.append(parts.join(u" | "));
        }
        localSide.sort();
        remoteSide.sort();
        QCOMPARE(localSide, remoteSide);
        QStringList titles;
        for (const QString &line : std::as_const(localSide))
            titles.append(line.section(u" | "_qs, 0, 0));
        QCOMPARE(QSet<QString>(titles.cbegin(), titles.cend()).size(), titles.size());
        for (const QString &title : std::as_const(localTitles))
            QVERIFY2(titles.contains(title) || titles.contains(title + u'!'), qPrintable(title));
    }
};

QTEST_GUILESS_MAIN(TestMicrosoftSyncRun)
#include "tst_microsoftsyncrun.moc"
