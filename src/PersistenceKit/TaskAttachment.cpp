/*
 * Ties a file record to its schema entry and its task, through the relationship that Schema holds.
 */
#include "PersistenceKit/TaskAttachment.h"

#include "PersistenceKit/Schema.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

TaskAttachment::TaskAttachment(const QString &filename, AssetKind kind, std::optional<QByteArray> data)
    : FileRecord(Schema::shared().taskAttachment, AssetKind::file, filename, kind, std::move(data))
{ }

TaskAttachment::TaskAttachment(LoadingRecord loading)
    : FileRecord(Schema::shared().taskAttachment, AssetKind::file, loading)
{ }

TaskAttachment::~TaskAttachment()
{
    // Must run here: by the time the base destructor runs, m_task no longer exists.
    unlinkAll();
}

void TaskAttachment::setTask(TodoTask *task)
{
    setParent(Schema::shared().attachmentOfTask, task);
}

} // namespace kelvo
