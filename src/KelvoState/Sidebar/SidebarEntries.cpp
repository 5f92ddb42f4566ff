#include "KelvoState/Sidebar/SidebarEntries.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSSidebarTint.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/MicrosoftSync/MicrosoftListSection.h"
#include "KelvoState/Settings/AppSettings.h"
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

#include <QFileInfo>

namespace kelvo {

namespace {

const QString listsSectionKey = QStringLiteral("header:lists");
const QString listsAddKey = QStringLiteral("add:lists");
constexpr qreal notebookIndentStep = 18;
constexpr qreal folderIndentStep = 18;
// Lines a Notes section may add after its notebooks' (its add row, a few
// linked folders, the Tags header) without the list growing again.
constexpr qsizetype trailingLinesRoom = 64;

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
    entry.text = SidebarEntries::tr("New list");
    entry.accountID = accountID;
    entry.extras = { { QStringLiteral("folder.badge.plus"), SidebarEntries::tr("New group") } };
    entry.hasMenu = accountID.isEmpty();
    return entry;
}

// Room for `needed` lines in all. QList::reserve() copies each line to the
// new memory; with thousands of lines, moving them costs far less.
void makeRoom(QList<SidebarEntry> &entries, qsizetype needed)
{
    if (needed <= entries.capacity())
        return;
    QList<SidebarEntry> larger;
    larger.reserve(needed);
    for (SidebarEntry &entry : entries)
        larger.append(std::move(entry));
    entries = std::move(larger);
}

// Two account records may share an id; their lines must still be told apart.
// Returns the positions of the entries whose key it changed.
QList<qsizetype> giveUniqueKeys(QList<SidebarEntry> &entries)
{
    // Keys nearly always differ already (most carry a record's id): one look
    // over views of them, without a copy of each, finds that out before any
    // is made unique.
    QSet<QStringView> keys;
    keys.reserve(entries.size());
    for (const SidebarEntry &entry : std::as_const(entries)) {
        const qsizetype before = keys.size();
        keys.insert(entry.key);
        if (keys.size() == before)
            break;
    }
    if (keys.size() == entries.size())
        return {};
    keys.clear();

    QList<qsizetype> renamed;
    QSet<QString> seen;
    seen.reserve(entries.size());
    for (qsizetype index = 0; index < entries.size(); ++index) {
        SidebarEntry &entry = entries[index];
        const QString base = entry.key;
        for (int repeat = 2; seen.contains(entry.key); ++repeat)
            entry.key = base + u'#' + QString::number(repeat);
        if (entry.key != base)
            renamed.append(index);
        seen.insert(entry.key);
    }
    return renamed;
}

} // namespace

SidebarEntries::SidebarEntries(WorkspaceState &workspace, AppSettings &settings,
    LinkedFoldersState *linkedFolders, SidebarCollapseState &collapse, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_linkedFolders(linkedFolders)
    , m_collapse(collapse)
    , m_lists(
          std::make_unique<LiveQuery<TaskList>>(workspace.context(), allBy<TaskList>(&TaskList::manualOrder)))
    , m_groups(std::make_unique<LiveQuery<ListGroup>>(
          workspace.context(), allBy<ListGroup>(&ListGroup::manualOrder)))
    , m_accounts(std::make_unique<LiveQuery<MicrosoftAccount>>(
          workspace.context(), allBy<MicrosoftAccount>(&MicrosoftAccount::addedAt)))
    , m_openTasks(std::make_unique<LiveQuery<TodoTask>>(workspace.context(), openTasks()))
    , m_names(std::make_unique<SidebarNameOrder>())
{
    // Connected after the queries, so that they have followed the change by
    // the time the entries are rebuilt: one rebuild per change.
    connect(&workspace.context(), &ModelContext::objectsDidChange, this, &SidebarEntries::storeChanged);
    connect(&workspace, &WorkspaceState::selectionChanged, this, &SidebarEntries::rebuild);
    connect(&workspace, &WorkspaceState::renamingItemIDChanged, this, &SidebarEntries::rebuild);
    // The open file's unsaved edits are looked at with every change of the
    // selection and of the linked folders.
    connect(&workspace, &WorkspaceState::keptFilesChanged, this, &SidebarEntries::rebuild);
    connect(&settings, &AppSettings::sidebarColoredChanged, this, &SidebarEntries::rebuild);
    connect(&settings, &AppSettings::sidebarListsTintIDChanged, this, &SidebarEntries::rebuild);
    connect(&settings, &AppSettings::showsMyWeekChanged, this, &SidebarEntries::rebuild);
    connect(&settings, &AppSettings::sidebarNotesTintIDChanged, this, &SidebarEntries::rebuild);
    connect(&settings, &AppSettings::sidebarTagsTintIDChanged, this, &SidebarEntries::rebuild);
    connect(&workspace, &WorkspaceState::tagIndexChanged, this, &SidebarEntries::rebuildTagsSection);
    connect(&m_collapse, &SidebarCollapseState::changed, this, &SidebarEntries::rebuild);
    if (linkedFolders) {
        connect(linkedFolders, &LinkedFoldersState::foldersChanged, this, &SidebarEntries::rebuild);
        connect(linkedFolders, &LinkedFoldersState::treeVersionChanged, this, &SidebarEntries::rebuild);
        connect(linkedFolders, &LinkedFoldersState::renamingPathChanged, this, &SidebarEntries::rebuild);
    }
    rebuild();
}

SidebarEntries::~SidebarEntries() = default;

const SidebarEntry *SidebarEntries::entry(const QString &key) const
{
    for (const SidebarEntry &candidate : m_entries) {
        if (candidate.key == key)
            return &candidate;
    }
    return nullptr;
}

void SidebarEntries::rebuild()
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
    forgetRenamedLines(giveUniqueKeys(entries));
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void SidebarEntries::rebuildNotesSection()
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
    forgetRenamedLines(giveUniqueKeys(entries));
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void SidebarEntries::rebuildTagsSection()
{
    // The Tags section is the last; nothing before it reads the tag index.
    // The lines before it stay where they are: a whole build would free and
    // make again ten thousand note lines for a few tags.
    m_entries.resize(m_notesEnd);
    appendTagsSection(m_entries);
    forgetRenamedLines(giveUniqueKeys(m_entries));
    Q_EMIT entriesChanged();
}

void SidebarEntries::forgetRenamedLines(const QList<qsizetype> &renamed)
{
    // A reused line keeps the key it has, so lines whose key was made unique
    // are built again next time: their key then follows the lines around
    // them as a whole build's would.
    for (const qsizetype index : renamed) {
        if (index < m_notesBegin || index >= m_notesEnd)
            continue;
        m_notebookLines.removeIf([index](QHash<const Notebook *, NotebookLines>::iterator lines) {
            return index >= lines->begin && index < lines->begin + lines->count;
        });
    }
}

void SidebarEntries::storeChanged(const QSet<PersistentIdentifier> &changed)
{
    if (forgetChangedNotebooks(changed))
        rebuildNotesSection();
    else
        rebuild();
}

bool SidebarEntries::forgetChangedNotebooks(const QSet<PersistentIdentifier> &changed)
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

std::optional<QColor> SidebarEntries::listsTint(bool nested) const
{
    if (!m_settings.sidebarColored())
        return std::nullopt;
    const DSSidebarTint tint = DSSidebarTint::tint(m_settings.sidebarListsTintID(), DSSidebarTint::mint());
    return nested ? tint.child() : tint.root();
}

void SidebarEntries::appendSmartRows(QList<SidebarEntry> &entries) const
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
        entries.append(std::move(entry));
    }
}

void SidebarEntries::appendListsSection(QList<SidebarEntry> &entries) const
{
    const bool collapsed = m_collapse.isSectionCollapsed(SidebarCollapseState::Section::lists);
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

void SidebarEntries::appendAccountSections(QList<SidebarEntry> &entries) const
{
    const QList<MicrosoftListSection> sections
        = MicrosoftListSection::sections(m_lists->results(), m_groups->results(), m_accounts->results());
    for (const MicrosoftListSection &section : sections) {
        const bool collapsed = m_collapse.isAccountCollapsed(section.id);
        entries.append(headerEntry(
            QStringLiteral("header:account:") + section.id, section.label, collapsed, section.id));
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

void SidebarEntries::appendGroupBlock(
    QList<SidebarEntry> &entries, const ListGroup &group, const QList<TaskList *> &lists) const
{
    const bool collapsed = m_collapse.isGroupCollapsed(group.id());
    SidebarEntry entry;
    entry.recordID = group.id();
    if (m_workspace.renamingItemID() == group.id()) {
        entry.kind = SidebarEntry::Kind::renameField;
        entry.key = uuidString(group.id(), u"rename:");
        entry.text = group.name();
    } else {
        entry.kind = SidebarEntry::Kind::groupRow;
        entry.key = uuidString(group.id(), u"group:");
        entry.row.icon = group.iconName().isEmpty() ? QStringLiteral("folder") : group.iconName();
        entry.row.iconColor = listsTint(false);
        entry.row.label = group.name();
        entry.row.chevron = collapsed ? SidebarChevron::Collapsed : SidebarChevron::Expanded;
        entry.acceptsDrops = true;
        entry.hasMenu = true;
    }
    entries.append(std::move(entry));
    if (collapsed)
        return;
    for (const TaskList *list : lists)
        appendListRow(entries, *list, 22, 1);
}

void SidebarEntries::appendListRow(
    QList<SidebarEntry> &entries, const TaskList &list, qreal indent, int guides) const
{
    SidebarEntry entry;
    entry.recordID = list.id();
    if (m_workspace.renamingItemID() == list.id()) {
        entry.kind = SidebarEntry::Kind::renameField;
        entry.key = uuidString(list.id(), u"rename:");
        entry.text = list.name();
        entry.indent = indent;
        entries.append(std::move(entry));
        return;
    }
    entry.kind = SidebarEntry::Kind::listRow;
    entry.key = uuidString(list.id(), u"list:");
    entry.row.icon = QStringLiteral("list.bullet");
    entry.row.iconColor = listsTint(indent > 0);
    entry.row.label = list.name();
    entry.row.count = SidebarCounts::shown(m_counts.listCount(&list));
    entry.row.showsMicrosoftBadge = list.source() == TaskSourceKind::microsoft;
    entry.row.indent = indent;
    entry.row.indentGuides = guides;
    entry.row.isSelected = m_workspace.selection() == WorkspaceSelection::tasks(TaskScope::list(list.id()));
    entry.acceptsDrops = true;
    entry.hasMenu = true;
    entries.append(std::move(entry));
}

const QList<ListGroup *> &SidebarEntries::groups() const
{
    return m_groups->results();
}

void SidebarEntries::appendNotesSection(QList<SidebarEntry> &entries)
{
    const bool collapsed = m_collapse.isSectionCollapsed(SidebarCollapseState::Section::notes);
    entries.append(headerEntry(notesSectionKey, tr("Notes"), collapsed, {}));
    if (collapsed) {
        m_notebookLines.clear();
        m_noteOrders.clear();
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
    // Lines and note orders of notebooks no longer walked go.
    m_notebookLines = std::move(kept);
    m_noteOrders.removeIf([&shown](QHash<const Notebook *, NoteOrder>::iterator order) {
        return !shown.contains(order.key());
    });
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
    entries.append(std::move(add));
}

void SidebarEntries::appendNotebook(QList<SidebarEntry> &entries, const Notebook &notebook, int depth,
    QSet<const Notebook *> &shown, QHash<const Notebook *, NotebookLines> &kept)
{
    // A notebook is shown once, whatever its stored parents say.
    if (shown.contains(&notebook))
        return;
    shown.insert(&notebook);
    const auto previous = m_notebookLines.find(&notebook);
    const qsizetype begin = entries.size();
    if (previous != m_notebookLines.end() && previous->notebookID == notebook.id()
        && previous->depth == depth) {
        // Only a rebuild of the Notes section keeps lines, and it leaves the
        // section's old lines in m_entries until it is done: each notebook
        // is walked once, so each line is moved out once.
        for (qsizetype index = previous->begin; index < previous->begin + previous->count; ++index)
            entries.append(std::move(m_entries[index]));
    } else {
        appendNotebookLines(entries, notebook, depth);
    }
    kept.insert(&notebook, NotebookLines { notebook.id(), depth, begin, entries.size() - begin });
    if (m_collapse.isNotebookCollapsed(notebook.id()))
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

QList<Note *> SidebarEntries::sortedNotes(const Notebook &notebook)
{
    QList<Note *> notes;
    notes.reserve(notebook.notes().size());
    for (Note *note : notebook.notes()) {
        if (!note->deletedAt() && !note->isDeleted())
            notes.append(note);
    }
    NoteOrder &order = m_noteOrders[&notebook];
    if (order.stored == notes
        && std::equal(notes.cbegin(), notes.cend(), order.titles.cbegin(),
            [](const Note *note, const QString &title) { return note->title() == title; })) {
        return order.sorted;
    }
    order.stored = notes;
    order.titles.clear();
    order.titles.reserve(notes.size());
    for (const Note *note : std::as_const(notes))
        order.titles.append(note->title());
    m_names->sort(notes, [](const Note *note) { return note->title(); });
    order.sorted = notes;
    return notes;
}

void SidebarEntries::appendNotebookLines(QList<SidebarEntry> &entries, const Notebook &notebook, int depth)
{
    const qreal indent = depth * notebookIndentStep;
    const bool collapsed = m_collapse.isNotebookCollapsed(notebook.id());
    SidebarEntry entry;
    entry.recordID = notebook.id();
    if (m_workspace.renamingItemID() == notebook.id()) {
        entry.kind = SidebarEntry::Kind::renameField;
        entry.key = uuidString(notebook.id(), u"rename:");
        entry.text = notebook.name();
        entry.indent = indent;
    } else {
        entry.kind = SidebarEntry::Kind::notebookRow;
        entry.key = uuidString(notebook.id(), u"notebook:");
        entry.row.icon = !notebook.iconName().isEmpty()
            ? notebook.iconName()
            : (depth == 0 ? QStringLiteral("book.closed") : QStringLiteral("folder"));
        entry.row.iconColor = notesTint(depth > 0);
        entry.row.label = notebook.name();
        entry.row.chevron = collapsed ? SidebarChevron::Collapsed : SidebarChevron::Expanded;
        entry.row.indent = indent;
        entry.row.indentGuides = depth;
        entry.acceptsDrops = true;
        entry.hasMenu = true;
    }
    entries.append(std::move(entry));
    if (collapsed)
        return;

    const QList<Note *> notes = sortedNotes(notebook);
    // Room for the notebook's notes and the section's last lines at once: a
    // notebook of thousands of notes would otherwise have the list copied to
    // fresh memory at each step of its growth. A rebuild starts with room for
    // the lines it had, so it mostly takes none here.
    if (const qsizetype needed = entries.size() + notes.size(); needed > entries.capacity())
        makeRoom(entries, std::max(needed + trailingLinesRoom, entries.capacity() + entries.capacity() / 2));
    const WorkspaceSelection &selection = m_workspace.selection();
    const bool noteSelected = selection.kind() == WorkspaceSelection::Kind::note;
    const std::optional<QUuid> &renaming = m_workspace.renamingItemID();
    const QString untitled = tr("Untitled");
    const QString icon = QStringLiteral("doc.text");
    for (const Note *note : notes) {
        // Made in place in the room reserved above: a line is large, and
        // moving thousands of them in costs as much as filling them.
        SidebarEntry &row = entries.emplaceBack();
        row.recordID = note->id();
        QString title = note->title();
        if (renaming == row.recordID) {
            row.kind = SidebarEntry::Kind::renameField;
            row.key = uuidString(row.recordID, u"rename:");
            row.text = std::move(title);
            row.indent = indent + notebookIndentStep;
            continue;
        }
        row.kind = SidebarEntry::Kind::noteRow;
        row.key = uuidString(row.recordID, u"note:");
        row.row.icon = icon;
        row.row.label = title.isEmpty() ? untitled : std::move(title);
        row.row.indent = indent + notebookIndentStep;
        row.row.indentGuides = depth + 1;
        row.row.style = SidebarItemStyle::Document;
        row.row.isSelected = noteSelected && selection.noteID() == row.recordID;
        row.hasMenu = true;
    }
}

void SidebarEntries::appendTagsSection(QList<SidebarEntry> &entries) const
{
    const QStringList &tags = m_workspace.tagIndex();
    if (tags.isEmpty())
        return;
    const bool collapsed = m_collapse.isSectionCollapsed(SidebarCollapseState::Section::tags);
    // The room for the tags at once: a rebuild starts with room for the
    // lines it had before, and a list of ten thousand notes that grew by a
    // step for the first tags would keep room for thousands more lines.
    makeRoom(entries, entries.size() + 1 + (collapsed ? 0 : tags.size()));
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
        entries.append(std::move(entry));
    }
}

std::optional<QColor> SidebarEntries::notesTint(bool nested) const
{
    if (!m_settings.sidebarColored())
        return std::nullopt;
    const DSSidebarTint tint = DSSidebarTint::tint(m_settings.sidebarNotesTintID(), DSSidebarTint::sand());
    return nested ? tint.child() : tint.root();
}

void SidebarEntries::appendLinkedFolder(QList<SidebarEntry> &entries, const LinkedFolder &folder) const
{
    const bool missing = folder.isMissing();
    // A missing folder cannot be folded: it counts as expanded.
    const bool collapsed = !missing && m_collapse.isFolderPathCollapsed(*folder.rootPath);
    SidebarEntry entry;
    entry.kind = SidebarEntry::Kind::linkedFolderRow;
    entry.key = uuidString(folder.refID, u"linkedfolder:");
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
    entry.hasMenu = true;
    entries.append(std::move(entry));
    // A missing folder has no tree, and no path to place a row by.
    if (collapsed || missing)
        return;
    const QString &root = *folder.rootPath;
    // The files of this folder with unsaved edits that are gone from the
    // disk get a row at their old place; a file on disk has its own row
    // (hidden while a folder above it is collapsed).
    QStringList gone = m_workspace.filesWithUnsavedEdits();
    gone.removeIf(
        [&root](const QString &path) { return !path.startsWith(root + u'/') || QFileInfo::exists(path); });
    for (const FolderItem &item : folder.items)
        appendFolderItem(entries, item, 1, gone);
    appendKeptFiles(entries, root, 1, gone);
    // Kept in a folder that is gone too: at the root.
    appendKeptFiles(entries, QString(), 1, gone);
}

void SidebarEntries::appendKeptFiles(
    QList<SidebarEntry> &entries, const QString &folder, int depth, QStringList &gone) const
{
    for (qsizetype i = 0; i < gone.size();) {
        const QString &path = gone[i];
        if (!folder.isEmpty() && QFileInfo(path).path() != folder) {
            ++i;
            continue;
        }
        // The way back to the unsaved edits of a file that another program
        // moved, renamed or deleted: a row at its old place.
        SidebarEntry entry;
        entry.kind = SidebarEntry::Kind::fileRow;
        entry.key = QStringLiteral("file:") + path;
        entry.path = path;
        entry.row.icon = QStringLiteral("doc.questionmark");
        entry.row.label = QFileInfo(path).completeBaseName();
        entry.row.indent = depth * folderIndentStep;
        entry.row.indentGuides = depth;
        entry.row.style = SidebarItemStyle::Document;
        entry.row.isSelected = m_workspace.selection() == WorkspaceSelection::file(path);
        entry.toolTip = tr("%1\nGone from the disk; your unsaved edits are kept here.").arg(path);
        entries.append(std::move(entry));
        gone.removeAt(i);
    }
}

void SidebarEntries::appendFolderItem(
    QList<SidebarEntry> &entries, const FolderItem &item, int depth, QStringList &gone) const
{
    // A kept file that is on disk has its own row.
    gone.removeOne(item.path);
    const qreal indent = depth * folderIndentStep;
    const bool isFolder = item.kind == FolderItem::Kind::folder;
    const bool collapsed = isFolder && m_collapse.isFolderPathCollapsed(item.path);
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
        entry.hasMenu = true;
    }
    entries.append(std::move(entry));
    if (collapsed) {
        // What it holds is hidden, the rows of files gone from it too.
        gone.removeIf([&item](const QString &path) { return path.startsWith(item.path + u'/'); });
        return;
    }
    // A folder being renamed keeps its children below the field.
    if (!isFolder)
        return;
    for (const FolderItem &child : item.children)
        appendFolderItem(entries, child, depth + 1, gone);
    appendKeptFiles(entries, item.path, depth + 1, gone);
}

} // namespace kelvo
