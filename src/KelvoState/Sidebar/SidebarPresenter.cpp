#include "KelvoState/Sidebar/SidebarPresenter.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSSidebarTint.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/MicrosoftSync/MicrosoftListSection.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Sidebar/NewItemMenu.h"
#include "KelvoState/Sidebar/SidebarCollapseState.h"
#include "KelvoState/Sidebar/SidebarNameOrder.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

namespace kelvo {

namespace {

const QString listsSectionKey = QStringLiteral("header:lists");
const QString listsAddKey = QStringLiteral("add:lists");
const QString notesSectionKey = QStringLiteral("header:notes");
const QString notesAddKey = QStringLiteral("add:notes");
const QString tagsSectionKey = QStringLiteral("header:tags");
constexpr qreal notebookIndentStep = 18;
constexpr qreal folderIndentStep = 18;

// The item at `path` in a linked folder's tree; null when it is not there.
const FolderItem *findItem(const QList<FolderItem> &items, const QString &path)
{
    for (const FolderItem &item : items) {
        if (item.path == path)
            return &item;
        if (item.kind == FolderItem::Kind::folder && path.startsWith(item.path + u'/')) {
            if (const FolderItem *found = findItem(item.children, path))
                return found;
        }
    }
    return nullptr;
}

template<typename T>
FetchDescriptor<T> allBy(auto getter)
{
    FetchDescriptor<T> descriptor;
    descriptor.sortBy = { SortDescriptor<T>::by(getter) };
    return descriptor;
}

FetchDescriptor<TodoTask> openTasks()
{
    FetchDescriptor<TodoTask> descriptor;
    descriptor.predicate = [](const TodoTask &task) { return !task.deletedAt() && !task.isCompleted(); };
    return descriptor;
}

SidebarEntry headerEntry(const QString &key, const QString &title, bool collapsed, const QString &accountID)
{
    SidebarEntry entry;
    entry.kind = SidebarEntry::Kind::header;
    entry.key = key;
    entry.header.title = title;
    entry.header.isCollapsed = collapsed;
    entry.header.hasAction = true;
    entry.accountID = accountID;
    return entry;
}

SidebarEntry addListEntry(const QString &key, const QString &accountID)
{
    SidebarEntry entry;
    entry.kind = SidebarEntry::Kind::addRow;
    entry.key = key;
    entry.text = SidebarPresenter::tr("New list");
    entry.accountID = accountID;
    entry.extras = { { QStringLiteral("folder.badge.plus"), SidebarPresenter::tr("New group") } };
    entry.hasMenu = accountID.isEmpty();
    return entry;
}

// A menu action on the record with `id`, looked up again when the user
// chooses: it may be gone by then, and the action then does nothing.
template<typename T>
T *fetchRecord(const WorkspaceState &workspace, const QUuid &id);
template<>
ListGroup *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchGroup(id);
}
template<>
TaskList *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchList(id);
}
template<>
Notebook *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchNotebook(id);
}
template<>
Note *fetchRecord(const WorkspaceState &workspace, const QUuid &id)
{
    return workspace.fetchNote(id);
}

bool sameAccount(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a == b;
}

template<typename T, typename Action>
std::function<void()> onRecordOf(WorkspaceState &workspace, const QUuid &id, Action action)
{
    return [&workspace, id, action] {
        if (T *record = fetchRecord<T>(workspace, id))
            action(*record);
    };
}

// Two account records may share an id; their lines must still be told apart.
void giveUniqueKeys(QList<SidebarEntry> &entries)
{
    QSet<QString> seen;
    seen.reserve(entries.size());
    for (SidebarEntry &entry : entries) {
        const QString base = entry.key;
        for (int repeat = 2; seen.contains(entry.key); ++repeat)
            entry.key = base + u'#' + QString::number(repeat);
        seen.insert(entry.key);
    }
}

} // namespace

SidebarPresenter::SidebarPresenter(
    WorkspaceState &workspace, AppSettings &settings, LinkedFoldersState *linkedFolders, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_linkedFolders(linkedFolders)
    , m_collapse(std::make_unique<SidebarCollapseState>(workspace.defaults()))
    , m_lists(std::make_unique<LiveQuery<TaskList>>(workspace.context(), allBy<TaskList>(&TaskList::manualOrder)))
    , m_groups(
          std::make_unique<LiveQuery<ListGroup>>(workspace.context(), allBy<ListGroup>(&ListGroup::manualOrder)))
    , m_accounts(std::make_unique<LiveQuery<MicrosoftAccount>>(
          workspace.context(), allBy<MicrosoftAccount>(&MicrosoftAccount::addedAt)))
    , m_openTasks(std::make_unique<LiveQuery<TodoTask>>(workspace.context(), openTasks()))
    , m_names(std::make_unique<SidebarNameOrder>())
{
    // Connected after the queries, so that they have followed the change by
    // the time the entries are rebuilt: one rebuild per change.
    connect(&workspace.context(), &ModelContext::objectsDidChange, this, &SidebarPresenter::storeChanged);
    connect(&workspace, &WorkspaceState::selectionChanged, this, &SidebarPresenter::rebuild);
    connect(&workspace, &WorkspaceState::renamingItemIDChanged, this, &SidebarPresenter::rebuild);
    connect(&settings, &AppSettings::sidebarColoredChanged, this, &SidebarPresenter::rebuild);
    connect(&settings, &AppSettings::sidebarListsTintIDChanged, this, &SidebarPresenter::rebuild);
    connect(&settings, &AppSettings::showsMyWeekChanged, this, &SidebarPresenter::rebuild);
    connect(&settings, &AppSettings::sidebarNotesTintIDChanged, this, &SidebarPresenter::rebuild);
    connect(&settings, &AppSettings::sidebarTagsTintIDChanged, this, &SidebarPresenter::rebuild);
    connect(&workspace, &WorkspaceState::tagIndexChanged, this, &SidebarPresenter::rebuild);
    connect(m_collapse.get(), &SidebarCollapseState::changed, this, &SidebarPresenter::rebuild);
    if (linkedFolders) {
        connect(linkedFolders, &LinkedFoldersState::foldersChanged, this, &SidebarPresenter::rebuild);
        connect(linkedFolders, &LinkedFoldersState::treeVersionChanged, this, &SidebarPresenter::rebuild);
        connect(linkedFolders, &LinkedFoldersState::renamingPathChanged, this, &SidebarPresenter::rebuild);
    }
    rebuild();
}

SidebarPresenter::~SidebarPresenter() = default;

const QStringList &SidebarPresenter::iconChoices()
{
    static const QStringList icons = {
        QStringLiteral("book.closed"),
        QStringLiteral("folder"),
        QStringLiteral("briefcase"),
        QStringLiteral("house"),
        QStringLiteral("star"),
        QStringLiteral("heart"),
        QStringLiteral("flag"),
        QStringLiteral("tag"),
        QStringLiteral("lightbulb"),
        QStringLiteral("graduationcap"),
        QStringLiteral("airplane"),
        QStringLiteral("cart"),
        QStringLiteral("banknote"),
        QStringLiteral("wrench.and.screwdriver"),
        QStringLiteral("leaf"),
    };
    return icons;
}

const SidebarEntry *SidebarPresenter::entry(const QString &key) const
{
    for (const SidebarEntry &candidate : m_entries) {
        if (candidate.key == key)
            return &candidate;
    }
    return nullptr;
}

void SidebarPresenter::rebuild()
{
    m_notebookLines.clear();
    m_counts = SidebarCounts::count(m_openTasks->results(), m_workspace.now(), Calendar::current());
    QList<SidebarEntry> entries;
    entries.reserve(m_entries.size());
    // Nothing reads the old lines while the new ones are made: they go
    // first, so that a library of ten thousand notes never holds both.
    QList<SidebarEntry>().swap(m_entries);
    appendSmartRows(entries);
    appendListsSection(entries);
    appendAccountSections(entries);
    m_notesBegin = entries.size();
    appendNotesSection(entries);
    m_notesEnd = entries.size();
    appendTagsSection(entries);
    giveUniqueKeys(entries);
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void SidebarPresenter::rebuildNotesSection()
{
    // The lines before and after the section stay as they are; m_entries is
    // replaced, so they are moved over.
    QList<SidebarEntry> entries;
    entries.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_notesBegin; ++i)
        entries.append(std::move(m_entries[i]));
    appendNotesSection(entries);
    const qsizetype notesEnd = entries.size();
    for (qsizetype i = m_notesEnd; i < m_entries.size(); ++i)
        entries.append(std::move(m_entries[i]));
    m_notesEnd = notesEnd;
    giveUniqueKeys(entries);
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void SidebarPresenter::storeChanged(const QSet<PersistentIdentifier> &changed)
{
    if (forgetChangedNotebooks(changed))
        rebuildNotesSection();
    else
        rebuild();
}

bool SidebarPresenter::forgetChangedNotebooks(const QSet<PersistentIdentifier> &changed)
{
    // Counts, lists, accounts and tags read no note or notebook; the Notes
    // section reads nothing else from the store.
    static const QString &noteEntity = entityOf<Note>().name();
    static const QString &notebookEntity = entityOf<Notebook>().name();
    const ModelContext &context = m_workspace.context();
    for (const PersistentIdentifier &id : changed) {
        if (id.entityName == noteEntity) {
            const Note *note = context.model<Note>(id);
            if (!note)
                m_notebookLines.clear(); // gone: whichever notebook showed it is built again
            else if (note->notebook())
                m_notebookLines.remove(note->notebook());
        } else if (id.entityName == notebookEntity) {
            // A note that moved changes both notebooks; a notebook that went
            // is not walked again.
            if (const Notebook *notebook = context.model<Notebook>(id))
                m_notebookLines.remove(notebook);
        } else {
            return false;
        }
    }
    return true;
}

std::optional<QColor> SidebarPresenter::listsTint(bool nested) const
{
    if (!m_settings.sidebarColored())
        return std::nullopt;
    const DSSidebarTint tint = DSSidebarTint::tint(m_settings.sidebarListsTintID(), DSSidebarTint::mint());
    return nested ? tint.child() : tint.root();
}

void SidebarPresenter::appendSmartRows(QList<SidebarEntry> &entries) const
{
    struct Smart
    {
        const char *key;
        QString label;
        const char *icon;
        QColor color;
        TaskScope scope;
        std::optional<qint64> count;
        bool acceptsDrops;
    };
    QList<Smart> rows;
    rows.append({ "smart:today", tr("My Day"), "sun.max", DSPalette::orange(), TaskScope::today(),
        SidebarCounts::shown(m_counts.myDay), true });
    if (m_settings.showsMyWeek()) {
        rows.append({ "smart:week", tr("My Week"), "calendar.day.timeline.left", DSPalette::purple(),
            TaskScope::week(), std::nullopt, false });
    }
    rows.append({ "smart:inbox", tr("Tasks"), "tray", DSPalette::green(), TaskScope::inbox(),
        SidebarCounts::shown(m_counts.inbox), true });
    rows.append({ "smart:important", tr("Important"), "star.circle", DSPalette::red(), TaskScope::important(),
        SidebarCounts::shown(m_counts.important), false });
    rows.append({ "smart:upcoming", tr("Upcoming"), "calendar", DSPalette::teal(), TaskScope::upcoming(),
        std::nullopt, false });

    const bool colored = m_settings.sidebarColored();
    for (const Smart &smart : std::as_const(rows)) {
        SidebarEntry entry;
        entry.kind = SidebarEntry::Kind::smartRow;
        entry.key = QString::fromLatin1(smart.key);
        entry.row.icon = QString::fromLatin1(smart.icon);
        entry.row.iconColor = colored ? std::optional(smart.color) : std::nullopt;
        entry.row.label = smart.label;
        entry.row.count = smart.count;
        entry.row.isSelected = m_workspace.selection() == WorkspaceSelection::tasks(smart.scope);
        entry.scope = smart.scope;
        entry.acceptsDrops = smart.acceptsDrops;
        entries.append(entry);
    }
}

void SidebarPresenter::appendListsSection(QList<SidebarEntry> &entries) const
{
    const bool collapsed = m_collapse->isSectionCollapsed(SidebarCollapseState::Section::lists);
    entries.append(headerEntry(listsSectionKey, tr("Lists"), collapsed, {}));
    if (collapsed)
        return;
    const QList<TaskList *> &lists = m_lists->results();
    for (const ListGroup *group : m_groups->results()) {
        if (group->graphAccountID())
            continue;
        QList<TaskList *> inGroup;
        for (TaskList *list : lists) {
            if (list->group() && list->group()->id() == group->id())
                inGroup.append(list);
        }
        appendGroupBlock(entries, *group, inGroup);
    }
    for (const TaskList *list : lists) {
        if (!list->group() && !list->graphAccountID())
            appendListRow(entries, *list, 0, 0);
    }
    entries.append(addListEntry(listsAddKey, {}));
}

void SidebarPresenter::appendAccountSections(QList<SidebarEntry> &entries) const
{
    const QList<MicrosoftListSection> sections
        = MicrosoftListSection::sections(m_lists->results(), m_groups->results(), m_accounts->results());
    for (const MicrosoftListSection &section : sections) {
        const bool collapsed = m_collapse->isAccountCollapsed(section.id);
        entries.append(headerEntry(QStringLiteral("header:account:") + section.id, section.label, collapsed,
            section.id));
        if (collapsed)
            continue;
        for (const MicrosoftListSection::GroupSection &group : section.groups)
            appendGroupBlock(entries, *group.group, group.lists);
        for (const TaskList *list : section.ungroupedLists)
            appendListRow(entries, *list, 0, 0);
        if (section.accountID)
            entries.append(addListEntry(QStringLiteral("add:account:") + section.id, section.id));
    }
}

void SidebarPresenter::appendGroupBlock(
    QList<SidebarEntry> &entries, const ListGroup &group, const QList<TaskList *> &lists) const
{
    const bool collapsed = m_collapse->isGroupCollapsed(group.id());
    SidebarEntry entry;
    entry.recordID = group.id();
    if (m_workspace.renamingItemID() == group.id()) {
        entry.kind = SidebarEntry::Kind::renameField;
        entry.key = QStringLiteral("rename:") + uuidString(group.id());
        entry.text = group.name();
    } else {
        entry.kind = SidebarEntry::Kind::groupRow;
        entry.key = QStringLiteral("group:") + uuidString(group.id());
        entry.row.icon = group.iconName().isEmpty() ? QStringLiteral("folder") : group.iconName();
        entry.row.iconColor = listsTint(false);
        entry.row.label = group.name();
        entry.row.chevron = collapsed ? SidebarChevron::Collapsed : SidebarChevron::Expanded;
        entry.acceptsDrops = true;
        entry.dragPayload = DragPayload::group(group.id());
        entry.hasMenu = true;
    }
    entries.append(entry);
    if (collapsed)
        return;
    for (const TaskList *list : lists)
        appendListRow(entries, *list, 22, 1);
}

void SidebarPresenter::appendListRow(QList<SidebarEntry> &entries, const TaskList &list, qreal indent, int guides) const
{
    SidebarEntry entry;
    entry.recordID = list.id();
    if (m_workspace.renamingItemID() == list.id()) {
        entry.kind = SidebarEntry::Kind::renameField;
        entry.key = QStringLiteral("rename:") + uuidString(list.id());
        entry.text = list.name();
        entry.indent = indent;
        entries.append(entry);
        return;
    }
    entry.kind = SidebarEntry::Kind::listRow;
    entry.key = QStringLiteral("list:") + uuidString(list.id());
    entry.row.icon = QStringLiteral("list.bullet");
    entry.row.iconColor = listsTint(indent > 0);
    entry.row.label = list.name();
    entry.row.count = SidebarCounts::shown(m_counts.listCount(&list));
    entry.row.showsMicrosoftBadge = list.source() == TaskSourceKind::microsoft;
    entry.row.indent = indent;
    entry.row.indentGuides = guides;
    entry.row.isSelected = m_workspace.selection() == WorkspaceSelection::tasks(TaskScope::list(list.id()));
    entry.acceptsDrops = true;
    entry.dragPayload = DragPayload::list(list.id());
    entry.hasMenu = true;
    entries.append(entry);
}

void SidebarPresenter::selectScope(const TaskScope &scope)
{
    m_workspace.setSelection(WorkspaceSelection::tasks(scope));
}

void SidebarPresenter::activate(const SidebarEntry &entry)
{
    switch (entry.kind) {
    case SidebarEntry::Kind::smartRow:
        if (entry.scope)
            selectScope(*entry.scope);
        return;
    case SidebarEntry::Kind::listRow:
        if (m_workspace.fetchList(entry.recordID))
            selectScope(TaskScope::list(entry.recordID));
        return;
    case SidebarEntry::Kind::groupRow:
        m_collapse->toggleGroup(entry.recordID);
        return;
    case SidebarEntry::Kind::header:
        if (entry.key == notesSectionKey)
            m_collapse->toggleSection(SidebarCollapseState::Section::notes);
        else if (entry.key == tagsSectionKey)
            m_collapse->toggleSection(SidebarCollapseState::Section::tags);
        else if (entry.accountID.isEmpty())
            m_collapse->toggleSection(SidebarCollapseState::Section::lists);
        else
            m_collapse->toggleAccount(entry.accountID);
        return;
    case SidebarEntry::Kind::addRow:
        if (entry.key == notesAddKey)
            createNote();
        else if (entry.accountID.isEmpty())
            createList();
        else
            createMicrosoftList(entry.accountID);
        return;
    case SidebarEntry::Kind::notebookRow:
        m_collapse->toggleNotebook(entry.recordID);
        return;
    case SidebarEntry::Kind::noteRow:
        if (m_workspace.fetchNote(entry.recordID))
            m_workspace.setSelection(WorkspaceSelection::note(entry.recordID));
        return;
    case SidebarEntry::Kind::tagRow:
        if (entry.scope)
            selectScope(*entry.scope);
        return;
    case SidebarEntry::Kind::linkedFolderRow:
        // A missing folder has no root to fold.
        if (!entry.path.isEmpty())
            m_collapse->toggleFolderPath(entry.path);
        return;
    case SidebarEntry::Kind::folderItemRow:
        m_collapse->toggleFolderPath(entry.path);
        return;
    case SidebarEntry::Kind::fileRow:
        m_workspace.setSelection(WorkspaceSelection::file(entry.path));
        return;
    case SidebarEntry::Kind::renameField:
        return;
    }
}

void SidebarPresenter::activateExtra(const SidebarEntry &entry, qsizetype index)
{
    if (entry.kind != SidebarEntry::Kind::addRow)
        return;
    if (entry.key == notesAddKey) {
        if (index == 0)
            createNotebook();
        else if (index == 1)
            linkFolder();
        return;
    }
    if (index != 0)
        return;
    if (entry.accountID.isEmpty())
        createGroup();
    else
        createMicrosoftGroup(entry.accountID);
}

bool SidebarPresenter::drop(const SidebarEntry &entry, const DragPayload::Drop &payload)
{
    // Every drop target here moves records: only our own drags may do that.
    if (!entry.acceptsDrops || !payload.fromThisProgram)
        return false;
    switch (entry.kind) {
    case SidebarEntry::Kind::smartRow:
        if (entry.scope == TaskScope::today())
            return m_workspace.dropTaskOnMyDay(payload.text);
        if (entry.scope == TaskScope::inbox())
            return m_workspace.dropTaskOnList(payload.text, std::nullopt);
        return false;
    case SidebarEntry::Kind::groupRow:
        if (ListGroup *group = m_workspace.fetchGroup(entry.recordID))
            return dropOnGroup(*group, payload.text);
        return false;
    case SidebarEntry::Kind::listRow:
        if (const TaskList *list = m_workspace.fetchList(entry.recordID))
            return dropOnList(*list, payload.text);
        return false;
    case SidebarEntry::Kind::notebookRow:
        if (Notebook *notebook = m_workspace.fetchNotebook(entry.recordID)) {
            if (const std::optional<QString> rest = DragPayload::afterPrefix(payload.text, DragPayload::notebookPrefix))
                return m_workspace.moveNotebook(*rest, *notebook);
            return m_workspace.moveNote(payload.text, *notebook);
        }
        return false;
    case SidebarEntry::Kind::linkedFolderRow:
        return dropOnLinkedFolder(entry, payload.text);
    case SidebarEntry::Kind::folderItemRow:
        // A dragged root ("linkedfolder:…") is no file: the move refuses it.
        return m_linkedFolders && m_linkedFolders->moveFile(payload.text, entry.path);
    default:
        return false;
    }
}

bool SidebarPresenter::dropOnLinkedFolder(const SidebarEntry &entry, const QString &text)
{
    if (!m_linkedFolders)
        return false;
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::linkedFolderPrefix))
        return m_linkedFolders->reorderFolder(*rest, entry.recordID);
    // A missing folder takes no files.
    return !entry.path.isEmpty() && m_linkedFolders->moveFile(text, entry.path);
}

bool SidebarPresenter::dropOnGroup(ListGroup &group, const QString &text)
{
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::groupPrefix)) {
        // Groups of different accounts (or local and Microsoft) live in
        // different sections: reordering one among the other's means nothing.
        const std::optional<QUuid> id = uuidFromString(*rest);
        const ListGroup *dragged = id ? m_workspace.fetchGroup(*id) : nullptr;
        if (dragged && !sameAccount(dragged->graphAccountID(), group.graphAccountID()))
            return false;
        return m_workspace.moveGroup(*rest, group);
    }
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::listPrefix))
        return m_workspace.moveListIntoGroup(*rest, group);
    return false;
}

bool SidebarPresenter::dropOnList(const TaskList &list, const QString &text)
{
    if (const std::optional<QString> rest = DragPayload::afterPrefix(text, DragPayload::listPrefix))
        return m_workspace.moveList(*rest, list);
    return m_workspace.dropTaskOnList(text, list.id());
}

QList<SidebarMenuItem> SidebarPresenter::menu(const SidebarEntry &entry)
{
    switch (entry.kind) {
    case SidebarEntry::Kind::groupRow:
        return groupMenu(entry.recordID);
    case SidebarEntry::Kind::listRow:
        return listMenu(entry.recordID);
    case SidebarEntry::Kind::notebookRow:
        return notebookMenu(entry.recordID);
    case SidebarEntry::Kind::noteRow:
        return noteMenu(entry.recordID);
    case SidebarEntry::Kind::linkedFolderRow:
        return linkedFolderMenu(entry.recordID);
    case SidebarEntry::Kind::folderItemRow:
        return folderItemMenu(entry.path);
    case SidebarEntry::Kind::fileRow:
        return fileMenu(entry.path);
    case SidebarEntry::Kind::addRow:
        if (entry.key == notesAddKey) {
            return { { tr("New Notebook"), {}, false, [this] { createNotebook(); }, {} },
                { tr("Link Folder…"), {}, false, [this] { linkFolder(); }, {} } };
        }
        if (!entry.accountID.isEmpty())
            return {};
        return { { tr("New Group"), {}, false, [this] { createGroup(); }, {} } };
    default:
        return {};
    }
}

QList<SidebarMenuItem> SidebarPresenter::groupMenu(const QUuid &groupID)
{
    if (!m_workspace.fetchGroup(groupID))
        return {};
    return {
        { tr("Rename Group"), QStringLiteral("pencil"), false,
            onRecordOf<ListGroup>(m_workspace, groupID, [this](ListGroup &group) { m_workspace.setRenamingItemID(group.id()); }), {} },
        { tr("Change Icon…"), QStringLiteral("square.grid.3x2"), false,
            onRecordOf<ListGroup>(m_workspace, groupID, [this](ListGroup &group) { Q_EMIT iconPickerRequested(group.id()); }), {} },
        { tr("New List in Group"), QStringLiteral("plus"), false,
            onRecordOf<ListGroup>(m_workspace, groupID, [this](ListGroup &group) { m_workspace.createListInGroup(&group); }), {} },
        SidebarMenuItem::separator(),
        { tr("Ungroup Lists"), QStringLiteral("folder.badge.minus"), false, onRecordOf<ListGroup>(m_workspace, groupID, [this](ListGroup &group) {
             m_workspace.context().deleteRecord(&group);
             m_workspace.save();
         }),
            {} },
    };
}

QList<SidebarMenuItem> SidebarPresenter::listMenu(const QUuid &listID)
{
    const TaskList *list = m_workspace.fetchList(listID);
    if (!list)
        return {};
    const bool builtIn = list->isDefaultList() || list->isFlaggedEmails();
    QList<SidebarMenuItem> items;
    if (!builtIn) {
        items.append({ tr("Rename List"), QStringLiteral("pencil"), false,
            onRecordOf<TaskList>(m_workspace, listID, [this](TaskList &found) { m_workspace.setRenamingItemID(found.id()); }), {} });
    }

    // Only groups of the list's own account (or local groups for a local
    // list): in any other group the list would show in no section.
    QList<SidebarMenuItem> groups;
    for (const ListGroup *group : m_groups->results()) {
        if (!sameAccount(group->graphAccountID(), list->graphAccountID()))
            continue;
        if (list->group() && list->group()->id() == group->id())
            continue;
        const QUuid groupID = group->id();
        groups.append({ group->name(), {}, false, onRecordOf<TaskList>(m_workspace, listID, [this, groupID](TaskList &found) {
                           ListGroup *target = m_workspace.fetchGroup(groupID);
                           if (!target || target->isDeleted())
                               return;
                           found.setGroup(target);
                           m_workspace.save();
                       }),
            {} });
    }
    if (list->group()) {
        if (!groups.isEmpty())
            groups.append(SidebarMenuItem::separator());
        groups.append({ tr("Remove from Group"), {}, false, onRecordOf<TaskList>(m_workspace, listID, [this](TaskList &found) {
                           found.setGroup(nullptr);
                           m_workspace.save();
                       }),
            {} });
    }
    if (!groups.isEmpty())
        items.append({ tr("Move to Group"), {}, false, {}, groups });

    if (!builtIn) {
        items.append(SidebarMenuItem::separator());
        items.append({ tr("Delete List"), QStringLiteral("trash"), true, onRecordOf<TaskList>(m_workspace, listID, [this](TaskList &found) {
                          m_workspace.setPendingDeletion(WorkspaceState::PendingDeletion(&found));
                      }),
            {} });
    }
    return items;
}

void SidebarPresenter::commitRename(const SidebarEntry &entry, const QString &text)
{
    if (entry.kind != SidebarEntry::Kind::renameField)
        return;
    if (!entry.path.isEmpty()) {
        if (!m_linkedFolders)
            return;
        // The item as the folder's tree holds it now; the rename ends the
        // field in every case.
        const LinkedFolder *folder = m_linkedFolders->containingFolder(entry.path);
        const FolderItem *item = folder ? findItem(folder->items, entry.path) : nullptr;
        if (folder && item) {
            const FolderItem current = *item;
            const LinkedFolder holder = *folder;
            m_linkedFolders->rename(current, text, holder);
        } else if (m_linkedFolders->renamingPath() == entry.path) {
            m_linkedFolders->setRenamingPath(std::nullopt);
        }
        return;
    }
    if (TaskList *list = m_workspace.fetchList(entry.recordID); list && !list->isDeleted())
        m_workspace.renameList(*list, text);
    else if (ListGroup *group = m_workspace.fetchGroup(entry.recordID); group && !group->isDeleted())
        m_workspace.renameGroup(*group, text);
    else if (Notebook *notebook = m_workspace.fetchNotebook(entry.recordID))
        m_workspace.renameNotebook(*notebook, text);
    else if (Note *note = m_workspace.fetchNote(entry.recordID))
        m_workspace.renameNote(*note, text);
    else if (m_workspace.renamingItemID() == entry.recordID)
        m_workspace.setRenamingItemID(std::nullopt);
}

void SidebarPresenter::setIcon(const QUuid &recordID, const QString &icon)
{
    if (ListGroup *group = m_workspace.fetchGroup(recordID)) {
        group->setIconName(icon);
        m_workspace.save();
    } else if (Notebook *notebook = m_workspace.fetchNotebook(recordID)) {
        notebook->setIconName(icon);
        m_workspace.save();
    }
}

void SidebarPresenter::createList()
{
    m_workspace.createList();
}

void SidebarPresenter::createGroup()
{
    m_workspace.createGroup();
}

void SidebarPresenter::createMicrosoftList(const QString &accountID)
{
    m_workspace.createMicrosoftList(accountID);
}

void SidebarPresenter::createMicrosoftGroup(const QString &accountID)
{
    auto group = std::make_shared<ListGroup>(tr("Untitled group"), m_workspace.nextSidebarOrder());
    group->setGraphAccountID(accountID);
    m_workspace.context().insert(group);
    m_workspace.save();
    m_workspace.setRenamingItemID(group->id());
}

void SidebarPresenter::createNote()
{
    m_workspace.createNote(nullptr);
}

void SidebarPresenter::createNotebook()
{
    m_workspace.createNotebook(nullptr);
}

void SidebarPresenter::linkFolder()
{
    NewItemMenu::requestLinkFolder(m_workspace);
}

QString SidebarPresenter::pathLabel(const Notebook &notebook)
{
    QStringList names;
    QSet<const Notebook *> seen;
    for (const Notebook *step = &notebook; step && !seen.contains(step); step = step->parent()) {
        seen.insert(step);
        names.prepend(step->name());
    }
    return names.join(QStringLiteral(" › "));
}

void SidebarPresenter::appendNotesSection(QList<SidebarEntry> &entries)
{
    const bool collapsed = m_collapse->isSectionCollapsed(SidebarCollapseState::Section::notes);
    entries.append(headerEntry(notesSectionKey, tr("Notes"), collapsed, {}));
    if (collapsed) {
        m_notebookLines.clear();
        return;
    }
    QList<Notebook *> roots = m_workspace.context().fetch<Notebook>(
        { [](const Notebook &notebook) { return !notebook.parent(); }, {}, {} });
    std::stable_sort(roots.begin(), roots.end(), [this](const Notebook *a, const Notebook *b) {
        if (a->manualOrder() != b->manualOrder())
            return a->manualOrder() < b->manualOrder();
        return m_names->lessThan(a->name(), b->name());
    });
    QSet<const Notebook *> shown;
    QHash<const Notebook *, NotebookLines> kept;
    for (const Notebook *notebook : std::as_const(roots))
        appendNotebook(entries, *notebook, 0, shown, kept);
    // Lines of notebooks no longer walked go.
    m_notebookLines = std::move(kept);
    if (m_linkedFolders) {
        for (const LinkedFolder &folder : m_linkedFolders->folders())
            appendLinkedFolder(entries, folder);
    }

    SidebarEntry add;
    add.kind = SidebarEntry::Kind::addRow;
    add.key = notesAddKey;
    add.text = tr("New note");
    add.extras = { { QStringLiteral("book.closed"), tr("New notebook") },
        { QStringLiteral("folder.badge.plus"), tr("Link folder…") } };
    add.hasMenu = true;
    entries.append(add);
}

void SidebarPresenter::appendNotebook(QList<SidebarEntry> &entries, const Notebook &notebook, int depth,
    QSet<const Notebook *> &shown, QHash<const Notebook *, NotebookLines> &kept)
{
    // A notebook is shown once, whatever its stored parents say.
    if (shown.contains(&notebook))
        return;
    shown.insert(&notebook);
    const auto previous = m_notebookLines.find(&notebook);
    if (previous != m_notebookLines.end() && previous->notebookID == notebook.id() && previous->depth == depth) {
        entries.append(previous->entries);
        kept.insert(&notebook, std::move(*previous));
    } else {
        // The lines go straight into the section, and the copy kept for the
        // next build is made at its exact size: a list grown a line at a
        // time holds up to half as much again while it grows, and with ten
        // thousand notes that copy is some megabytes.
        const qsizetype begin = entries.size();
        appendNotebookLines(entries, notebook, depth);
        kept.insert(&notebook,
            NotebookLines { notebook.id(), depth, QList<SidebarEntry>(entries.cbegin() + begin, entries.cend()) });
    }
    if (m_collapse->isNotebookCollapsed(notebook.id()))
        return;

    QList<Notebook *> children;
    for (Notebook *child : notebook.children()) {
        if (!child->isDeleted())
            children.append(child);
    }
    std::stable_sort(children.begin(), children.end(),
        [this](const Notebook *a, const Notebook *b) { return m_names->lessThan(a->name(), b->name()); });
    for (const Notebook *child : std::as_const(children))
        appendNotebook(entries, *child, depth + 1, shown, kept);
}

void SidebarPresenter::appendNotebookLines(QList<SidebarEntry> &entries, const Notebook &notebook, int depth) const
{
    const qreal indent = depth * notebookIndentStep;
    const bool collapsed = m_collapse->isNotebookCollapsed(notebook.id());
    SidebarEntry entry;
    entry.recordID = notebook.id();
    if (m_workspace.renamingItemID() == notebook.id()) {
        entry.kind = SidebarEntry::Kind::renameField;
        entry.key = QStringLiteral("rename:") + uuidString(notebook.id());
        entry.text = notebook.name();
        entry.indent = indent;
    } else {
        entry.kind = SidebarEntry::Kind::notebookRow;
        entry.key = QStringLiteral("notebook:") + uuidString(notebook.id());
        entry.row.icon = !notebook.iconName().isEmpty()
            ? notebook.iconName()
            : (depth == 0 ? QStringLiteral("book.closed") : QStringLiteral("folder"));
        entry.row.iconColor = notesTint(depth > 0);
        entry.row.label = notebook.name();
        entry.row.chevron = collapsed ? SidebarChevron::Collapsed : SidebarChevron::Expanded;
        entry.row.indent = indent;
        entry.row.indentGuides = depth;
        entry.acceptsDrops = true;
        entry.dragPayload = DragPayload::notebook(notebook.id());
        entry.hasMenu = true;
    }
    entries.append(entry);
    if (collapsed)
        return;

    QList<Note *> notes;
    for (Note *note : notebook.notes()) {
        if (!note->deletedAt() && !note->isDeleted())
            notes.append(note);
    }
    m_names->sort(notes, [](const Note *note) { return note->title(); });
    const WorkspaceSelection &selection = m_workspace.selection();
    for (const Note *note : std::as_const(notes)) {
        SidebarEntry row;
        row.recordID = note->id();
        if (m_workspace.renamingItemID() == note->id()) {
            row.kind = SidebarEntry::Kind::renameField;
            row.key = QStringLiteral("rename:") + uuidString(note->id());
            row.text = note->title();
            row.indent = indent + notebookIndentStep;
        } else {
            row.kind = SidebarEntry::Kind::noteRow;
            row.key = QStringLiteral("note:") + uuidString(note->id());
            row.row.icon = QStringLiteral("doc.text");
            row.row.label = note->title().isEmpty() ? tr("Untitled") : note->title();
            row.row.indent = indent + notebookIndentStep;
            row.row.indentGuides = depth + 1;
            row.row.style = SidebarItemStyle::Document;
            row.row.isSelected = selection.kind() == WorkspaceSelection::Kind::note && selection.noteID() == note->id();
            row.dragPayload = DragPayload::record(note->id());
            row.hasMenu = true;
        }
        entries.append(row);
    }
}

void SidebarPresenter::appendTagsSection(QList<SidebarEntry> &entries) const
{
    const QStringList &tags = m_workspace.tagIndex();
    if (tags.isEmpty())
        return;
    const bool collapsed = m_collapse->isSectionCollapsed(SidebarCollapseState::Section::tags);
    entries.append(headerEntry(tagsSectionKey, tr("Tags"), collapsed, {}));
    if (collapsed)
        return;
    std::optional<QColor> color;
    if (m_settings.sidebarColored())
        color = DSSidebarTint::tint(m_settings.sidebarTagsTintID(), DSSidebarTint::lavender()).root();
    for (const QString &tag : tags) {
        SidebarEntry entry;
        entry.kind = SidebarEntry::Kind::tagRow;
        entry.key = QStringLiteral("tag:") + tag;
        entry.row.icon = QStringLiteral("number");
        entry.row.iconColor = color;
        entry.row.label = tag;
        entry.scope = TaskScope::tag(tag);
        entry.row.isSelected = m_workspace.selection() == WorkspaceSelection::tasks(*entry.scope);
        entries.append(entry);
    }
}

QList<SidebarMenuItem> SidebarPresenter::notebookMenu(const QUuid &notebookID)
{
    if (!m_workspace.fetchNotebook(notebookID))
        return {};
    return {
        { tr("New Note"), QStringLiteral("doc.badge.plus"), false,
            onRecordOf<Notebook>(m_workspace, notebookID, [this](Notebook &notebook) { m_workspace.createNote(&notebook); }), {} },
        { tr("New Folder"), QStringLiteral("folder.badge.plus"), false,
            onRecordOf<Notebook>(m_workspace, notebookID, [this](Notebook &notebook) { m_workspace.createNotebook(&notebook); }), {} },
        { tr("Rename"), QStringLiteral("pencil"), false,
            onRecordOf<Notebook>(m_workspace, notebookID, [this](Notebook &notebook) { m_workspace.setRenamingItemID(notebook.id()); }), {} },
        { tr("Change Icon…"), QStringLiteral("square.grid.3x2"), false,
            onRecordOf<Notebook>(m_workspace, notebookID, [this](Notebook &notebook) { Q_EMIT iconPickerRequested(notebook.id()); }), {} },
        SidebarMenuItem::separator(),
        { tr("Delete Notebook"), QStringLiteral("trash"), true, onRecordOf<Notebook>(m_workspace, notebookID, [this](Notebook &notebook) {
             m_workspace.setPendingDeletion(WorkspaceState::PendingDeletion(&notebook));
         }),
            {} },
    };
}

QList<SidebarMenuItem> SidebarPresenter::noteMenu(const QUuid &noteID)
{
    const Note *note = m_workspace.fetchNote(noteID);
    if (!note)
        return {};
    struct Target
    {
        QString path;
        QUuid id;
    };
    QList<Target> targets;
    for (const Notebook *notebook : m_workspace.context().fetch<Notebook>()) {
        if (note->notebook() && note->notebook()->id() == notebook->id())
            continue;
        targets.append({ pathLabel(*notebook), notebook->id() });
    }
    std::stable_sort(targets.begin(), targets.end(),
        [this](const Target &a, const Target &b) { return m_names->lessThan(a.path, b.path); });
    QList<SidebarMenuItem> moves;
    for (const Target &target : std::as_const(targets)) {
        const QUuid targetID = target.id;
        moves.append({ target.path, {}, false, onRecordOf<Note>(m_workspace, noteID, [this, targetID](Note &found) {
                          Notebook *notebook = m_workspace.fetchNotebook(targetID);
                          if (!notebook)
                              return;
                          found.setNotebook(notebook);
                          found.setModifiedAt(m_workspace.now());
                          m_workspace.save();
                      }),
            {} });
    }
    QList<SidebarMenuItem> items;
    items.append({ tr("Rename"), QStringLiteral("pencil"), false,
        onRecordOf<Note>(m_workspace, noteID, [this](Note &found) { m_workspace.setRenamingItemID(found.id()); }), {} });
    // An empty submenu still shows, disabled, so the menu keeps its shape.
    items.append({ tr("Move to"), {}, false, {}, moves });
    items.append(SidebarMenuItem::separator());
    items.append({ tr("Delete Note"), QStringLiteral("trash"), true,
        onRecordOf<Note>(m_workspace, noteID, [this](Note &found) { m_workspace.setPendingDeletion(WorkspaceState::PendingDeletion(&found)); }),
        {} });
    return items;
}

std::optional<QColor> SidebarPresenter::notesTint(bool nested) const
{
    if (!m_settings.sidebarColored())
        return std::nullopt;
    const DSSidebarTint tint = DSSidebarTint::tint(m_settings.sidebarNotesTintID(), DSSidebarTint::sand());
    return nested ? tint.child() : tint.root();
}

void SidebarPresenter::appendLinkedFolder(QList<SidebarEntry> &entries, const LinkedFolder &folder) const
{
    const bool missing = folder.isMissing();
    // A missing folder cannot be folded: it counts as expanded.
    const bool collapsed = !missing && m_collapse->isFolderPathCollapsed(*folder.rootPath);
    SidebarEntry entry;
    entry.kind = SidebarEntry::Kind::linkedFolderRow;
    entry.key = QStringLiteral("linkedfolder:") + uuidString(folder.refID);
    entry.recordID = folder.refID;
    entry.path = folder.rootPath.value_or(QString());
    entry.row.icon = missing ? QStringLiteral("folder.badge.questionmark") : QStringLiteral("folder");
    entry.row.iconColor = missing ? std::nullopt : notesTint(false);
    entry.row.label = folder.displayName;
    entry.row.showsLinkBadge = true;
    if (folder.isGitRepository && folder.showsGitStatus)
        entry.row.badgeIcon = QStringLiteral("arrow.trianglehead.branch");
    entry.row.chevron = collapsed ? SidebarChevron::Collapsed : SidebarChevron::Expanded;
    entry.acceptsDrops = true;
    entry.dragPayload = DragPayload::linkedFolder(folder.refID);
    entry.hasMenu = true;
    entries.append(entry);
    if (collapsed)
        return;
    for (const FolderItem &item : folder.items)
        appendFolderItem(entries, item, 1);
}

void SidebarPresenter::appendFolderItem(QList<SidebarEntry> &entries, const FolderItem &item, int depth) const
{
    const qreal indent = depth * folderIndentStep;
    const bool isFolder = item.kind == FolderItem::Kind::folder;
    const bool collapsed = isFolder && m_collapse->isFolderPathCollapsed(item.path);
    SidebarEntry entry;
    entry.path = item.path;
    if (m_linkedFolders->renamingPath() == item.path) {
        entry.kind = SidebarEntry::Kind::renameField;
        entry.key = QStringLiteral("rename:") + item.path;
        entry.text = item.name;
        entry.indent = indent;
    } else if (isFolder) {
        entry.kind = SidebarEntry::Kind::folderItemRow;
        entry.key = QStringLiteral("folderitem:") + item.path;
        entry.row.icon = QStringLiteral("folder");
        entry.row.iconColor = notesTint(true);
        entry.row.label = item.name;
        entry.row.chevron = collapsed ? SidebarChevron::Collapsed : SidebarChevron::Expanded;
        entry.row.indent = indent;
        entry.row.indentGuides = depth;
        entry.acceptsDrops = true;
        entry.hasMenu = true;
    } else {
        entry.kind = SidebarEntry::Kind::fileRow;
        entry.key = QStringLiteral("file:") + item.path;
        entry.row.icon = QStringLiteral("doc");
        entry.row.label = item.name;
        entry.row.indent = indent;
        entry.row.indentGuides = depth;
        entry.row.style = SidebarItemStyle::Document;
        entry.row.isSelected = m_workspace.selection() == WorkspaceSelection::file(item.path);
        entry.toolTip = item.path;
        entry.dragPayload = item.path;
        entry.hasMenu = true;
    }
    entries.append(entry);
    // A folder being renamed keeps its children below the field.
    if (!isFolder || collapsed)
        return;
    for (const FolderItem &child : item.children)
        appendFolderItem(entries, child, depth + 1);
}

QList<SidebarMenuItem> SidebarPresenter::linkedFolderMenu(const QUuid &folderID)
{
    if (!m_linkedFolders || !m_linkedFolders->folder(folderID))
        return {};
    // Each action looks the folder up again: it may be gone by then.
    const auto onFolder = [this, folderID](auto action) {
        return [this, folderID, action] {
            if (const LinkedFolder *folder = m_linkedFolders->folder(folderID)) {
                const LinkedFolder current = *folder;
                action(current);
            }
        };
    };
    QList<SidebarMenuItem> items;
    if (!m_linkedFolders->folder(folderID)->isMissing()) {
        items.append({ tr("New Note"), QStringLiteral("doc.badge.plus"), false,
            onFolder([this](const LinkedFolder &folder) { m_linkedFolders->newNote(*folder.rootPath); }), {} });
        items.append({ tr("New Folder"), QStringLiteral("folder.badge.plus"), false,
            onFolder([this](const LinkedFolder &folder) { m_linkedFolders->newFolder(*folder.rootPath); }), {} });
        items.append(SidebarMenuItem::separator());
    }
    items.append({ tr("Unlink Folder"), QStringLiteral("minus.circle"), false,
        onFolder([this](const LinkedFolder &folder) { m_linkedFolders->unlinkFolder(folder); }), {} });
    return items;
}

QList<SidebarMenuItem> SidebarPresenter::folderItemMenu(const QString &path)
{
    if (!m_linkedFolders)
        return {};
    return {
        { tr("New Note"), QStringLiteral("doc.badge.plus"), false, [this, path] { m_linkedFolders->newNote(path); }, {} },
        { tr("New Folder"), QStringLiteral("folder.badge.plus"), false, [this, path] { m_linkedFolders->newFolder(path); }, {} },
        { tr("Rename"), QStringLiteral("pencil"), false, [this, path] { m_linkedFolders->setRenamingPath(path); }, {} },
        SidebarMenuItem::separator(),
        { tr("Move to Trash"), QStringLiteral("trash"), true, [this, path] { m_linkedFolders->moveToTrash(path); }, {} },
    };
}

QList<SidebarMenuItem> SidebarPresenter::fileMenu(const QString &path)
{
    if (!m_linkedFolders)
        return {};
    return {
        { tr("Rename"), QStringLiteral("pencil"), false, [this, path] { m_linkedFolders->setRenamingPath(path); }, {} },
        { tr("Show in File Manager"), QStringLiteral("folder"), false, [this, path] { Q_EMIT revealRequested(path); },
            {} },
        SidebarMenuItem::separator(),
        { tr("Move to Trash"), QStringLiteral("trash"), true,
            [this, path] {
                // The open file's page goes first, so that nothing shows a
                // file that is in the Trash.
                if (m_workspace.selection() == WorkspaceSelection::file(path))
                    m_workspace.setSelection(WorkspaceSelection::tasks(TaskScope::today()));
                m_linkedFolders->moveToTrash(path);
            },
            {} },
    };
}

} // namespace kelvo
