// WorkspaceState: confirmed deletions, the Trash of tasks and notes, and the
// deletion of lists and notebooks with what they hold.

#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QSet>
#include <algorithm>

namespace kelvo {

namespace {

// The records in a pending deletion are kept by the context, deleted or not;
// one deleted meanwhile (by the sync, or a cascade) has nothing left to do.
template<typename Visitor>
void withLiveRecord(const WorkspaceState::PendingDeletion::Target &target, Visitor &&visit)
{
    std::visit(
        [&visit](auto *record) {
            if (record && !record->isDeleted())
                visit(*record);
        },
        target);
}

// The name a deletion's confirmation quotes.
QString deletionName(const TodoTask &task)
{
    return task.title();
}

QString deletionName(const Note &note)
{
    return note.title().isEmpty() ? WorkspaceState::tr("Untitled") : note.title();
}

QString deletionName(const TaskList &list)
{
    return list.name();
}

QString deletionName(const Notebook &notebook)
{
    return notebook.name();
}

} // namespace

QString WorkspaceState::PendingDeletion::title() const
{
    return std::visit(
        [](const auto *record) -> QString {
            return WorkspaceState::tr("Delete “%1”?").arg(record ? deletionName(*record) : QString());
        },
        m_target);
}

QString WorkspaceState::PendingDeletion::message() const
{
    return std::visit(
        [](const auto *record) -> QString {
            using R = std::remove_cv_t<std::remove_pointer_t<decltype(record)>>;
            bool microsoft = false;
            if constexpr (std::is_same_v<R, TodoTask> || std::is_same_v<R, TaskList>)
                microsoft = record && record->source() == TaskSourceKind::microsoft;
            if constexpr (std::is_same_v<R, TodoTask>)
                return microsoft ? WorkspaceState::tr("The task will also be deleted from Microsoft To Do.")
                                 : WorkspaceState::tr("This task will be moved to the Trash.");
            else if constexpr (std::is_same_v<R, TaskList>)
                return microsoft ? WorkspaceState::tr(
                           "The list and all of its tasks will also be deleted from Microsoft To Do.")
                                 : WorkspaceState::tr("The list and all of its tasks will be deleted.");
            else if constexpr (std::is_same_v<R, Note>)
                return WorkspaceState::tr(
                    "This note and any tasks mirrored from it will be moved to the Trash.");
            else
                return WorkspaceState::tr("All folders and notes inside will be deleted.");
        },
        m_target);
}

void WorkspaceState::confirmPendingDeletion()
{
    if (m_pendingDeletion) {
        const PendingDeletion deletion = *m_pendingDeletion;
        withLiveRecord(deletion.target(), [this](auto &record) {
            using R = std::remove_reference_t<decltype(record)>;
            if constexpr (std::is_same_v<R, TodoTask>)
                m_taskCommands->trashTask(record);
            else if constexpr (std::is_same_v<R, TaskList>)
                deleteList(record);
            else if constexpr (std::is_same_v<R, Note>)
                trashNote(record);
            else
                deleteNotebook(record);
        });
    }
    setPendingDeletion(std::nullopt);
}

void WorkspaceState::leaveList(const QUuid &listID)
{
    if (m_selection == Selection::tasks(TaskScope::list(listID)))
        setSelection(Selection::tasks(TaskScope::inbox()));
}

void WorkspaceState::storeChanged(const QSet<PersistentIdentifier> &changed)
{
    if (m_selection.kind() != Selection::Kind::tasks || m_selection.scope().kind() != TaskScope::Kind::list)
        return;
    const QString &listEntity = entityOf<TaskList>().name();
    if (std::none_of(changed.cbegin(), changed.cend(),
            [&listEntity](const PersistentIdentifier &id) { return id.entityName == listEntity; }))
        return;
    const QUuid listID = m_selection.scope().listID();
    if (!fetchList(listID))
        leaveList(listID);
}

void WorkspaceState::deleteList(TaskList &list)
{
    leaveList(list.id());
    // The detail panel may show one of the list's tasks from another view
    // (My Day, a tag): the task goes with the list, so the panel closes.
    const QList<TodoTask *> &tasks = list.tasks();
    if (m_selectedTaskID && std::any_of(tasks.cbegin(), tasks.cend(), [this](const TodoTask *task) {
            return task->id() == *m_selectedTaskID;
        }))
        setSelectedTaskID(std::nullopt);

    if (list.source() == TaskSourceKind::microsoft && list.graphAccountID() && list.graphID()) {
        auto deletion
            = std::make_shared<GraphOutboxOp>(*list.graphAccountID(), GraphOutboxOp::Kind::deleteList);
        deletion->setGraphListID(list.graphID());
        // The list goes now: what waits names it by this.
        deletion->setListName(list.name());
        m_context.insert(deletion);
    }
    // Its tasks are deleted with it by the cascade rule, not moved to the
    // Trash; Microsoft deletes them with the list.
    m_context.deleteRecord(&list);
    save();
}

void WorkspaceState::trashNote(Note &note)
{
    const QDateTime stamp = now();
    note.setDeletedAt(stamp);
    note.setModifiedAt(stamp);

    // The tasks of the note's task lines follow it into the Trash. Only
    // deletedAt changes: that alone makes each of them an updated record of
    // the save, which is what the Microsoft sync reads to delete a Microsoft
    // task remotely.
    FetchDescriptor<TodoTask> mirrored;
    const QUuid noteID = note.id();
    mirrored.predicate = [noteID](const TodoTask &task) { return task.noteID() == noteID; };
    for (TodoTask *task : m_context.fetch(mirrored))
        task->setDeletedAt(stamp);

    if (m_selection == Selection::note(noteID))
        setSelection(Selection::tasks(TaskScope::today()));
    if (m_openNoteID == noteID) {
        // The note can come back from the Trash: its last edits go with it.
        if (const std::optional<DocumentError> error = m_document->save())
            qCCritical(storeLog, "Document save failed: %s", qUtf8Printable(error->message));
        setDocument(nullptr);
        setOpenNoteID(std::nullopt);
    }
    save();
}

void WorkspaceState::deleteNotebook(Notebook &notebook)
{
    if (selectionIsInNotebook(notebook))
        setSelection(Selection::tasks(TaskScope::today()));

    const QList<QUuid> noteIDs = noteIDsInNotebook(notebook);
    const QSet<QUuid> ids(noteIDs.cbegin(), noteIDs.cend());
    const QDateTime stamp = now();
    FetchDescriptor<TodoTask> mirrored;
    mirrored.predicate
        = [&ids](const TodoTask &task) { return task.noteID() && ids.contains(*task.noteID()); };
    for (TodoTask *task : m_context.fetch(mirrored)) {
        // A task in the Trash by now keeps its date, and with it its place in
        // the purge.
        if (task->deletedAt())
            continue;
        task->setDeletedAt(stamp);
        task->setModifiedAt(stamp);
    }

    if (m_openNoteID && ids.contains(*m_openNoteID)) {
        setDocument(nullptr);
        setOpenNoteID(std::nullopt);
    }
    // The child notebooks and every note inside go by the cascade rule.
    m_context.deleteRecord(&notebook);
    save();
}

bool WorkspaceState::selectionIsInNotebook(const Notebook &notebook) const
{
    if (m_selection.kind() != Selection::Kind::note)
        return false;
    const Note *note = fetchNote(m_selection.noteID());
    if (!note)
        return false;
    // The records do not check the shape of the tree: a cycle ends the walk.
    QSet<const Notebook *> seen;
    for (const Notebook *level = note->notebook(); level && !seen.contains(level); level = level->parent()) {
        if (level == &notebook)
            return true;
        seen.insert(level);
    }
    return false;
}

QList<QUuid> WorkspaceState::noteIDsInNotebook(const Notebook &notebook) const
{
    QList<QUuid> ids;
    QSet<const Notebook *> seen;
    const std::function<void(const Notebook &)> collect = [&](const Notebook &level) {
        if (seen.contains(&level))
            return;
        seen.insert(&level);
        for (const Note *note : level.notes())
            ids.append(note->id());
        for (const Notebook *child : level.children())
            collect(*child);
    };
    collect(notebook);
    return ids;
}

} // namespace kelvo
