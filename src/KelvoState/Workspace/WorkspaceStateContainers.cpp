// WorkspaceState: creating, renaming and reordering lists, groups,
// notebooks and notes, and the notebook new notes go into.

#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/NameCollation.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/UuidString.h"

#include <QCollator>

namespace kelvo {

namespace {

// Moves `dragged` to just before `target` in `sequence` (to the end when the
// target is not there) and numbers the sequence from 0.
template<typename T>
void reorder(QList<T *> sequence, T *dragged, const T *target)
{
    // Taking the dragged record out first means the target's index is looked up in the shortened
    // list. With A, B, C, D and A dropped on C, the list is B, C, D, C is at 1, and the result is
    // B, A, C, D, numbered 0 to 3. A record that was not in the sequence simply joins it.
    sequence.removeAll(dragged);
    const qsizetype at = sequence.indexOf(target);
    sequence.insert(at < 0 ? sequence.size() : at, dragged);
    for (qsizetype index = 0; index < sequence.size(); ++index)
        sequence[index]->setManualOrder(index);
}

// There is no predicate, so the fetch covers all records of the type. reorder needs them in
// ascending order because each position becomes the new number.
template<typename T>
FetchDescriptor<T> byManualOrder()
{
    FetchDescriptor<T> descriptor;
    descriptor.sortBy = { SortDescriptor<T>::by(&T::manualOrder) };
    return descriptor;
}

} // namespace

qint64 WorkspaceState::nextSidebarOrder() const
{
    // The qualified name reaches the free function; the bare name would find this member, which
    // takes no argument.
    return kelvo::nextSidebarOrder(m_context);
}

void WorkspaceState::createList()
{
    createListInGroup(nullptr);
}

void WorkspaceState::createGroup()
{
    ListGroup *group
        = m_context.insert(std::make_shared<ListGroup>(tr("Untitled group"), nextSidebarOrder()));
    save();
    setRenamingItemID(group->id());
}

// A null group gives an ungrouped local list. In a group that belongs to an account the list
// becomes a Microsoft list of that same account, which is the match moveListIntoGroup and moveList
// insist on.
void WorkspaceState::createListInGroup(ListGroup *group)
{
    auto list = std::make_shared<TaskList>(tr("Untitled list"), nextSidebarOrder());
    if (group && group->graphAccountID()) {
        list->setSource(TaskSourceKind::microsoft);
        list->setGraphAccountID(group->graphAccountID());
    }
    m_context.insert(list);
    list->setGroup(group);
    save();
    setSelection(Selection::tasks(TaskScope::list(list->id())));
    setRenamingItemID(list->id());
}

// Ends like createListInGroup, but the account comes from the caller and the list starts outside
// any group.
void WorkspaceState::createMicrosoftList(const QString &accountID)
{
    auto list = std::make_shared<TaskList>(tr("Untitled list"), nextSidebarOrder());
    list->setSource(TaskSourceKind::microsoft);
    list->setGraphAccountID(accountID);
    m_context.insert(list);
    save();
    setSelection(Selection::tasks(TaskScope::list(list->id())));
    setRenamingItemID(list->id());
}

QList<Notebook *> WorkspaceState::topLevelNotebooks() const
{
    FetchDescriptor<Notebook> descriptor;
    descriptor.predicate = [](const Notebook &notebook) { return !notebook.parent(); };
    QList<Notebook *> notebooks = m_context.fetch(descriptor);
    // The sort is stable, so notebooks that sortsBefore ranks as equal keep the order of the
    // fetch. moveNotebook numbers them from this sequence.
    std::stable_sort(notebooks.begin(), notebooks.end(),
        [](const Notebook *a, const Notebook *b) { return Notebook::sortsBefore(*a, *b); });
    return notebooks;
}

// Only a top-level notebook is numbered after its siblings; one with a parent gets 0.
void WorkspaceState::createNotebook(Notebook *parent)
{
    qint64 order = 0;
    if (!parent) {
        // Starting at -1 makes the first notebook 0. With orders 0, 1 and 4 the new one gets 5;
        // gaps are not filled.
        qint64 largest = -1;
        for (const Notebook *notebook : topLevelNotebooks())
            largest = std::max(largest, notebook->manualOrder());
        order = largest + 1;
    }
    const std::shared_ptr<Notebook> notebook
        = Notebook::create(parent ? tr("New folder") : tr("New notebook"), parent);
    notebook->setManualOrder(order);
    m_context.insert(notebook);
    save();
    setRenamingItemID(notebook->id());
}

// Tries the preferred notebook first, then the top-level notebook whose name collates first, and
// creates "Notes" when there is none. It can therefore insert and save. The preferred notebook may
// lie inside another one, as its parent is not checked.
Notebook *WorkspaceState::defaultNotebook()
{
    // The preference is a callback that may be unset. An ID whose notebook is no longer found
    // falls through to the search below.
    if (m_preferredDefaultNotebookID) {
        if (const std::optional<QUuid> preferred = m_preferredDefaultNotebookID()) {
            if (Notebook *notebook = fetchNotebook(*preferred))
                return notebook;
        }
    }
    // Fetches run over the records in memory and cannot fail, so an empty
    // answer really means that there is no top-level notebook.
    FetchDescriptor<Notebook> topLevel;
    topLevel.predicate = [](const Notebook &notebook) { return !notebook.parent(); };
    const QList<Notebook *> notebooks = m_context.fetch(topLevel);
    if (notebooks.isEmpty()) {
        Notebook *notes = m_context.insert(std::make_shared<Notebook>(tr("Notes")));
        save();
        return notes;
    }
    const QCollator collator = nameCollator();
    Notebook *first = notebooks.first();
    for (Notebook *notebook : notebooks) {
        // Strictly less, so of two names that compare equal the one fetched earlier stays.
        if (collator.compare(notebook->name(), first->name()) < 0)
            first = notebook;
    }
    return first;
}

// A new note joins the notebook of the note selected now. With another kind of selection, or a
// note that is not found or has no notebook, null is passed on and createNote picks the default.
void WorkspaceState::newNote()
{
    Notebook *notebook = nullptr;
    if (m_selection.kind() == Selection::Kind::note) {
        if (const Note *shown = fetchNote(m_selection.noteID()))
            notebook = shown->notebook();
    }
    createNote(notebook);
}

void WorkspaceState::createNote(Notebook *notebook)
{
    Notebook *target = notebook ? notebook : defaultNotebook();
    Note *note = m_context.insert(std::make_shared<Note>(QString(), tr("New note")));
    note->setNotebook(target);
    save();
    setSelection(Selection::note(note->id()));
    setRenamingItemID(note->id());
}

// Shared end of the list, group and notebook renames. Text of only blanks and tabs keeps the old
// name, but still ends the renaming and saves.
void WorkspaceState::commitRename(
    const QUuid &itemID, const QString &text, const std::function<void(const QString &)> &setName)
{
    const QString trimmed = chars::trimmedBlanksAndTabs(text).toString();
    if (!trimmed.isEmpty())
        setName(trimmed);
    // Renaming may have moved on to another item by now; that one must stay in edit.
    if (m_renamingItemID == itemID)
        setRenamingItemID(std::nullopt);
    save();
}

void WorkspaceState::renameList(TaskList &list, const QString &text)
{
    // Capturing the list by reference is enough because commitRename calls the setter before it
    // returns.
    commitRename(list.id(), text, [&list](const QString &name) { list.setName(name); });
}

void WorkspaceState::renameGroup(ListGroup &group, const QString &text)
{
    commitRename(group.id(), text, [&group](const QString &name) { group.setName(name); });
}

void WorkspaceState::renameNotebook(Notebook &notebook, const QString &text)
{
    commitRename(notebook.id(), text, [&notebook](const QString &name) { notebook.setName(name); });
}

// Does not go through commitRename: an empty or unchanged title must return before the
// modification date is touched and the store saved. The renaming state is cleared first, so that
// it ends on those early returns too.
void WorkspaceState::renameNote(Note &note, const QString &text)
{
    if (m_renamingItemID == note.id())
        setRenamingItemID(std::nullopt);
    const QString trimmed = chars::trimmedBlanksAndTabs(text).toString();
    if (trimmed.isEmpty() || trimmed == note.title())
        return;
    note.setTitle(trimmed);
    note.setModifiedAt(now());
    save();
}

// The payload is the dragged group's ID as text. Text that is no UUID, an unknown ID and a drop on
// itself all return false and change nothing.
bool WorkspaceState::moveGroup(const QString &payload, const ListGroup &target)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    ListGroup *dragged = id ? fetchGroup(*id) : nullptr;
    if (!dragged || dragged == &target)
        return false;
    reorder(m_context.fetch(byManualOrder<ListGroup>()), dragged, &target);
    save();
    return true;
}

bool WorkspaceState::moveListIntoGroup(const QString &payload, ListGroup &group)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    TaskList *list = id ? fetchList(*id) : nullptr;
    // The accounts must be equal, and two unset ones are: a local list fits a local group, but not
    // one of an account.
    if (!list || list->group() == &group || list->graphAccountID() != group.graphAccountID())
        return false;
    list->setGroup(&group);
    // The list gives up its old number for a fresh one, since no neighbour was named to place it
    // before.
    list->setManualOrder(nextSidebarOrder());
    save();
    return true;
}

// Dropping a list on another one also moves it into that list's group, or out of its own when the
// target has none. The accounts are compared only when there is a group to enter.
bool WorkspaceState::moveList(const QString &payload, const TaskList &target)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    TaskList *dragged = id ? fetchList(*id) : nullptr;
    if (!dragged || dragged == &target)
        return false;
    ListGroup *group = target.group();
    if (group && group->graphAccountID() != dragged->graphAccountID())
        return false;
    dragged->setGroup(group);
    // Lists of all groups share one numbering, so the whole set is renumbered and not just the
    // target's group.
    reorder(m_context.fetch(byManualOrder<TaskList>()), dragged, &target);
    save();
    return true;
}

bool WorkspaceState::moveNotebook(const QString &payload, const Notebook &target)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    Notebook *dragged = id ? fetchNotebook(*id) : nullptr;
    // Both must be top-level, because the sequence below holds no others; a nested target would
    // not be found there, and the notebook would land at the end.
    if (!dragged || dragged == &target || dragged->parent() || target.parent())
        return false;
    reorder(topLevelNotebooks(), dragged, &target);
    save();
    return true;
}

// A drop on the notebook the note is already in returns early, so its modification date changes
// only on a real move.
bool WorkspaceState::moveNote(const QString &payload, Notebook &notebook)
{
    const std::optional<QUuid> id = uuidFromString(payload);
    Note *note = id ? fetchNote(*id) : nullptr;
    if (!note || note->notebook() == &notebook)
        return false;
    note->setNotebook(&notebook);
    note->setModifiedAt(now());
    save();
    return true;
}

} // namespace kelvo
