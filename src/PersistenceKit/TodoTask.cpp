/*
 * Creates task records and derives from their stored fields the repeat rule, the source and the
 * days a task belongs to. Raw text that names nothing known reads as never or local.
 */
#include "PersistenceKit/TodoTask.h"

#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/TaskList.h"

namespace kelvo {

// The clock is read twice, so createdAt and modifiedAt can differ slightly in a new task.
TodoTask::TodoTask(const QString &title)
    : Record(Schema::shared().todoTask)
    , m_id(QUuid::createUuid())
    , m_title(title)
    , m_repeatRuleRaw(rawValue(RepeatRule::never))
    , m_sourceRaw(rawValue(TaskSourceKind::local))
    , m_createdAt(QDateTime::currentDateTimeUtc())
    , m_modifiedAt(QDateTime::currentDateTimeUtc())
{ }

TodoTask::TodoTask(LoadingRecord)
    : Record(Schema::shared().todoTask)
{ }

// m_list, m_steps and m_attachments are gone once the base destructor runs, so unlinking happens
// here.
TodoTask::~TodoTask()
{
    unlinkAll();
}

RepeatRule TodoTask::repeatRule() const
{
    return repeatRuleFromRaw(m_repeatRuleRaw).value_or(RepeatRule::never);
}

TaskSourceKind TodoTask::source() const
{
    return taskSourceKindOrLocal(m_sourceRaw);
}

void TodoTask::setList(TaskList *list)
{
    setParent(Schema::shared().taskInList, list);
}

std::optional<QDateTime> TodoTask::dueDay(const Calendar &calendar) const
{
    const std::optional<QDateTime> &date = m_dueDate ? m_dueDate : m_reminderDate;
    if (!date)
        return std::nullopt;
    return calendar.startOfDay(*date);
}

bool TodoTask::isInMyDay(const DayInterval &day) const
{
    // Either date is enough alone: a task due last week but planned for today is in My Day today.
    return (m_dueDate && day.contains(*m_dueDate)) || (m_plannedFor && day.contains(*m_plannedFor));
}

bool TodoTask::isInMyDay(const QDateTime &date, const Calendar &calendar) const
{
    // An invalid date belongs to no day, so it is rejected before the conversion to a local date.
    if (!date.isValid())
        return false;
    return isInMyDay(calendar.day(calendar.localDate(date)));
}

} // namespace kelvo
