// A change Microsoft To Do has not taken yet: it waits in the outbox until
// Graph takes it or the user takes it back, whatever Graph answers meanwhile,
// across restarts, other devices' changes and full reads; one 404 never
// proves that something is gone.
#include "SyncFixture.h"

#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/UuidString.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Status = MicrosoftSyncState::SyncStatus;

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QJsonObject textBody(const QString &text)
{
    return { { QStringLiteral("content"), text }, { QStringLiteral("contentType"), QStringLiteral("text") } };
}

} // namespace

class TestMicrosoftSyncWait : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    QString errandsID() const { return *f->errands->graphID(); }
    Status status() const { return f->engine().status().statuses().value(f->accountID()); }

    TodoTask *syncedTask(const QString &title) { return f->syncedTask(title); }

    static QStringList localSteps(const TodoTask &task)
    {
        QStringList names;
        for (const TaskStep *step : task.steps())
            names.append(step->title());
        return sorted(names);
    }

    static QStringList localFiles(const TodoTask &task)
    {
        QStringList names;
        for (const TaskAttachment *attachment : task.attachments())
            names.append(attachment->filename() + u'='
                + QString::fromLatin1(attachment->data().value_or(QByteArray())));
        return sorted(names);
    }

    QJsonObject remoteTask(const QString &graphID) const
    {
        return f->server.task(errandsID(), graphID).value_or(QJsonObject());
    }

    QStringList remoteSteps(const QString &graphID) const
    {
        QStringList names;
        for (const QJsonValue &item : remoteTask(graphID).value(QStringLiteral("checklistItems")).toArray())
            names.append(item[QStringLiteral("displayName")].toString());
        return sorted(names);
    }

    QStringList remoteFiles(const QString &graphID) const
    {
        QStringList names;
        for (const QJsonObject &attachment : f->server.attachments(errandsID(), graphID)) {
            const QString id = attachment.value(QStringLiteral("id")).toString();
            names.append(attachment.value(QStringLiteral("name")).toString() + u'='
                + QString::fromLatin1(
                    f->server.attachmentBytes(errandsID(), graphID, id).value_or(QByteArray())));
        }
        return sorted(names);
    }

    QString remoteNote(const QString &graphID) const
    {
        return remoteTask(graphID).value(QStringLiteral("body"))[QStringLiteral("content")].toString();
    }

    QStringList remoteTitles() const
    {
        QStringList titles;
        for (const QString &id : f->server.taskIDs(errandsID()))
            titles.append(remoteTask(id).value(QStringLiteral("title")).toString());
        return sorted(titles);
    }

    // Each task of Errands as a line (title, star, note, steps, files), here
    // and in To Do.
    QStringList localSide() const
    {
        QStringList lines;
        for (const TodoTask *task : f->errands->tasks()) {
            if (task->deletedAt())
                continue;
            lines.append(QStringList { task->title(), task->isImportant() ? u"!"_qs : QString(),
                task->noteText(), localSteps(*task).join(u','), localFiles(*task).join(u',') }
                             .join(u" | "));
        }
        return sorted(lines);
    }

    QStringList remoteSide() const
    {
        QStringList lines;
        for (const QString &id : f->server.taskIDs(errandsID())) {
            const QJsonObject task = remoteTask(id);
            lines.append(QStringList { task.value(QStringLiteral("title")).toString(),
                task.value(QStringLiteral("importance")).toString() == u"high" ? u"!"_qs : QString(),
                remoteNote(id), remoteSteps(id).join(u','), remoteFiles(id).join(u',') }
                             .join(u" | "));
        }
        return sorted(lines);
    }

    // Runs, and moves time on to each run the engine asks for by itself,
    // `runs` times; the first run comes at once.
    void tries(int runs)
    {
        for (int run = 0; run < runs; ++run) {
            if (run > 0)
                f->waitForNextTry();
            f->sync();
        }
    }

    // Runs as the engine asks for them until nothing waits any more. Once
    // Graph answers, that takes at most the quick tries and two sync
    // intervals (a 404 for a task To Do removed is confirmed a sync interval
    // after the first), however many runs come between.
    void syncUntilNothingWaits()
    {
        const qint64 deadline = f->scheduler.elapsed() + 3 * MicrosoftSyncState::periodicInterval.count();
        while (f->scheduler.elapsed() <= deadline) {
            f->waitForNextTry();
            f->sync();
            if (f->outbox().isEmpty() && !f->engine().nextWakeUp())
                return;
        }
        QFAIL(qPrintable(u"something still waits: "_qs + f->outbox().join(u", ") + u"; " + status().message));
    }

    // Whether the account's status names `name` as waiting.
    bool statusNames(const QString &name) const
    {
        return status().kind == Status::Kind::error && status().message.contains(name);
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

    // A step added here while Graph answers its POST with 404 five times,
    // the task still being there: neither its tries nor the pulls that bring
    // Graph's checklist without it take it away, and it reaches To Do once
    // Graph takes it. The same for the first step of a task made here.
    void stepWaitsUntilGraphTakesIt_data()
    {
        QTest::addColumn<bool>("newTask");
        QTest::newRow("synced task") << false;
        QTest::newRow("new task") << true;
    }

    void stepWaitsUntilGraphTakesIt()
    {
        QFETCH(bool, newTask);
        TodoTask *task = newTask ? f->addUserTask(QStringLiteral("Boiler"), f->errands)
                                 : syncedTask(QStringLiteral("Boiler"));
        QVERIFY(task);
        f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Check the boiler"), 0))->setTask(task);
        f->save();
        const QUuid id = task->id();
        f->server.http().addFault(FakeGraphServer::liveTaskNotFound(
            "POST", errandsID(), QString(), QStringLiteral("checklistItems"), 5));
        for (int run = 0; run < 5; ++run) {
            if (run > 0)
                f->waitForNextTry();
            f->sync();
            task = f->task(id);
            QVERIFY2(task, qPrintable(QStringLiteral("gone after try %1").arg(run + 1)));
            QCOMPARE(localSteps(*task), QStringList { QStringLiteral("Check the boiler") });
            QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));
        }
        syncUntilNothingWaits();
        task = f->task(id);
        QVERIFY(task && task->graphID());
        QCOMPARE(localSteps(*task), QStringList { QStringLiteral("Check the boiler") });
        QCOMPARE(remoteSteps(*task->graphID()), QStringList { QStringLiteral("Check the boiler") });
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // A star and a step that Graph did not take in five tries (a 404 for the
    // task's PATCH while it still has it): after a restart the change still
    // waits, the status names it before any run and after one, and it reaches
    // To Do once Graph takes it.
    void waitingChangeSurvivesARestart()
    {
        TodoTask *task = syncedTask(QStringLiteral("Boiler"));
        QVERIFY(task);
        const QString graphID = *task->graphID();
        task->setIsImportant(true);
        f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Check the boiler"), 0))->setTask(task);
        f->save();
        f->server.http().addFault(
            FakeGraphServer::liveTaskNotFound("PATCH", errandsID(), graphID, QString(), 5));
        tries(5);
        QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));

        f->restart();
        QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));
        f->sync();
        QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));
        QCOMPARE(
            remoteTask(graphID).value(QStringLiteral("importance")).toString(), QStringLiteral("normal"));
        syncUntilNothingWaits();
        QCOMPARE(remoteTask(graphID).value(QStringLiteral("importance")).toString(), QStringLiteral("high"));
        QCOMPARE(remoteSteps(graphID), QStringList { QStringLiteral("Check the boiler") });
        task = f->task(QStringLiteral("Boiler"));
        QVERIFY(task && task->isImportant());
        QCOMPARE(localSteps(*task), QStringList { QStringLiteral("Check the boiler") });
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // A change Graph did not take in five tries, then another device's change
    // to the task or a full read (its delta link expired): the pull leaves
    // what the user changed here (title, star, a step and a file made here),
    // takes what the other device changed (the note), and once Graph takes
    // the change both sides hold both.
    void waitingChangeIsNotOverwritten_data()
    {
        QTest::addColumn<bool>("otherDevice");
        QTest::newRow("another device's change") << true;
        QTest::newRow("full read") << false;
    }

    void waitingChangeIsNotOverwritten()
    {
        QFETCH(bool, otherDevice);
        TodoTask *task = syncedTask(QStringLiteral("Boiler"));
        QVERIFY(task);
        const QString graphID = *task->graphID();
        task->setTitle(QStringLiteral("Boiler service"));
        task->setIsImportant(true);
        f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Check the boiler"), 0))->setTask(task);
        f->context()
            .insert(std::make_shared<TaskAttachment>(
                QStringLiteral("receipt.txt"), AssetKind::file, QByteArray("paid")))
            ->setTask(task);
        f->save();
        const QUuid id = task->id();
        f->server.http().addFault(
            FakeGraphServer::liveTaskNotFound("PATCH", errandsID(), graphID, QString(), 5));
        tries(5);
        if (otherDevice)
            f->server.updateTask(errandsID(), graphID,
                { { QStringLiteral("body"), textBody(QStringLiteral("From the phone")) } });
        else
            f->server.expireDeltaTokens();
        f->sync();

        // The task here, as a line: what the user changed and what the other
        // device changed.
        const auto here = [&] {
            const TodoTask *current = f->task(id);
            if (!current)
                return QStringLiteral("gone");
            return QStringList { current->title(), current->isImportant() ? u"important"_qs : u"normal"_qs,
                localSteps(*current).join(u','), localFiles(*current).join(u','), current->noteText() }
                .join(u" | ");
        };
        const QString expected = u"Boiler service | important | Check the boiler | receipt.txt=paid | "_qs
            + (otherDevice ? u"From the phone"_qs : QString());
        QCOMPARE(here(), expected);
        QVERIFY2(statusNames(QStringLiteral("“Boiler service”")), qPrintable(status().message));
        syncUntilNothingWaits();
        QCOMPARE(here(), expected);
        const QJsonObject remote = remoteTask(graphID);
        QCOMPARE(remote.value(QStringLiteral("title")).toString(), QStringLiteral("Boiler service"));
        QCOMPARE(remote.value(QStringLiteral("importance")).toString(), QStringLiteral("high"));
        QCOMPARE(remoteSteps(graphID), QStringList { QStringLiteral("Check the boiler") });
        QCOMPARE(remoteFiles(graphID), QStringList { QStringLiteral("receipt.txt=paid") });
        QCOMPARE(remoteNote(graphID), otherDevice ? QStringLiteral("From the phone") : QString());
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // Nothing of a change that Graph did not take in five tries is lost: a
    // list's rename is not undone by the pull, a task made here is not left
    // only here, "Up to date" after a restart, and an edit made while the
    // record waits goes with it.
    void nothingOfAWaitingChangeIsLost_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("list rename") << "rename";
        QTest::newRow("task made here") << "create";
        QTest::newRow("edit while it waits") << "edit";
    }

    void nothingOfAWaitingChangeIsLost()
    {
        QFETCH(QString, change);
        const QString listID = errandsID();
        QString graphID;
        QString name;
        if (change == u"rename") {
            f->errands->setName(QStringLiteral("Chores"));
            f->server.http().addFault(FakeGraphServer::notFoundFault("PATCH",
                QStringLiteral("^/v1.0/me/todo/lists/%1$").arg(QRegularExpression::escape(listID)), 5));
            name = QStringLiteral("“Chores”");
        } else if (change == u"create") {
            f->addUserTask(QStringLiteral("Bread"), f->errands);
            f->server.http().addFault(FakeGraphServer::liveListCreateNotFound(listID, 5));
            name = QStringLiteral("“Bread”");
        } else {
            TodoTask *task = syncedTask(QStringLiteral("Boiler"));
            graphID = *task->graphID();
            task->setTitle(QStringLiteral("Boiler service"));
            f->server.http().addFault(
                FakeGraphServer::liveTaskNotFound("PATCH", listID, graphID, QString(), 5));
            name = QStringLiteral("“Boiler service”");
        }
        f->save();
        tries(2);
        if (change == u"edit") {
            f->task(QStringLiteral("Boiler service"))->setNoteText(QStringLiteral("Call first"));
            f->save();
        }
        for (int run = 0; run < 3; ++run) {
            f->waitForNextTry();
            f->sync();
            if (change == u"rename")
                QCOMPARE(f->errands->name(), QStringLiteral("Chores"));
        }
        f->restart();
        f->sync();
        QVERIFY2(statusNames(name), qPrintable(status().message));
        syncUntilNothingWaits();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        if (change == u"rename") {
            QCOMPARE(f->errands->name(), QStringLiteral("Chores"));
            QCOMPARE(f->server.list(listID)->value(QStringLiteral("displayName")).toString(),
                QStringLiteral("Chores"));
        } else if (change == u"create") {
            QCOMPARE(remoteTitles(), QStringList { QStringLiteral("Bread") });
            QVERIFY(f->task(QStringLiteral("Bread"))->graphID());
        } else {
            QCOMPARE(remoteTask(graphID).value(QStringLiteral("title")).toString(),
                QStringLiteral("Boiler service"));
            QCOMPARE(remoteNote(graphID), QStringLiteral("Call first"));
        }
    }

    // Every kind of change, and every answer Graph gives for it while it
    // still has the item: 404 five times (the read of the task that follows
    // answering 404 as well, as a lagging Graph does), 404 always, and 400,
    // 409 or a reply that cannot be read, five times. Meanwhile the program
    // restarts, another device changes the task (or adds one to the list) and
    // the delta link expires, so that the next read is whole. While Graph
    // refuses the change it stays here, named in the status, and the other
    // device's change arrives; once Graph takes it, both sides are equal and
    // hold both changes.
    void everyChangeEndsOnGraph_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>(
            "expected"); // Errands at the end, a task a line: title | ! | note | steps | files
        // Each change, with Errands as it ends on both sides.
        const QList<std::pair<QString, QString>> changes {
            { "step", "Boiler |  |  | Check the boiler,From the phone | " },
            { "star", "Boiler | ! |  | From the phone | " },
            { "title", "Boiler service |  |  | From the phone | " },
            { "note", "Boiler |  | Call first | From the phone | " },
            { "file", "Boiler |  |  | From the phone | receipt.txt=paid" },
            { "rename", "From the phone |  |  |  | " },
            { "create", "Bread |  |  |  | \nFrom the phone |  |  |  | " },
            { "delete", "" },
        };
        const QStringList answers { "404 x5", "404 always", "400 x5", "409 x5", "unreadable x5" };
        for (const auto &[change, expected] : changes) {
            for (const QString &answer : answers) {
                // A rename's or a deletion's only reply carries nothing that
                // is read.
                if (answer.startsWith(u"unreadable") && (change == u"rename" || change == u"delete"))
                    continue;
                // A deletion refused with 400 ends: To Do keeps the task.
                const bool kept = change == u"delete" && answer.startsWith(u"400");
                QTest::addRow("%s, %s", qPrintable(change), qPrintable(answer))
                    << change << answer << (kept ? QStringLiteral("Boiler (phone) |  |  |  | ") : expected);
            }
        }
    }

    void everyChangeEndsOnGraph()
    {
        QFETCH(QString, change);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        const QString listID = errandsID();
        const QString listPath = QStringLiteral("^/v1.0/me/todo/lists/") + QRegularExpression::escape(listID);
        QString graphID;
        QString taskPath;
        if (change != u"rename" && change != u"create") {
            TodoTask *task = syncedTask(QStringLiteral("Boiler"));
            QVERIFY(task);
            graphID = *task->graphID();
            taskPath = listPath + QStringLiteral("/tasks/") + QRegularExpression::escape(graphID);
        }
        TodoTask *task = graphID.isEmpty() ? nullptr : f->task(QStringLiteral("Boiler"));
        QByteArray method = "PATCH";
        QString path = taskPath + u'$';
        QString named = QStringLiteral("“Boiler”");
        if (change == u"step") {
            f->context()
                .insert(std::make_shared<TaskStep>(QStringLiteral("Check the boiler"), 0))
                ->setTask(task);
            method = "POST";
            path = taskPath + QStringLiteral("/checklistItems$");
        } else if (change == u"star") {
            task->setIsImportant(true);
        } else if (change == u"title") {
            task->setTitle(QStringLiteral("Boiler service"));
            named = QStringLiteral("“Boiler service”");
        } else if (change == u"note") {
            task->setNoteText(QStringLiteral("Call first"));
        } else if (change == u"file") {
            f->context()
                .insert(std::make_shared<TaskAttachment>(
                    QStringLiteral("receipt.txt"), AssetKind::file, QByteArray("paid")))
                ->setTask(task);
            method = "POST";
            path = taskPath + QStringLiteral("/attachments$");
        } else if (change == u"rename") {
            f->errands->setName(QStringLiteral("Chores"));
            path = listPath + u'$';
            named = QStringLiteral("“Chores”");
        } else if (change == u"create") {
            f->addUserTask(QStringLiteral("Bread"), f->errands);
            method = "POST";
            path = listPath + QStringLiteral("/tasks$");
            named = QStringLiteral("“Bread”");
        } else {
            task->setDeletedAt(f->scheduler.now());
            method = "DELETE";
        }
        f->save();
        const int times = answer.endsWith(u"always") ? -1 : 5;
        if (answer.startsWith(u"404")) {
            f->server.http().addFault(FakeGraphServer::notFoundFault(method, path, times));
            if (times > 0 && !graphID.isEmpty())
                f->server.http().addFault(FakeGraphServer::notFoundFault("GET", taskPath + u'$', times));
        } else if (answer.startsWith(u"unreadable")) {
            // A PATCH's reply is not read: the read of the steps after it is.
            if (method == "PATCH")
                f->server.http().addFault(FakeGraphServer::unreadableFault(
                    "GET", taskPath + QStringLiteral("/checklistItems$"), times));
            else
                f->server.http().addFault(FakeGraphServer::unreadableFault(method, path, times));
        } else {
            f->server.http().addFault(
                FakeGraphServer::refusedFault(method, path, answer.left(3).toInt(), times));
        }

        tries(3);
        QVERIFY2(statusNames(named), qPrintable(status().message));
        f->restart();
        QVERIFY2(statusNames(named), qPrintable(status().message));
        // Another device's change, and the delta link expires.
        QString fromThePhone = QStringLiteral("From the phone");
        if (change == u"delete")
            f->server.updateTask(
                listID, graphID, { { QStringLiteral("title"), QStringLiteral("Boiler (phone)") } });
        else if (graphID.isEmpty())
            f->server.addTask(listID, { { QStringLiteral("title"), fromThePhone } });
        else
            f->server.addChecklistItem(listID, graphID, fromThePhone, false);
        f->server.expireDeltaTokens();
        tries(2);

        if (times < 0) {
            QVERIFY2(statusNames(named), qPrintable(status().message));
            QVERIFY(!f->outbox().isEmpty());
            const QString here = localSide().join(u'\n');
            if (change == u"delete") {
                QVERIFY2(!here.contains(u"Boiler"), qPrintable(here));
            } else {
                QVERIFY2(here.contains(fromThePhone), qPrintable(here));
                QCOMPARE(f->errands->name(),
                    change == u"rename" ? QStringLiteral("Chores") : QStringLiteral("Errands"));
            }
            f->server.http().clearFaults();
            f->engine().syncNow();
            f->scheduler.advance(0);
            QTRY_VERIFY_WITH_TIMEOUT(!f->engine().isRunning() && f->outbox().isEmpty(), 20000);
        } else {
            syncUntilNothingWaits();
        }

        if (change == u"delete" && answer.startsWith(u"400")) {
            // To Do refused the deletion for good: it ended after its quick
            // tries, the task came back, and the status says so for a sync
            // interval.
            QVERIFY2(status().message.contains(u"kept “Boiler”"), qPrintable(status().message));
            f->scheduler.discardPending();
            f->scheduler.advance(MicrosoftSyncState::periodicInterval.count());
            f->sync();
        }
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(f->outbox().isEmpty());
        const QStringList here = localSide();
        QCOMPARE(here, remoteSide());
        QCOMPARE(here.join(u'\n'), expected);
        if (change == u"rename")
            QCOMPARE(f->server.list(listID)->value(QStringLiteral("displayName")).toString(),
                QStringLiteral("Chores"));
    }

    // A random run of edits here and on another device while Graph refuses
    // now this, now that (404 for an item it has, the read after it lagging
    // too; 400; 409; replies that cannot be read; each a few times or for a
    // while), with restarts and expired delta links; and To Do lagging for a
    // task now and then: every request about it answers 404 for a while, and
    // does so again only after a listing showed the task. Once Graph answers,
    // both sides are equal, and nothing made here is missing: every task
    // title, step and file the user made stays, unless the user removed it or
    // To Do removed its task. KELVO_WAIT_SEED runs one more seed (seed 6 once
    // erased a task made here: a 404 read was taken as the second of two
    // though To Do had shown the task between them).
    void refusalsMixedWithEdits_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 89") << 89u;
        QTest::newRow("seed 2024") << 2024u;
        QTest::newRow("seed 6") << 6u;
        if (qEnvironmentVariableIsSet("KELVO_WAIT_SEED")) {
            const quint32 seed = qEnvironmentVariable("KELVO_WAIT_SEED").toUInt();
            QTest::addRow("seed %u", seed) << seed;
        }
    }

    void refusalsMixedWithEdits()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QString listID = errandsID();
        const QString tasks
            = QStringLiteral("^/v1.0/me/todo/lists/%1/tasks").arg(QRegularExpression::escape(listID));
        const QString anyTask = tasks + QStringLiteral("/(?!delta$)[^/]+");
        const QList<std::pair<QByteArray, QString>> requests {
            { "PATCH", anyTask + u'$' },
            { "DELETE", anyTask + u'$' },
            { "POST", tasks + u'$' },
            { "POST", anyTask + QStringLiteral("/checklistItems$") },
            { "PATCH", anyTask + QStringLiteral("/checklistItems/[^/]+$") },
            { "DELETE", anyTask + QStringLiteral("/checklistItems/[^/]+$") },
            { "POST", anyTask + QStringLiteral("/attachments$") },
            { "GET", anyTask + QStringLiteral("/checklistItems$") },
        };
        // What the user made here that must stay, by task: its title, steps
        // and files.
        struct Made
        {
            std::optional<QString> title; // when the user set it
            QSet<QString> steps;
            QSet<QString> files;
        };
        QHash<QUuid, Made> made;
        // Removed in To Do: they go, with what is made on them here.
        QSet<QUuid> removedThere;
        QList<QByteArray> lags; // tagged by when they began, in ms
        int counter = 0;
        int waited = 0; // runs after which a change waited
        int restarts = 0;
        int lagged = 0; // times To Do lagged for a task
        QHash<QString, qint64> lagging; // by Graph id: since when
        QSet<QString> unsighted; // lagged, and not listed since
        QSet<QString> changedThere; // by another device since the last delta
        const QRegularExpression fullListing(tasks + u'$');
        const QRegularExpression deltaListing(tasks + QStringLiteral("/delta$"));
        const auto live = [this] {
            QList<TodoTask *> found;
            for (TodoTask *task : f->errands->tasks()) {
                if (!task->deletedAt())
                    found.append(task);
            }
            return found;
        };
        for (int run = 0; run < 40; ++run) {
            for (int edit = 0; edit < 3; ++edit) {
                const QList<TodoTask *> here = live();
                TodoTask *task = here.isEmpty() ? nullptr : here[random.bounded(int(here.size()))];
                const QString name = QStringLiteral("here %1").arg(++counter);
                switch (task ? random.bounded(9) : 0) {
                case 0: {
                    TodoTask *created = f->addUserTask(name, f->errands);
                    made.insert(created->id(), { name, {}, {} });
                    break;
                }
                case 1:
                    task->setTitle(name);
                    made[task->id()].title = name;
                    break;
                case 2:
                    task->setIsImportant(!task->isImportant());
                    break;
                case 3:
                    task->setNoteText(name);
                    break;
                case 4:
                    f->context().insert(std::make_shared<TaskStep>(name, counter))->setTask(task);
                    made[task->id()].steps.insert(name);
                    break;
                case 5:
                    if (!task->steps().isEmpty()) {
                        TaskStep *step = task->steps()[random.bounded(int(task->steps().size()))];
                        made[task->id()].steps.remove(step->title());
                        f->context().deleteRecord(step);
                    }
                    break;
                case 6:
                    f->context()
                        .insert(
                            std::make_shared<TaskAttachment>(name + u".txt", AssetKind::file, name.toUtf8()))
                        ->setTask(task);
                    made[task->id()].files.insert(name + u".txt=" + name);
                    break;
                case 7:
                    if (!task->steps().isEmpty()) {
                        TaskStep *step = task->steps()[random.bounded(int(task->steps().size()))];
                        made[task->id()].steps.remove(step->title());
                        step->setTitle(name);
                        made[task->id()].steps.insert(name);
                    }
                    break;
                case 8:
                    made.remove(task->id());
                    task->setDeletedAt(f->scheduler.now());
                    break;
                }
                f->save();
            }
            // Another device.
            const QStringList remote = f->server.taskIDs(listID);
            if (!remote.isEmpty()) {
                const QString graphID = remote[random.bounded(int(remote.size()))];
                switch (random.bounded(6)) {
                case 0:
                    f->server.updateTask(
                        listID, graphID, { { QStringLiteral("importance"), QStringLiteral("high") } });
                    changedThere.insert(graphID);
                    break;
                case 1:
                    f->server.updateTask(listID, graphID,
                        { { QStringLiteral("body"), textBody(QStringLiteral("phone %1").arg(++counter)) } });
                    changedThere.insert(graphID);
                    break;
                case 2:
                    f->server.addChecklistItem(
                        listID, graphID, QStringLiteral("phone %1").arg(++counter), false);
                    changedThere.insert(graphID);
                    break;
                case 3:
                    f->server.addTask(
                        listID, { { QStringLiteral("title"), QStringLiteral("phone %1").arg(++counter) } });
                    break;
                case 4:
                    // Removed in To Do: it goes here too, with what was made here.
                    for (const TodoTask *task : f->context().fetch<TodoTask>()) {
                        if (task->graphID() == graphID)
                            removedThere.insert(task->id());
                    }
                    f->server.removeTask(listID, graphID);
                    break;
                default:
                    break;
                }
            }
            // Graph refuses something for a while.
            if (random.bounded(2) == 0) {
                const auto &[method, path] = requests[random.bounded(int(requests.size()))];
                const int times = 1 + int(random.bounded(7));
                switch (random.bounded(4)) {
                case 0:
                    f->server.http().addFault(FakeGraphServer::notFoundFault(method, path, times));
                    // A lagging Graph answers the read of a task it has 404
                    // too, for less than a sync interval: two such answers
                    // that far apart count as the task being gone.
                    if (random.bounded(2) == 0) {
                        FaultScript lag = FakeGraphServer::notFoundFault("GET", anyTask + u'$', times);
                        lag.tag = QByteArray::number(f->scheduler.elapsed());
                        lags.append(lag.tag);
                        f->server.http().addFault(lag);
                    }
                    break;
                case 1:
                    f->server.http().addFault(FakeGraphServer::refusedFault(method, path, 400, times));
                    break;
                case 2:
                    f->server.http().addFault(FakeGraphServer::refusedFault(method, path, 409, times));
                    break;
                default:
                    if (method == "POST" || method == "GET")
                        f->server.http().addFault(FakeGraphServer::unreadableFault(method, path, times));
                    break;
                }
            }
            const qint64 lagEnd = f->scheduler.elapsed() - MicrosoftSyncState::periodicInterval.count() / 2;
            for (const QByteArray &lag : std::exchange(lags, {})) {
                if (lag.toLongLong() <= lagEnd)
                    f->server.http().removeFaults(lag);
                else
                    lags.append(lag);
            }
            // To Do lags for one task: every request about it answers 404
            // for less than half a sync interval. A task lags again only once
            // a listing showed it since: two 404s a sync interval apart with
            // nothing between are To Do's removal.
            for (auto it = lagging.begin(); it != lagging.end();) {
                if (it.value() <= lagEnd) {
                    f->server.http().removeFaults("lag " + it.key().toUtf8());
                    unsighted.insert(it.key());
                    it = lagging.erase(it);
                } else {
                    ++it;
                }
            }
            if (random.bounded(2) == 0) {
                QStringList candidates;
                for (const QString &graphID : f->server.taskIDs(listID)) {
                    if (!lagging.contains(graphID) && !unsighted.contains(graphID))
                        candidates.append(graphID);
                }
                if (!candidates.isEmpty()) {
                    const QString graphID = candidates[random.bounded(int(candidates.size()))];
                    FaultScript lag = FakeGraphServer::notFoundFault(QByteArray(),
                        tasks + u'/' + QRegularExpression::escape(graphID) + QStringLiteral("(/.*)?$"), -1);
                    lag.tag = "lag " + graphID.toUtf8();
                    f->server.http().addFault(lag);
                    lagging.insert(graphID, f->scheduler.elapsed());
                    ++lagged;
                }
            }
            if (random.bounded(8) == 0)
                f->server.expireDeltaTokens();
            if (run == 20 || random.bounded(8) == 0) {
                f->restart();
                ++restarts;
            }
            const qsizetype logged = f->server.http().requests().size();
            f->sync();
            if (status().message.contains(u"did not take"))
                ++waited;
            // What the listings of this sync showed: every task (a full
            // read), or those another device changed (a delta).
            const QList<HttpRequest> &sent = f->server.http().requests();
            for (auto request = sent.cbegin() + logged; request != sent.cend(); ++request) {
                if (request->method != "GET")
                    continue;
                if (fullListing.match(request->path).hasMatch())
                    unsighted.clear();
                else if (deltaListing.match(request->path).hasMatch())
                    unsighted.subtract(std::exchange(changedThere, {}));
            }
            // The next run: the one the engine asks for, or one 10 to 200 s
            // on (a periodic run, an edit here), whichever the engine waits
            // for.
            if (random.bounded(3) == 0) {
                f->scheduler.discardPending();
                f->scheduler.advance(1000 * (10 + random.bounded(190)));
            } else {
                f->waitForNextTry();
            }
        }
        QVERIFY(waited > 5 && restarts > 0 && lagged > 0);
        f->server.http().clearFaults();
        syncUntilNothingWaits();

        QCOMPARE(status().kind, Status::Kind::upToDate);
        const QStringList here = localSide();
        QCOMPARE(here, remoteSide());
        QStringList missing;
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            if (removedThere.contains(it.key()))
                continue;
            const TodoTask *task = f->task(it.key());
            const QString name = it->title.value_or(uuidString(it.key()));
            if (!task) {
                missing.append(name);
                continue;
            }
            if (it->title && task->title() != *it->title)
                missing.append(name);
            const QStringList steps = localSteps(*task);
            for (const QString &step : it->steps) {
                if (!steps.contains(step))
                    missing.append(name + u'/' + step);
            }
            const QStringList files = localFiles(*task);
            for (const QString &file : it->files) {
                if (!files.contains(file))
                    missing.append(name + u'/' + file);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    }

    // To Do lags: it answers 404 to the change sent for a task it has and to
    // a read of that task. Then it shows the task (another device's change
    // in its delta, a full read, a read of the task that finds it), maybe
    // across a restart, and a sync interval after the first 404 one more
    // read answers 404: nothing of the task goes. Only when To Do removed it
    // is it taken as gone, in the first run: the read of its list's tasks
    // after the first 404 leaves it out.
    void aFirst404DoesNotOutliveASighting_data()
    {
        QTest::addColumn<QString>("change"); // edit, step, delete
        QTest::addColumn<QString>("shown"); // delta, full, read, nothing
        QTest::addColumn<bool>("restart");
        for (const char *change : { "edit", "step", "delete" }) {
            for (const char *shown : { "delta", "full", "read", "nothing" }) {
                QTest::addRow("%s, %s", change, shown) << change << shown << false;
                QTest::addRow("%s, %s, restart", change, shown) << change << shown << true;
            }
        }
    }

    void aFirst404DoesNotOutliveASighting()
    {
        QFETCH(QString, change);
        QFETCH(QString, shown);
        QFETCH(bool, restart);
        const QString listID = errandsID();
        TodoTask *task = syncedTask(QStringLiteral("Boiler"));
        QVERIFY(task);
        const QString graphID = *task->graphID();
        const QUuid id = task->id();
        const QString taskPath
            = QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2")
                  .arg(QRegularExpression::escape(listID), QRegularExpression::escape(graphID));
        QByteArray method = "PATCH";
        QString path = taskPath + u'$';
        QString named = QStringLiteral("“Boiler”");
        if (change == u"edit") {
            task->setTitle(QStringLiteral("Boiler service"));
            named = QStringLiteral("“Boiler service”");
        } else if (change == u"step") {
            f->context()
                .insert(std::make_shared<TaskStep>(QStringLiteral("Check the boiler"), 0))
                ->setTask(task);
            method = "POST";
            path = taskPath + QStringLiteral("/checklistItems$");
        } else {
            task->setDeletedAt(f->scheduler.now());
            method = "DELETE";
        }
        f->save();
        const bool removed = shown == u"nothing";
        if (removed) {
            // Removed in To Do; the full read that follows cannot tell while
            // the change waits.
            f->server.removeTask(listID, graphID);
            f->server.expireDeltaTokens();
        }
        f->server.http().addFault(FakeGraphServer::notFoundFault(method, path, -1));
        f->server.http().addFault(FakeGraphServer::notFoundFault("GET", taskPath + u'$'));
        f->sync();
        if (removed) {
            QVERIFY(!f->task(id));
            QVERIFY(f->outbox().isEmpty());
        } else {
            QVERIFY2(statusNames(named), qPrintable(status().message));
        }

        // The change waits for its next try; meanwhile To Do shows the task.
        if (shown == u"delta") {
            f->server.updateTask(
                listID, graphID, { { QStringLiteral("body"), textBody(QStringLiteral("From the phone")) } });
            f->sync();
        } else if (shown == u"full") {
            f->server.expireDeltaTokens();
            f->sync();
        } else if (shown == u"read" && change == u"delete") {
            // Nothing of a task whose deletion waits is read by a pull: the
            // deletion's own next try reads it.
            f->waitForNextTry();
            f->sync();
        } else if (shown == u"read") {
            // Another device's change, and the read of its steps answers
            // 404: the pull reads the task itself, which answers.
            f->server.updateTask(
                listID, graphID, { { QStringLiteral("body"), textBody(QStringLiteral("From the phone")) } });
            f->server.http().addFault(
                FakeGraphServer::notFoundFault("GET", taskPath + QStringLiteral("/checklistItems$")));
            f->sync();
        }
        if (restart)
            f->restart();

        // A sync interval after the first 404, a read answers 404 once more.
        f->scheduler.discardPending();
        f->scheduler.advance(MicrosoftSyncState::periodicInterval.count());
        f->server.http().addFault(FakeGraphServer::notFoundFault("GET", taskPath + u'$'));
        f->sync();
        if (removed) {
            QVERIFY(!f->task(id));
            QVERIFY(f->outbox().isEmpty());
        } else {
            QVERIFY2(change == u"delete" ? f->outbox() == QStringList { QStringLiteral("deleteTask") }
                                         : f->task(id) != nullptr,
                "taken as gone on a single 404 read after To Do showed the task");
            QVERIFY2(statusNames(named), qPrintable(status().message));
        }

        f->server.http().clearFaults();
        syncUntilNothingWaits();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        const QStringList here = localSide();
        QCOMPARE(here, remoteSide());
        if (removed || change == u"delete") {
            QVERIFY(here.isEmpty());
        } else {
            const QString note
                = shown == u"delta" || shown == u"read" ? QStringLiteral("From the phone") : QString();
            QCOMPARE(here.join(u'\n'),
                change == u"edit" ? u"Boiler service |  | "_qs + note + u" |  | "_qs
                                  : u"Boiler |  | "_qs + note + u" | Check the boiler | "_qs);
        }
    }

    // A deletion To Do refuses with an answer that will not change (403, as
    // for a list shared with the user; 400) ends after its quick tries: the
    // record goes, the next pull brings the item back here as To Do has it
    // (also when To Do's delta would not bring it again: unchanged there, or
    // changed there and read while the deletion waited), and the status
    // says which item To Do kept and why, for a sync interval, and then no
    // more. While it waits, the status names it, a list by its name also
    // after a restart.
    void aDeletionToDoRefusesEnds_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("changedThere"); // while the deletion waited
        QTest::newRow("task, 403") << false << 403 << false;
        QTest::newRow("task, 400, changed there") << false << 400 << true;
        QTest::newRow("list, 403") << true << 403 << false;
        QTest::newRow("list, 400, changed there") << true << 400 << true;
    }

    void aDeletionToDoRefusesEnds()
    {
        QFETCH(bool, list);
        QFETCH(int, answer);
        QFETCH(bool, changedThere);
        const QString listID = errandsID();
        TodoTask *task = syncedTask(QStringLiteral("Boiler"));
        QVERIFY(task);
        const QString graphID = *task->graphID();
        QString path = QStringLiteral("^/v1.0/me/todo/lists/") + QRegularExpression::escape(listID);
        QString named;
        if (list) {
            // As the workspace deletes a Microsoft list.
            GraphOutboxOp *op = f->engine().insertOp(f->accountID(), GraphOutboxOp::Kind::deleteList);
            op->setGraphListID(listID);
            op->setListName(f->errands->name());
            f->context().deleteRecord(f->errands);
            f->errands = nullptr;
            path += u'$';
            named = QStringLiteral("the list “Errands”");
        } else {
            task->setDeletedAt(f->scheduler.now());
            path += QStringLiteral("/tasks/") + QRegularExpression::escape(graphID) + u'$';
            named = QStringLiteral("“Boiler”");
        }
        f->save();
        f->server.http().addFault(FakeGraphServer::refusedFault("DELETE", path, answer, -1));
        const auto deletions = [&] {
            const QList<HttpRequest> sent = f->requests(path);
            return std::count_if(sent.cbegin(), sent.cend(),
                [](const HttpRequest &request) { return request.method == "DELETE"; });
        };
        for (int run = 0; run < MicrosoftSyncState::quickTries; ++run) {
            if (run > 0)
                f->waitForNextTry();
            if (run == 2)
                f->restart();
            f->sync();
            QVERIFY(!f->task(QStringLiteral("Boiler")));
            // In the user's terms: a 403 as the final notice says it.
            QVERIFY2(
                statusNames((answer == 403 ? u"does not let you delete "_qs : u"the deletion of "_qs) + named)
                    && !status().message.contains(u"Access is denied"),
                qPrintable(status().message));
        }
        QString title = QStringLiteral("Boiler");
        QString listName = QStringLiteral("Errands");
        if (changedThere) {
            if (list) {
                listName = QStringLiteral("Errands (phone)");
                f->server.renameList(listID, listName);
            } else {
                title = QStringLiteral("Boiler (phone)");
                f->server.updateTask(listID, graphID, { { QStringLiteral("title"), title } });
            }
            // Read while the deletion waits: not brought back then.
            f->sync();
            QVERIFY(!f->task(title));
        }
        f->waitForNextTry();
        f->sync();
        QCOMPARE(deletions(), MicrosoftSyncState::quickTries + 1);
        QVERIFY(f->outbox().isEmpty());
        QVERIFY(!f->engine().nextWakeUp());
        const TodoTask *back = f->task(title);
        QVERIFY2(back, "what To Do kept is not back here");
        QCOMPARE(back->graphID(), graphID);
        QVERIFY(back->list());
        QCOMPARE(back->list()->graphID(), listID);
        QCOMPARE(back->list()->name(), listName);
        // Why, in the user's terms: To Do's own text for a 403 speaks of
        // credentials, which are not what is wrong.
        const QString reason = answer == 403 ? QStringLiteral("which it does not let you delete")
                                             : QStringLiteral("refused to delete it: Invalid request.");
        QVERIFY2(status().kind == Status::Kind::error && status().message.contains(u"kept "_qs + named)
                && status().message.contains(reason),
            qPrintable(status().message));

        // Said by the runs of a sync interval, not by the next run alone;
        // nothing is sent again.
        f->sync();
        QVERIFY2(status().message.contains(u"kept "_qs + named), qPrintable(status().message));
        f->scheduler.discardPending();
        f->scheduler.advance(MicrosoftSyncState::periodicInterval.count());
        f->sync();
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QCOMPARE(deletions(), MicrosoftSyncState::quickTries + 1);
        QVERIFY(f->task(title));
    }

    // What waits is named as it is now: a task or list renamed while its
    // change waits is named by its new name at once, without a run.
    void whatWaitsIsNamedAsItIsNow_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("task") << false;
        QTest::newRow("list") << true;
    }

    void whatWaitsIsNamedAsItIsNow()
    {
        QFETCH(bool, list);
        const QString listID = errandsID();
        if (list) {
            f->errands->setName(QStringLiteral("Chores"));
            f->server.http().addFault(FakeGraphServer::refusedFault("PATCH",
                QStringLiteral("^/v1.0/me/todo/lists/%1$").arg(QRegularExpression::escape(listID)), 409, -1));
        } else {
            TodoTask *task = syncedTask(QStringLiteral("Boiler"));
            QVERIFY(task);
            task->setTitle(QStringLiteral("Chores"));
            f->server.http().addFault(FakeGraphServer::refusedFault("PATCH",
                QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2$")
                    .arg(QRegularExpression::escape(listID), QRegularExpression::escape(*task->graphID())),
                409, -1));
        }
        f->save();
        f->sync();
        QVERIFY2(statusNames(QStringLiteral("“Chores”")), qPrintable(status().message));
        if (list)
            f->errands->setName(QStringLiteral("House"));
        else
            f->task(QStringLiteral("Chores"))->setTitle(QStringLiteral("House"));
        f->save();
        QVERIFY2(statusNames(QStringLiteral("“House”")) && !status().message.contains(u"“Chores”"),
            qPrintable(status().message));
    }

    // Graph answers a DELETE with 404 once while it still has the task or
    // list: that is no proof it is gone. The deletion waits, is sent again,
    // and what the user deleted does not come back with a full read.
    void deletionWaitsWhileGraphHasTheItem_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("task") << false;
        QTest::newRow("list") << true;
    }

    void deletionWaitsWhileGraphHasTheItem()
    {
        QFETCH(bool, list);
        const QString listID = errandsID();
        TodoTask *task = syncedTask(QStringLiteral("Boiler"));
        QVERIFY(task);
        const QString graphID = *task->graphID();
        if (list) {
            // As the workspace deletes a Microsoft list.
            GraphOutboxOp *op = f->engine().insertOp(f->accountID(), GraphOutboxOp::Kind::deleteList);
            op->setGraphListID(listID);
            f->context().deleteRecord(f->errands);
            f->errands = nullptr;
            f->server.http().addFault(FakeGraphServer::notFoundFault("DELETE",
                QStringLiteral("^/v1.0/me/todo/lists/%1$").arg(QRegularExpression::escape(listID))));
        } else {
            task->setDeletedAt(f->scheduler.now());
            f->server.http().addFault(FakeGraphServer::liveTaskNotFound("DELETE", listID, graphID));
        }
        f->save();
        f->sync();
        QVERIFY(!f->task(QStringLiteral("Boiler")));
        syncUntilNothingWaits();
        if (list)
            QVERIFY(!f->server.list(listID));
        else
            QVERIFY(!f->server.task(listID, graphID));
        f->server.expireDeltaTokens();
        f->sync();
        f->sync();
        QVERIFY(!f->task(QStringLiteral("Boiler")));
        QCOMPARE(f->engine().lists(f->accountID()).size(), list ? 1 : 2);
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }
};

QTEST_GUILESS_MAIN(TestMicrosoftSyncWait)
#include "tst_microsoftsyncwait.moc"
