#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace kelvo {

// A field the model may set to a value or clear. Absent (an empty optional
// around it) leaves the field alone.
template<typename T>
class TaskActionUpdate
{
public:
    static TaskActionUpdate set(T value) { return TaskActionUpdate(std::move(value)); }
    static TaskActionUpdate clear() { return TaskActionUpdate(); }

    bool isSet() const { return m_value.has_value(); }
    bool isClear() const { return !m_value.has_value(); }
    // The value of a set; none for a clear.
    const std::optional<T> &value() const { return m_value; }

    friend bool operator==(const TaskActionUpdate &, const TaskActionUpdate &) = default;

private:
    TaskActionUpdate() = default;
    explicit TaskActionUpdate(T value)
        : m_value(std::move(value))
    { }

    std::optional<T> m_value;
};

// One change to an existing task, as the model wrote it. Every field but the
// id is optional: absent leaves the task's field as it is.
struct TaskActionChange
{
    QString id; // as the model wrote it; the caller checks it names a task
    std::optional<TaskActionUpdate<QDateTime>> dueDate;
    std::optional<TaskActionUpdate<QDateTime>> reminderDate;
    std::optional<bool> plannedToday;
    std::optional<bool> completed;
    std::optional<bool> important;
    std::optional<TaskActionUpdate<QString>> listName; // clear: no list (the Inbox)

    // True when nothing but the id is present: the change changes nothing.
    bool isEmpty() const;

    // Lenient per field; only an "id" that is not a string fails:
    //   "due_date", "reminder": null or another type → clear; a string that
    //       reads → set; one that does not read → absent
    //   "list": null or a non-string → clear; a string (empty too) → set
    //   "planned_today", "completed", "important": a Boolean, else absent
    static std::optional<TaskActionChange> fromJson(const QJsonObject &object);

    friend bool operator==(const TaskActionChange &, const TaskActionChange &) = default;
};

// One new task the model proposes.
struct TaskActionCreate
{
    QString title; // one line, without comment marks (AIModelText::cleanTitle)
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> reminderDate;
    bool plannedToday = false;
    bool important = false;
    std::optional<QString> listName;

    // "title" must be a string; every other member of the wrong type counts
    // as absent (dates that do not read as well).
    static std::optional<TaskActionCreate> fromJson(const QJsonObject &object);

    friend bool operator==(const TaskActionCreate &, const TaskActionCreate &) = default;
};

// The assistant's answer: a reply text, changes to existing tasks and new
// tasks. Nothing in it has been compared with the request.
struct TaskActionPlan
{
    QString reply;
    QList<TaskActionChange> changes;
    QList<TaskActionCreate> creates;

    friend bool operator==(const TaskActionPlan &, const TaskActionPlan &) = default;
};

// The reply envelope {"reply": ..., "changes": [...], "create": [...]} as
// decoded, before the plan is made from it.
struct TaskActionEnvelope
{
    std::optional<QString> reply;
    QList<TaskActionChange> changes;
    QList<TaskActionCreate> creates;

    // "reply" a string, absent or null; "changes" and "create" arrays of
    // objects that decode, absent or null. Anything else fails the whole reply.
    static std::optional<TaskActionEnvelope> fromJson(const QJsonObject &object);

    // The plan: the reply trimmed; the changes without the empty ones; the
    // creates without blank titles (spaces and tabs only), cut to
    // `createLimit` (none when it is zero or less).
    TaskActionPlan plan(int createLimit) const;
};

} // namespace kelvo
