// The sync against Microsoft To Do as the live service answers: due dates
// kept as local midnight in UTC, Windows zone names, HTML notes, items that
// To Do removed while this side still sends to them, stored links that point
// elsewhere, and "from now" delta requests that To Do answers its own way.
#include "SyncFixture.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Status = MicrosoftSyncState::SyncStatus;

QJsonObject dateTime(const QString &text, const QString &zone)
{
    return { { QStringLiteral("dateTime"), text }, { QStringLiteral("timeZone"), zone } };
}

} // namespace

class TestMicrosoftSyncService : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // The engine with the user's calendar in `zone`, connected and synced once.
    void startIn(const QByteArray &zone)
    {
        f = std::make_unique<SyncFixture>();
        f->engine().setMapper(GraphTaskMapper(
            Calendar(QTimeZone(zone), QLocale::c(), Qt::Monday), [] { return QDateTime::currentDateTimeUtc(); }, 7));
        f->connectAccount();
        f->engine().start();
        f->scheduler.discardPending();
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        f->server.http().clearLog();
    }

    QString errandsID() const { return *f->errands->graphID(); }
    Status status() const { return f->engine().status().statuses().value(f->accountID()); }
    QJsonObject remoteTask(const QString &graphID) const { return f->server.task(errandsID(), graphID).value_or(QJsonObject()); }

    TodoTask *localTask(const QString &title) const { return f->task(title); }
    TodoTask *addLocalTask(const QString &title, TaskList *list) { return f->addUserTask(title, list); }

    QList<HttpRequest> requests(const QByteArray &method, const QString &pattern) const
    {
        QList<HttpRequest> found = f->server.http().requests(QRegularExpression(pattern));
        found.removeIf([&method](const HttpRequest &request) { return request.method != method; });
        return found;
    }

    QString storedLink(const QString &graphListID) const
    {
        return f->engine().account(f->accountID())->deltaTokens().value(graphListID);
    }

private Q_SLOTS:
    void cleanup() { f.reset(); }

    // --- due dates ------------------------------------------------------------

    void dueDates_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC-10") << QByteArray("Pacific/Honolulu");
        QTest::newRow("UTC+1") << QByteArray("Africa/Lagos");
        QTest::newRow("UTC+14") << QByteArray("Pacific/Kiritimati");
        QTest::newRow("Berlin in summer time") << QByteArray("Europe/Berlin");
    }

    // A due date set in the apps and one set here both show the day the
    // apps show, and both are kept in Graph alike: local midnight in UTC.
    void dueDates()
    {
        QFETCH(QByteArray, zone);
        startIn(zone);
        const QDate day(2024, 10, 24);
        const QDateTime localMidnight = f->engine().mapper().calendar().startOfDay(day);
        const QString inGraph = localMidnight.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.0000000"));

        // Set in Microsoft's apps, in the same zone.
        const QString fromApp = f->server.addTask(errandsID(),
            { { QStringLiteral("title"), QStringLiteral("From the app") },
                { QStringLiteral("dueDateTime"),
                    dateTime(QStringLiteral("2024-10-24T00:00:00.0000000"),
                        QString::fromLatin1(QTimeZone::ianaIdToWindowsId(zone))) } });
        QCOMPARE(remoteTask(fromApp).value(QStringLiteral("dueDateTime")).toObject(), dateTime(inGraph, QStringLiteral("UTC")));
        f->sync();
        TodoTask *appTask = localTask(QStringLiteral("From the app"));
        QVERIFY(appTask);
        QCOMPARE(appTask->dueDate(), localMidnight);

        // Set here.
        TodoTask *mine = addLocalTask(QStringLiteral("From here"), f->errands);
        mine->setDueDate(localMidnight);
        f->save();
        f->sync();
        QVERIFY(mine->graphID());
        QCOMPARE(remoteTask(*mine->graphID()).value(QStringLiteral("dueDateTime")).toObject(),
            dateTime(inGraph, QStringLiteral("UTC")));

        // And back: a remote edit brings it back on the same day, and nothing
        // goes out again.
        f->server.updateTask(errandsID(), *mine->graphID(), { { QStringLiteral("title"), QStringLiteral("Renamed") } });
        f->server.http().clearLog();
        f->sync();
        QCOMPARE(mine->title(), QStringLiteral("Renamed"));
        QCOMPARE(mine->dueDate(), localMidnight);
        QCOMPARE(appTask->dueDate(), localMidnight);
        QVERIFY(requests("PATCH", QStringLiteral("/tasks/")).isEmpty());
        QVERIFY(f->outbox().isEmpty());
    }

    // --- Windows zone names -------------------------------------------------------

    void windowsZoneNames()
    {
        startIn("Europe/Berlin");
        f->server.setAnswerTimeZone(QStringLiteral("Mountain Standard Time"));
        f->server.addTask(errandsID(),
            { { QStringLiteral("title"), QStringLiteral("Call") }, { QStringLiteral("isReminderOn"), true },
                { QStringLiteral("reminderDateTime"), dateTime(QStringLiteral("2024-05-20T09:00:00"), QStringLiteral("Mountain Standard Time")) },
                { QStringLiteral("status"), QStringLiteral("completed") },
                { QStringLiteral("completedDateTime"),
                    dateTime(QStringLiteral("2024-05-19T18:00:00"), QStringLiteral("Mountain Standard Time")) } });
        f->sync();
        const TodoTask *task = localTask(QStringLiteral("Call"));
        QVERIFY(task);
        // 09:00 mountain daylight time, not 09:00 UTC.
        QCOMPARE(task->reminderDate(), QDateTime(QDate(2024, 5, 20), QTime(15, 0), QTimeZone::utc()));
        QCOMPARE(task->completedAt(), QDateTime(QDate(2024, 5, 20), QTime(0, 0), QTimeZone::utc()));
        QVERIFY(f->outbox().isEmpty());
    }

    // --- HTML notes -------------------------------------------------------------------

    void htmlNotes()
    {
        startIn("Europe/Berlin");
        const QString milk = f->server.addTask(errandsID(),
            { { QStringLiteral("title"), QStringLiteral("Milk") },
                { QStringLiteral("body"), FakeGraphServer::htmlBody(QStringLiteral("<p>Buy <b>milk</b></p><p>2&nbsp;litres</p>")) } });
        f->sync();
        TodoTask *task = localTask(QStringLiteral("Milk"));
        QVERIFY(task);
        QCOMPARE(task->noteText(), QStringLiteral("Buy milk\n2 litres"));

        // A change elsewhere leaves To Do's formatted note alone, also after
        // a restart.
        task->setTitle(QStringLiteral("Oat milk"));
        f->save();
        f->sync();
        QCOMPARE(requests("PATCH", QStringLiteral("/tasks/")).size(), 1);
        QVERIFY(!QJsonDocument::fromJson(requests("PATCH", QStringLiteral("/tasks/")).last().body).object().contains(QStringLiteral("body")));
        f->makeEngine();
        f->engine().start();
        f->scheduler.discardPending();
        task->setIsImportant(true);
        f->save();
        f->sync();
        QCOMPARE(requests("PATCH", QStringLiteral("/tasks/")).size(), 2);
        QVERIFY(!QJsonDocument::fromJson(requests("PATCH", QStringLiteral("/tasks/")).last().body).object().contains(QStringLiteral("body")));
        QCOMPARE(remoteTask(milk).value(QStringLiteral("body")).toObject().value(QStringLiteral("contentType")), QStringLiteral("html"));

        // A note changed here goes out as text.
        task->setNoteText(QStringLiteral("Buy oat milk"));
        f->save();
        f->sync();
        const QJsonObject body = remoteTask(milk).value(QStringLiteral("body")).toObject();
        QCOMPARE(body.value(QStringLiteral("content")), QStringLiteral("Buy oat milk"));
        QCOMPARE(body.value(QStringLiteral("contentType")), QStringLiteral("text"));
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // --- what To Do no longer has -----------------------------------------------------

    // Removed in To Do with the delta link expired, edited here: the PATCH
    // answers 404, and the read of the list's tasks that follows it no
    // longer shows the task: it goes here, with its edit, in that run, and
    // nothing waits. A full read before any 404 of it (the task's change
    // still waiting) would not have removed it.
    void removedInToDoWhileEditedHere()
    {
        startIn("Europe/Berlin");
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->sync();
        TodoTask *task = localTask(QStringLiteral("Milk"));
        QVERIFY(task);
        f->server.removeTask(errandsID(), milk);
        f->server.expireDeltaTokens();
        task->setTitle(QStringLiteral("Oat milk"));
        f->save();
        f->server.http().clearLog();
        f->sync();
        QVERIFY(!localTask(QStringLiteral("Oat milk")));
        const QList<HttpRequest> log = f->server.http().requests();
        const auto patch = std::find_if(
            log.cbegin(), log.cend(), [](const HttpRequest &r) { return r.method == "PATCH"; });
        const QString listing = QStringLiteral("/lists/%1/tasks").arg(errandsID());
        QVERIFY(patch != log.cend());
        QVERIFY2(std::any_of(patch, log.cend(),
                     [&](const HttpRequest &r) { return r.method == "GET" && r.path.endsWith(listing); }),
            "removed without a read of its list after the 404");
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(!f->engine().nextWakeUp());
    }

    // A step removed in To Do between the read of the checklist and the
    // update of the step: the step goes here too, the task stays.
    void stepRemovedWhileUpdated()
    {
        startIn("Europe/Berlin");
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        const QString litres = f->server.addChecklistItem(errandsID(), milk, QStringLiteral("2 litres"), false);
        f->server.addChecklistItem(errandsID(), milk, QStringLiteral("Oat"), false);
        f->sync();
        TodoTask *task = localTask(QStringLiteral("Milk"));
        QVERIFY(task && task->steps().size() == 2);
        for (TaskStep *step : task->steps())
            step->setIsCompleted(true);
        f->save();
        connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
            if (request.method == "PATCH" && request.path.endsWith(litres))
                f->server.removeChecklistItem(errandsID(), milk, litres);
        });
        f->sync();
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(f->outbox().isEmpty());
        QCOMPARE(task->steps().size(), 1);
        QCOMPARE(task->steps().first()->title(), QStringLiteral("Oat"));
        const QJsonArray remote = remoteTask(milk).value(QStringLiteral("checklistItems")).toArray();
        QCOMPARE(remote.size(), 1);
        QCOMPARE(remote.first()[QStringLiteral("isChecked")].toBool(), true);
    }

    // A task created here in a list To Do removed meanwhile: the list goes,
    // the task, the user's only copy, moves to the Inbox, and nothing stays
    // "could not be sent".
    void listRemovedBeforeATaskReachesIt()
    {
        startIn("Europe/Berlin");
        f->server.removeList(errandsID());
        TodoTask *task = addLocalTask(QStringLiteral("Bread"), f->errands);
        f->save();
        f->sync();
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QCOMPARE(f->engine().lists(f->accountID()).size(), 1);
        QVERIFY(!task->list());
        QCOMPARE(task->source(), TaskSourceKind::local);
        QVERIFY(f->outbox().isEmpty());
    }

    // Graph answers 404 for a list it still has, once, on the read of its
    // delta or on a task made in it: nothing of the list goes. Its tasks stay,
    // the new task reaches it, and both sides end equal.
    void listStillThereAfterA404_data()
    {
        QTest::addColumn<bool>("onCreate");
        QTest::newRow("delta read") << false;
        QTest::newRow("task create") << true;
    }

    void listStillThereAfterA404()
    {
        QFETCH(bool, onCreate);
        startIn("Europe/Berlin");
        QStringList titles;
        for (int i = 0; i < 5; ++i) {
            titles.append(QStringLiteral("Task %1").arg(i));
            f->server.addTask(errandsID(), { { QStringLiteral("title"), titles.last() } });
        }
        f->sync();
        QVERIFY(!storedLink(errandsID()).isEmpty());
        const QString listID = errandsID();
        if (onCreate) {
            addLocalTask(QStringLiteral("Bread"), f->errands);
            f->save();
            titles.append(QStringLiteral("Bread"));
            f->server.http().addFault(FakeGraphServer::liveListCreateNotFound(listID));
        } else {
            f->server.http().addFault(FakeGraphServer::liveListDeltaNotFound(listID));
        }
        for (int run = 0; run < 3; ++run) {
            f->sync();
            f->waitForNextTry();
        }
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(f->outbox().isEmpty());
        QCOMPARE(f->server.listIDs().size(), 2);
        QCOMPARE(f->engine().lists(f->accountID()).size(), 2);
        QStringList local;
        for (const TodoTask *task : f->context().fetch<TodoTask>()) {
            QVERIFY(task->list() && task->list()->graphID() == listID);
            QCOMPARE(task->source(), TaskSourceKind::microsoft);
            local.append(task->title());
        }
        QStringList remote;
        for (const QString &id : f->server.taskIDs(listID))
            remote.append(f->server.task(listID, id)->value(QStringLiteral("title")).toString());
        local.sort();
        remote.sort();
        titles.sort();
        QCOMPARE(local, titles);
        QCOMPARE(remote, titles);
    }

    // Graph answers 404 once for a task it still has (right after making it,
    // or while it replicates), at each place where a task's requests go, and
    // in the rows "…, read lags" once more for the read of the task that
    // follows (the same lagging Graph): one 404, or two a moment apart, is no
    // proof. Nothing of the task goes, here or in To Do. It keeps its local
    // record, its edit, its step and its attachment, and both sides end equal.
    void taskStillThereAfterA404_data()
    {
        QTest::addColumn<QString>("change"); // edit here, edit in To Do, read whole, create here
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("part"); // of the task; empty: the task itself
        QTest::addColumn<bool>("readLags");
        const auto rows
            = [](const char *name, const char *change, const QByteArray &method, const QString &part) {
                  QTest::newRow(name) << change << method << part << false;
                  QTest::addRow("%s, read lags", name) << change << method << part << true;
              };
        rows("PATCH of a local edit", "edit", "PATCH", QString());
        rows("steps read after the PATCH", "edit", "GET", "checklistItems");
        rows("attachments read after the PATCH", "edit", "GET", "attachments");
        rows("checklist read of a delta", "remote", "GET", "checklistItems");
        rows("attachments read of a delta", "remote", "GET", "attachments");
        rows("attachments read of a full read", "full", "GET", "attachments");
        rows("first step sent after the create", "create", "POST", "checklistItems");
        rows("attachment sent after the create", "create", "POST", "attachments");
    }

    void taskStillThereAfterA404()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, method);
        QFETCH(QString, part);
        QFETCH(bool, readLags);
        startIn("Europe/Berlin");
        const QString listID = errandsID();
        QUuid taskID;
        QString title = QStringLiteral("Keep me");
        if (change == u"create") {
            TodoTask *task = addLocalTask(title, f->errands);
            f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Step"), 0))->setTask(task);
            f->context()
                .insert(std::make_shared<TaskAttachment>(QStringLiteral("a.txt"), AssetKind::file, QByteArray("file")))
                ->setTask(task);
            f->save();
            taskID = task->id();
            f->server.http().addFault(FakeGraphServer::liveTaskNotFound(method, listID, QString(), part));
            if (readLags)
                f->server.http().addFault(FakeGraphServer::liveTaskNotFound("GET", listID, QString()));
        } else {
            const QString graphID = f->server.addTask(listID, { { QStringLiteral("title"), title } });
            f->server.addChecklistItem(listID, graphID, QStringLiteral("Step"), false);
            f->server.addAttachment(listID, graphID, QStringLiteral("a.txt"), QStringLiteral("text/plain"), "file");
            f->sync();
            TodoTask *task = localTask(title);
            QVERIFY(task && task->steps().size() == 1 && task->attachments().size() == 1);
            taskID = task->id();
            title = QStringLiteral("Keep me too");
            if (change == u"edit") {
                task->setTitle(title);
                f->save();
            } else {
                f->server.updateTask(listID, graphID, { { QStringLiteral("title"), title } });
                if (change == u"full")
                    f->server.expireDeltaTokens();
            }
            f->server.http().addFault(FakeGraphServer::liveTaskNotFound(method, listID, graphID, part));
            if (readLags)
                f->server.http().addFault(FakeGraphServer::liveTaskNotFound("GET", listID, graphID));
        }
        f->server.http().clearLog();
        for (int run = 0; run < 4; ++run) {
            f->sync();
            f->waitForNextTry();
        }

        const auto byID = [&] {
            const QList<TodoTask *> found = f->context().fetch(
                FetchDescriptor<TodoTask> { [&](const TodoTask &t) { return t.id() == taskID; }, {}, 1 });
            return found.isEmpty() ? nullptr : found.first();
        };
        const TodoTask *task = byID();
        QVERIFY2(task, "the local task is gone");
        QCOMPARE(f->context().fetch<TodoTask>().size(), 1);
        QCOMPARE(task->title(), title);
        QCOMPARE(task->steps().size(), 1);
        QCOMPARE(task->steps().first()->title(), QStringLiteral("Step"));
        QCOMPARE(task->attachments().size(), 1);
        QCOMPARE(task->attachments().first()->data(), QByteArray("file"));
        QVERIFY(task->graphID());
        QCOMPARE(f->server.taskIDs(listID), QStringList { *task->graphID() });
        const QJsonObject remote = remoteTask(*task->graphID());
        QCOMPARE(remote.value(QStringLiteral("title")).toString(), title);
        const QJsonArray steps = remote.value(QStringLiteral("checklistItems")).toArray();
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.first()[QStringLiteral("displayName")].toString(), QStringLiteral("Step"));
        const QList<QJsonObject> attachments = f->server.attachments(listID, *task->graphID());
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(f->server.attachmentBytes(listID, *task->graphID(), attachments.first()[QStringLiteral("id")].toString()),
            QByteArray("file"));
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(f->outbox().isEmpty());
        // The 404 was answered, and a read settled it: of the task's list (a
        // request about the task answered 404), or of the task itself (a
        // read of its parts did, and it waited to be read).
        QVERIFY(!requests("GET", QStringLiteral("/lists/%1/tasks$").arg(QRegularExpression::escape(listID)))
                     .isEmpty()
            || !requests(
                "GET", QStringLiteral("/tasks/") + QRegularExpression::escape(*task->graphID()) + u'$')
                    .isEmpty());
    }

    // The same for one step or attachment of a task: Graph answers 404 once
    // for the update of a step edited here, or the deletion of a step or an
    // attachment removed here, while it still has the item. The edit stays
    // and reaches To Do, and what was removed here goes there too. When To
    // Do removed the item as well, the 404 is the answer, and nothing waits.
    void stepOrAttachmentStillThereAfterA404_data()
    {
        QTest::addColumn<QString>("change"); // of the step "Step" or the file "b.txt"
        QTest::addColumn<bool>("removedThereToo"); // no fault: To Do removes the item as the request arrives
        QTest::addColumn<QStringList>("steps"); // on both sides at the end
        QTest::addColumn<QStringList>("files");
        const QStringList bothFiles { QStringLiteral("a.txt"), QStringLiteral("b.txt") };
        QTest::newRow("PATCH of a step edited here")
            << "edit step" << false << QStringList { "Other", "Step edited" } << bothFiles;
        QTest::newRow("DELETE of a step removed here") << "remove step" << false << QStringList { "Other" } << bothFiles;
        QTest::newRow("DELETE of an attachment removed here")
            << "remove file" << false << QStringList { "Other", "Step" } << QStringList { "a.txt" };
        QTest::newRow("DELETE of a step To Do removed too")
            << "remove step" << true << QStringList { "Other" } << bothFiles;
        QTest::newRow("DELETE of an attachment To Do removed too")
            << "remove file" << true << QStringList { "Other", "Step" } << QStringList { "a.txt" };
    }

    void stepOrAttachmentStillThereAfterA404()
    {
        QFETCH(QString, change);
        QFETCH(bool, removedThereToo);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, files);
        startIn("Europe/Berlin");
        const QString listID = errandsID();
        const QString graphID = f->server.addTask(listID, { { QStringLiteral("title"), QStringLiteral("Keep me") } });
        const QString stepID = f->server.addChecklistItem(listID, graphID, QStringLiteral("Step"), false);
        f->server.addChecklistItem(listID, graphID, QStringLiteral("Other"), false);
        f->server.addAttachment(listID, graphID, QStringLiteral("a.txt"), QStringLiteral("text/plain"), "a");
        const QString fileID = f->server.addAttachment(listID, graphID, QStringLiteral("b.txt"), QStringLiteral("text/plain"), "b");
        f->sync();
        TodoTask *task = localTask(QStringLiteral("Keep me"));
        QVERIFY(task && task->steps().size() == 2 && task->attachments().size() == 2);
        const auto step = std::find_if(task->steps().cbegin(), task->steps().cend(),
            [](const TaskStep *s) { return s->title() == u"Step"; });
        const auto file = std::find_if(task->attachments().cbegin(), task->attachments().cend(),
            [](const TaskAttachment *a) { return a->filename() == u"b.txt"; });
        QByteArray method = "DELETE";
        QString item;
        if (change == u"edit step") {
            (*step)->setTitle(QStringLiteral("Step edited"));
            method = "PATCH";
            item = QStringLiteral("checklistItems/") + stepID;
        } else if (change == u"remove step") {
            f->context().deleteRecord(*step);
            item = QStringLiteral("checklistItems/") + stepID;
        } else {
            f->context().deleteRecord(*file);
            item = QStringLiteral("attachments/") + fileID;
        }
        f->save();
        if (removedThereToo) {
            connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
                if (request.method != method || !request.path.endsWith(item))
                    return;
                if (change == u"remove step")
                    f->server.removeChecklistItem(listID, graphID, stepID);
                else
                    f->server.removeAttachment(listID, graphID, fileID);
            });
        } else {
            f->server.http().addFault(FakeGraphServer::liveTaskNotFound(method, listID, graphID, item));
        }
        f->server.http().clearLog();
        for (int run = 0; run < 4; ++run) {
            f->sync();
            f->waitForNextTry();
        }

        QCOMPARE(f->context().fetch<TodoTask>().size(), 1);
        QVERIFY2(localTask(QStringLiteral("Keep me")) == task, "the local task is gone");
        QCOMPARE(task->graphID(), graphID);
        QStringList localSteps;
        for (const TaskStep *s : task->steps())
            localSteps.append(s->title());
        QStringList remoteSteps;
        for (const QJsonValue &s : remoteTask(graphID).value(QStringLiteral("checklistItems")).toArray())
            remoteSteps.append(s[QStringLiteral("displayName")].toString());
        QStringList localFiles;
        for (const TaskAttachment *a : task->attachments())
            localFiles.append(a->filename());
        QStringList remoteFiles;
        for (const QJsonObject &a : f->server.attachments(listID, graphID))
            remoteFiles.append(a.value(QStringLiteral("name")).toString());
        for (QStringList *names : { &localSteps, &remoteSteps, &localFiles, &remoteFiles })
            names->sort();
        QCOMPARE(localSteps, steps);
        QCOMPARE(remoteSteps, steps);
        QCOMPARE(localFiles, files);
        QCOMPARE(remoteFiles, files);
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(f->outbox().isEmpty());
        // Sent again only after a 404 for an item Graph still had.
        QCOMPARE(requests(method, QRegularExpression::escape(item) + u'$').size(), removedThereToo ? 1 : 2);
    }

    // A list missing from one read of the lists goes with its delta link;
    // when it is listed again it is read whole, tasks and all, not from the
    // old link that says nothing changed.
    void listBackAfterItWentIsReadWhole()
    {
        startIn("Europe/Berlin");
        for (int i = 0; i < 3; ++i)
            f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Task %1").arg(i) } });
        f->sync();
        const QString listID = errandsID();
        const QString defaultID = *f->defaultList->graphID();
        QVERIFY(!storedLink(listID).isEmpty());
        f->server.http().addFault({ "GET", QRegularExpression(QStringLiteral("^/v1.0/me/todo/lists$")), 200,
            QJsonDocument(QJsonObject { { QStringLiteral("value"),
                              QJsonArray { QJsonObject { { QStringLiteral("id"), defaultID },
                                  { QStringLiteral("displayName"), QStringLiteral("Tasks") },
                                  { QStringLiteral("wellknownListName"), QStringLiteral("defaultList") } } } } })
                .toJson(),
            {}, 0, false, 0, 1 });
        f->sync();
        QCOMPARE(f->engine().lists(f->accountID()).size(), 1);
        QVERIFY(f->engine().account(f->accountID())->deltaTokens().keys() == QStringList { defaultID });
        QVERIFY(f->context().fetch<TodoTask>().isEmpty());

        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QCOMPARE(f->engine().lists(f->accountID()).size(), 2);
        QCOMPARE(f->context().fetch<TodoTask>().size(), 3);
        QVERIFY(!storedLink(listID).isEmpty());
    }

    // Removed in To Do while the pull reads its parts: the 404 for its parts
    // and for a read of it is no proof; the list is read again, and the task
    // goes when To Do lists it as removed.
    void removedWhileItsPartsAreRead_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("checklist") << QStringLiteral("/checklistItems$");
        QTest::newRow("attachment list") << QStringLiteral("/attachments$");
    }

    void removedWhileItsPartsAreRead()
    {
        QFETCH(QString, part);
        startIn("Europe/Berlin");
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->sync();
        f->server.updateTask(errandsID(), milk, { { QStringLiteral("title"), QStringLiteral("Oat milk") } });
        f->server.addAttachment(errandsID(), milk, QStringLiteral("list.txt"), QStringLiteral("text/plain"), "oats");
        const QRegularExpression partPath(part);
        connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
            if (request.method == "GET" && partPath.match(request.path).hasMatch())
                f->server.removeTask(errandsID(), milk);
        });
        f->sync();
        QVERIFY(localTask(QStringLiteral("Milk")));
        f->waitForNextTry();
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(!localTask(QStringLiteral("Milk")));
        QVERIFY(!localTask(QStringLiteral("Oat milk")));
        QVERIFY(f->outbox().isEmpty());
    }

    // An attachment removed between the list of attachments and its
    // download: the task arrives without it.
    void attachmentRemovedBeforeItsDownload()
    {
        startIn("Europe/Berlin");
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        const QString gone = f->server.addAttachment(errandsID(), milk, QStringLiteral("old.txt"), QStringLiteral("text/plain"), "old");
        f->server.addAttachment(errandsID(), milk, QStringLiteral("new.txt"), QStringLiteral("text/plain"), "new");
        connect(&f->server.http(), &FakeHttpServer::requestReceived, this, [&](const HttpRequest &request) {
            if (request.path.endsWith(gone + QStringLiteral("/$value")))
                f->server.removeAttachment(errandsID(), milk, gone);
        });
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        const TodoTask *task = localTask(QStringLiteral("Milk"));
        QVERIFY(task);
        QCOMPARE(task->attachments().size(), 1);
        QCOMPARE(task->attachments().first()->filename(), QStringLiteral("new.txt"));
    }

    // --- delta links -----------------------------------------------------------------

    // A stored link to another server (the test server moved, another
    // cloud): dropped once, the list read whole, and no request to it.
    void foreignDeltaLink()
    {
        startIn("Europe/Berlin");
        FakeHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        f->engine().performSyncWrite([&] {
            MicrosoftAccount *account = f->engine().account(f->accountID());
            QHash<QString, QString> links = account->deltaTokens();
            links.insert(errandsID(),
                elsewhere.baseURL().toString() + QStringLiteral("/v1.0/me/todo/lists/") + errandsID()
                    + QStringLiteral("/tasks/delta?$deltatoken=1.1"));
            account->setDeltaTokens(links);
        });
        f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        QTest::ignoreMessage(QtCriticalMsg,
            "A stored delta link points to another server than Microsoft Graph's; the list is read in full");
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(localTask(QStringLiteral("Milk")));
        QVERIFY(storedLink(errandsID()).startsWith(f->server.graphBaseURL().toString()));
        QVERIFY(elsewhere.requests().isEmpty());

        // Once: the next run reads the new link's delta.
        f->server.http().clearLog();
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(requests("GET", QStringLiteral("/tasks$")).isEmpty());
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void expiredDeltaAnswers_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("code");
        QTest::newRow("410 SyncStateNotFound") << 410 << QStringLiteral("SyncStateNotFound");
        QTest::newRow("410 resyncRequired") << 410 << QStringLiteral("resyncRequired");
        QTest::newRow("400 syncStateNotFound") << 400 << QStringLiteral("syncStateNotFound");
        QTest::newRow("400 resyncRequired") << 400 << QStringLiteral("resyncRequired");
    }

    // However Graph says that a delta link expired, the list is read whole in
    // the same run: what changed and what went in To Do meanwhile arrives,
    // and a new link is kept.
    void expiredDeltaAnswers()
    {
        QFETCH(int, httpStatus);
        QFETCH(QString, code);
        startIn("Europe/Berlin");
        const QString milk = f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->sync();
        QVERIFY(localTask(QStringLiteral("Milk")));
        const QString before = storedLink(errandsID());
        QVERIFY(!before.isEmpty());

        f->server.setExpiredDeltaAnswer(httpStatus, code);
        f->server.expireDeltaTokens();
        f->server.removeTask(errandsID(), milk);
        f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Bread") } });
        f->server.http().clearLog();
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(!localTask(QStringLiteral("Milk")));
        QVERIFY(localTask(QStringLiteral("Bread")));
        QVERIFY(!requests("GET", QStringLiteral("/tasks$")).isEmpty());
        QVERIFY(storedLink(errandsID()) != before);
        QVERIFY(f->outbox().isEmpty());
    }

    void fromNowDeltaAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("refusals");
        QTest::newRow("a first page with a nextLink")
            << int(FakeGraphServer::LatestDeltaAnswer::firstPageWithNextLink) << 0;
        QTest::newRow("400") << int(FakeGraphServer::LatestDeltaAnswer::badRequest) << 2;
    }

    // However To Do answers "from now", every list is read and keeps a
    // link, and the next run reads deltas.
    void fromNowDeltaAnswers()
    {
        QFETCH(int, answer);
        QFETCH(int, refusals);
        startIn("Europe/Berlin");
        f->server.setDefaultPageSize(1);
        f->server.setLatestDeltaAnswer(FakeGraphServer::LatestDeltaAnswer(answer));
        f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Milk") } });
        f->server.addTask(errandsID(), { { QStringLiteral("title"), QStringLiteral("Bread") } });
        f->server.addTask(*f->defaultList->graphID(), { { QStringLiteral("title"), QStringLiteral("Call") } });
        f->server.expireDeltaTokens();
        for (int i = 0; i < refusals; ++i) {
            QTest::ignoreMessage(QtCriticalMsg,
                QRegularExpression(QStringLiteral("^Microsoft Graph refused a delta link from now \\(HTTP 400\\)")));
        }
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        for (const char *title : { "Milk", "Bread", "Call" })
            QVERIFY2(localTask(QLatin1String(title)), title);
        for (const TaskList *list : f->engine().lists(f->accountID()))
            QVERIFY(storedLink(*list->graphID()).startsWith(f->server.graphBaseURL().toString()));

        f->server.updateTask(errandsID(), localTask(QStringLiteral("Milk"))->graphID().value(),
            { { QStringLiteral("title"), QStringLiteral("Oat milk") } });
        f->server.http().clearLog();
        f->sync();
        QVERIFY(localTask(QStringLiteral("Oat milk")));
        QVERIFY(requests("GET", QStringLiteral("/tasks$")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMicrosoftSyncService)
#include "tst_microsoftsyncservice.moc"
