/*
 * Checks how ReminderNotificationsState brings the pending requests of a notification center into
 * line with the reminders of the tasks. Tasks are put into a store and saved, then a pass runs,
 * either directly through runPass or after start by way of saves and a clock moved by hand. The
 * fake center records what was added, removed, listed and asked, and the tests compare those
 * records; its forget empties the record between two passes but keeps the pending requests. Clicks
 * take the opposite way, from a response of the center to the signal that asks for a task to be
 * opened.
 */
#include "FakeNotificationCenter.h"
#include "KelvoState/SystemServices/ReminderNotificationsState.h"
#include "ManualClock.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"
#include "../../support/TestStore.h"

#include <QSignalSpy>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <random>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

// The clock begins here and moves only when a test advances it, so every offset in a TaskSpec has
// a fixed relation to the present.
const QDateTime start(QDate(2025, 3, 10), QTime(8, 0), Qt::UTC);

// One task of a fixture; the reminder is given in seconds from the clock's start.
struct TaskSpec
{
    // No value means no reminder, which differs from 0, a reminder at the very start; negative
    // values lie in the past.
    std::optional<qint64> reminderSeconds;
    bool completed = false;
    bool trashed = false;
};

using TaskChange = std::function<void(TodoTask &task, TaskList &otherList)>;

} // namespace

Q_DECLARE_METATYPE(TaskSpec)
Q_DECLARE_METATYPE(TaskChange)
Q_DECLARE_METATYPE(NotificationAuthorization)
Q_DECLARE_METATYPE(std::optional<bool>)

class TestReminderNotifications : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeNotificationCenter> m_center;
    std::unique_ptr<ReminderNotificationsState> m_state;
    // Both lists belong to the context of the current store and are valid only until cleanup.
    TaskList *m_list = nullptr;
    TaskList *m_otherList = nullptr;

    ModelContext &context() const { return m_store->mainContext(); }

    // Leaves the task unsaved in m_list, so a caller can still change it before calling save.
    TodoTask *insertTask(const TaskSpec &spec, const QString &title = QStringLiteral("Task"))
    {
        TodoTask *task = context().insert(std::make_shared<TodoTask>(title));
        if (spec.reminderSeconds)
            task->setReminderDate(start.addSecs(*spec.reminderSeconds));
        task->setIsCompleted(spec.completed);
        if (spec.trashed)
            task->setDeletedAt(start.addDays(-1));
        task->setList(m_list);
        return task;
    }

    // The result keeps the order of the specs, so an index in a data table names the same task
    // here. The size is read before the append, which numbers the titles from "Task 0".
    QList<TodoTask *> insertTasks(const QList<TaskSpec> &specs)
    {
        QList<TodoTask *> tasks;
        for (const TaskSpec &spec : specs)
            tasks.append(insertTask(spec, QStringLiteral("Task %1").arg(tasks.size())));
        save();
        return tasks;
    }

    void save()
    {
        const std::optional<StoreError> error = context().save();
        // The message is read only from an error that exists, since a successful save returns an
        // empty optional.
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
    }

    // Returns once the coroutine has finished, so the center can be inspected right after. It
    // needs neither start nor the clock and thus goes past the delay that savesAreDebounced tests.
    void runPass() { QCoro::waitFor(m_state->rescheduleAll()); }

    // A set, because the order in which the center keeps its requests is of no interest to the
    // comparisons.
    QSet<QString> pendingIdentifiers() const
    {
        const QList<QString> keys = m_center->pending.keys();
        return QSet<QString>(keys.begin(), keys.end());
    }

    static QSet<QString> identifiersOf(const QList<TodoTask *> &tasks)
    {
        QSet<QString> identifiers;
        for (const TodoTask *task : tasks)
            identifiers.insert(ReminderNotificationsState::requestIdentifier(task->id()));
        return identifiers;
    }

private Q_SLOTS:
    void init()
    {
        m_store = openTestStore(m_dir.path());
        m_list = context().insert(std::make_shared<TaskList>(QStringLiteral("Errands")));
        m_otherList = context().insert(std::make_shared<TaskList>(QStringLiteral("Work")));
        // Saved before the state exists, so this save cannot be one that the state reacts to.
        save();
        m_clock = std::make_unique<ManualClock>(start);
        m_center = std::make_unique<FakeNotificationCenter>();
        m_state = std::make_unique<ReminderNotificationsState>(context(), *m_center, *m_clock);
    }

    void cleanup()
    {
        // The state was given references to the context, the center and the clock, so it has to go
        // before them.
        m_state.reset();
        m_center.reset();
        m_clock.reset();
        m_store.reset();
    }

    void reconcile_data()
    {
        QTest::addColumn<QList<TaskSpec>>("tasks");
        // Indexes into the tasks of the row that must have a request after the pass.
        QTest::addColumn<QList<int>>("expected");

        // One task without a reminder, one completed and one trashed. The last two have a date a
        // minute ahead, so it is their state that rules them out.
        QTest::newRow("no reminders")
            << QList<TaskSpec> { {}, { 60, true }, { 60, false, true } } << QList<int> {};
        QTest::newRow("past reminder") << QList<TaskSpec> { { -60 } } << QList<int> {};
        // The limit is strict: a reminder due exactly now gets no request, one a second later
        // does.
        QTest::newRow("reminder now") << QList<TaskSpec> { { 0 } } << QList<int> {};
        QTest::newRow("one second ahead") << QList<TaskSpec> { { 1 } } << QList<int> { 0 };

        // 61 future reminders in shuffled order: all but the latest.
        QList<TaskSpec> sixtyOne;
        // At most 60 reminders are scheduled, the earliest by date and not by order of insertion.
        // With reminders at minutes 1 to 61, only the task that drew 61 is left out.
        QList<int> earliestSixty;
        std::vector<int> minutes(61);
        std::iota(minutes.begin(), minutes.end(), 1);
        // The fixed seed repeats the same order from run to run. The expected indexes are taken
        // from the shuffled values, so the test holds for whatever order a standard library
        // produces.
        std::shuffle(minutes.begin(), minutes.end(), std::mt19937(7));
        for (int i = 0; i < 61; ++i) {
            sixtyOne.append(TaskSpec { minutes[size_t(i)] * 60 });
            if (minutes[size_t(i)] != 61)
                earliestSixty.append(i);
        }
        QTest::newRow("61 reminders") << sixtyOne << earliestSixty;

        // Overdue reminders must not take the places of upcoming ones.
        QList<TaskSpec> overdue;
        // From 1 to 130 minutes ago, more than twice the limit of 60. A pass that took the 60
        // earliest dates first and dropped the past ones afterwards would schedule nothing.
        for (int i = 0; i < 130; ++i)
            overdue.append(TaskSpec { -60 * (i + 1) });
        QList<int> future;
        for (int i = 0; i < 5; ++i) {
            // The size before the append is the index the task is about to get: 130 to 134, at one
            // to five hours ahead.
            future.append(int(overdue.size()));
            overdue.append(TaskSpec { 3600 * (i + 1) });
        }
        QTest::newRow("130 overdue and 5 future") << overdue << future;
    }

    void reconcile()
    {
        QFETCH(QList<TaskSpec>, tasks);
        QFETCH(QList<int>, expected);

        const QList<TodoTask *> inserted = insertTasks(tasks);
        // Left over from earlier passes: a request of a task that no longer
        // exists, and a request that is not a reminder.
        m_center->pending.insert(QStringLiteral("task-reminder-0A1B2C3D-4E5F-4061-8273-849506A7B8C9"),
            { QStringLiteral("task-reminder-0A1B2C3D-4E5F-4061-8273-849506A7B8C9"), QStringLiteral("Gone"),
                {}, {}, start.addDays(1) });
        m_center->pending.insert(
            QStringLiteral("other"), { QStringLiteral("other"), {}, {}, {}, start.addDays(1) });

        runPass();

        QList<TodoTask *> wanted;
        for (int index : expected)
            wanted.append(inserted[index]);
        // The request named "other" must survive each row, because a pass may clear away only
        // requests that stand for reminders.
        QCOMPARE(pendingIdentifiers(), identifiersOf(wanted) + QSet<QString> { QStringLiteral("other") });
        QCOMPARE(m_center->removed,
            QStringList { QStringLiteral("task-reminder-0A1B2C3D-4E5F-4061-8273-849506A7B8C9") });
        // Counts the calls, which the set of identifiers cannot show: a task added twice would
        // look the same there.
        QCOMPARE(m_center->added.size(), expected.size());
    }

    void noReminderAsksNoPermission()
    {
        // With no reminder ahead the user must not be prompted. The pending requests are still
        // listed once, since leftovers may have to be removed even when there is nothing to add.
        m_center->status = NotificationAuthorization::notDetermined;
        insertTasks({ { -60 }, {} });
        runPass();
        QCOMPARE(m_center->authorizationRequests, 0);
        QCOMPARE(m_center->pendingListings, 1);
    }

    void requestContent()
    {
        // The empty title set next must reach the request as it is, without a substitute text.
        TodoTask *task = insertTask({});
        task->setTitle(QString());
        // Seconds are part of the reminder: the notification comes at 09:00:40.
        const QDateTime reminder(QDate(2025, 3, 10), QTime(9, 0, 40), Qt::UTC);
        task->setReminderDate(reminder);
        // The angle brackets and the ampersand must arrive unescaped in the title. Without a list
        // the body stays empty.
        TodoTask *inbox = insertTask({ 7200 }, QStringLiteral("Call <Anna> & Bo"));
        inbox->setList(nullptr);
        // A list with an empty name gives the same empty body as no list at all.
        TaskList *unnamed = context().insert(std::make_shared<TaskList>(QString()));
        TodoTask *inUnnamed = insertTask({ 7300 });
        inUnnamed->setList(unnamed);
        save();
        runPass();

        const NotificationRequest request
            = m_center->pending.value(ReminderNotificationsState::requestIdentifier(task->id()));
        QCOMPARE(request.identifier, QStringLiteral("task-reminder-") + uuidString(task->id()));
        // 14 characters of prefix and 36 of the id, that is with hyphens but without braces.
        QCOMPARE(request.identifier.size(), 14 + 36);
        QCOMPARE(request.title, QString());
        QCOMPARE(request.body, QStringLiteral("Errands"));
        QCOMPARE(request.triggerDate, reminder);
        // The id travels as text, the form in which a click hands it back.
        QCOMPARE(request.userInfo.value(QStringLiteral("taskID")), QVariant(uuidString(task->id())));
        // Seconds since 2001-01-01 00:00:00 UTC.
        QCOMPARE(request.userInfo.value(QStringLiteral("fireDate")), QVariant(763290040.0));

        const NotificationRequest inboxRequest
            = m_center->pending.value(ReminderNotificationsState::requestIdentifier(inbox->id()));
        QCOMPARE(inboxRequest.title, QStringLiteral("Call <Anna> & Bo"));
        QCOMPARE(inboxRequest.body, QString());
        QCOMPARE(m_center->pending.value(ReminderNotificationsState::requestIdentifier(inUnnamed->id())).body,
            QString());

        // Each of them matches its task, so a second pass leaves them alone.
        m_center->forget();
        // The requests are still pending and only the record of calls is empty. Any difference the
        // pass saw, for instance in the empty bodies or the seconds of the date, would show up as
        // a removal and an addition.
        runPass();
        QCOMPARE(m_center->added, QStringList());
        QCOMPARE(m_center->removed, QStringList());
    }

    void changedTask_data()
    {
        QTest::addColumn<TaskChange>("change");
        // False where the change leaves the task without a future reminder, so that its request
        // goes and none follows.
        QTest::addColumn<bool>("scheduledAgain");

        QTest::newRow("renamed") << TaskChange([](TodoTask &t, TaskList &) {
            t.setTitle(QStringLiteral("Renamed"));
        }) << true;
        QTest::newRow("moved to another list")
            << TaskChange([](TodoTask &t, TaskList &other) { t.setList(&other); }) << true;
        QTest::newRow("moved to the Inbox")
            << TaskChange([](TodoTask &t, TaskList &) { t.setList(nullptr); }) << true;
        // The task itself stays as it is, but the name of its list is the body of the request, so
        // the request is out of date.
        QTest::newRow("list renamed")
            << TaskChange([](TodoTask &t, TaskList &) { t.list()->setName(QStringLiteral("Shop")); }) << true;
        // One second is enough: dates are compared to the second, not to the minute.
        QTest::newRow("reminder a second later")
            << TaskChange([](TodoTask &t, TaskList &) { t.setReminderDate(t.reminderDate()->addSecs(1)); })
            << true;
        QTest::newRow("completed") << TaskChange([](TodoTask &t, TaskList &) { t.setIsCompleted(true); })
                                   << false;
        QTest::newRow("trashed") << TaskChange([](TodoTask &t, TaskList &) { t.setDeletedAt(start); })
                                 << false;
        QTest::newRow("reminder cleared")
            << TaskChange([](TodoTask &t, TaskList &) { t.setReminderDate(std::nullopt); }) << false;
        QTest::newRow("reminder passed")
            << TaskChange([](TodoTask &t, TaskList &) { t.setReminderDate(start.addSecs(-1)); }) << false;
    }

    void changedTask()
    {
        QFETCH(TaskChange, change);
        QFETCH(bool, scheduledAgain);

        const QList<TodoTask *> tasks = insertTasks({ { 600 }, { 900 } });
        // In another list, the second task is untouched by each change, the renaming of the first
        // one's list included. It serves as the control: its request must appear neither among the
        // removed nor among the added ones.
        tasks[1]->setList(m_otherList);
        save();
        runPass();
        const QString identifier = ReminderNotificationsState::requestIdentifier(tasks[0]->id());
        m_center->forget();

        change(*tasks[0], *m_otherList);
        save();
        runPass();

        // A changed request is not only added under its old identifier but also removed, so one
        // removal is expected in every row.
        QCOMPARE(m_center->removed, QStringList { identifier });
        QCOMPARE(m_center->added, scheduledAgain ? QStringList { identifier } : QStringList());
        QCOMPARE(m_center->pending.contains(identifier), scheduledAgain);
        if (scheduledAgain)
            QVERIFY(
                ReminderNotificationsState::requestMatches(m_center->pending.value(identifier), *tasks[0]));
    }

    void authorization_data()
    {
        QTest::addColumn<NotificationAuthorization>("status");
        // What the user answers when asked; no value means that asking itself failed. It matters
        // only while the status is not determined, as the other rows expect no prompt.
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<int>("prompts");

        QTest::newRow("authorized") << NotificationAuthorization::authorized << std::optional<bool>() << true
                                    << 0;
        QTest::newRow("provisional") << NotificationAuthorization::provisional << std::optional<bool>()
                                     << true << 0;
        QTest::newRow("denied") << NotificationAuthorization::denied << std::optional<bool>() << false << 0;
        // Only a granted permission leads to a request. A refusal and a failed question end alike,
        // each after a single prompt.
        QTest::newRow("not determined, granted")
            << NotificationAuthorization::notDetermined << std::optional<bool>(true) << true << 1;
        QTest::newRow("not determined, refused")
            << NotificationAuthorization::notDetermined << std::optional<bool>(false) << false << 1;
        QTest::newRow("not determined, asking failed")
            << NotificationAuthorization::notDetermined << std::optional<bool>() << false << 1;
    }

    void authorization()
    {
        QFETCH(NotificationAuthorization, status);
        QFETCH(std::optional<bool>, answer);
        QFETCH(bool, scheduled);
        QFETCH(int, prompts);

        const QList<TodoTask *> tasks = insertTasks({ { 600 } });
        // A request left from a time with permission: kept when there is none now.
        const QString stale = QStringLiteral("task-reminder-0A1B2C3D-4E5F-4061-8273-849506A7B8C9");
        m_center->pending.insert(stale, { stale, {}, {}, {}, start.addDays(1) });
        m_center->status = status;
        m_center->requestAnswer = answer;

        runPass();

        QCOMPARE(m_center->authorizationRequests, prompts);
        QCOMPARE(m_center->pending.contains(ReminderNotificationsState::requestIdentifier(tasks[0]->id())),
            scheduled);
        // With permission the pass clears the leftover away, because no task stands behind it.
        // Without permission the pass ends before it lists the pending requests, so the leftover
        // stays.
        QCOMPARE(m_center->pending.contains(stale), !scheduled);
        if (!scheduled)
            QCOMPARE(m_center->pendingListings, 0);
    }

    void failedAddIsTriedAgain()
    {
        const QList<TodoTask *> tasks = insertTasks({ { 600 }, { 900 } });
        const QString failing = ReminderNotificationsState::requestIdentifier(tasks[0]->id());
        // The fake center refuses this one identifier. The other task must still get its request,
        // so a failure may not end the pass.
        m_center->failingAdds.insert(failing);
        runPass();
        QCOMPARE(pendingIdentifiers(), identifiersOf({ tasks[1] }));

        m_center->failingAdds.clear();
        m_center->forget();
        runPass();
        // Only the missing request is added. The one that succeeded before matches its task and is
        // left alone.
        QCOMPARE(m_center->added, QStringList { failing });
        QCOMPARE(m_center->removed, QStringList());
        QCOMPARE(pendingIdentifiers(), identifiersOf(tasks));
    }

    void savesAreDebounced()
    {
        // A pass lists the pending requests once, which makes pendingListings the count of passes
        // in this test.
        m_state->start();
        // The first pass comes one second after start, without any save.
        m_clock->advance(999ms);
        QCOMPARE(m_center->pendingListings, 0);
        m_clock->advance(1ms);
        QCOMPARE(m_center->pendingListings, 1);

        // Five saves half a second apart: one pass, one second after the last.
        TodoTask *task = insertTask({ 3600 });
        // Each save starts the wait of one second anew. When the loop ends the last save is 500 ms
        // old, so 499 ms more make 999 and nothing may happen; the next millisecond completes the
        // second and starts the pass.
        for (int i = 0; i < 5; ++i) {
            task->setTitle(QStringLiteral("Edit %1").arg(i));
            save();
            m_clock->advance(500ms);
        }
        QCOMPARE(m_center->pendingListings, 1);
        m_clock->advance(499ms);
        QCOMPARE(m_center->pendingListings, 1);
        m_clock->advance(1ms);
        QCOMPARE(m_center->pendingListings, 2);
        // The pass reads the tasks when it runs, so the request carries the last of the five
        // titles.
        QCOMPARE(m_center->pending.value(ReminderNotificationsState::requestIdentifier(task->id())).title,
            QStringLiteral("Edit 4"));

        // A save that touched no task schedules nothing.
        m_list->setName(QStringLiteral("Renamed list"));
        save();
        // Far beyond the wait of one second, so a pass that was only put off would be caught as
        // well.
        m_clock->advance(5s);
        QCOMPARE(m_center->pendingListings, 2);

        // Deleting a task is a save that touched a task.
        context().deleteRecord(task);
        save();
        m_clock->advance(1s);
        QCOMPARE(m_center->pendingListings, 3);
        // The pass finds no task for the request scheduled before and removes it.
        QVERIFY(m_center->pending.isEmpty());
    }

    void click_data()
    {
        QTest::addColumn<QVariant>("taskID");
        QTest::addColumn<bool>("opens");

        const QString id = QStringLiteral("0A1B2C3D-4E5F-4061-8273-849506A7B8C9");
        QTest::newRow("task id") << QVariant(id) << true;
        // Accepted like the upper-case form; the expected value is compared as a QUuid, where case
        // plays no part.
        QTest::newRow("lower-case task id") << QVariant(id.toLower()) << true;
        // QUuid by itself would read the braced form, so the refusal asks for a stricter check of
        // the text.
        QTest::newRow("braced id") << QVariant(QLatin1Char('{') + id + QLatin1Char('}')) << false;
        QTest::newRow("not an id") << QVariant(QStringLiteral("not-a-uuid")) << false;
        QTest::newRow("a number") << QVariant(42) << false;
        // An invalid variant stands for a missing entry: click then leaves the key out of the map
        // altogether.
        QTest::newRow("missing") << QVariant() << false;
    }

    void click()
    {
        QFETCH(QVariant, taskID);
        QFETCH(bool, opens);

        QSignalSpy opened(m_state.get(), &ReminderNotificationsState::openTaskRequested);
        m_state->start();
        QVariantMap userInfo;
        if (taskID.isValid())
            userInfo.insert(QStringLiteral("taskID"), taskID);
        // The identifier holds no usable id, so the task can only come from userInfo. The store
        // holds no such task either: the signal is sent without looking for it, and the token is
        // passed on unchanged.
        Q_EMIT m_center->responseReceived(
            { QStringLiteral("task-reminder-x"), QStringLiteral("default"), userInfo, QStringLiteral("token-x") });

        const QList<QVariantList> expected = opens
            ? QList<QVariantList> { { QUuid::fromString(taskID.toString()), QStringLiteral("token-x") } }
            : QList<QVariantList>();
        QCOMPARE(opened, expected);
    }
};

QTEST_GUILESS_MAIN(TestReminderNotifications)
#include "tst_remindernotifications.moc"
