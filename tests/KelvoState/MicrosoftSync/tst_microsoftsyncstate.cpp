/*
 * Exercises the sync engine through a SyncFixture, mostly on a virtual clock that moves only when
 * a test advances it, so run times compare exactly in milliseconds. The path under test starts
 * with a record edited and saved in the context. The engine then captures the save as an outbox
 * record and asks for a run, which the fixture logs in runTimes. Tests that expect captured edits
 * call start() before making them, and those that only count runs clear the client ID first.
 * Account tests go through connect, reconnect, hide and disconnect, checking what each leaves in
 * the store, the token storage and the session cache.
 */
#include "SyncFixture.h"

#include "GraphClient/GraphSession.h"
#include "GraphClient/SignInErrorText.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"

#include <QSignalSpy>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Requests = QList<std::pair<qint64, qint64>>; // at, delay (ms)

} // namespace

// Each slot reaches the engine, context, server and scheduler through f alone. A slot with a _data
// partner runs once per row, and the row's columns carry the expected results.
class TestMicrosoftSyncState : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // Fetches anew on each call, so the result reflects removals made by the engine. Trashed tasks
    // that still have a record are included: scenario 6 of capture() counts one.
    QList<TodoTask *> tasks() const { return f->context().fetch<TodoTask>(); }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function and around each data row, so
    // every row begins with a new fixture, its clock at zero and no runs logged.
    void init() { f = std::make_unique<SyncFixture>(); }
    void cleanup() { f.reset(); }

    // --- run requests ------------------------------------------------------

    void debounce_data()
    {
        // Each row lists its requests in time order, and runs holds the moments, in milliseconds
        // since the fixture began, at which a run must happen.
        QTest::addColumn<Requests>("requests");
        QTest::addColumn<QList<qint64>>("runs");

        // The requests come at 0, 10, up to 90 ms, each with a 300 ms delay. Each one replaces the
        // one still waiting, so only the last survives and runs at 90 + 300 = 390.
        Requests burst;
        for (int i = 0; i < 10; ++i)
            burst.append({ i * 10, 300 });
        QTest::newRow("ten requests in 0.1 s") << burst << QList<qint64> { 390 };
        // The later request wins even though it shortens the wait: the run due at 1500 is dropped
        // and the one asked for at 500 fires at 500 + 300 = 800.
        QTest::newRow("1.5 s, then 0.3 s half a second later") << Requests { { 0, 1500 }, { 500, 300 } }
                                                                << QList<qint64> { 800 };
        // The first run has already happened at 300 when the second request arrives at 1000, so
        // nothing is waiting to be replaced and both runs count.
        QTest::newRow("apart") << Requests { { 0, 300 }, { 1000, 300 } } << QList<qint64> { 300, 1300 };
        // Both requests arrive before the clock moves. The immediate run is already committed and
        // must survive the second request, which adds its own run at 300.
        QTest::newRow("zero delay is not cancelled")
            << Requests { { 0, 0 }, { 0, 300 } } << QList<qint64> { 0, 300 };
        // An immediate request still replaces a delayed one: the run comes at 100, and none may
        // follow at 1500.
        QTest::newRow("zero delay cancels a waiting one")
            << Requests { { 0, 1500 }, { 100, 0 } } << QList<qint64> { 100 };
    }

    // Replays a row's requests at their times and compares the logged runs. The engine isn't
    // started here, because start() asks for a run of its own at 300 ms that would mix with the
    // expected ones.
    void debounce()
    {
        // The alias is needed as well as handy: the comma inside std::pair<qint64, qint64> would
        // split the macro's argument in two.
        QFETCH(Requests, requests);
        QFETCH(QList<qint64>, runs);
        // Requests at the same time follow each other before the event loop
        // turns.
        for (const auto &[at, delay] : requests) {
            // The clock moves by the difference, since advance() takes a step and not a target
            // time. Requests with equal times skip it and so reach the engine back to back.
            if (at > f->scheduler.elapsed())
                f->scheduler.advance(at - f->scheduler.elapsed());
            f->engine().requestRun(std::chrono::milliseconds(delay));
        }
        // Goes well past the longest delay in the table, 1500 ms, so a request that should have
        // been cancelled would show up as an extra run.
        f->scheduler.advance(5000);
        QCOMPARE(f->runTimes, runs);
    }

    // start(): one run 0.3 s later, then one every five minutes; the
    // application becoming active asks for one too.
    void startAndPeriodicRuns()
    {
        f->engine().start();
        // Stops one millisecond short of the delay, so that a run coming too early is caught as
        // well as one coming too late.
        f->scheduler.advance(299);
        QVERIFY(f->runTimes.isEmpty());
        f->scheduler.advance(1);
        QCOMPARE(f->runTimes, QList<qint64> { 300 });
        f->scheduler.advance(300'000);
        // The interval counts from the first run: 300 + 300,000 = 300,300. The extra parentheses
        // keep the macro from splitting the list at its comma.
        QCOMPARE(f->runTimes, (QList<qint64> { 300, 300'300 }));
        f->engine().appDidBecomeActive();
        f->scheduler.advance(300);
        QCOMPARE(f->runTimes.size(), 3);
    }

    // --- connect -------------------------------------------------------------

    void connect_data()
    {
        // The error column holds the text expected after the attempt, empty for success. The
        // connected column stands for both an account record and stored tokens, which must appear
        // or be absent together.
        QTest::addColumn<QString>("clientID");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("connected");

        QTest::newRow("good") << "test-client" << false << QString() << true;
        // Connecting strips blanks around the ID, including the no-break space U+00A0 that often
        // comes along with pasted text. Compare clientLookup(), where the ID is taken as it
        // stands.
        QTest::newRow("blanks around the id") << " \ttest-client\u00a0 " << false << QString() << true;
        QTest::newRow("empty id") << "" << false << "Enter the Azure application (client) ID first." << false;
        QTest::newRow("only blanks") << "  \t " << false << "Enter the Azure application (client) ID first."
                                     << false;
        // The error of an earlier try stays.
        QTest::newRow("cancelled") << "test-client" << true << "Enter the Azure application (client) ID first."
                                   << false;
        // The identity platform's refusal in words, never the bare code.
        QTest::newRow("another application")
            << "other-client" << false
            << signInErrorText(QStringLiteral("invalid_request"), std::nullopt, GraphConfiguration().redirectURI)
            << false;
    }

    // Runs one sign-in attempt per row. The cancelled row needs a failed attempt before it, since
    // a cancellation sets no error itself and must leave the earlier one in place.
    void connect()
    {
        QFETCH(QString, clientID);
        QFETCH(bool, cancel);
        QFETCH(QString, error);
        QFETCH(bool, connected);

        // The blank ID makes this first attempt fail although the sign-in itself would succeed,
        // which leaves the "Enter the Azure application" error for the cancelled attempt to keep.
        if (cancel) {
            f->clientID = QString();
            f->connectWith(f->signInAtOnce());
        }
        f->clientID = clientID;
        // Created after the preparatory attempt, so the count at the end covers only the attempt
        // under test.
        QSignalSpy connecting(&f->engine().status(), &MicrosoftSyncStatus::isConnectingChanged);
        // Naming the WebAuthentication type gives both branches of the conditional a common type;
        // a bare lambda has none with the other branch. The co_return is what makes the lambda a
        // coroutine.
        f->connectWith(cancel ? MicrosoftAuthenticator::WebAuthentication(
                                    [](QUrl, QString) -> QCoro::Task<GraphResult<QUrl>> {
                                        co_return GraphError::signInCancelled();
                                    })
                              : f->signInAtOnce());
        QVERIFY(!f->engine().status().isConnecting());
        // A missing error becomes an empty string here, which matches the empty error column of
        // the successful rows.
        QCOMPARE(f->engine().status().connectError().value_or(QString()), error);
        QCOMPARE(bool(f->engine().account(f->accountID())), connected);
        QCOMPARE(f->hasStoredTokens(), connected);
        if (connected) {
            const MicrosoftAccount *account = f->engine().account(f->accountID());
            QCOMPARE(account->displayName(), QStringLiteral("Test User"));
            QCOMPARE(account->username(), QStringLiteral("test.user@example.com"));
            QVERIFY(!account->isHidden());
            QCOMPARE(account->addedAt(), f->scheduler.now());
            // A run at once, without waiting for a delay.
            f->scheduler.advance(0);
            QCOMPARE(f->runTimes, QList<qint64> { 0 });
        }
        // Raised and lowered once, unless the id was blank.
        QCOMPARE(connecting.size(), error.startsWith(QStringLiteral("Enter")) && !cancel ? 0 : 2);
    }

    // Signing in again with a connected account: its names change, its
    // settings stay, and its cached session goes.
    void connectAgain()
    {
        // The settings are written inside performSyncWrite, as the engine's own change. They are
        // values that signing in doesn't supply, so a reconnect that rebuilt the account record
        // would lose them.
        f->connectAccount();
        f->engine().performSyncWrite([&] {
            MicrosoftAccount *account = f->engine().account(f->accountID());
            account->setIsHidden(true);
            account->setDefaultListGraphID(f->defaultList->graphID());
            account->setDeltaTokens({ { *f->defaultList->graphID(), QStringLiteral("delta-1") } });
        });
        // Called for its side effect: looking up the client creates and caches the session whose
        // removal is checked at the end.
        f->engine().client(f->accountID());
        QVERIFY(f->engine().hasSession(f->accountID()));

        f->server.setUser(f->accountID(), QStringLiteral("Renamed User"), QStringLiteral("renamed@example.com"));
        f->connectWith(f->signInAtOnce());
        // The second sign-in has to find the existing account by its ID and update it. A second
        // record, or a second copy of the two lists, would mean it was treated as new.
        QCOMPARE(f->engine().fetchAccounts().size(), 1);
        const MicrosoftAccount *account = f->engine().account(f->accountID());
        QCOMPARE(account->displayName(), QStringLiteral("Renamed User"));
        QCOMPARE(account->username(), QStringLiteral("renamed@example.com"));
        QVERIFY(account->isHidden());
        QCOMPARE(account->defaultListGraphID(), f->defaultList->graphID());
        QCOMPARE(account->deltaTokens().value(*f->defaultList->graphID()), QStringLiteral("delta-1"));
        QVERIFY(!f->engine().hasSession(f->accountID()));
        QCOMPARE(f->engine().lists(f->accountID()).size(), 2);
    }

    // --- disconnect ----------------------------------------------------------

    void disconnect()
    {
        // Builds one of each thing the account can own, plus local records beside them, then
        // checks that disconnecting removes exactly the account's share. The tasks are Milk, Old
        // and Local, and only Local may remain.
        f->connectAccount();
        f->clientID.clear(); // runs are counted, not made
        f->engine().start();
        TodoTask *task = f->addSyncedTask(QStringLiteral("Milk"), f->errands, QStringLiteral("T-milk="));
        // Copied now because the task's record is gone by the time the hash is looked up.
        const QUuid taskID = task->id();
        // Written as the engine's change, so neither the new list nor the trashed task reaches the
        // outbox. That is why the later check finds only the title edit.
        f->engine().performSyncWrite([&] {
            f->addList(QStringLiteral("Work"), std::nullopt, std::nullopt);
            auto trashed = std::make_shared<TodoTask>(QStringLiteral("Old"));
            trashed->setSource(TaskSourceKind::microsoft);
            trashed->setList(f->errands);
            trashed->setDeletedAt(f->scheduler.now());
            f->context().insert(trashed);
            auto group = std::make_shared<ListGroup>(QStringLiteral("Microsoft"));
            group->setGraphAccountID(f->accountID());
            f->context().insert(group);
            // A local list and its task are not the account's.
            auto local = std::make_shared<TaskList>(QStringLiteral("Home"));
            f->context().insert(local);
            f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Local")))->setList(local.get());
        });
        task->setTitle(QStringLiteral("Oat milk"));
        f->save();
        // Disconnecting must have something pending to discard, so the edit is confirmed to be
        // queued first. The three lists are the default one, the errands list and Work.
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });
        QCOMPARE(f->engine().lists(f->accountID()).size(), 3);
        f->engine().client(f->accountID());
        QSignalSpy changed(&f->engine().status(), &MicrosoftSyncStatus::statusesChanged);
        QSignalSpy onChange(&f->engine(), &MicrosoftSyncState::changed);

        f->engine().disconnect(f->accountID());
        f->settle();
        QVERIFY(!f->engine().account(f->accountID()));
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(f->engine().lists(f->accountID()).isEmpty());
        QCOMPARE(tasks().size(), 1);
        QCOMPARE(tasks().first()->title(), QStringLiteral("Local"));
        QVERIFY(!f->engine().syncedHashes().contains(taskID));
        // The list group outlives the account, although it carries the account's ID.
        QCOMPARE(f->context().fetch<ListGroup>().size(), 1);
        QVERIFY(!f->hasStoredTokens());
        QVERIFY(!f->engine().hasSession(f->accountID()));
        QCOMPARE(onChange.size(), 1);
        // Disconnecting saves its own removals. Anything left unsaved would go out with the next
        // user save and could then be captured as the user's deletion.
        QVERIFY(!f->context().hasChanges());
        // Nothing of the removal was captured as the user's change.
        f->scheduler.advance(5000);
        QVERIFY(f->outbox().isEmpty());
    }

    // --- hidden accounts, seeding, sync writes, client lookup -------------------

    void hiddenAccounts()
    {
        f->connectAccount();
        auto local = std::make_shared<TaskList>(QStringLiteral("Home"));
        f->context().insert(local);
        TodoTask *localTask = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Local")));
        localTask->setList(local.get());
        // This task has no list at all, and so no account to be hidden with; the visibility check
        // has to cope with that.
        TodoTask *inbox = f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Inbox")));
        TodoTask *remote = f->addSyncedTask(QStringLiteral("Milk"), f->errands, QStringLiteral("T-milk="));
        QVERIFY(!f->engine().status().isTaskHidden(*remote));

        QSignalSpy hiddenChanged(&f->engine().status(), &MicrosoftSyncStatus::hiddenAccountIDsChanged);
        // Setting the flag on the record and saving it is one step, publishing it through
        // refreshHiddenAccounts() another. The second refresh finds the same set and must stay
        // silent, hence the single signal.
        f->engine().account(f->accountID())->setIsHidden(true);
        f->engine().saveSyncWrites();
        f->engine().refreshHiddenAccounts();
        f->engine().refreshHiddenAccounts();
        QCOMPARE(hiddenChanged.size(), 1);
        QCOMPARE(f->engine().status().hiddenAccountIDs(), QSet<QString> { f->accountID() });
        QVERIFY(f->engine().status().isTaskHidden(*remote));
        QVERIFY(!f->engine().status().isTaskHidden(*localTask));
        QVERIFY(!f->engine().status().isTaskHidden(*inbox));
    }

    // At start every synced Microsoft task gets its hash, unless a record of
    // the outbox names it.
    void seedsHashesAtStart()
    {
        // A hash stands for content already in step with the server. Seeding one for a task with a
        // waiting edit would make the unsent text look synced, so Edited must stay without one.
        f->connectAccount();
        f->clientID.clear(); // runs are counted, not made
        const QUuid quiet = f->addSyncedTask(QStringLiteral("Quiet"), f->errands, QStringLiteral("T-1="))->id();
        TodoTask *edited = f->addSyncedTask(QStringLiteral("Edited"), f->errands, QStringLiteral("T-2="));
        const QUuid editedID = edited->id();
        f->engine().start();
        edited->setTitle(QStringLiteral("Edited again"));
        f->save();
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });

        // The new engine starts with no hashes, but the outbox record written under the previous
        // one still counts when start() decides which tasks to seed.
        f->makeEngine();
        QVERIFY(f->engine().syncedHashes().isEmpty());
        f->engine().start();
        QCOMPARE(f->engine().syncedHashes().keys(), QList<QUuid> { quiet });
        QVERIFY(!f->engine().syncedHashes().contains(editedID));
    }

    // Covers how performSyncWrite separates the user's edits from the engine's: whatever is
    // unsaved before the outermost write belongs to the user, and whatever is changed inside it is
    // not captured.
    void syncWrites()
    {
        f->engine().start();
        f->connectAccount();
        f->clientID.clear(); // runs are counted, not made
        TodoTask *task = f->addSyncedTask(QStringLiteral("Milk"), f->errands, QStringLiteral("T-milk="));
        // The user's unsaved edit is saved first, as the user's own.
        task->setTitle(QStringLiteral("Oat milk"));
        // The title was still unsaved here. Without the save beforehand it would be stored
        // together with the engine's note text and never be queued for the server.
        f->engine().performSyncWrite([&] { task->setNoteText(QStringLiteral("from the engine")); });
        QVERIFY(!f->engine().isApplyingRemote());
        QVERIFY(!f->context().hasChanges());
        f->settle();
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });

        // Inside another sync write no pre-flush happens and the flag ends down.
        f->engine().performSyncWrite([&] {
            // Still unsaved when the nested write begins. Saving it there as a user edit would
            // queue a createTask, as a task placed in a Microsoft list does in scenario 7. The
            // nested write is also given an empty function, which must be accepted.
            f->context().insert(std::make_shared<TodoTask>(QStringLiteral("Inner")))->setList(f->errands);
            f->engine().performSyncWrite({});
            QVERIFY(!f->engine().isApplyingRemote());
        });
        f->settle();
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });
    }

    // A session lives while the client id stays; the id is used untrimmed.
    void clientLookup()
    {
        f->connectAccount();
        // Holding the shared pointer keeps the first session alive, so the second can't happen to
        // reuse its address and the inequality below means a new object.
        const std::shared_ptr<GraphSession> first = f->engine().client(f->accountID()).session();
        QCOMPARE(f->engine().client(f->accountID()).session(), first);
        f->clientID = QStringLiteral(" test-client ");
        const std::shared_ptr<GraphSession> second = f->engine().client(f->accountID()).session();
        QVERIFY(second != first);
        QCOMPARE(second->configuration().clientID, QStringLiteral(" test-client "));
        QCOMPARE(second->configuration().graphBaseURL, f->server.graphBaseURL());
        QCOMPARE(f->engine().client(f->accountID()).session(), second);
    }

    // --- change capture --------------------------------------------------------

    void capture_data()
    {
        // The scenario number selects a case in capture(). The outbox column lists the kinds of
        // the queued records in order, and runRequested tells whether the save must lead to a run.
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QStringList>("outbox");
        QTest::addColumn<bool>("runRequested");

        const QString update = QStringLiteral("updateTask");
        const QString create = QStringLiteral("createTask");
        QTest::newRow("title edit of a synced task") << 0 << QStringList { update } << true;
        QTest::newRow("edits while the update waits") << 1 << QStringList { update } << true;
        QTest::newRow("content back to the synced one") << 2 << QStringList() << false;
        QTest::newRow("three saves of a new task in one turn") << 3 << QStringList { create } << true;
        QTest::newRow("a new list before its task")
            << 4 << QStringList { QStringLiteral("createList"), create } << true;
        QTest::newRow("a synced task trashed") << 5 << QStringList { QStringLiteral("deleteTask") } << true;
        QTest::newRow("an unsynced task trashed") << 6 << QStringList() << false;
        QTest::newRow("a local task moved into a Microsoft list") << 7 << QStringList { create } << true;
        QTest::newRow("a task of a local list") << 8 << QStringList() << false;
        QTest::newRow("the default list renamed") << 9 << QStringList() << false;
        QTest::newRow("another list renamed twice") << 10 << QStringList { QStringLiteral("updateList") } << true;
        QTest::newRow("an outbox record from the workspace") << 11 << QStringList { QStringLiteral("deleteList") }
                                                             << true;
        QTest::newRow("a step added") << 12 << QStringList { update } << true;
        QTest::newRow("a step deleted") << 13 << QStringList { update } << true;
        QTest::newRow("an attachment deleted") << 14 << QStringList { update } << true;
        QTest::newRow("a note saved") << 15 << QStringList() << false;
        QTest::newRow("the engine's own save") << 16 << QStringList() << false;
    }

    // Sets up one synced task with a step and an attachment, performs the row's edit, then checks
    // the queued records and the timing of the run they ask for.
    void capture()
    {
        QFETCH(int, scenario);
        QFETCH(QStringList, outbox);
        QFETCH(bool, runRequested);

        f->connectAccount();
        f->clientID.clear(); // runs are counted, not made
        f->engine().start();
        TodoTask *synced = f->addSyncedTask(QStringLiteral("Milk"), f->errands, QStringLiteral("T-milk="));
        TaskStep *step = nullptr;
        TaskAttachment *attachment = nullptr;
        // Added as the engine's change, so that the setup itself queues nothing.
        f->engine().performSyncWrite([&] {
            step = f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Buy"), 0));
            step->setTask(synced);
            attachment = f->context().insert(
                std::make_shared<TaskAttachment>(QStringLiteral("a.txt"), AssetKind::file, QByteArray("a")));
            attachment->setTask(synced);
        });
        // The baseline is taken once the step and attachment are in place, so it matches the task
        // exactly as the scenarios find it. Scenario 2 depends on this to end up with no
        // difference.
        f->engine().recordSyncedHash(*synced);
        // Past the first run request of start().
        f->scheduler.advance(1000);
        // Only runs caused by the scenario may count from here on. The next periodic run is
        // minutes away, far beyond the 1500 ms advanced at the end.
        f->runTimes.clear();
        // Copied because scenario 5 removes the record.
        const QUuid syncedID = synced->id();

        // Neither saves nor sets a source, so each scenario decides whether the task claims to be
        // Microsoft's and who saves it.
        auto newTask = [&](const QString &title, TaskList *list) {
            TodoTask *task = f->context().insert(std::make_shared<TodoTask>(title));
            task->setList(list);
            return task;
        };
        switch (scenario) {
        case 0:
            synced->setTitle(QStringLiteral("Oat milk"));
            f->save();
            break;
        case 1:
            // The later saves find an update already waiting for this task and must add no second
            // one: three saves, one record.
            synced->setTitle(QStringLiteral("Oat milk"));
            f->save();
            synced->setTitle(QStringLiteral("Soy milk"));
            f->save();
            synced->setIsImportant(true);
            f->save();
            break;
        case 2:
            // The save does see a touched record, but its content equals the baseline again, so
            // there is nothing to send.
            synced->setTitle(QStringLiteral("Oat milk"));
            synced->setTitle(QStringLiteral("Milk"));
            f->save();
            break;
        case 3: {
            // The first two saves go straight to the context, whose save() gives back something
            // false on success, so all three fall within one turn. The single createTask shows
            // that later edits add no updateTask to a task not yet created.
            TodoTask *task = newTask(QStringLiteral("New"), f->errands);
            task->setSource(TaskSourceKind::microsoft);
            QVERIFY(!f->context().save());
            task->setTitle(QStringLiteral("New task"));
            QVERIFY(!f->context().save());
            task->setIsImportant(true);
            f->save();
            break;
        }
        case 4: {
            // The list and its task are stored by the same save, yet createList must come first in
            // the outbox, because the task can only be created in a list the server knows.
            TaskList *list = f->addList(QStringLiteral("Trip"), std::nullopt, std::nullopt);
            newTask(QStringLiteral("Passport"), list)->setSource(TaskSourceKind::microsoft);
            f->save();
            break;
        }
        case 5:
            // Trashing a synced task removes its local record at once, so the queued deletion has
            // to carry the server's task and list IDs and refers to no local task.
            synced->setDeletedAt(f->scheduler.now());
            f->save();
            QCOMPARE(f->engine().outboxOps(f->accountID()).first()->graphTaskID(), QStringLiteral("T-milk="));
            QCOMPARE(f->engine().outboxOps(f->accountID()).first()->graphListID(), f->errands->graphID());
            QVERIFY(!f->engine().outboxOps(f->accountID()).first()->taskID());
            QVERIFY(tasks().isEmpty());
            QVERIFY(!f->engine().syncedHashes().contains(syncedID));
            break;
        case 6: {
            // Inserted by the engine, so no createTask is waiting and the task has no server ID.
            // Trashing it leaves nothing to delete remotely, and it stays in the local trash.
            f->engine().performSyncWrite([&] { newTask(QStringLiteral("Unsent"), f->errands)->setSource(TaskSourceKind::microsoft); });
            f->settle();
            // Relies on the fetch returning the newly inserted task after Milk.
            TodoTask *unsent = tasks().last();
            unsent->setDeletedAt(f->scheduler.now());
            f->save();
            QCOMPARE(tasks().size(), 2);
            QVERIFY(unsent->deletedAt());
            break;
        }
        case 7: {
            auto home = std::make_shared<TaskList>(QStringLiteral("Home"));
            f->context().insert(home);
            TodoTask *task = newTask(QStringLiteral("Local"), home.get());
            // Stores the list and task without capture, so the move below is the only user change.
            // The move also turns the task's source into Microsoft.
            f->engine().saveSyncWrites();
            f->settle();
            QVERIFY(f->outbox().isEmpty());
            task->setList(f->errands);
            f->save();
            QCOMPARE(task->source(), TaskSourceKind::microsoft);
            QCOMPARE(f->engine().outboxOps(f->accountID()).first()->taskID(), task->id());
            break;
        }
        case 8: {
            // The list decides, not the task's own source: a task marked as Microsoft's in a local
            // list has no account to be sent to.
            auto home = std::make_shared<TaskList>(QStringLiteral("Home"));
            f->context().insert(home);
            newTask(QStringLiteral("Claims Microsoft"), home.get())->setSource(TaskSourceKind::microsoft);
            f->save();
            break;
        }
        case 9:
            f->defaultList->setName(QStringLiteral("Mine"));
            f->save();
            break;
        case 10:
            f->errands->setName(QStringLiteral("Chores"));
            f->save();
            f->errands->setName(QStringLiteral("House chores"));
            f->save();
            QCOMPARE(f->engine().outboxOps(f->accountID()).first()->listID(), f->errands->id());
            break;
        case 11: {
            // The record is inserted from outside the engine's capture. The engine must leave it
            // as it is, add none of its own and still ask for a run.
            auto op = std::make_shared<GraphOutboxOp>(f->accountID(), GraphOutboxOp::Kind::deleteList);
            op->setGraphListID(QStringLiteral("L-gone="));
            f->context().insert(op);
            f->save();
            break;
        }
        case 12:
            // The task's own fields aren't touched here or in the next two cases. A change to a
            // step or attachment has to be traced to the task that owns it.
            f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Pay"), 1))->setTask(synced);
            f->save();
            break;
        case 13:
            f->context().deleteRecord(step);
            f->save();
            break;
        case 14:
            f->context().deleteRecord(attachment);
            f->save();
            break;
        case 15:
            f->context().insert(std::make_shared<Note>());
            f->save();
            break;
        case 16:
            f->engine().performSyncWrite([&] {
                // An edit and an insertion that would each be queued if the user had made them, as
                // in scenarios 0 and 3.
                synced->setTitle(QStringLiteral("Pulled"));
                newTask(QStringLiteral("Pulled too"), f->errands)->setSource(TaskSourceKind::microsoft);
            });
            f->settle();
            break;
        }
        QCOMPARE(f->outbox(), outbox);
        // For the step and attachment cases this confirms that the update names the owning task
        // and not the child record.
        if (scenario != 5 && !outbox.isEmpty() && outbox.last() == QStringLiteral("updateTask"))
            QCOMPARE(f->engine().outboxOps(f->accountID()).last()->taskID(), syncedID);
        // Queued records live in the same context as the user's data, so capture has to save them
        // itself.
        QVERIFY(!f->context().hasChanges());
        // A run 1.5 s after the last capture, and none for saves that queued
        // nothing.
        f->scheduler.advance(1499);
        QVERIFY(f->runTimes.isEmpty());
        // 1499 + 1 = 1500 ms after the edit. Scenarios with several saves must still end in a
        // single run.
        f->scheduler.advance(1);
        QCOMPARE(f->runTimes.size(), runRequested ? 1 : 0);
    }
};

// Provides a main() with an event loop but no GUI, so the tests need no display. The .moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMicrosoftSyncState)
#include "tst_microsoftsyncstate.moc"
