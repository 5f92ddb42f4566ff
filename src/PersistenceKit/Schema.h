#pragma once

#include "PersistenceKit/EntityType.h"

namespace kelvo {

class TodoTask;
class TaskStep;
class TaskAttachment;
class TaskList;
class ListGroup;
class Note;
class Notebook;
class Asset;
class BackgroundPhoto;
class ViewBackground;
class LinkedFolderRef;
class TaskNoteLink;
class MicrosoftAccount;
class GraphOutboxOp;

// The persistent schema: every record type with its fields in declaration
// order, every relationship with its delete rule, and the two lists of record
// types that make the store's parts. Built once, on first use, and kept for
// the life of the process.
class Schema
{
public:
    static const Schema &shared();

    static constexpr int versionMajor = 1;
    static constexpr int versionMinor = 0;
    static constexpr int versionPatch = 0;
    static QString versionString();

    EntityType todoTask { QStringLiteral("TodoTask"), StorePart::synced };
    EntityType taskStep { QStringLiteral("TaskStep"), StorePart::synced };
    EntityType taskAttachment { QStringLiteral("TaskAttachment"), StorePart::synced };
    EntityType taskList { QStringLiteral("TaskList"), StorePart::synced };
    EntityType listGroup { QStringLiteral("ListGroup"), StorePart::synced };
    EntityType note { QStringLiteral("Note"), StorePart::synced };
    EntityType notebook { QStringLiteral("Notebook"), StorePart::synced };
    EntityType asset { QStringLiteral("Asset"), StorePart::synced };
    EntityType backgroundPhoto { QStringLiteral("BackgroundPhoto"), StorePart::synced };
    EntityType viewBackground { QStringLiteral("ViewBackground"), StorePart::synced };
    EntityType linkedFolderRef { QStringLiteral("LinkedFolderRef"), StorePart::deviceLocal };
    EntityType taskNoteLink { QStringLiteral("TaskNoteLink"), StorePart::deviceLocal };
    EntityType microsoftAccount { QStringLiteral("MicrosoftAccount"), StorePart::deviceLocal };
    EntityType graphOutboxOp { QStringLiteral("GraphOutboxOp"), StorePart::deviceLocal };

    // Child.toOne <-> Parent.toMany, named child-first.
    Relationship taskInList; // TodoTask.list <-> TaskList.tasks (cascade)
    Relationship stepOfTask; // TaskStep.task <-> TodoTask.steps (cascade)
    Relationship attachmentOfTask; // TaskAttachment.task <-> TodoTask.attachments (cascade)
    Relationship listInGroup; // TaskList.group <-> ListGroup.lists (nullify)
    Relationship noteInNotebook; // Note.notebook <-> Notebook.notes (cascade)
    Relationship notebookInParent; // Notebook.parent <-> Notebook.children (cascade)
    Relationship assetOfNote; // Asset.note <-> Note.assets (cascade)

    // The record types of the synced part, of the device-local part, and both.
    QList<const EntityType *> syncedModelTypes;
    QList<const EntityType *> deviceLocalModelTypes;
    QList<const EntityType *> allModelTypes;

    const EntityType *entity(QStringView name) const;

private:
    Schema();
};

// The schema entry of a record type: entityOf<TodoTask>().
template<typename T>
const EntityType &entityOf();
template<>
const EntityType &entityOf<TodoTask>();
template<>
const EntityType &entityOf<TaskStep>();
template<>
const EntityType &entityOf<TaskAttachment>();
template<>
const EntityType &entityOf<TaskList>();
template<>
const EntityType &entityOf<ListGroup>();
template<>
const EntityType &entityOf<Note>();
template<>
const EntityType &entityOf<Notebook>();
template<>
const EntityType &entityOf<Asset>();
template<>
const EntityType &entityOf<BackgroundPhoto>();
template<>
const EntityType &entityOf<ViewBackground>();
template<>
const EntityType &entityOf<LinkedFolderRef>();
template<>
const EntityType &entityOf<TaskNoteLink>();
template<>
const EntityType &entityOf<MicrosoftAccount>();
template<>
const EntityType &entityOf<GraphOutboxOp>();

} // namespace kelvo
