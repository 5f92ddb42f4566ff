#include "PersistenceKit/TaskAttachment.h"

#include "PersistenceKit/SafeFileName.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

TaskAttachment::TaskAttachment(const QString &filename, AssetKind kind, std::optional<QByteArray> data)
    : Record(Schema::shared().taskAttachment)
    , m_id(QUuid::createUuid())
    , m_filename(filename)
    , m_kindRaw(rawValue(kind))
    , m_data(std::move(data))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

TaskAttachment::TaskAttachment(LoadingRecord)
    : Record(Schema::shared().taskAttachment)
{ }

TaskAttachment::~TaskAttachment()
{
    unlinkAll();
}

std::optional<QString> TaskAttachment::diskFileName() const
{
    return safePathComponent(m_filename);
}

AssetKind TaskAttachment::kind() const
{
    return assetKindFromRaw(m_kindRaw).value_or(AssetKind::file);
}

void TaskAttachment::setData(std::optional<QByteArray> data)
{
    if (m_data.set(std::move(data)))
        didChange();
}

void TaskAttachment::setTask(TodoTask *task)
{
    setParent(Schema::shared().attachmentOfTask, task);
}

} // namespace kelvo
