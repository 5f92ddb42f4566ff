// A change Microsoft To Do has not taken yet: it waits in the outbox until
// Graph takes it or the user takes it back, whatever Graph answers meanwhile,
// across restarts, other devices' changes and full reads; one 404 never
// proves that something is gone.
#include "SyncFixture.h"

#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"

#include <QJsonArray>
#include <QJsonDocument>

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

    TodoTask *taskByID(const QUuid &id) const
    {
        const QList<TodoTask *> found
            = f->context().fetch(FetchDescriptor<TodoTask> { [&id](const TodoTask &t) { return t.id() == id; }, {}, 1 });
        return found.isEmpty() ? nullptr : found.first();
    }

    TodoTask *localTask(const QString &title) const
    {
        for (TodoTask *task : f->context().fetch<TodoTask>()) {
            if (task->title() == title)
                return task;
        }
        return nullptr;
    }

    TodoTask *addLocalTask(const QString &title, TaskList *list)
    {
        TodoTask *task = f->context().insert(std::make_shared<TodoTask>(title));
        task->setList(list);
        return task;
    }

    // A task made in To Do and brought here by a sync.
    TodoTask *syncedTask(const QString &title)
    {
        f->server.addTask(errandsID(), { { QStringLiteral("title"), title } });
        f->sync();
        return localTask(title);
    }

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
            names.append(attachment->filename() + u'=' + QString::fromLatin1(attachment->data().value_or(QByteArray())));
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
                + QString::fromLatin1(f->server.attachmentBytes(errandsID(), graphID, id).value_or(QByteArray())));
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

    // Runs as the engine asks for them until nothing waits any more.
    void syncUntilNothingWaits()
    {
        for (int run = 0; run < 12; ++run) {
            f->waitForNextTry();
            f->sync();
            if (f->outbox().isEmpty() && !f->engine().nextWakeUp())
                return;
        }
        QFAIL("something still waits");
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
        f->connectAccount();
        f->engine().start();
        // Runs are made by the tests.
        f->scheduler.discardPending();
        f->sync();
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
        TodoTask *task = newTask ? addLocalTask(QStringLiteral("Boiler"), f->errands) : syncedTask(QStringLiteral("Boiler"));
        QVERIFY(task);
        f->context().insert(std::make_shared<TaskStep>(QStringLiteral("Check the boiler"), 0))->setTask(task);
        f->save();
        const QUuid id = task->id();
        f->server.http().addFault(
            FakeGraphServer::liveTaskNotFound("POST", errandsID(), QString(), QStringLiteral("checklistItems"), 5));
        for (int run = 0; run < 5; ++run) {
            if (run > 0)
                f->waitForNextTry();
            f->sync();
            task = taskByID(id);
            QVERIFY2(task, qPrintable(QStringLiteral("gone after try %1").arg(run + 1)));
            QCOMPARE(localSteps(*task), QStringList { QStringLiteral("Check the boiler") });
            QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));
        }
        syncUntilNothingWaits();
        task = taskByID(id);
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
        f->server.http().addFault(FakeGraphServer::liveTaskNotFound("PATCH", errandsID(), graphID, QString(), 5));
        tries(5);
        QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));

        f->restart();
        QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));
        f->sync();
        QVERIFY2(statusNames(QStringLiteral("“Boiler”")), qPrintable(status().message));
        QCOMPARE(remoteTask(graphID).value(QStringLiteral("importance")).toString(), QStringLiteral("normal"));
        syncUntilNothingWaits();
        QCOMPARE(remoteTask(graphID).value(QStringLiteral("importance")).toString(), QStringLiteral("high"));
        QCOMPARE(remoteSteps(graphID), QStringList { QStringLiteral("Check the boiler") });
        task = localTask(QStringLiteral("Boiler"));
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
            .insert(std::make_shared<TaskAttachment>(QStringLiteral("receipt.txt"), AssetKind::file, QByteArray("paid")))
            ->setTask(task);
        f->save();
        const QUuid id = task->id();
        f->server.http().addFault(FakeGraphServer::liveTaskNotFound("PATCH", errandsID(), graphID, QString(), 5));
        tries(5);
        if (otherDevice)
            f->server.updateTask(errandsID(), graphID, { { QStringLiteral("body"), textBody(QStringLiteral("From the phone")) } });
        else
            f->server.expireDeltaTokens();
        f->sync();

        // The task here, as a line: what the user changed and what the other
        // device changed.
        const auto here = [&] {
            const TodoTask *current = taskByID(id);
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
            f->server.http().addFault(FakeGraphServer::notFoundFault(
                "PATCH", QStringLiteral("^/v1.0/me/todo/lists/%1$").arg(QRegularExpression::escape(listID)), 5));
            name = QStringLiteral("“Chores”");
        } else if (change == u"create") {
            addLocalTask(QStringLiteral("Bread"), f->errands);
            f->server.http().addFault(FakeGraphServer::liveListCreateNotFound(listID, 5));
            name = QStringLiteral("“Bread”");
        } else {
            TodoTask *task = syncedTask(QStringLiteral("Boiler"));
            graphID = *task->graphID();
            task->setTitle(QStringLiteral("Boiler service"));
            f->server.http().addFault(FakeGraphServer::liveTaskNotFound("PATCH", listID, graphID, QString(), 5));
            name = QStringLiteral("“Boiler service”");
        }
        f->save();
        tries(2);
        if (change == u"edit") {
            localTask(QStringLiteral("Boiler service"))->setNoteText(QStringLiteral("Call first"));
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
            QCOMPARE(f->server.list(listID)->value(QStringLiteral("displayName")).toString(), QStringLiteral("Chores"));
        } else if (change == u"create") {
            QCOMPARE(remoteTitles(), QStringList { QStringLiteral("Bread") });
            QVERIFY(localTask(QStringLiteral("Bread"))->graphID());
        } else {
            QCOMPARE(remoteTask(graphID).value(QStringLiteral("title")).toString(), QStringLiteral("Boiler service"));
            QCOMPARE(remoteNote(graphID), QStringLiteral("Call first"));
        }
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
            f->server.http().addFault(FakeGraphServer::notFoundFault(
                "DELETE", QStringLiteral("^/v1.0/me/todo/lists/%1$").arg(QRegularExpression::escape(listID))));
        } else {
            task->setDeletedAt(f->scheduler.now());
            f->server.http().addFault(FakeGraphServer::liveTaskNotFound("DELETE", listID, graphID));
        }
        f->save();
        f->sync();
        QVERIFY(!localTask(QStringLiteral("Boiler")));
        syncUntilNothingWaits();
        if (list)
            QVERIFY(!f->server.list(listID));
        else
            QVERIFY(!f->server.task(listID, graphID));
        f->server.expireDeltaTokens();
        f->sync();
        f->sync();
        QVERIFY(!localTask(QStringLiteral("Boiler")));
        QCOMPARE(f->engine().lists(f->accountID()).size(), list ? 1 : 2);
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }
};

QTEST_GUILESS_MAIN(TestMicrosoftSyncWait)
#include "tst_microsoftsyncwait.moc"
