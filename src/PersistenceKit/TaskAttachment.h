#pragma once

#include "PersistenceKit/FileRecord.h"

namespace kelvo {

class TodoTask;

// The persistent record of one file attached to a task (synced part). A raw
// kind that names no kind reads as file. `task` is the inverse of
// TodoTask::attachments.
class TaskAttachment final : public FileRecord
{
public:
    // A new attachment, not yet inserted. The file name is stored as given.
    explicit TaskAttachment(const QString &filename = QString(), AssetKind kind = AssetKind::file,
        std::optional<QByteArray> data = std::nullopt);
    explicit TaskAttachment(LoadingRecord);
    ~TaskAttachment() override;

    std::optional<QString> graphID() const { return m_graphID; }
    void setGraphID(const std::optional<QString> &id) { assign(m_graphID, id); }

    TodoTask *task() const { return m_task; }
    void setTask(TodoTask *task);

private:
    friend class SchemaBuilder;

    std::optional<QString> m_graphID;
    TodoTask *m_task = nullptr;
};

} // namespace kelvo
