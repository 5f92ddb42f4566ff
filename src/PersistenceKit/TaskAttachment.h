#pragma once

#include "PersistenceKit/AssetKind.h"
#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class TodoTask;

// The persistent record of one file attached to a task (synced part). The
// bytes are kept outside the record's row and read on first access.
// `task` is the inverse of TodoTask::attachments.
class TaskAttachment final : public Record
{
public:
    // A new attachment, not yet inserted. The file name is stored as given.
    explicit TaskAttachment(const QString &filename = QString(), AssetKind kind = AssetKind::file,
        std::optional<QByteArray> data = std::nullopt);
    explicit TaskAttachment(LoadingRecord);
    ~TaskAttachment() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    // The name as it arrived, for showing and uploading; use diskFileName()
    // for any path on disk.
    QString filename() const { return m_filename; }
    void setFilename(const QString &filename) { assign(m_filename, filename); }
    // The file name reduced to one safe path component; none when nothing
    // usable is left.
    std::optional<QString> diskFileName() const;
    QString kindRaw() const { return m_kindRaw; }
    void setKindRaw(const QString &raw) { assign(m_kindRaw, raw); }
    // image and drawing by exact raw value; file for every other value.
    AssetKind kind() const;
    void setKind(AssetKind kind) { setKindRaw(rawValue(kind)); }
    std::optional<QByteArray> data() const { return m_data.get(*this); }
    void setData(std::optional<QByteArray> data);
    std::optional<QString> graphID() const { return m_graphID; }
    void setGraphID(const std::optional<QString> &id) { assign(m_graphID, id); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

    TodoTask *task() const { return m_task; }
    void setTask(TodoTask *task);

private:
    friend class SchemaBuilder;

    QUuid m_id;
    QString m_filename;
    QString m_kindRaw;
    ExternalBytes m_data;
    std::optional<QString> m_graphID;
    QDateTime m_createdAt;
    TodoTask *m_task = nullptr;
};

} // namespace kelvo
