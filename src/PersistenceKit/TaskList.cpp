/*
 * Creates list records and answers questions about where a list comes from. A list counts as one
 * of the special Microsoft lists only when both its source and its well-known name match.
 */
#include "PersistenceKit/TaskList.h"

#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Schema.h"

namespace kelvo {

TaskList::TaskList(const QString &name, qint64 manualOrder)
    : Record(Schema::shared().taskList)
    , m_id(QUuid::createUuid())
    , m_name(name)
    , m_manualOrder(manualOrder)
    , m_sourceRaw(rawValue(TaskSourceKind::local))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

TaskList::TaskList(LoadingRecord)
    : Record(Schema::shared().taskList)
{ }

// m_group and m_tasks are destroyed before the base destructor runs, so unlinking has to happen
// here.
TaskList::~TaskList()
{
    unlinkAll();
}

TaskSourceKind TaskList::source() const
{
    return taskSourceKindOrLocal(m_sourceRaw);
}

void TaskList::setGroup(ListGroup *group)
{
    setParent(Schema::shared().listInGroup, group);
}

bool TaskList::isFlaggedEmails() const
{
    // An absent name compares unequal to the literal, so it needs no separate check.
    return source() == TaskSourceKind::microsoft && m_graphWellKnownName == QStringLiteral("flaggedEmails");
}

bool TaskList::isDefaultList() const
{
    return source() == TaskSourceKind::microsoft && m_graphWellKnownName == QStringLiteral("defaultList");
}

} // namespace kelvo
