/*
 * Creates checklist step records and ties them to their task through the schema's step
 * relationship.
 */
#include "PersistenceKit/TaskStep.h"

#include "PersistenceKit/Schema.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

TaskStep::TaskStep(const QString &title, qint64 manualOrder)
    : Record(Schema::shared().taskStep)
    , m_id(QUuid::createUuid())
    , m_title(title)
    , m_manualOrder(manualOrder)
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

TaskStep::TaskStep(LoadingRecord)
    : Record(Schema::shared().taskStep)
{ }

// Unlinks while m_task still exists; the base destructor would run too late for that.
TaskStep::~TaskStep()
{
    unlinkAll();
}

void TaskStep::setTask(TodoTask *task)
{
    setParent(Schema::shared().stepOfTask, task);
}

} // namespace kelvo
