#pragma once

#include "KelvoState/SystemServices/NotificationCenter.h"
#include "KelvoState/SystemServices/ServiceClock.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <chrono>
#include <memory>

namespace kelvo {

class ModelContext;
class TodoTask;
struct SaveNotification;

// Keeps the notification centre's pending reminders in step with the tasks:
// every open task whose reminder lies in the future has exactly one pending
// request "task-reminder-<task id>" (the 60 earliest reminders at most), and
// a click on one emits openTaskRequested with the task's id and the token
// with which the window may take the focus.
//
// It watches the context's saves; once saves that touched a task have been
// quiet for one second it reconciles the pending requests with the tasks in
// one pass (rescheduleAll). A request that still matches its task stays in
// place, so a pass that finds nothing changed adds and removes nothing.
// Requests whose identifier does not begin with "task-reminder-" are never
// touched. Nothing is written to the store.
//
// A reminder on screen goes away when what it announces no longer holds:
// when the user opens its task from it, and in the next pass once its task
// is completed, deleted or reminds at another time.
//
// Created once at launch by the shell; main thread only. The context, the
// centre and the clock must outlive it.
class ReminderNotificationsState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderNotificationsState)

public:
    static constexpr qsizetype requestLimit = 60;
    static constexpr std::chrono::milliseconds rescheduleDelay { 1000 };
    static inline const QString identifierPrefix = QStringLiteral("task-reminder-");
    static inline const QString taskIDKey = QStringLiteral("taskID");
    static inline const QString fireDateKey = QStringLiteral("fireDate");

    ReminderNotificationsState(
        ModelContext &context, NotificationCenter &center, ServiceClock &clock, QObject *parent = nullptr);
    ~ReminderNotificationsState() override;

    // Once at launch: listens to the centre's clicks and the context's saves,
    // and schedules the first pass one second from now.
    void start();
    // Cancels a pass that waits and schedules one rescheduleDelay from now. A
    // pass that has begun runs to its end.
    void scheduleReschedule();
    // The reconciliation. It closes the reminders on screen whose task is no
    // longer open or reminds at another time. Without reminders to schedule
    // it asks for no permission and removes every managed request; when
    // permission is refused it changes nothing more. A request that could
    // not be added is tried again by the next pass.
    QCoro::Task<> rescheduleAll();

    // The open tasks whose reminder is later than `now`, earliest first, at
    // most `limit` of them.
    QList<TodoTask *> fetchUpcomingReminderTasks(const QDateTime &now, qsizetype limit) const;
    // True when the centre allows notifications; asks the user when nobody
    // has decided yet.
    QCoro::Task<bool> ensureAuthorization();

    // "task-reminder-" and the task id in upper case.
    static QString requestIdentifier(const QUuid &taskID);
    // The request for a task that has a reminder: its title, its list's name
    // as the body, its id and the reminder as seconds since 2001-01-01 UTC in
    // the user info, triggered at the reminder to the second.
    static NotificationRequest makeRequest(const TodoTask &task);
    // Whether a pending request still says what the task's request would say:
    // the same reminder instant, title and list name.
    static bool requestMatches(const NotificationRequest &request, const TodoTask &task);
    // Whether a reminder on screen still holds for its task (null when gone):
    // the task is open and reminds at the instant the reminder was for.
    static bool deliveredStillHolds(const NotificationRequest &request, const TodoTask *task);
    // The reminder as the user info carries it.
    static double fireDateValue(const QDateTime &reminderDate);

Q_SIGNALS:
    // The user clicked one of the task's reminders (also when the task has
    // been deleted since). `activationToken`: the desktop's token for
    // bringing the window forward (NotificationResponse::activationToken),
    // empty when it gave none.
    void openTaskRequested(const QUuid &taskID, const QString &activationToken);

private:
    void contextDidSave(const SaveNotification &notification);
    void openTask(const NotificationResponse &response);
    QCoro::Task<> closeStaleReminders();
    const TodoTask *taskWithID(const QUuid &id) const;

    ModelContext &m_context;
    NotificationCenter &m_center;
    ServiceClock &m_clock;
    // The pass that waits for the saves to pause; none once it has begun.
    std::unique_ptr<ServiceClock::Timer> m_rescheduleTask;
};

} // namespace kelvo
