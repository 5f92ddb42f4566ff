/*
 * Describes how each record type is stored, so that generic code can load, save and relate records
 * without knowing their classes. SchemaBuilder turns pointers to private members into closures
 * over plain Record references: Entity fills an EntityType with its attributes, and relate() ties
 * two entity types together through a Relationship. The Schema constructor runs
 * SchemaBuilder::build() over its own members, and Schema::shared() keeps the one result, which
 * entity() searches by name and entityOf() reads by type. Relationships and type lists hold
 * addresses of that object's members, so it has to stay where it was built.
 */
#include "PersistenceKit/Schema.h"

#include "PersistenceKit/Asset.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/ViewBackground.h"

namespace kelvo {

namespace {

// A schema default as SQL text. The values are constants of this file, never
// outside input; texts are quoted all the same.
class LiteralWriter final : public RowWriter
{
public:
    // The literal for the last value bound. Empty means no constant default, the same form field()
    // hands to add() for such fields.
    QString text;

    // The parameter number is ignored in all four methods: one writer serves one value, and each
    // call replaces the text.
    void bindNull(int) override { text.clear(); }
    void bindInteger(int, qint64 value) override { text = QString::number(value); }
    void bindText(int, const QString &value) override
    {
        // A quote inside the text is doubled, as SQL requires: it's becomes 'it''s', and an empty
        // text becomes '' rather than no literal.
        QString quoted = value;
        quoted.replace(u'\'', QStringLiteral("''"));
        text = u'\'' + quoted + u'\'';
    }
    void bindBlob(int, const QByteArray &value) override
    {
        // SQL blob literal, two hex digits a byte: the bytes 01 AB give X'01ab'.
        text = QStringLiteral("X'") + QString::fromLatin1(value.toHex()) + u'\'';
    }
};

} // namespace

// Builds the schema from the records' private members; every record type
// befriends it, so the field lists below are the one place that maps fields
// to columns.
class SchemaBuilder
{
public:
    // Collects the columns of record type R. Each call returns the Entity itself, so calls chain,
    // and their order becomes the order of the attributes. SqliteBackend::load() counts on that
    // order: attribute 0 is read from column 1, because column 0 holds the row's key.
    template<typename R>
    class Entity
    {
    public:
        explicit Entity(EntityType &type)
            : m_type(type)
        {
            // Lets code that knows only the EntityType make an R to be filled from a row.
            m_type.m_makeBlank = [] { return std::make_shared<R>(LoadingRecord {}); };
        }

        // A field whose default is its type's empty value (false, 0, "") or,
        // for ids, dates and optional fields, no constant at all.
        // `member` may be one of a base class that R shares with another record.
        template<typename T, typename C>
        Entity &field(const char *name, T C::*member)
        {
            // Only these three types pass on an empty value as their default. Any other type, a
            // plain int included, falls to the empty literal and so gets no default.
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64> || std::is_same_v<T, QString>)
                return field(name, member, T {});
            else
                return add(name, member, QString());
        }

        // A field with a constant default of its own.
        template<typename T, typename C>
        Entity &field(const char *name, T C::*member, const T &defaultValue)
        {
            // The default goes through the same ColumnTraits as stored values, so both are encoded
            // alike. T is deduced from the member and from the default, which must therefore match
            // exactly: a QString member needs a QStringLiteral, not a bare string literal.
            LiteralWriter literal;
            ColumnTraits<T>::bind(literal, 0, defaultValue);
            return add(name, member, literal.text);
        }

    private:
        template<typename T, typename C>
        Entity &add(const char *name, T C::*member, const QString &defaultLiteral)
        {
            // C differs from R when the member is inherited, since a pointer to an inherited
            // member has the base class's type. The casts in the closures below are valid only if
            // R derives from C.
            static_assert(std::is_base_of_v<C, R>);
            m_type.m_attributes.push_back(Attribute { QString::fromLatin1(name), ColumnTraits<T>::type,
                [member](const Record &record, RowWriter &writer, int parameter) {
                    // The cast is unchecked: the caller must pass a record of the type that owns
                    // this attribute. The same holds for the other closures in this class.
                    ColumnTraits<T>::bind(writer, parameter, static_cast<const R &>(record).*member);
                },
                [member](Record &record, const RowReader &reader, int column) {
                    static_cast<R &>(record).*member = ColumnTraits<T>::read(reader, column);
                },
                defaultLiteral });
            return *this;
        }

    public:

        // A text column that is read only when asked for (DeferredText). Its
        // default is the empty text, as for a plain text field.
        Entity &deferredText(const char *name, DeferredText R::*member)
        {
            // The attribute keeps its place among the columns, but its reader ignores the column,
            // which load() selects as NULL, and calls release() instead. The final true marks it
            // as deferred, the flag load() and bindRow() test.
            m_type.m_attributes.push_back(Attribute { QString::fromLatin1(name), ColumnType::text,
                [member](const Record &record, RowWriter &writer, int parameter) {
                    // SqliteBackend::bindRow() skips this writer while the record does not hold
                    // its text, so saving a changed title leaves the stored text alone.
                    writer.bindText(parameter, (static_cast<const R &>(record).*member).get(record));
                },
                [member](Record &record, const RowReader &, int) { (static_cast<R &>(record).*member).release(); },
                QStringLiteral("''"), true });
            // There is one slot for each entity type, so a second deferredText() call would
            // replace the first accessor.
            m_type.m_deferredText
                = [member](Record &record) -> DeferredText & { return static_cast<R &>(record).*member; };
            return *this;
        }

        // Bytes kept outside the record's own row. No attribute is added, so load() and bindRow()
        // pass them by; the backend reads and writes them by key in a separate table, where `name`
        // is the column. As with deferred text, a type has one slot.
        Entity &externalBytes(const char *name, ExternalBytes R::*member)
        {
            m_type.m_externalBytesName = QString::fromLatin1(name);
            m_type.m_externalBytes
                = [member](Record &record) -> ExternalBytes & { return static_cast<R &>(record).*member; };
            return *this;
        }

    private:
        // Refers to a member of the Schema being built; the Entity itself lives only for one
        // chained statement in build().
        EntityType &m_type;
    };

    // Ties the child's parent pointer to the parent's list of children. The closures each change
    // one side only, so a caller moving a child has to update the pointer, the old list and the
    // new list itself.
    template<typename Child, typename Parent>
    static void relate(Relationship &relationship, EntityType &child, const char *toOne,
        Parent *Child::*parentMember, EntityType &parent, const char *toMany,
        QList<Child *> Parent::*childrenMember, DeleteRule rule)
    {
        relationship.child = &child;
        relationship.toOneName = QString::fromLatin1(toOne);
        relationship.parent = &parent;
        relationship.toManyName = QString::fromLatin1(toMany);
        relationship.deleteRule = rule;
        // Null when the child has no parent; bindRow() then stores NULL instead of the parent's
        // key.
        relationship.parentOf = [parentMember](const Record &record) -> Record * {
            return static_cast<const Child &>(record).*parentMember;
        };
        // A null target stays null through the cast, which is how a child is detached.
        relationship.setParentPointer = [parentMember](Record &record, Record *target) {
            static_cast<Child &>(record).*parentMember = static_cast<Parent *>(target);
        };
        // Appends without looking for a duplicate. A child added twice would still be listed once
        // after one removeChild().
        relationship.addChild = [childrenMember](Record &target, Record &record) {
            (static_cast<Parent &>(target).*childrenMember).append(static_cast<Child *>(&record));
        };
        // Compares pointers and removes the first match; a child that is not listed changes
        // nothing.
        relationship.removeChild = [childrenMember](Record &target, Record &record) {
            (static_cast<Parent &>(target).*childrenMember).removeOne(static_cast<Child *>(&record));
        };
        // Returns a new list, so the relationship may be changed while a caller walks the result.
        relationship.children = [childrenMember](const Record &target) {
            const QList<Child *> &items = static_cast<const Parent &>(target).*childrenMember;
            return QList<Record *>(items.begin(), items.end());
        };
        // Empties the list only; the children's parent pointers keep their values.
        relationship.clearChildren
            = [childrenMember](Record &target) { (static_cast<Parent &>(target).*childrenMember).clear(); };
        // The order of relate() calls fixes the order of a child's parent columns, which bindRow()
        // writes after the attributes.
        child.m_toOne.push_back(&relationship);
        parent.m_toMany.push_back(&relationship);
    }

    // The quoted names are the stored column names, so they need not follow the members:
    // m_repeatRuleRaw is stored as repeatRule. Order matters too: the journal keeps a device-local
    // row as a bare list of values, so reordering those fields would put the values of a save
    // still to be recovered into the wrong columns.
    static void build(Schema &s)
    {
        Entity<TodoTask>(s.todoTask)
            .field("id", &TodoTask::m_id)
            .field("title", &TodoTask::m_title)
            .field("noteText", &TodoTask::m_noteText)
            .field("isCompleted", &TodoTask::m_isCompleted)
            .field("completedAt", &TodoTask::m_completedAt)
            .field("dueDate", &TodoTask::m_dueDate)
            .field("reminderDate", &TodoTask::m_reminderDate)
            .field("plannedFor", &TodoTask::m_plannedFor)
            .field("isImportant", &TodoTask::m_isImportant)
            .field("manualOrder", &TodoTask::m_manualOrder)
            .field("repeatRule", &TodoTask::m_repeatRuleRaw, rawValue(RepeatRule::never))
            .field("sourceRaw", &TodoTask::m_sourceRaw, rawValue(TaskSourceKind::local))
            .field("graphID", &TodoTask::m_graphID)
            .field("graphListID", &TodoTask::m_graphListID)
            .field("graphRecurrenceData", &TodoTask::m_graphRecurrenceData)
            .field("noteMarkerID", &TodoTask::m_noteMarkerID)
            .field("noteID", &TodoTask::m_noteID)
            .field("deletedAt", &TodoTask::m_deletedAt)
            .field("createdAt", &TodoTask::m_createdAt)
            .field("modifiedAt", &TodoTask::m_modifiedAt);

        Entity<TaskStep>(s.taskStep)
            .field("id", &TaskStep::m_id)
            .field("title", &TaskStep::m_title)
            .field("isCompleted", &TaskStep::m_isCompleted)
            .field("manualOrder", &TaskStep::m_manualOrder)
            .field("createdAt", &TaskStep::m_createdAt)
            .field("graphID", &TaskStep::m_graphID);

        Entity<TaskAttachment>(s.taskAttachment)
            .field("id", &TaskAttachment::m_id)
            .field("filename", &TaskAttachment::m_filename)
            .field("kindRaw", &TaskAttachment::m_kindRaw, rawValue(AssetKind::file))
            .externalBytes("data", &TaskAttachment::m_data)
            .field("graphID", &TaskAttachment::m_graphID)
            .field("createdAt", &TaskAttachment::m_createdAt);

        Entity<TaskList>(s.taskList)
            .field("id", &TaskList::m_id)
            .field("name", &TaskList::m_name)
            .field("manualOrder", &TaskList::m_manualOrder)
            .field("sourceRaw", &TaskList::m_sourceRaw, rawValue(TaskSourceKind::local))
            .field("graphAccountID", &TaskList::m_graphAccountID)
            .field("graphID", &TaskList::m_graphID)
            .field("graphWellKnownName", &TaskList::m_graphWellKnownName)
            .field("backgroundID", &TaskList::m_backgroundID)
            .field("createdAt", &TaskList::m_createdAt);

        Entity<ListGroup>(s.listGroup)
            .field("id", &ListGroup::m_id)
            .field("name", &ListGroup::m_name)
            .field("iconName", &ListGroup::m_iconName)
            .field("manualOrder", &ListGroup::m_manualOrder)
            .field("graphAccountID", &ListGroup::m_graphAccountID)
            .field("createdAt", &ListGroup::m_createdAt);

        Entity<Note>(s.note)
            .field("id", &Note::m_id)
            .deferredText("content", &Note::m_content)
            .field("title", &Note::m_title)
            .field("createdAt", &Note::m_createdAt)
            .field("modifiedAt", &Note::m_modifiedAt)
            .field("deletedAt", &Note::m_deletedAt);

        Entity<Notebook>(s.notebook)
            .field("id", &Notebook::m_id)
            .field("name", &Notebook::m_name)
            .field("iconName", &Notebook::m_iconName)
            .field("manualOrder", &Notebook::m_manualOrder)
            .field("createdAt", &Notebook::m_createdAt);

        // The default kind is image here, while TaskAttachment above starts as file.
        Entity<Asset>(s.asset)
            .field("id", &Asset::m_id)
            .field("filename", &Asset::m_filename)
            .field("kindRaw", &Asset::m_kindRaw, rawValue(AssetKind::image))
            .externalBytes("data", &Asset::m_data)
            .field("drawingData", &Asset::m_drawingData)
            .field("createdAt", &Asset::m_createdAt);

        Entity<BackgroundPhoto>(s.backgroundPhoto)
            .field("name", &BackgroundPhoto::m_name)
            .externalBytes("data", &BackgroundPhoto::m_data)
            .field("createdAt", &BackgroundPhoto::m_createdAt);

        Entity<ViewBackground>(s.viewBackground)
            .field("key", &ViewBackground::m_key)
            .field("backgroundID", &ViewBackground::m_backgroundID)
            .field("updatedAt", &ViewBackground::m_updatedAt);

        // The defaults "assets" and true are passed explicitly because the short form of field()
        // would give an empty text and false.
        Entity<LinkedFolderRef>(s.linkedFolderRef)
            .field("id", &LinkedFolderRef::m_id)
            .field("displayName", &LinkedFolderRef::m_displayName)
            .field("bookmarkData", &LinkedFolderRef::m_bookmarkData)
            .field("assetFolderName", &LinkedFolderRef::m_assetFolderName, QStringLiteral("assets"))
            .field("showsGitStatus", &LinkedFolderRef::m_showsGitStatus, true)
            .field("manualOrder", &LinkedFolderRef::m_manualOrder)
            .field("createdAt", &LinkedFolderRef::m_createdAt);

        // taskID is a plain field, not a relationship: the relate() calls below join synced types
        // only, and this type belongs to the device-local part.
        Entity<TaskNoteLink>(s.taskNoteLink)
            .field("id", &TaskNoteLink::m_id)
            .field("taskID", &TaskNoteLink::m_taskID)
            .field("markerID", &TaskNoteLink::m_markerID)
            .field("filePath", &TaskNoteLink::m_filePath)
            .field("stateRaw", &TaskNoteLink::m_stateRaw, rawValue(TaskNoteLinkState::resolved))
            .field("createdAt", &TaskNoteLink::m_createdAt);

        Entity<MicrosoftAccount>(s.microsoftAccount)
            .field("accountID", &MicrosoftAccount::m_accountID)
            .field("username", &MicrosoftAccount::m_username)
            .field("displayName", &MicrosoftAccount::m_displayName)
            .field("isPersonal", &MicrosoftAccount::m_isPersonal, true)
            .field("isHidden", &MicrosoftAccount::m_isHidden)
            .field("defaultListGraphID", &MicrosoftAccount::m_defaultListGraphID)
            .field("deltaTokensData", &MicrosoftAccount::m_deltaTokensData)
            .field("addedAt", &MicrosoftAccount::m_addedAt)
            .field("unreadTasksData", &MicrosoftAccount::m_unreadTasksData);

        Entity<GraphOutboxOp>(s.graphOutboxOp)
            .field("id", &GraphOutboxOp::m_id)
            .field("accountID", &GraphOutboxOp::m_accountID)
            .field("kindRaw", &GraphOutboxOp::m_kindRaw, rawValue(GraphOutboxOp::Kind::updateTask))
            .field("taskID", &GraphOutboxOp::m_taskID)
            .field("listID", &GraphOutboxOp::m_listID)
            .field("graphListID", &GraphOutboxOp::m_graphListID)
            .field("graphTaskID", &GraphOutboxOp::m_graphTaskID)
            .field("attempts", &GraphOutboxOp::m_attempts)
            .field("createdAt", &GraphOutboxOp::m_createdAt)
            .field("nextTryAt", &GraphOutboxOp::m_nextTryAt)
            .field("waitReason", &GraphOutboxOp::m_waitReason)
            .field("notFoundSince", &GraphOutboxOp::m_notFoundSince)
            .field("syncedData", &GraphOutboxOp::m_syncedData)
            .field("listName", &GraphOutboxOp::m_listName);

        relate(s.taskInList, s.todoTask, "list", &TodoTask::m_list, s.taskList, "tasks", &TaskList::m_tasks,
            DeleteRule::cascade);
        relate(s.stepOfTask, s.taskStep, "task", &TaskStep::m_task, s.todoTask, "steps", &TodoTask::m_steps,
            DeleteRule::cascade);
        relate(s.attachmentOfTask, s.taskAttachment, "task", &TaskAttachment::m_task, s.todoTask,
            "attachments", &TodoTask::m_attachments, DeleteRule::cascade);
        // The only nullify among the seven: lists outlive their group, while the other children go
        // with their parent.
        relate(s.listInGroup, s.taskList, "group", &TaskList::m_group, s.listGroup, "lists",
            &ListGroup::m_lists, DeleteRule::nullify);
        relate(s.noteInNotebook, s.note, "notebook", &Note::m_notebook, s.notebook, "notes",
            &Notebook::m_notes, DeleteRule::cascade);
        // Notebook is both child and parent here, so the same Relationship lands in its to-one and
        // its to-many list. A top-level notebook has a null parent.
        relate(s.notebookInParent, s.notebook, "parent", &Notebook::m_parent, s.notebook, "children",
            &Notebook::m_children, DeleteRule::cascade);
        relate(s.assetOfNote, s.asset, "note", &Asset::m_note, s.note, "assets", &Note::m_assets,
            DeleteRule::cascade);

        // These lists must agree with the StorePart given to each type in Schema.h. A type left
        // out of them is not found by entity().
        s.syncedModelTypes = { &s.todoTask, &s.taskStep, &s.taskAttachment, &s.taskList, &s.listGroup,
            &s.note, &s.notebook, &s.asset, &s.backgroundPhoto, &s.viewBackground };
        s.deviceLocalModelTypes
            = { &s.linkedFolderRef, &s.taskNoteLink, &s.microsoftAccount, &s.graphOutboxOp };
        s.allModelTypes = s.syncedModelTypes + s.deviceLocalModelTypes;
    }
};

// Sets the name and part only; attributes and relationships are added by SchemaBuilder.
EntityType::EntityType(QString name, StorePart part)
    : m_name(std::move(name))
    , m_part(part)
{ }

// The members are already constructed when the body runs, so build() can safely take their
// addresses.
Schema::Schema()
{
    SchemaBuilder::build(*this);
}

const Schema &Schema::shared()
{
    // C++ runs this initialization once, even when threads race to the first call. Code reached
    // from build() must not call shared() or entityOf(), which would re-enter it.
    static const Schema schema;
    return schema;
}

// With the current constants this gives "1.0.0".
QString Schema::versionString()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionPatch);
}

// Exact, case-sensitive match over all types. Null for an unknown name, which recoverDeviceLocal()
// uses to skip journal entries.
const EntityType *Schema::entity(QStringView name) const
{
    for (const EntityType *type : allModelTypes) {
        if (type->name() == name)
            return type;
    }
    return nullptr;
}

// Each specialization returns a reference into the shared schema, never a copy, because the
// backend finds a type's part by comparing addresses.
template<>
const EntityType &entityOf<TodoTask>()
{
    return Schema::shared().todoTask;
}

template<>
const EntityType &entityOf<TaskStep>()
{
    return Schema::shared().taskStep;
}

template<>
const EntityType &entityOf<TaskAttachment>()
{
    return Schema::shared().taskAttachment;
}

template<>
const EntityType &entityOf<TaskList>()
{
    return Schema::shared().taskList;
}

template<>
const EntityType &entityOf<ListGroup>()
{
    return Schema::shared().listGroup;
}

template<>
const EntityType &entityOf<Note>()
{
    return Schema::shared().note;
}

template<>
const EntityType &entityOf<Notebook>()
{
    return Schema::shared().notebook;
}

template<>
const EntityType &entityOf<Asset>()
{
    return Schema::shared().asset;
}

template<>
const EntityType &entityOf<BackgroundPhoto>()
{
    return Schema::shared().backgroundPhoto;
}

template<>
const EntityType &entityOf<ViewBackground>()
{
    return Schema::shared().viewBackground;
}

template<>
const EntityType &entityOf<LinkedFolderRef>()
{
    return Schema::shared().linkedFolderRef;
}

template<>
const EntityType &entityOf<TaskNoteLink>()
{
    return Schema::shared().taskNoteLink;
}

template<>
const EntityType &entityOf<MicrosoftAccount>()
{
    return Schema::shared().microsoftAccount;
}

// The primary template has no body, so a new record type needs its own specialization here and its
// declaration in the header.
template<>
const EntityType &entityOf<GraphOutboxOp>()
{
    return Schema::shared().graphOutboxOp;
}

} // namespace kelvo
