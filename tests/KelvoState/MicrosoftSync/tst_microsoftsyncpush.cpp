#include "SyncFixture.h"

#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kelvo;
using namespace kelvo::test;

namespace {

QStringList methodsAndPaths(const QList<HttpRequest> &requests)
{
    QStringList lines;
    for (const HttpRequest &request : requests)
        lines.append(QString::fromLatin1(request.method) + u' ' + request.path);
    return lines;
}

} // namespace

class TestMicrosoftSyncPush : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    QString errandsID() const { return *f->errands->graphID(); }

    // Runs the account's push to its end.
    GraphResult<void> push()
    {
        std::optional<GraphResult<void>> result;
        bool done = false;
        QEventLoop loop;
        QCoro::connect(f->engine().pushOutbox(f->accountID()), &f->engine(), [&](GraphResult<void> pushed) {
            result = pushed;
            done = true;
            loop.quit();
        });
        SyncFixture::waitFor(loop, done, "The push did not end");
        f->settle();
        return *result;
    }

    template<typename T>
    T await(QCoro::Task<T> task)
    {
        std::optional<T> result;
        bool done = false;
        QEventLoop loop;
        QCoro::connect(std::move(task), &f->engine(), [&](T value) {
            result = std::move(value);
            done = true;
            loop.quit();
        });
        SyncFixture::waitFor(loop, done, "The operation did not end");
        f->settle();
        return std::move(*result);
    }

    TodoTask *newTask(const QString &title, TaskList *list)
    {
        TodoTask *task = f->context().insert(std::make_shared<TodoTask>(title));
        task->setList(list);
        task->setSource(TaskSourceKind::microsoft);
        return task;
    }

    // A task in Graph and locally, as the last sync left it.
    TodoTask *syncedTask(const QString &title)
    {
        const QString graphID = f->server.addTask(errandsID(), { { QStringLiteral("title"), title } });
        return f->addSyncedTask(title, f->errands, graphID);
    }

    QList<HttpRequest> requests(const QString &pattern) const { return f->requests(pattern); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        f->connectAccount();
        f->engine().start();
        // Pushes are made by the tests, not by runs.
        f->scheduler.discardPending();
        f->server.http().clearLog();
    }
    void cleanup() { f.reset(); }

    // A new list and a new task in it with steps and an attachment: the list
    // goes first, and every Graph id comes back.
    void createsOldestFirstAndWritesIdsBack()
    {
        TaskList *trip = f->addList(QStringLiteral("Trip"), std::nullopt, std::nullopt);
        f->save();
        TodoTask *task = newTask(QStringLiteral("Passport"), trip);
        auto first = std::make_shared<TaskStep>(QStringLiteral("Find it"), 0);
        auto second = std::make_shared<TaskStep>(QStringLiteral("Renew it"), 1);
        second->setIsCompleted(true);
        f->context().insert(second)->setTask(task);
        f->context().insert(first)->setTask(task);
        f->context()
            .insert(std::make_shared<TaskAttachment>(QStringLiteral("scan.png"), AssetKind::file, QByteArray("png")))
            ->setTask(task);
        f->save();
        QCOMPARE(f->outbox(), (QStringList { QStringLiteral("createList"), QStringLiteral("createTask") }));

        QVERIFY(push());
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(trip->graphID());
        QCOMPARE(f->server.list(*trip->graphID())->value(QStringLiteral("displayName")).toString(),
            QStringLiteral("Trip"));
        QCOMPARE(f->engine().syncedNames().value(*trip->graphID()), QStringLiteral("Trip"));
        QVERIFY(task->graphID());
        QCOMPARE(task->graphListID(), trip->graphID());
        QVERIFY(first->graphID() && second->graphID());
        QVERIFY(task->attachments().first()->graphID());
        QCOMPARE(f->engine().syncedHashes().value(task->id()), f->engine().mapper().contentHash(*task));

        const QJsonObject remote = *f->server.task(*trip->graphID(), *task->graphID());
        QCOMPARE(remote.value(QStringLiteral("title")).toString(), QStringLiteral("Passport"));
        const QJsonArray items = remote.value(QStringLiteral("checklistItems")).toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].toObject().value(QStringLiteral("displayName")).toString(), QStringLiteral("Find it"));
        QCOMPARE(items[1].toObject().value(QStringLiteral("isChecked")).toBool(), true);
        const QList<QJsonObject> attachments = f->server.attachments(*trip->graphID(), *task->graphID());
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.first().value(QStringLiteral("contentType")).toString(), QStringLiteral("image/png"));
        QCOMPARE(methodsAndPaths(requests(QStringLiteral("^/v1.0/me/todo/lists$"))).first(),
            QStringLiteral("POST /v1.0/me/todo/lists"));
        // Nothing of what the push wrote was queued again.
        f->scheduler.advance(5000);
        QVERIFY(f->outbox().isEmpty());
    }

    // An edit is sent as a PATCH that clears what the task no longer has; a
    // createTask of a task that has a Graph id is sent the same way.
    void updatesInPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("updateTask") << QStringLiteral("updateTask");
        QTest::newRow("createTask of a task in Graph") << QStringLiteral("createTask");
    }

    void updatesInPlace()
    {
        QFETCH(QString, kind);
        const QString graphID = f->server.addTask(errandsID(),
            { { QStringLiteral("title"), QStringLiteral("Milk") },
                { QStringLiteral("importance"), QStringLiteral("high") },
                { QStringLiteral("dueDateTime"),
                    QJsonObject { { QStringLiteral("dateTime"), QStringLiteral("2024-05-20T00:00:00.0000000") },
                        { QStringLiteral("timeZone"), QStringLiteral("UTC") } } } });
        TodoTask *task = f->addSyncedTask(QStringLiteral("Milk"), f->errands, graphID);
        f->engine().performSyncWrite([&] {
            task->setIsImportant(true);
            auto op = std::make_shared<GraphOutboxOp>(f->accountID(), GraphOutboxOp::Kind::updateTask);
            op->setKindRaw(kind);
            op->setTaskID(task->id());
            f->context().insert(op);
        });
        task->setTitle(QStringLiteral("Oat milk"));
        task->setIsImportant(false);
        f->engine().saveSyncWrites();
        f->settle();
        f->server.http().clearLog();

        QVERIFY(push());
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(requests(QStringLiteral("/tasks$")).isEmpty());
        const QList<HttpRequest> patches = requests(QStringLiteral("/tasks/") + QRegularExpression::escape(graphID) + u'$');
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().method, QByteArray("PATCH"));
        const QJsonObject body = QJsonDocument::fromJson(patches.first().body).object();
        QVERIFY(body.contains(QStringLiteral("dueDateTime")));
        QVERIFY(body.value(QStringLiteral("dueDateTime")).isNull());
        const QJsonObject remote = *f->server.task(errandsID(), graphID);
        QCOMPARE(remote.value(QStringLiteral("title")).toString(), QStringLiteral("Oat milk"));
        QVERIFY(!remote.contains(QStringLiteral("dueDateTime")) || remote.value(QStringLiteral("dueDateTime")).isNull());
        QCOMPARE(remote.value(QStringLiteral("importance")).toString(), QStringLiteral("normal"));
        QCOMPARE(f->engine().syncedHashes().value(task->id()), f->engine().mapper().contentHash(*task));
    }

    // A task moved to another Microsoft list is made anew there; its old copy
    // goes on the next pass.
    void movesBetweenLists()
    {
        TodoTask *task = syncedTask(QStringLiteral("Milk"));
        const QString oldID = *task->graphID();
        f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Two litres"), 0))->setTask(task);
        f->engine().saveSyncWrites();
        f->settle();
        f->engine().recordSyncedHash(*task);
        f->engine().performSyncWrite({});
        task->setList(f->defaultList);
        f->save();
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });

        f->engine().setNeedsAnotherPass(false);
        QVERIFY(push());
        QVERIFY(f->engine().needsAnotherPass());
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("deleteTask") });
        QVERIFY(task->graphID() != oldID);
        QCOMPARE(task->graphListID(), f->defaultList->graphID());
        QCOMPARE(f->server.taskIDs(*f->defaultList->graphID()), QStringList { *task->graphID() });
        QCOMPARE(f->server.task(*f->defaultList->graphID(), *task->graphID())
                     ->value(QStringLiteral("checklistItems"))
                     .toArray()
                     .size(),
            1);

        QVERIFY(push());
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(f->server.taskIDs(errandsID()).isEmpty());
    }

    // What becomes of a record whose request fails: throttling, a server
    // error and the network stop the push, with the record and those behind
    // it kept; any other failure keeps the record waiting for a later try,
    // and the records behind it go on. No record is dropped.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("left"); // records left, of two
        QTest::addColumn<int>("attempts"); // of the first
        QTest::addColumn<bool>("waits"); // the first waits for a later try

        // Graph still has the task: the deletion is sent again later.
        QTest::newRow("404 on DELETE") << QByteArray("DELETE") << 404 << false << true << 1 << 1 << true;
        QTest::newRow("400") << QByteArray("PATCH") << 400 << false << true << 1 << 1 << true;
        QTest::newRow("403") << QByteArray("PATCH") << 403 << false << true << 1 << 1 << true;
        QTest::newRow("409") << QByteArray("PATCH") << 409 << false << true << 1 << 1 << true;
        QTest::newRow("unreadable reply") << QByteArray("POST") << 201 << false << true << 1 << 1 << true;
        QTest::newRow("429") << QByteArray("PATCH") << 429 << false << false << 2 << 1 << false;
        QTest::newRow("503") << QByteArray("PATCH") << 503 << false << false << 2 << 1 << false;
        QTest::newRow("dropped connection") << QByteArray("PATCH") << 0 << true << false << 2 << 1 << false;
        QTest::newRow("unreadable reply to a read")
            << QByteArray("GET") << 200 << false << true << 1 << 1 << true;
        // A create answered 404 for a list Graph still lists: the list stays.
        QTest::newRow("404 on a create into a live list")
            << QByteArray("POST") << 404 << false << true << 1 << 1 << true;
    }

    void outcomes()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, ok);
        QFETCH(int, left);
        QFETCH(int, attempts);
        QFETCH(bool, waits);

        // The first record is of the method the fault hits, the second a
        // rename that would succeed.
        TodoTask *task = nullptr;
        if (method == "DELETE") {
            task = syncedTask(QStringLiteral("Milk"));
            task->setDeletedAt(f->scheduler.now());
        } else if (method == "POST") {
            task = newTask(QStringLiteral("Bread"), f->errands);
        } else {
            task = syncedTask(QStringLiteral("Milk"));
            task->setTitle(QStringLiteral("Oat milk"));
        }
        f->save();
        f->errands->setName(QStringLiteral("Chores"));
        f->save();
        QCOMPARE(f->outbox().size(), 2);
        FaultScript fault { method, QRegularExpression(QStringLiteral("/tasks")), status, QByteArray("{not json"), {},
            0, drop, 0, drop ? 3 : 1 };
        f->server.http().addFault(fault);

        const GraphResult<void> pushed = push();
        QCOMPARE(pushed.ok(), ok);
        QCOMPARE(f->outbox().size(), left);
        const GraphOutboxOp *first = f->engine().outboxOps(f->accountID()).first();
        QCOMPARE(first->attempts(), attempts);
        QCOMPARE(first->nextTryAt().has_value(), waits);
        QCOMPARE(first->waitReason().has_value(), waits);
        if (waits) {
            QCOMPARE(*first->nextTryAt(), f->scheduler.now().addSecs(2));
            QVERIFY2(f->engine().waitingText(f->accountID()).contains(u"“Milk”"_qs)
                    || f->engine().waitingText(f->accountID()).contains(u"“Oat milk”"_qs)
                    || f->engine().waitingText(f->accountID()).contains(u"“Bread”"_qs),
                qPrintable(f->engine().waitingText(f->accountID())));
        }
        // Records behind a failure are not touched.
        QCOMPARE(f->server.list(errandsID())->value(QStringLiteral("displayName")).toString(),
            ok ? QStringLiteral("Chores") : QStringLiteral("Errands"));
    }

    // notSignedIn leaves the record exactly as it was.
    void notSignedIn()
    {
        TodoTask *task = syncedTask(QStringLiteral("Milk"));
        task->setTitle(QStringLiteral("Oat milk"));
        f->save();
        f->server.revokeAccessTokens();
        f->server.revokeRefreshToken(f->server.lastIssuedRefreshToken());
        const GraphResult<void> pushed = push();
        QVERIFY(!pushed);
        QCOMPARE(pushed.error().kind(), GraphError::Kind::notSignedIn);
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });
        QCOMPARE(f->engine().outboxOps(f->accountID()).first()->attempts(), 0);
    }

    // Graph made the task but its reply was lost: the task is found by its
    // title instead of being made twice.
    void unreadableCreateFindsTheTask()
    {
        TodoTask *task = newTask(QStringLiteral("Bread"), f->errands);
        f->save();
        const QString made = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Bread") } });
        f->server.http().addFault({ "POST", QRegularExpression(QStringLiteral("/tasks$")), 201, "{", {}, 0, false, 0, 1 });
        QVERIFY(push());
        QCOMPARE(task->graphID(), made);
        QCOMPARE(f->server.taskIDs(errandsID()), QStringList { made });
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(f->engine().syncedHashes().contains(task->id()));
    }

    // A create that stops part way keeps what it wrote and waits; its next
    // try sends the rest, and nothing is made twice.
    void aCreateStoppedPartWayWaits()
    {
        TodoTask *task = newTask(QStringLiteral("Passport"), f->errands);
        auto first = std::make_shared<TaskStep>(QStringLiteral("Find it"), 0);
        auto second = std::make_shared<TaskStep>(QStringLiteral("Renew it"), 1);
        f->context().insert(first)->setTask(task);
        f->context().insert(second)->setTask(task);
        f->save();
        f->server.http().addFault(
            { "POST", QRegularExpression(QStringLiteral("/checklistItems$")), 400, {}, {}, 0, false, 1, 1 });
        QVERIFY(push());
        QVERIFY(task->graphID());
        QVERIFY(first->graphID());
        QVERIFY(!second->graphID());
        QVERIFY(!f->engine().syncedHashes().contains(task->id()));
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("createTask") });

        // Time moves on to its next try; the runs the engine asks for are the
        // test's to make.
        f->scheduler.discardPending();
        f->scheduler.advance(2000);
        QVERIFY(push());
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(second->graphID());
        QCOMPARE(f->server.taskIDs(errandsID()), QStringList { *task->graphID() });
        QCOMPARE(f->server.task(errandsID(), *task->graphID())
                     ->value(QStringLiteral("checklistItems"))
                     .toArray()
                     .size(),
            2);
    }

    // An edit saved while the update of the task is on its way is not folded
    // into the update that Graph took: the hash reconcile at the end of the
    // push queues it, and the next pass sends it.
    void editDuringThePushIsQueuedAgain()
    {
        TodoTask *task = syncedTask(QStringLiteral("Milk"));
        task->setTitle(QStringLiteral("Oat milk"));
        f->save();
        connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
            if (request.method == "PATCH" && task->title() == u"Oat milk") {
                task->setTitle(QStringLiteral("Oat milk, 2 l"));
                f->save();
            }
        });
        f->engine().beginRun();
        f->engine().setNeedsAnotherPass(false);
        QVERIFY(push());
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });
        QVERIFY(f->engine().needsAnotherPass());
        QVERIFY(push());
        QVERIFY(f->outbox().isEmpty());
        QCOMPARE(f->server.task(errandsID(), *task->graphID())->value(QStringLiteral("title")).toString(),
            QStringLiteral("Oat milk, 2 l"));
    }

    // A task that Graph refuses every time waits: the run's passes end at
    // once, it is sent once per try, and it goes once Graph takes it.
    void aRefusedTaskWaitsWithoutMorePasses()
    {
        TodoTask *task = syncedTask(QStringLiteral("Milk"));
        task->setTitle(QStringLiteral("Oat milk"));
        f->save();
        f->server.http().addFault({ "PATCH", QRegularExpression(QStringLiteral("/tasks/")), 400, {}, {}, 0, false, 0, -1 });
        f->engine().beginRun();
        int passes = 0;
        do {
            f->engine().setNeedsAnotherPass(false);
            QVERIFY(push());
            ++passes;
        } while (f->engine().needsAnotherPass() && passes < 10);
        QCOMPARE(passes, 1);
        QCOMPARE(requests(QStringLiteral("/tasks/")).size(), 1);
        QCOMPARE(f->outbox(), QStringList { QStringLiteral("updateTask") });
        // Before its next try, a push sends nothing of it.
        QVERIFY(push());
        QCOMPARE(requests(QStringLiteral("/tasks/")).size(), 1);

        // Time moves on to its next try; the runs the engine asks for are the
        // test's to make.
        f->scheduler.discardPending();
        f->scheduler.advance(2000);
        QVERIFY(push());
        QCOMPARE(requests(QStringLiteral("/tasks/")).size(), 2);
        f->server.http().clearFaults();
        f->scheduler.discardPending();
        f->scheduler.advance(4000);
        QVERIFY(push());
        QVERIFY(f->outbox().isEmpty());
        QCOMPARE(f->server.task(errandsID(), *task->graphID())->value(QStringLiteral("title")).toString(),
            QStringLiteral("Oat milk"));
    }

    // --- steps -------------------------------------------------------------------

    void steps()
    {
        TodoTask *task = syncedTask(QStringLiteral("Trip"));
        const QString taskID = *task->graphID();
        const QString a = f->server.addChecklistItem(errandsID(), taskID, QStringLiteral("A"), false);
        const QString c = f->server.addChecklistItem(errandsID(), taskID, QStringLiteral("old"), false);
        const QString e = f->server.addChecklistItem(errandsID(), taskID, QStringLiteral("E"), false);
        const QString x = f->server.addChecklistItem(errandsID(), taskID, QStringLiteral("X"), false);
        // Graph's answer leaves out members: isChecked of A, displayName of E.
        const QJsonArray items { QJsonObject { { QStringLiteral("id"), a }, { QStringLiteral("displayName"), QStringLiteral("A") } },
            QJsonObject { { QStringLiteral("id"), c }, { QStringLiteral("displayName"), QStringLiteral("old") },
                { QStringLiteral("isChecked"), false } },
            QJsonObject { { QStringLiteral("id"), e }, { QStringLiteral("isChecked"), false } },
            QJsonObject { { QStringLiteral("id"), x }, { QStringLiteral("displayName"), QStringLiteral("X") },
                { QStringLiteral("isChecked"), false } } };
        f->server.http().addFault({ "GET", QRegularExpression(QStringLiteral("/checklistItems$")), 200,
            QJsonDocument(QJsonObject { { QStringLiteral("value"), items } }).toJson(), {}, 0, false, 0, 1 });

        QList<TaskStep *> steps;
        f->engine().performSyncWrite([&] {
            const QList<std::pair<QString, std::optional<QString>>> made { { QStringLiteral("A"), a },
                { QStringLiteral("Stale"), QStringLiteral("gone=") }, { QStringLiteral("new"), c },
                { QStringLiteral("A twin"), a }, { QString(), e } };
            for (qsizetype i = 0; i < made.size(); ++i) {
                TaskStep *step = f->context().insert(std::make_shared<TaskStep>(made[i].first, i));
                step->setGraphID(made[i].second);
                step->setTask(task);
                steps.append(step);
            }
        });
        f->server.http().clearLog();
        QVERIFY(await(f->engine().pushSteps(task->id(), errandsID(), f->engine().client(f->accountID()))));

        const QString base = QStringLiteral("/v1.0/me/todo/lists/%1/tasks/%2/checklistItems").arg(errandsID(), taskID);
        QCOMPARE(methodsAndPaths(requests(QStringLiteral("/checklistItems"))),
            (QStringList { QStringLiteral("GET ") + base, QStringLiteral("POST ") + base,
                QStringLiteral("PATCH ") + base + u'/' + c, QStringLiteral("POST ") + base,
                QStringLiteral("PATCH ") + base + u'/' + e, QStringLiteral("DELETE ") + base + u'/' + x }));
        QCOMPARE(steps[0]->graphID(), a);
        QVERIFY(steps[1]->graphID() != QStringLiteral("gone="));
        QVERIFY(steps[3]->graphID() != a);

        // Now everything matches: one GET and nothing more.
        f->server.http().clearLog();
        QVERIFY(await(f->engine().pushSteps(task->id(), errandsID(), f->engine().client(f->accountID()))));
        QCOMPARE(requests(QStringLiteral("/checklistItems")).size(), 1);
    }

    // --- attachments ---------------------------------------------------------------

    // (The largest upload, 26,214,400 bytes in nine chunks, is left out: it
    // takes half a minute on a loaded machine and shows nothing the session
    // row does not; the limit itself is the "too large" row.)
    void attachmentSizes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("way");
        QTest::newRow("inline limit") << qint64(3'145'728) << QStringLiteral("inline");
        QTest::newRow("one byte more") << qint64(3'145'729) << QStringLiteral("session");
        QTest::newRow("too large") << qint64(26'214'401) << QStringLiteral("skipped");
        QTest::newRow("empty") << qint64(0) << QStringLiteral("skipped");
    }

    void attachmentSizes()
    {
        QFETCH(qint64, size);
        QFETCH(QString, way);
        TodoTask *task = syncedTask(QStringLiteral("Scan"));
        TaskAttachment *attachment = nullptr;
        f->engine().performSyncWrite([&] {
            attachment = f->context().insert(
                std::make_shared<TaskAttachment>(QString(), AssetKind::file, QByteArray(size, 'x')));
            attachment->setTask(task);
        });
        f->server.http().clearLog();
        QVERIFY(await(f->engine().pushAttachments(task->id(), errandsID(), f->engine().client(f->accountID()))));
        QCOMPARE(requests(QStringLiteral("/attachments$")).size(), way == u"inline" ? 2 : (way == u"session" ? 3 : 1));
        QCOMPARE(requests(QStringLiteral("createUploadSession")).size(), way == u"session" ? 1 : 0);
        QCOMPARE(bool(attachment->graphID()), way != u"skipped");
        if (way != u"skipped") {
            const QList<QJsonObject> remote = f->server.attachments(errandsID(), *task->graphID());
            QCOMPARE(remote.size(), 1);
            QCOMPARE(remote.first().value(QStringLiteral("id")).toString(), *attachment->graphID());
            QCOMPARE(remote.first().value(QStringLiteral("name")).toString(), QStringLiteral("Attachment"));
            QCOMPARE(f->server.attachmentBytes(errandsID(), *task->graphID(), *attachment->graphID())->size(), size);
        }
    }

    // Remote attachments no local one names go; a local one whose Graph copy
    // was deleted in Graph is not sent again; a large upload whose id cannot
    // be found waits before it is sent again.
    void attachmentPush()
    {
        TodoTask *task = syncedTask(QStringLiteral("Scan"));
        const QString taskID = *task->graphID();
        const QString stray = f->server.addAttachment(errandsID(), taskID, QStringLiteral("old.txt"),
            QStringLiteral("text/plain"), "old");
        TaskAttachment *kept = nullptr;
        TaskAttachment *large = nullptr;
        f->engine().performSyncWrite([&] {
            kept = f->context().insert(std::make_shared<TaskAttachment>(QStringLiteral("kept.txt"), AssetKind::file, QByteArray("k")));
            kept->setGraphID(QStringLiteral("deleted-in-graph="));
            kept->setTask(task);
            large = f->context().insert(std::make_shared<TaskAttachment>(
                QStringLiteral("big.bin"), AssetKind::file, QByteArray(GraphClient::inlineAttachmentLimit + 1, 'b')));
            large->setTask(task);
        });
        // The list after the upload comes back without the new attachment.
        f->server.http().addFault({ "GET", QRegularExpression(QStringLiteral("/attachments$")), 200,
            R"({"value":[]})", {}, 0, false, 2, 1 });
        f->server.http().clearLog();
        const auto pushAttachments = [&] {
            return await(f->engine().pushAttachments(task->id(), errandsID(), f->engine().client(f->accountID())));
        };
        QVERIFY(pushAttachments());
        QVERIFY(!large->graphID());
        QCOMPARE(requests(QStringLiteral("createUploadSession")).size(), 1);
        QCOMPARE(kept->graphID(), QStringLiteral("deleted-in-graph="));
        QCOMPARE(requests(QStringLiteral("/attachments/") + QRegularExpression::escape(stray)).first().method,
            QByteArray("DELETE"));

        // Not sent again at once …
        QVERIFY(pushAttachments());
        QCOMPARE(requests(QStringLiteral("createUploadSession")).size(), 1);
        // … but after the wait; the copy sent before goes.
        f->scheduler.discardPending();
        f->scheduler.advance(5 * 60 * 1000);
        QVERIFY(pushAttachments());
        QCOMPARE(requests(QStringLiteral("createUploadSession")).size(), 2);
        QVERIFY(large->graphID());
        QCOMPARE(f->server.attachments(errandsID(), taskID).size(), 1);
    }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("png") << "scan.png" << "image/png";
        QTest::newRow("upper case") << "SCAN.PDF" << "application/pdf";
        QTest::newRow("no extension") << "README" << "application/octet-stream";
        QTest::newRow("unknown") << "data.zzqx" << "application/octet-stream";
        QTest::newRow("dot only") << "notes." << "application/octet-stream";
    }

    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(MicrosoftSyncState::mimeType(name), type);
    }
};

QTEST_GUILESS_MAIN(TestMicrosoftSyncPush)
#include "tst_microsoftsyncpush.moc"
