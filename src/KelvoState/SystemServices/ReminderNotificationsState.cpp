/*
 * Reconciles the notification centre's pending requests with the reminders in the store. start()
 * and saves that touch a task arm one timer, and its end runs a pass: outdated reminders on screen
 * are closed, upcoming tasks are fetched, permission is settled, then outdated requests are
 * removed before missing ones are added. A pass keeps no record for the next one; it compares what
 * the centre reports with what the store holds. The passes are coroutines that may outlive the
 * object, so they check a QPointer after a wait before they touch members again. Clicks take a
 * path of their own through openTask().
 */
#include "KelvoState/SystemServices/ReminderNotificationsState.h"

#include "PersistenceKit/FetchDescriptor.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QHash>
#include <QPointer>
#include <QSet>

namespace kelvo {

namespace {

// 2001-01-01 00:00:00 UTC, the origin of the user info's "fireDate".
const qint64 referenceDateMSecs = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

// A task without a list gives an empty name. makeRequest() and requestMatches() both read the name
// here, so such a task's request still matches.
QString listName(const TodoTask &task)
{
    return task.list() ? task.list()->name() : QString();
}

} // namespace

ReminderNotificationsState::ReminderNotificationsState(
    ModelContext &context, NotificationCenter &center, ServiceClock &clock, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_center(center)
    , m_clock(clock)
{ }

ReminderNotificationsState::~ReminderNotificationsState() = default;

void ReminderNotificationsState::start()
{
    // A second call of start() would connect both signals again, and one click would then be
    // reported twice.
    connect(&m_center, &NotificationCenter::responseReceived, this, &ReminderNotificationsState::openTask);
    connect(&m_context, &ModelContext::didSave, this, &ReminderNotificationsState::contextDidSave);
    scheduleReschedule();
}

void ReminderNotificationsState::scheduleReschedule()
{
    // Assigning the new handle destroys the old one, which cancels its call. Saves at 0.0 s and
    // 0.6 s therefore lead to one pass, at 1.6 s.
    m_rescheduleTask = m_clock.callAfter(rescheduleDelay, [this] {
        // The handle is done; keeping it would cancel nothing.
        m_rescheduleTask.reset();
        // QCoro starts a task at once and lets it run on when the returned handle is dropped, so
        // nobody has to hold the pass.
        rescheduleAll();
    });
}

void ReminderNotificationsState::contextDidSave(const SaveNotification &notification)
{
    const QString &taskEntity = entityOf<TodoTask>().name();
    for (const QList<PersistentIdentifier> *ids : { &notification.insertedIdentifiers,
             &notification.updatedIdentifiers, &notification.deletedIdentifiers }) {
        for (const PersistentIdentifier &id : *ids) {
            // One task among the identifiers is enough: the pass compares the whole set, so it
            // does not matter which task changed.
            if (id.entityName == taskEntity) {
                scheduleReschedule();
                return;
            }
        }
    }
}

QList<TodoTask *> ReminderNotificationsState::fetchUpcomingReminderTasks(
    const QDateTime &now, qsizetype limit) const
{
    // The future is filtered in the fetch itself: overdue reminders must not
    // take the places of the upcoming ones under the limit.
    FetchDescriptor<TodoTask> descriptor;
    descriptor.predicate = [now](const TodoTask &task) {
        // Strictly later: a reminder due exactly at `now` is left out.
        return task.isOpen() && task.reminderDate() && *task.reminderDate() > now;
    };
    // The order decides who falls under the limit: of 70 upcoming reminders with a limit of 60,
    // the ten latest wait for a later pass.
    descriptor.sortBy = { SortDescriptor<TodoTask>::by(&TodoTask::reminderDate) };
    descriptor.fetchLimit = limit;
    return m_context.fetch(descriptor);
}

QCoro::Task<bool> ReminderNotificationsState::ensureAuthorization()
{
    QPointer<ReminderNotificationsState> self(this);
    const NotificationAuthorization status = co_await m_center.authorizationStatus();
    switch (status) {
    case NotificationAuthorization::authorized:
    case NotificationAuthorization::provisional:
    case NotificationAuthorization::ephemeral:
        co_return true;
    case NotificationAuthorization::denied:
        co_return false;
    case NotificationAuthorization::notDetermined:
        break;
    }
    if (!self)
        co_return false;
    // Nothing of this object is used after this wait, so the check is left to the caller.
    co_return co_await m_center.requestAuthorization();
}

// Finds a task by the UUID that a shown reminder carries, whether the task is open or not. Null
// when the store has none, which deliveredStillHolds() takes as stale.
const TodoTask *ReminderNotificationsState::taskWithID(const QUuid &id) const
{
    FetchDescriptor<TodoTask> descriptor;
    descriptor.predicate = [id](const TodoTask &task) { return task.id() == id; };
    descriptor.fetchLimit = 1;
    const QList<TodoTask *> found = m_context.fetch(descriptor);
    return found.isEmpty() ? nullptr : found.constFirst();
}

QCoro::Task<> ReminderNotificationsState::closeStaleReminders()
{
    QPointer<ReminderNotificationsState> self(this);
    const QList<NotificationRequest> delivered = co_await m_center.deliveredNotifications();
    if (!self)
        co_return;
    QStringList stale;
    for (const NotificationRequest &request : delivered) {
        if (!request.identifier.startsWith(identifierPrefix))
            continue;
        const std::optional<QUuid> id = uuidFromString(request.userInfo.value(taskIDKey).toString());
        // When the user info yields no id, the task is null and the reminder is closed.
        if (!deliveredStillHolds(request, id ? taskWithID(*id) : nullptr))
            stale.append(request.identifier);
    }
    if (!stale.isEmpty())
        m_center.removeDeliveredNotifications(stale);
}

QCoro::Task<> ReminderNotificationsState::rescheduleAll()
{
    QPointer<ReminderNotificationsState> self(this);
    co_await closeStaleReminders();
    if (!self)
        co_return;
    const QList<TodoTask *> upcoming = fetchUpcomingReminderTasks(m_clock.now(), requestLimit);
    // With no upcoming reminder the pass goes on without asking; `wanted` then stays empty, and so
    // every managed request lands in the removals.
    if (!upcoming.isEmpty()) {
        const bool authorized = co_await ensureAuthorization();
        if (!self || !authorized)
            co_return;
    }

    // Records are looked up again after each wait: the user may delete a task
    // while the centre answers.
    QHash<QString, PersistentIdentifier> wanted;
    for (const TodoTask *task : upcoming)
        wanted.insert(requestIdentifier(task->id()), task->persistentModelID());

    const QList<NotificationRequest> pending = co_await m_center.pendingRequests();
    if (!self)
        co_return;
    QSet<QString> kept;
    QStringList removals;
    for (const NotificationRequest &request : pending) {
        if (!request.identifier.startsWith(identifierPrefix))
            continue;
        const auto found = wanted.constFind(request.identifier);
        const TodoTask *task = found != wanted.cend() ? m_context.model<TodoTask>(*found) : nullptr;
        // A moved reminder keeps its identifier but has another fire date. It is found in
        // `wanted`, fails the match, is removed and, not being in `kept`, is added anew below.
        if (task && requestMatches(request, *task))
            kept.insert(request.identifier);
        else
            removals.append(request.identifier);
    }
    // The removal must come before the adds: the new request of a changed task has the same
    // identifier as the old one, so removing afterwards would drop the new one.
    if (!removals.isEmpty())
        m_center.removePendingRequests(removals);

    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (kept.contains(it.key()))
            continue;
        const TodoTask *task = m_context.model<TodoTask>(it.value());
        // The reminder may have been cleared during a wait; makeRequest() would then produce a
        // request with a null trigger date.
        if (!task || !task->reminderDate())
            continue;
        // A failed add is not kept anywhere: the next pass finds the request
        // missing and adds it again.
        co_await m_center.add(makeRequest(*task));
        if (!self)
            co_return;
    }
}

QString ReminderNotificationsState::requestIdentifier(const QUuid &taskID)
{
    // Built from the task's id alone, not from its date, so a moved reminder takes the place of
    // the earlier request instead of standing beside it.
    return identifierPrefix + uuidString(taskID);
}

double ReminderNotificationsState::fireDateValue(const QDateTime &reminderDate)
{
    // The milliseconds are subtracted as integers and divided last: 2001-01-01 00:01:30.500 UTC
    // gives 90.5. Equal instants give equal doubles whatever their time zone, which is why the
    // matching functions may compare with ==.
    return double(reminderDate.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

NotificationRequest ReminderNotificationsState::makeRequest(const TodoTask &task)
{
    const QDateTime reminder = task.reminderDate().value_or(QDateTime());
    NotificationRequest request;
    request.identifier = requestIdentifier(task.id());
    request.title = task.title();
    request.body = listName(task);
    request.userInfo = {
        { taskIDKey, uuidString(task.id()) },
        { fireDateKey, fireDateValue(reminder) },
    };
    // The reminder to the second: a trigger cut to the minute would fire up
    // to 59 seconds before the time the task shows.
    request.triggerDate = reminder;
    return request;
}

bool ReminderNotificationsState::requestMatches(const NotificationRequest &request, const TodoTask &task)
{
    if (!task.reminderDate())
        return false;
    const QVariant fireDate = request.userInfo.value(fireDateKey);
    if (fireDate.typeId() != QMetaType::Double || fireDate.toDouble() != fireDateValue(*task.reminderDate()))
        return false;
    return request.title == task.title() && request.body == listName(task);
}

// Looser than requestMatches(): title and list name are not compared, so renaming a task leaves
// its reminder on screen.
bool ReminderNotificationsState::deliveredStillHolds(const NotificationRequest &request, const TodoTask *task)
{
    if (!task || !task->isOpen() || !task->reminderDate())
        return false;
    const QVariant fireDate = request.userInfo.value(fireDateKey);
    return fireDate.typeId() == QMetaType::Double
        && fireDate.toDouble() == fireDateValue(*task->reminderDate());
}

void ReminderNotificationsState::openTask(const NotificationResponse &response)
{
    // The user has come to the task: its reminder has done its work.
    if (response.requestIdentifier.startsWith(identifierPrefix))
        m_center.removeDeliveredNotifications({ response.requestIdentifier });
    const QVariant taskID = response.userInfo.value(taskIDKey);
    // A response whose user info carries no task id as text opens nothing.
    if (taskID.typeId() != QMetaType::QString)
        return;
    const std::optional<QUuid> id = uuidFromString(taskID.toString());
    // The store is not asked whether the task exists, so receivers must cope with an id that no
    // task has.
    if (id)
        Q_EMIT openTaskRequested(*id, response.activationToken);
}

} // namespace kelvo
