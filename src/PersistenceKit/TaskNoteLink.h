#pragma once

#include "PersistenceKit/Record.h"
#include "PersistenceKit/TaskNoteLinkState.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

// The persistent record binding a task line in a linked Markdown file to a
// task (device-local part). The task is named by its id, not by a relationship.
class TaskNoteLink final : public Record
{
public:
    // A new link, not yet inserted, state resolved. The marker id is stored in
    // upper case; the path unchanged.
    explicit TaskNoteLink(const QUuid &taskID = QUuid::createUuid(), const QString &markerID = QString(),
        const QString &filePath = QString());
    explicit TaskNoteLink(LoadingRecord);

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QUuid taskID() const { return m_taskID; }
    void setTaskID(const QUuid &id) { assign(m_taskID, id); }
    // Stored as written here, without a case change.
    QString markerID() const { return m_markerID; }
    void setMarkerID(const QString &markerID) { assign(m_markerID, markerID); }
    // An absolute path of the Markdown file.
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { assign(m_filePath, path); }
    QString stateRaw() const { return m_stateRaw; }
    void setStateRaw(const QString &raw) { assign(m_stateRaw, raw); }
    // broken exactly for "broken"; resolved for every other value.
    TaskNoteLinkState state() const;
    void setState(TaskNoteLinkState state) { setStateRaw(rawValue(state)); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

private:
    friend class SchemaBuilder;

    QUuid m_id;
    QUuid m_taskID;
    QString m_markerID;
    QString m_filePath;
    QString m_stateRaw;
    QDateTime m_createdAt;
};

} // namespace kelvo
