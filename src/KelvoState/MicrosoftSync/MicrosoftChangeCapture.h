#pragma once

#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/Record.h"

#include <QList>
#include <QObject>
#include <initializer_list>

namespace kelvo {

class MicrosoftSyncState;
class TaskList;
class TodoTask;
struct SaveNotification;

// Change capture of Microsoft sync: how local changes reach the outbox. Each
// save of the main context that is not the engine's own (a sync write) is
// looked at one turn of the event loop later, so that every save of that turn
// joins one batch; creates, updates and deletions of Microsoft tasks and lists
// then become GraphOutboxOp records, saved as sync writes, and a run is
// requested MicrosoftSyncState::changeDelay later.
//
// Owned by the engine, which must outlive it. Main thread only.
class MicrosoftChangeCapture final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrosoftChangeCapture)

public:
    explicit MicrosoftChangeCapture(MicrosoftSyncState &engine, QObject *parent = nullptr);
    ~MicrosoftChangeCapture() override;

    // Begins following the saves of the engine's context.
    void start();

    // Ids of records saved outside sync writes; processed together one turn
    // of the event loop later. `partsRemoved`: the save deleted steps or
    // attachments, whose tasks the save does not name.
    void collectChanges(const QList<PersistentIdentifier> &inserted,
        const QList<PersistentIdentifier> &updated, bool partsRemoved = false);
    // Processes the collected changes now instead of a turn later; nothing
    // when none wait.
    void processPendingChanges();
    void processChanges(const QList<PersistentIdentifier> &ids, bool partsRemoved = false);
    bool queueTaskChange(TodoTask &task);
    bool queueListChange(TaskList &list);
    bool queueListRename(TaskList &list);
    bool hasPendingTaskOp(const QUuid &taskID, std::initializer_list<GraphOutboxOp::Kind> kinds) const;

private:
    void contextDidSave(const SaveNotification &notification);
    void scheduleChangeProcessing();

    MicrosoftSyncState &m_engine;
    QList<PersistentIdentifier> m_pendingChanges;
    bool m_pendingPartsRemoved = false;
    bool m_changeScheduled = false;
};

} // namespace kelvo
