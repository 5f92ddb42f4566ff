// A task To Do lists but cannot show (its delta lists it, or a full read
// does, while every request about it answers 404, as while To Do has not
// caught up with its removal on another device): it is left as it is here and
// holds back nothing else of its list, whatever comes after; and what waits or
// was refused is said in the user's terms, never in Graph's text.
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"
#include "SyncFixture.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <functional>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Status = MicrosoftSyncState::SyncStatus;

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

} // namespace

class TestMicrosoftSyncUnread : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    QString errandsID() const { return *f->errands->graphID(); }
    // X of the tests: "Boiler" in To Do, with a file, so that a full read
    // asks for something of it too.
    QString addBoilerWithAFile(const QString &listID)
    {
        const QString x
            = f->server.addTask(listID, { { QStringLiteral("title"), QStringLiteral("Boiler") } });
        f->server.addAttachment(
            listID, x, QStringLiteral("manual.txt"), QStringLiteral("text/plain"), "Read me");
        return x;
    }
    Status status() const { return f->engine().status().statuses().value(f->accountID()); }

    TodoTask *syncedTask(const QString &title) { return f->syncedTask(title); }

    // A task of Errands as a line (title, star, steps), here and in To Do.
    QString localLine(const QString &graphID) const
    {
        const TodoTask *task = nullptr;
        for (const TodoTask *candidate : f->errands->tasks()) {
            if (candidate->graphID() == graphID)
                task = candidate;
        }
        if (!task)
            return QStringLiteral("missing");
        QStringList steps;
        for (const TaskStep *step : task->steps())
            steps.append(step->title());
        return QStringList { task->title(), task->isImportant() ? u"!"_qs : QString(),
            sorted(steps).join(u',') }
            .join(u" | ");
    }

    QString remoteLine(const QString &graphID) const
    {
        const std::optional<QJsonObject> task = f->server.task(errandsID(), graphID);
        if (!task)
            return QStringLiteral("missing");
        QStringList steps;
        for (const QJsonValue &item : task->value(QStringLiteral("checklistItems")).toArray())
            steps.append(item[QStringLiteral("displayName")].toString());
        return QStringList { task->value(QStringLiteral("title")).toString(),
            task->value(QStringLiteral("importance")).toString() == u"high" ? u"!"_qs : QString(),
            sorted(steps).join(u',') }
            .join(u" | ");
    }

    // Every task of the account's two lists as a line (list, title, steps,
    // files), here and in To Do.
    QStringList localSide() const
    {
        QStringList lines;
        for (const TaskList *list : { f->defaultList, f->errands }) {
            for (const TodoTask *task : list->tasks()) {
                if (task->deletedAt())
                    continue;
                QStringList steps;
                for (const TaskStep *step : task->steps())
                    steps.append(step->title());
                QStringList files;
                for (const TaskAttachment *attachment : task->attachments())
                    files.append(attachment->filename());
                lines.append(QStringList {
                    list->name(), task->title(), sorted(steps).join(u','), sorted(files).join(u',') }
                                 .join(u" | "));
            }
        }
        return sorted(lines);
    }

    QStringList remoteSide() const
    {
        QStringList lines;
        for (const TaskList *list : { f->defaultList, f->errands }) {
            for (const QString &id : f->server.taskIDs(*list->graphID())) {
                const QJsonObject task = *f->server.task(*list->graphID(), id);
                QStringList steps;
                for (const QJsonValue &item : task.value(QStringLiteral("checklistItems")).toArray())
                    steps.append(item[QStringLiteral("displayName")].toString());
                QStringList files;
                for (const QJsonObject &attachment : f->server.attachments(*list->graphID(), id))
                    files.append(attachment.value(QStringLiteral("name")).toString());
                lines.append(QStringList { list->name(), task.value(QStringLiteral("title")).toString(),
                    sorted(steps).join(u','), sorted(files).join(u',') }
                                 .join(u" | "));
            }
        }
        return sorted(lines);
    }

    // Lets `ms` go by as the engine's own timers bring its work: a run every
    // sync interval (as its periodic timer asks for one), the runs it asks
    // for itself (after a change here, to try what waits) and the reads of
    // waiting tasks, each let to its end. `at` is called at each step with
    // the time since the start, for what other devices do meanwhile.
    void runFor(qint64 ms, const std::function<void(qint64)> &at = {})
    {
        const qint64 start = f->scheduler.elapsed();
        // The periodic timer is played here (a restart leaves none).
        qint64 periodic = start + MicrosoftSyncState::periodicInterval.count();
        for (;;) {
            const qint64 next = std::min(periodic, f->scheduler.nextDue().value_or(periodic));
            if (next > start + ms)
                break;
            f->scheduler.advance(std::max<qint64>(0, next - f->scheduler.elapsed()));
            if (f->scheduler.elapsed() >= periodic) {
                periodic += MicrosoftSyncState::periodicInterval.count();
                f->engine().requestRun(MicrosoftSyncState::activationDelay);
            }
            if (at)
                at(f->scheduler.elapsed() - start);
            f->waitWhileRunning();
            f->settle();
        }
        f->scheduler.advance(start + ms - f->scheduler.elapsed());
        f->waitWhileRunning();
    }

    // Deletes the tasks here as the user would, with To Do refusing every
    // deletion of them with 403, until their quick tries are over.
    void deleteRefused(const QList<TodoTask *> &tasks)
    {
        for (TodoTask *task : tasks) {
            f->server.http().addFault(FakeGraphServer::refusedFault("DELETE",
                QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2$")
                    .arg(QRegularExpression::escape(errandsID()),
                        QRegularExpression::escape(*task->graphID())),
                403, -1));
            task->setDeletedAt(f->scheduler.now());
        }
        f->save();
        for (int run = 0; run <= MicrosoftSyncState::quickTries; ++run) {
            if (run > 0)
                f->waitForNextTry();
            f->sync();
        }
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        f->startSynced();
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }
    void cleanup() { f.reset(); }

    // To Do lists task X (its delta once, or a full read after the delta
    // link expired, or nothing lists it) while every request about X answers
    // 404; 30 s later the user changes X here. Either To Do lags (X is
    // readable again after 20 minutes) or X was deleted on another device
    // (a minute later, To Do still answering 404 for it), maybe with a
    // restart between the 404s. The 404s alone erase nothing: lagging, the
    // change reaches To Do once X can be read (the deletion deletes it
    // there, the move leaves X in the other list only); deleted there, X is
    // gone here within a sync interval of To Do's listing leaving it out,
    // and what waited of it with it. Both sides end equal, nothing waits,
    // and the status never says X stays here once it is gone.
    void aTaskIsGoneOnlyWhenItsListLeavesItOut_data()
    {
        QTest::addColumn<QString>("listing"); // none, delta, full
        QTest::addColumn<QString>("change"); // edit, step, delete, move
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("deletedThere");
        for (const char *listing : { "none", "delta", "full" }) {
            for (const char *change : { "edit", "step", "delete", "move" }) {
                for (const bool restart : { false, true }) {
                    const char *after = restart ? ", restart" : "";
                    QTest::addRow("%s, %s, lagging%s", listing, change, after)
                        << listing << change << restart << false;
                    QTest::addRow("%s, %s, deleted there%s", listing, change, after)
                        << listing << change << restart << true;
                }
            }
        }
    }

    void aTaskIsGoneOnlyWhenItsListLeavesItOut()
    {
        QFETCH(QString, listing);
        QFETCH(QString, change);
        QFETCH(bool, restart);
        QFETCH(bool, deletedThere);
        const QString listID = errandsID();
        const QString x = addBoilerWithAFile(listID);
        f->sync();
        QVERIFY(f->task(QStringLiteral("Boiler")));

        FaultScript lag = FakeGraphServer::notFoundFault(QByteArray(),
            QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2(/.*)?$")
                .arg(QRegularExpression::escape(listID), QRegularExpression::escape(x)),
            -1);
        lag.tag = "X";
        f->server.http().addFault(lag);
        if (listing == u"delta")
            f->server.updateTask(listID, x, { { QStringLiteral("importance"), QStringLiteral("high") } });
        else if (listing == u"full")
            f->server.expireDeltaTokens();
        f->sync();
        QVERIFY(f->task(QStringLiteral("Boiler")));

        f->scheduler.advance(30'000);
        TodoTask *task = f->task(QStringLiteral("Boiler"));
        if (change == u"edit") {
            task->setTitle(QStringLiteral("Boiler service"));
        } else if (change == u"step") {
            f->context()
                .insert(std::make_shared<TaskStep>(QStringLiteral("Check the boiler"), 0))
                ->setTask(task);
        } else if (change == u"delete") {
            task->setDeletedAt(f->scheduler.now());
        } else {
            task->setList(f->defaultList);
        }
        f->save();

        const qint64 removedAt = 60'000;
        const qint64 readableAt = 20 * 60'000;
        bool keptPastItsRemoval = false;
        bool saidToStay = false;
        const auto at = [&](qint64 elapsed) {
            if (deletedThere && elapsed >= removedAt && f->server.task(listID, x))
                f->server.removeTask(listID, x);
            if (!deletedThere && elapsed >= readableAt)
                f->server.http().removeFaults("X");
            if (deletedThere && elapsed >= removedAt + MicrosoftSyncState::periodicInterval.count()) {
                for (const TodoTask *left : f->errands->tasks())
                    keptPastItsRemoval = keptPastItsRemoval || !left->deletedAt();
                saidToStay = saidToStay || status().message.contains(u"stays here");
            }
        };
        if (restart) {
            runFor(10 * 60'000, at);
            f->restart();
        }
        runFor(restart ? 50 * 60'000 : 60 * 60'000,
            [&](qint64 elapsed) { at(elapsed + (restart ? 600'000 : 0)); });

        QVERIFY2(!keptPastItsRemoval,
            "a task deleted in To Do is still here a sync interval after its list left it out");
        QVERIFY2(!saidToStay, qPrintable(status().message));
        QCOMPARE(f->outbox(), QStringList());
        QCOMPARE(status().kind, Status::Kind::upToDate);
        const QStringList here = localSide();
        QCOMPARE(here, remoteSide());
        QStringList expected;
        if (change == u"move")
            expected.append(QStringLiteral("Tasks | Boiler |  | manual.txt"));
        else if (!deletedThere && change == u"edit")
            expected.append(QStringLiteral("Errands | Boiler service |  | manual.txt"));
        else if (!deletedThere && change == u"step")
            expected.append(QStringLiteral("Errands | Boiler | Check the boiler | manual.txt"));
        QCOMPARE(here, expected);
    }

    // To Do lags for every task of the default list: in each round (a run
    // and the tries it asks for), the first three requests about each task
    // answer 404, while here and on another device tasks are added, renamed,
    // given steps and deleted. The 404s erase nothing: once To Do catches up,
    // both sides are equal, no task is there twice, nothing waits, and every
    // title written here that To Do did not remove is on both sides. Seeds
    // named in KELVO_SYNC_SOAK_SEEDS ("1-220,2027") replace the table's few.
    void laggingSoak_data()
    {
        QTest::addColumn<quint32>("seed");
        QList<quint32> seeds { 1, 7, 2027 };
        if (const QString named = qEnvironmentVariable("KELVO_SYNC_SOAK_SEEDS"); !named.isEmpty()) {
            seeds.clear();
            for (const QString &part : named.split(u',', Qt::SkipEmptyParts)) {
                const QStringList ends = part.split(u'-');
                for (quint32 seed = ends.first().toUInt(); seed <= ends.last().toUInt(); ++seed)
                    seeds.append(seed);
            }
        }
        for (const quint32 seed : std::as_const(seeds))
            QTest::addRow("seed %u", seed) << seed;
    }

    void laggingSoak()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QString listID = *f->defaultList->graphID();
        const QRegularExpression taskPath(
            u"^/v1.0/me/todo/lists/%1/tasks/([^/]+)(/.*)?$"_qs.arg(QRegularExpression::escape(listID)));
        QHash<QString, int> asked;
        bool lagging = true;
        FakeHttpServer &http = f->server.http();
        connect(&http, &FakeHttpServer::requestReceived, &http, [&](const HttpRequest &request) {
            const QRegularExpressionMatch match = taskPath.match(request.path);
            if (lagging && match.hasMatch() && match.captured(1) != u"delta"
                && asked[match.captured(1)]++ < 3)
                http.addFault(FakeGraphServer::notFoundFault(
                    request.method, u'^' + QRegularExpression::escape(request.path) + u'$', 1));
        });
        QStringList written; // titles written here that To Do did not remove
        QSet<QString> removedThere;
        int counter = 0;
        for (int round = 0; round < 80; ++round) {
            asked.clear();
            QList<TodoTask *> here = f->defaultList->tasks();
            here.removeIf([](const TodoTask *task) { return task->deletedAt().has_value(); });
            const QStringList there = f->server.taskIDs(listID);
            const int what = int(random.bounded(6));
            if (what == 0 || (here.isEmpty() && what < 4)) {
                const QString title = QStringLiteral("here %1").arg(++counter);
                f->addUserTask(title, f->defaultList);
                written.append(title);
            } else if (what == 1) {
                TodoTask *task = here[random.bounded(int(here.size()))];
                written.removeAll(task->title());
                task->setTitle(QStringLiteral("renamed %1").arg(++counter));
                if (!task->graphID() || !removedThere.contains(*task->graphID()))
                    written.append(task->title());
            } else if (what == 2) {
                TodoTask *task = here[random.bounded(int(here.size()))];
                ++counter;
                f->context()
                    .insert(std::make_shared<TaskStep>(QStringLiteral("step %1").arg(counter), counter))
                    ->setTask(task);
            } else if (what == 3) {
                TodoTask *task = here[random.bounded(int(here.size()))];
                written.removeAll(task->title());
                task->setDeletedAt(f->scheduler.now());
            } else if (what == 4 || there.isEmpty()) {
                f->server.addTask(
                    listID, { { QStringLiteral("title"), QStringLiteral("there %1").arg(++counter) } });
            } else {
                const QString id = there[random.bounded(int(there.size()))];
                written.removeAll(f->server.task(listID, id)->value(QStringLiteral("title")).toString());
                for (const TodoTask *task : std::as_const(here)) {
                    if (task->graphID() == id)
                        written.removeAll(task->title());
                }
                removedThere.insert(id);
                f->server.removeTask(listID, id);
            }
            f->save();
            f->sync();
            f->waitForNextTry();
        }
        lagging = false;
        http.clearFaults();
        f->sync();
        for (int run = 0; run < 40 && (!f->outbox().isEmpty() || f->engine().nextWakeUp()); ++run) {
            f->waitForNextTry();
            f->sync();
        }
        QCOMPARE(f->outbox(), QStringList());
        QVERIFY2(status().kind == Status::Kind::upToDate, qPrintable(status().message));
        const QStringList here = localSide();
        QCOMPARE(here, remoteSide());
        QStringList titles;
        for (const QString &line : here)
            titles.append(line.section(u" | "_qs, 1, 1));
        QCOMPARE(QSet<QString>(titles.cbegin(), titles.cend()).size(), titles.size());
        for (const QString &title : std::as_const(written))
            QVERIFY2(titles.contains(title), qPrintable(title + u" is lost"));
    }

    // To Do keeps listing task X in its delta (or a full read lists it) while
    // every request about X answers 404: X was changed and then deleted on
    // another device, and To Do has not caught up. Meanwhile another device
    // renames task Y of the same list, gives it a step and adds tasks; the
    // user stars Y here. Nothing of that waits for X: Y ends with the
    // rename, both steps and the star on both sides, the new tasks arrive,
    // and X is left as it was here until To Do lists its removal. The status
    // names X while it is tried, in the user's terms. Over an hour the
    // requests stay near those of an hour in which nothing happens: X is read
    // again on its own a bounded number of times, and nothing else is read
    // again for it.
    void aTaskToDoCannotShowHoldsBackOnlyItself_data()
    {
        QTest::addColumn<QString>("catchUp"); // when To Do lists X's removal
        QTest::addColumn<bool>("fullRead"); // the delta link expired: a full read lists X
        QTest::addColumn<bool>("restart");
        for (const bool restart : { false, true }) {
            const char *after = restart ? ", restart" : "";
            QTest::addRow("after 20 minutes%s", after) << "20 minutes" << false << restart;
            QTest::addRow("never%s", after) << "never" << false << restart;
            QTest::addRow("a full read listing X%s", after) << "never" << true << restart;
        }
    }

    void aTaskToDoCannotShowHoldsBackOnlyItself()
    {
        QFETCH(QString, catchUp);
        QFETCH(bool, fullRead);
        QFETCH(bool, restart);
        const QString listID = errandsID();
        const QString x = addBoilerWithAFile(listID);
        const QString y
            = f->server.addTask(listID, { { QStringLiteral("title"), QStringLiteral("Parcel") } });
        f->server.addChecklistItem(listID, y, QStringLiteral("Find the slip"), false);
        f->sync();
        QCOMPARE(localLine(y), QStringLiteral("Parcel |  | Find the slip"));
        QVERIFY(f->task(QStringLiteral("Boiler"))
            && f->task(QStringLiteral("Boiler"))->attachments().size() == 1);

        // An hour in which nothing happens, as the measure.
        f->scheduler.discardPending();
        f->server.http().clearLog();
        runFor(3'600'000);
        const qsizetype quiet = f->server.http().requests().size();
        QCOMPARE(status().kind, Status::Kind::upToDate);

        // On the phone: X changed, then deleted before To Do caught up; Y
        // renamed and given a step; a new task.
        f->server.http().clearLog();
        f->server.updateTask(listID, x, { { QStringLiteral("title"), QStringLiteral("Boiler (phone)") } });
        f->server.setListedInEveryDelta(x, true);
        FaultScript lag = FakeGraphServer::notFoundFault(QByteArray(),
            QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2(/.*)?$")
                .arg(QRegularExpression::escape(listID), QRegularExpression::escape(x)),
            -1);
        lag.tag = "X";
        f->server.http().addFault(lag);
        if (fullRead)
            f->server.expireDeltaTokens();
        f->server.updateTask(
            listID, y, { { QStringLiteral("title"), QStringLiteral("Parcel (renamed on the phone)") } });
        f->server.addChecklistItem(listID, y, QStringLiteral("Bring ID"), false);
        f->server.addTask(listID, { { QStringLiteral("title"), QStringLiteral("Milk (phone)") } });
        f->sync();

        // The rest of the list arrived in the same run; X is as it was.
        QCOMPARE(localLine(y), QStringLiteral("Parcel (renamed on the phone) |  | Bring ID,Find the slip"));
        QVERIFY(f->task(QStringLiteral("Milk (phone)")));
        TodoTask *boiler = f->task(QStringLiteral("Boiler"));
        QVERIFY2(boiler && boiler->attachments().size() == 1, "X is not left as it was");
        const QString named = u"Microsoft To Do lists “Boiler” in “Errands” but cannot show it yet"_qs;
        QVERIFY2(status().kind == Status::Kind::error && status().message.contains(named)
                && status().message.contains(u"the list’s other changes still arrive")
                && !status().message.contains(u"not found in the store"),
            qPrintable(status().message));
        if (restart) {
            f->restart();
            QVERIFY2(status().message.contains(named), qPrintable(status().message));
        }

        // The user stars Y here; the rest of the hour goes by.
        f->task(QStringLiteral("Parcel (renamed on the phone)"))->setIsImportant(true);
        f->save();
        bool breadAdded = false;
        runFor(3'600'000, [&](qint64 elapsed) {
            if (catchUp == u"20 minutes" && elapsed >= 20 * 60'000 && f->server.task(listID, x)) {
                f->server.http().removeFaults("X");
                f->server.setListedInEveryDelta(x, false);
                f->server.removeTask(listID, x);
            }
            if (elapsed >= 30 * 60'000 && !std::exchange(breadAdded, true))
                f->server.addTask(listID, { { QStringLiteral("title"), QStringLiteral("Bread (phone)") } });
        });

        const QString expected = u"Parcel (renamed on the phone) | ! | Bring ID,Find the slip"_qs;
        QCOMPARE(localLine(y), expected);
        QCOMPARE(remoteLine(y), expected);
        QVERIFY(f->task(QStringLiteral("Milk (phone)")));
        QVERIFY(f->task(QStringLiteral("Bread (phone)")));
        if (catchUp == u"never") {
            // Still tried, with a back-off, and still named.
            boiler = f->task(QStringLiteral("Boiler"));
            QVERIFY2(boiler && boiler->attachments().size() == 1, "X is not left as it was");
            QVERIFY2(status().kind == Status::Kind::error && status().message.contains(named),
                qPrintable(status().message));
            QVERIFY(f->engine().nextWakeUp());
        } else {
            QVERIFY(!f->task(QStringLiteral("Boiler")));
            QCOMPARE(status().kind, Status::Kind::upToDate);
            QVERIFY(!f->engine().nextWakeUp());
        }

        // X is read again on its own with a back-off (each try one read of X
        // alone, and after a 404 one read of its list), and nothing else is
        // read again for it: the hour costs at most twice a quiet one.
        qint64 tries = 1; // the listing's read of it
        for (qint64 waited = 0; waited <= 3600;)
            waited += MicrosoftSyncState::unreadRetryDelay(tries++).count();
        const qsizetype ofX = f->requests(QRegularExpression::escape(x)).size();
        const qsizetype all = f->server.http().requests().size();
        QVERIFY2(ofX <= tries + 1, qPrintable(QStringLiteral("%1 requests about X").arg(ofX)));
        QVERIFY2(all <= 2 * quiet,
            qPrintable(QStringLiteral("%1 requests in the hour, %2 of them about X, %3 in a quiet one")
                           .arg(all)
                           .arg(ofX)
                           .arg(quiet)));
    }

    // A list deleted here takes what waited of it: the task of it To Do
    // could not show waits no more, is read no more, and the status does not
    // name it, also while To Do does not take the list's deletion yet.
    void aListDeletedHereDropsWhatWaitedOfIt()
    {
        const QString listID = errandsID();
        TodoTask *boiler = syncedTask(QStringLiteral("Boiler"));
        QVERIFY(boiler);
        const QString x = *boiler->graphID();
        f->server.updateTask(listID, x, { { QStringLiteral("title"), QStringLiteral("Boiler (phone)") } });
        f->server.http().addFault(FakeGraphServer::notFoundFault(QByteArray(),
            QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2(/.*)?$")
                .arg(QRegularExpression::escape(listID), QRegularExpression::escape(x)),
            -1));
        f->sync();
        QVERIFY(!f->engine().account(f->accountID())->unreadTasks().isEmpty());

        f->server.http().addFault(FakeGraphServer::refusedFault("DELETE",
            QStringLiteral("^/v1.0/me/todo/lists/%1$").arg(QRegularExpression::escape(listID)), 409));
        f->engine().performSyncWrite([&] {
            GraphOutboxOp *op = f->engine().insertOp(f->accountID(), GraphOutboxOp::Kind::deleteList);
            op->setGraphListID(listID);
            op->setListName(f->errands->name());
            f->context().deleteRecord(f->errands);
        });
        f->sync();
        QVERIFY(f->engine().account(f->accountID())->unreadTasks().isEmpty());
        QVERIFY2(!status().message.contains(u"Boiler"), qPrintable(status().message));
        f->server.http().clearLog();
        f->waitForNextTry();
        f->sync();
        QVERIFY(f->requests(QRegularExpression::escape(x)).isEmpty());
        QVERIFY(!f->server.list(listID));
        QCOMPARE(status().kind, Status::Kind::upToDate);
    }

    // A task waits to be read (To Do lagged for it), and then the service
    // fails the read of it (503, asking to wait 30 s): that is no try of the
    // task's own, and the account waits as asked. The task still waits, its
    // list is read as usual, and once To Do answers, the other device's
    // change of it arrives.
    void aWaitingTaskOutlivesTheServiceFailing()
    {
        const QString listID = errandsID();
        TodoTask *boiler = syncedTask(QStringLiteral("Boiler"));
        QVERIFY(boiler);
        const QString x = *boiler->graphID();
        const QString path = QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2")
                                 .arg(QRegularExpression::escape(listID), QRegularExpression::escape(x));
        f->server.updateTask(listID, x, { { QStringLiteral("title"), QStringLiteral("Boiler (phone)") } });
        FaultScript lag = FakeGraphServer::notFoundFault(QByteArray(), path + u"(/.*)?$", -1);
        lag.tag = "X";
        f->server.http().addFault(lag);
        f->sync();
        QVERIFY(f->task(QStringLiteral("Boiler")));
        QVERIFY2(status().message.contains(u"lists “Boiler” in “Errands”"), qPrintable(status().message));

        // Its try comes by the engine's own timer, and the service fails it.
        f->server.http().removeFaults("X");
        f->server.http().addFault(FakeGraphServer::throttling("GET", path + u'$', 503, 30));
        f->server.addTask(listID, { { QStringLiteral("title"), QStringLiteral("Milk (phone)") } });
        const std::optional<QDateTime> next = f->engine().nextWakeUp();
        QVERIFY(next);
        f->server.http().clearLog();
        f->scheduler.advance(f->scheduler.now().msecsTo(*next));
        QTRY_VERIFY(!f->engine().isRunning());
        QCOMPARE(f->requests(QStringLiteral(".")).size(), 1);
        QCOMPARE(f->engine().throttledUntil(f->accountID()), f->scheduler.now().addSecs(30));
        QVERIFY(f->task(QStringLiteral("Boiler")));
        QVERIFY2(status().message.contains(u"lists “Boiler” in “Errands”"), qPrintable(status().message));

        // The next run reads the list and the task.
        f->scheduler.discardPending();
        f->scheduler.advance(MicrosoftSyncState::periodicInterval.count());
        f->sync();
        QVERIFY(f->task(QStringLiteral("Milk (phone)")));
        QVERIFY(f->task(QStringLiteral("Boiler (phone)")));
        QCOMPARE(status().kind, Status::Kind::upToDate);
        QVERIFY(!f->engine().nextWakeUp());
    }

    // Where both sides changed the same task before a pull, the change
    // queued here wins, the list's held task or not: the star made here goes
    // with the title and steps here, over the phone's rename and step.
    void aChangeQueuedBeforeThePullWins()
    {
        const QString listID = errandsID();
        TodoTask *parcel = syncedTask(QStringLiteral("Parcel"));
        QVERIFY(parcel);
        const QString y = *parcel->graphID();
        f->server.updateTask(
            listID, y, { { QStringLiteral("title"), QStringLiteral("Parcel (renamed on the phone)") } });
        f->server.addChecklistItem(listID, y, QStringLiteral("Bring ID"), false);
        parcel->setIsImportant(true);
        f->save();
        f->sync();
        f->sync();
        QCOMPARE(localLine(y), QStringLiteral("Parcel | ! | "));
        QCOMPARE(remoteLine(y), QStringLiteral("Parcel | ! | "));
    }

    // What waits or was refused, said in the user's terms: the status holds
    // `said` and never `unsaid` (Graph's own text).
    void statusWordings_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("unsaid");
        QTest::newRow("403 while an edit waits")
            << "edit 403"
            << "Microsoft To Do does not let you change “Boiler service”; the change waits here"
            << "Access is denied";
        QTest::newRow("403 while a deletion waits")
            << "delete 403"
            << "Microsoft To Do does not let you delete “Boiler”; the next try is at"
            << "Access is denied";
        QTest::newRow("404 while an edit waits")
            << "edit 404"
            << "Microsoft To Do did not take “Boiler service” yet (not found there for now)"
            << "not found in the store";
        QTest::newRow("a task that cannot be read")
            << "unreadable"
            << "Microsoft To Do lists “Boiler” in “Errands” but cannot show it yet: it stays here as it was, "
               "and the list’s other changes still arrive"
            << "not found in the store";
        QTest::newRow("its quick tries over")
            << "unreadable, quick tries over"
            << "Microsoft To Do lists “Boiler” in “Errands” but cannot show it yet: it stays here as it was, "
               "and the list’s other changes still arrive; the next try is at"
            << "until To Do lists a change";
        QTest::newRow("a moved task's old copy")
            << "moved"
            << "Microsoft To Do did not take the deletion of “Boiler” yet"
            << "the deletion of a task";
        QTest::newRow("eleven refused deletions") << "eleven deletions"
                                                  << "Microsoft To Do kept “Task 1” and 10 others, which it "
                                                     "does not let you delete. They are back here."
                                                  << "Access is denied";
    }

    void statusWordings()
    {
        QFETCH(QString, shape);
        QFETCH(QString, said);
        QFETCH(QString, unsaid);
        const QString listID = errandsID();
        const auto taskPath = [&](const QString &graphID) {
            return QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2")
                .arg(QRegularExpression::escape(listID), QRegularExpression::escape(graphID));
        };
        if (shape == u"eleven deletions") {
            QList<TodoTask *> tasks;
            for (int n = 1; n <= 11; ++n)
                f->server.addTask(listID, { { QStringLiteral("title"), QStringLiteral("Task %1").arg(n) } });
            f->sync();
            for (int n = 1; n <= 11; ++n)
                tasks.append(f->task(QStringLiteral("Task %1").arg(n)));
            deleteRefused(tasks);
            QCOMPARE(status().message.count(u"Microsoft To Do kept"), 1);
        } else {
            TodoTask *task = syncedTask(QStringLiteral("Boiler"));
            QVERIFY(task);
            const QString graphID = *task->graphID();
            if (shape.startsWith(u"edit")) {
                task->setTitle(QStringLiteral("Boiler service"));
                f->server.http().addFault(shape.endsWith(u"403")
                        ? FakeGraphServer::refusedFault("PATCH", taskPath(graphID) + u'$', 403, -1)
                        : FakeGraphServer::notFoundFault("PATCH", taskPath(graphID) + u'$', -1));
                f->save();
                f->sync();
            } else if (shape == u"delete 403") {
                f->server.http().addFault(
                    FakeGraphServer::refusedFault("DELETE", taskPath(graphID) + u'$', 403, -1));
                task->setDeletedAt(f->scheduler.now());
                f->save();
                f->sync();
            } else if (shape.startsWith(u"unreadable")) {
                f->server.updateTask(
                    listID, graphID, { { QStringLiteral("title"), QStringLiteral("Phone") } });
                f->server.http().addFault(
                    FakeGraphServer::notFoundFault(QByteArray(), taskPath(graphID) + u"(/.*)?$", -1));
                f->sync();
                if (shape.endsWith(u"over")) {
                    for (int run = 0; run <= MicrosoftSyncState::quickTries + 1; ++run) {
                        f->waitForNextTry();
                        f->sync();
                    }
                    QVERIFY(f->engine().nextWakeUp());
                }
            } else if (shape == u"moved") {
                // Moved to another of the account's lists: the copy in
                // Errands is deleted, and To Do does not take that yet.
                f->server.http().addFault(
                    FakeGraphServer::refusedFault("DELETE", taskPath(graphID) + u'$', 409, -1));
                task->setList(f->defaultList);
                f->save();
                f->sync();
            }
        }
        QVERIFY2(status().kind == Status::Kind::error && status().message.contains(said)
                && !status().message.contains(unsaid),
            qPrintable(status().message));
    }
};

QTEST_GUILESS_MAIN(TestMicrosoftSyncUnread)
#include "tst_microsoftsyncunread.moc"
