/*
 * Creates the records that tie a marker in a file to a task id, and reads their stored state
 * leniently.
 */
#include "PersistenceKit/TaskNoteLink.h"

#include "PersistenceKit/Schema.h"

namespace kelvo {

TaskNoteLink::TaskNoteLink(const QUuid &taskID, const QString &markerID, const QString &filePath)
    : Record(Schema::shared().taskNoteLink)
    , m_id(QUuid::createUuid())
    , m_taskID(taskID)
    , m_markerID(markerID.toUpper())
    , m_filePath(filePath)
    , m_stateRaw(rawValue(TaskNoteLinkState::resolved))
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

TaskNoteLink::TaskNoteLink(LoadingRecord)
    : Record(Schema::shared().taskNoteLink)
{ }

// The match is case-sensitive, so a stored "Broken" also reads as resolved.
TaskNoteLinkState TaskNoteLink::state() const
{
    return taskNoteLinkStateFromRaw(m_stateRaw).value_or(TaskNoteLinkState::resolved);
}

} // namespace kelvo
