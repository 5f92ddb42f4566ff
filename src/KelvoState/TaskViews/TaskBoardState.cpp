/*
 * Derives everything a task board shows from live store queries, the settings and the scope it was
 * opened for. Tasks flow from the query through the hidden-account filter into partition(), which
 * splits and sorts them, and rows() lays the outcome out top to bottom together with labels, notes
 * and files. Nothing derived is cached: each call computes again for the instant and calendar
 * passed in. Listeners are told when to ask again by two signals, one for store changes with the
 * tasks concerned and one for changes of settings, filters or tagged files.
 */
#include "KelvoState/TaskViews/TaskBoardState.h"

#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskDaySections.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <algorithm>

namespace kelvo {

TaskBoardState::TaskBoardState(const TaskScope &scope, WorkspaceState &workspace, AppSettings &settings,
    MicrosoftSyncState *microsoftSync, QObject *parent)
    : QObject(parent)
    , m_scope(scope)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_microsoftSync(microsoftSync)
    , m_tasks(std::make_unique<LiveQuery<TodoTask>>(workspace.context(), scope.taskQuery()))
    , m_lists(std::make_unique<LiveQuery<TaskList>>(workspace.context(),
          FetchDescriptor<TaskList> { {}, { SortDescriptor<TaskList>::by(&TaskList::manualOrder) } }))
{
    // Only a tag board lists notes by tag, so other scopes pay for no note query; m_notes stays
    // null there and taggedNotes() returns an empty list.
    if (scope.kind() == TaskScope::Kind::tag) {
        m_notes = std::make_unique<LiveQuery<Note>>(
            workspace.context(), FetchDescriptor<Note> { [](const Note &note) { return !note.deletedAt(); }, {} });
    }
    // Connected after the queries, so that they have been evaluated again
    // when the board hears of a change.
    connect(&workspace.context(), &ModelContext::objectsDidChange, this, &TaskBoardState::storeChanged);
    // These change which rows appear or their order, not a task's content, so they go out through
    // rulesChanged without a set of tasks.
    connect(&settings, &AppSettings::defaultSortingChanged, this, &TaskBoardState::rulesChanged);
    connect(&settings, &AppSettings::completedTasksDisplayChanged, this, &TaskBoardState::rulesChanged);
    connect(&workspace, &WorkspaceState::showsCompletedChanged, this, &TaskBoardState::rulesChanged);
    if (microsoftSync)
        connect(&microsoftSync->status(), &MicrosoftSyncStatus::hiddenAccountIDsChanged, this,
            &TaskBoardState::rulesChanged);
}

TaskBoardState::~TaskBoardState() = default;

void TaskBoardState::storeChanged(const QSet<PersistentIdentifier> &identifiers)
{
    const QString &entity = entityOf<TodoTask>().name();
    QSet<TodoTask *> tasks;
    for (const PersistentIdentifier &id : identifiers) {
        if (id.entityName != entity)
            continue;
        // An identifier that no longer resolves to a task is skipped, so listeners get no null
        // pointers.
        if (TodoTask *task = m_workspace.context().model<TodoTask>(id))
            tasks.insert(task);
    }
    // Emitted even with an empty set: a renamed list or an edited note touches no task but can
    // still alter the title or the note rows.
    Q_EMIT changed(tasks);
}

// Looks the list up by id in the live query on each call, so a rename shows at once. Null means
// either that the scope is no list or that its list is gone; callers have to handle both.
TaskList *TaskBoardState::scopeList() const
{
    if (m_scope.kind() != TaskScope::Kind::list)
        return nullptr;
    const QList<TaskList *> &all = lists();
    const auto found = std::find_if(
        all.begin(), all.end(), [this](const TaskList *list) { return list->id() == m_scope.listID(); });
    return found == all.end() ? nullptr : *found;
}

QString TaskBoardState::title() const
{
    return title(m_scope, scopeList());
}

// Works from its arguments alone. A null list in a list scope gives the generic "List", which is
// what a board shows once its list has disappeared.
QString TaskBoardState::title(const TaskScope &scope, const TaskList *list)
{
    switch (scope.kind()) {
    case TaskScope::Kind::list:
        return list ? list->name() : tr("List");
    case TaskScope::Kind::tag:
        return QStringLiteral("#") + scope.tag();
    case TaskScope::Kind::inbox:
        return tr("Tasks");
    case TaskScope::Kind::today:
        return tr("My Day");
    case TaskScope::Kind::week:
        return tr("My Week");
    case TaskScope::Kind::upcoming:
        return tr("Upcoming");
    case TaskScope::Kind::important:
        return tr("Important");
    }
    return {};
}

TaskBoardState::EmptyState TaskBoardState::emptyState() const
{
    switch (m_scope.kind()) {
    case TaskScope::Kind::list:
        return { QStringLiteral("list.bullet"), tr("This list is empty"),
            tr("New tasks land at the bottom — press Ctrl+N.") };
    case TaskScope::Kind::tag:
        return { QStringLiteral("number"), tr("Nothing tagged #%1").arg(m_scope.tag()),
            tr("Add #%1 to a task title or a note to collect it here.").arg(m_scope.tag()) };
    case TaskScope::Kind::inbox:
        return { QStringLiteral("tray"), tr("No loose tasks"),
            tr("Tasks not filed under a list land here — Ctrl+Shift+N captures one from anywhere.") };
    case TaskScope::Kind::today:
        return { QStringLiteral("sun.max"), tr("Nothing in My Day"),
            tr("Add a task below, or open a task and switch on My Day.") };
    case TaskScope::Kind::week:
        return { QStringLiteral("calendar.day.timeline.left"), tr("Nothing this week"),
            tr("Tasks due this week appear on the board, day by day.") };
    case TaskScope::Kind::upcoming:
        return { QStringLiteral("calendar"), tr("Nothing scheduled"),
            tr("Tasks with a due date appear here, grouped by day.") };
    case TaskScope::Kind::important:
        return { QStringLiteral("star.circle"), tr("No important tasks"), tr("Star a task to keep it in view here.") };
    }
    return {};
}

bool TaskBoardState::canAddTasks() const
{
    // Only a list found to be the flagged e-mail list refuses new tasks. Boards without a list,
    // such as My Day, get null here and accept them.
    const TaskList *list = scopeList();
    return !list || !list->isFlaggedEmails();
}

QList<TodoTask *> TaskBoardState::visibleTasks() const
{
    // A list board shows its tasks even when their account is hidden; hiding affects only the
    // boards that gather tasks by other rules.
    if (m_scope.kind() == TaskScope::Kind::list || !m_microsoftSync)
        return tasks();
    return m_microsoftSync->status().withoutHiddenTasks(tasks());
}

// Splits the visible tasks in one pass. Either output may be null, which skips collecting and
// sorting that half; results are appended, so callers pass empty lists.
void TaskBoardState::partition(
    const QDateTime &now, const Calendar &calendar, QList<TodoTask *> *open, QList<TodoTask *> *completed) const
{
    const QList<TodoTask *> visible = visibleTasks();
    if (open)
        open->reserve(visible.size());
    // The live query of a list, the Inbox or Important already holds exactly
    // the scope's tasks; the others depend on the time or the title.
    const TaskScope::Kind kind = m_scope.kind();
    const bool queryIsExact
        = kind == TaskScope::Kind::list || kind == TaskScope::Kind::inbox || kind == TaskScope::Kind::important;
    // Built once before the loop, so that all tasks are judged against the same instant.
    const TaskScope::Matcher matcher(m_scope, now, calendar);
    for (TodoTask *task : visible) {
        QList<TodoTask *> *into = task->isCompleted() ? completed : open;
        if (into && (queryIsExact || matcher.contains(*task)))
            into->append(task);
    }
    // My Day and Upcoming keep the query's order whatever the setting says; for Upcoming, the day
    // sections are formed from that order later.
    const bool byDueDate = m_settings.defaultSorting() == DefaultSorting::dueDate
        && m_scope.kind() != TaskScope::Kind::today && m_scope.kind() != TaskScope::Kind::upcoming;
    if (open && byDueDate) {
        // Dated tasks come first, earliest due date leading, then undated ones; ties fall back to
        // the manual order. Tasks due on the 3rd, never and on the 1st come out as 1st, 3rd,
        // never.
        std::stable_sort(open->begin(), open->end(), [](const TodoTask *a, const TodoTask *b) {
            const std::optional<QDateTime> dueA = a->dueDate();
            const std::optional<QDateTime> dueB = b->dueDate();
            if (dueA.has_value() != dueB.has_value())
                return dueA.has_value();
            if (dueA && *dueA != *dueB)
                return *dueA < *dueB;
            return a->manualOrder() < b->manualOrder();
        });
    }
    if (completed) {
        const QDateTime distantPast = TaskDaySections::distantPast();
        // Latest completion first. A completed task without a completion time counts as
        // distantPast and sinks to the end: 10:00, none, 12:00 becomes 12:00, 10:00, none.
        std::stable_sort(completed->begin(), completed->end(), [&distantPast](const TodoTask *a, const TodoTask *b) {
            return a->completedAt().value_or(distantPast) > b->completedAt().value_or(distantPast);
        });
    }
}

QList<TodoTask *> TaskBoardState::openTasks(const QDateTime &now, const Calendar &calendar) const
{
    QList<TodoTask *> open;
    partition(now, calendar, &open, nullptr);
    return open;
}

QList<TodoTask *> TaskBoardState::completedTasks(const QDateTime &now, const Calendar &calendar) const
{
    QList<TodoTask *> completed;
    partition(now, calendar, nullptr, &completed);
    return completed;
}

// Returns each linked note once, in the order in which the tasks first mention it. Notes that are
// deleted or cannot be found are left out, and an empty title becomes "Untitled".
QList<TaskBoardState::RelatedNote> TaskBoardState::relatedNotes(const QList<TodoTask *> &tasks) const
{
    QList<RelatedNote> result;
    QSet<QUuid> seen;
    for (const TodoTask *task : tasks) {
        const std::optional<QUuid> noteID = task->noteID();
        if (!noteID || seen.contains(*noteID))
            continue;
        // Marked before the fetch, so that a missing or deleted note shared by several tasks is
        // looked up only once.
        seen.insert(*noteID);
        const QUuid id = *noteID;
        const QList<Note *> found = m_workspace.context().fetch(
            FetchDescriptor<Note> { [id](const Note &note) { return note.id() == id; }, {}, 1 });
        if (found.isEmpty() || found.first()->deletedAt())
            continue;
        const QString title = found.first()->title();
        result.append({ id, title.isEmpty() ? tr("Untitled") : title });
    }
    return result;
}

bool TaskBoardState::showsCompletedSection(qsizetype completedCount) const
{
    return completedCount > 0 && m_settings.completedTasksDisplay() == CompletedTasksDisplay::collapsedSection;
}

TodoTask *TaskBoardState::detailTask() const
{
    // Searches the query's full result rather than visibleTasks(), so neither a hidden account nor
    // the time-dependent matching narrows the candidates.
    return TaskRowActions::selectedTask(m_workspace, tasks());
}

void TaskBoardState::setTagFilter(TagContentFilter filter)
{
    // Setting the same filter again stays silent, which spares listeners a rebuild of all rows.
    if (filter == m_tagFilter)
        return;
    m_tagFilter = filter;
    Q_EMIT rulesChanged();
}

void TaskBoardState::setTaggedFiles(const QList<TaggedFile> &files)
{
    // Every reload of the linked folders may deliver an identical list; comparing by value keeps
    // the board still in that case.
    if (files == m_taggedFiles)
        return;
    m_taggedFiles = files;
    Q_EMIT rulesChanged();
}

QList<Note *> TaskBoardState::taggedNotes(const QString &tag) const
{
    if (!m_notes)
        return {};
    const QString wanted = tag.toLower();
    QList<Note *> notes;
    for (Note *note : m_notes->results()) {
        const QStringList tags = m_workspace.noteTags(*note);
        if (std::any_of(tags.cbegin(), tags.cend(), [&wanted](const QString &carried) { return sameTag(carried, wanted); }))
            notes.append(note);
    }
    // Most recently modified first; the stable sort leaves notes with equal times in query order.
    std::stable_sort(notes.begin(), notes.end(), [](const Note *a, const Note *b) { return a->modifiedAt() > b->modifiedAt(); });
    return notes;
}

bool TaskBoardState::hasTaggedNotesOrFiles() const
{
    if (m_scope.kind() != TaskScope::Kind::tag)
        return false;
    // Ignores the chosen chip: this tells whether the tag has notes or files at all, not whether
    // they are on show. The file check comes first because it is cheap, while taggedNotes() goes
    // through every live note.
    return !m_taggedFiles.isEmpty() || !taggedNotes(m_scope.tag()).isEmpty();
}

bool TaskBoardState::showsTaskSections() const
{
    return m_scope.kind() != TaskScope::Kind::tag || m_tagFilter != TagContentFilter::notesOnly;
}

QList<TaskBoardRow> TaskBoardState::rows(const QDateTime &now, const Calendar &calendar) const
{
    using Kind = TaskBoardRow::Kind;
    QList<TaskBoardRow> rows;
    const bool myDay = m_scope.kind() == TaskScope::Kind::today;
    rows.append({ .kind = Kind::title, .text = title() });
    if (myDay) {
        // The locale's long date without the year: "Tuesday, December 15",
        // "Dienstag, 15. Dezember".
        const QString date
            = LocaleDateFormat::formatDate(calendar.localDate(now), u"MMMMEEEEd", calendar.locale());
        rows.append({ .kind = Kind::dateLine, .text = date });
        rows.append({ .kind = Kind::summaryCard });
    }

    const bool tag = m_scope.kind() == TaskScope::Kind::tag;
    // The chips row carries the filter as a number in count, for example 1 for tasksOnly. A new
    // choice thus makes the row unequal to the old one while it remains the same item, and the
    // model repaints it in place.
    if (tag)
        rows.append({ .kind = Kind::tagChips, .count = int(m_tagFilter) });

    QList<TodoTask *> open;
    QList<TodoTask *> completed;
    partition(now, calendar, &open, &completed);
    rows.reserve(rows.size() + open.size() + completed.size() + 4);
    if (tag) {
        if (m_tagFilter != TagContentFilter::notesOnly && !open.isEmpty()) {
            rows.append({ .kind = Kind::sectionLabel, .text = tr("Tasks") });
            for (TodoTask *task : open)
                rows.append({ .kind = Kind::task, .task = task });
        }
    } else if (m_scope.kind() == TaskScope::Kind::upcoming) {
        for (const TaskDaySection &section : TaskDaySections::sections(open, now, calendar)) {
            // The section's id identifies the label, so its text can change, say when a day
            // passes, without the label becoming another item.
            rows.append({ .kind = Kind::sectionLabel, .text = section.title(now, calendar), .sectionID = section.id() });
            for (TodoTask *task : section.tasks)
                rows.append({ .kind = Kind::task, .task = task });
        }
    } else {
        for (TodoTask *task : open)
            rows.append({ .kind = Kind::task, .task = task });
    }

    // Computed once: the notes section below lists the same notes.
    const QList<Note *> notes = tag ? taggedNotes(m_scope.tag()) : QList<Note *> {};
    // Judged by what matches the scope, not by what the chip or the settings let through:
    // completed tasks keep this row away even while their section is not shown.
    if (open.isEmpty() && completed.isEmpty() && notes.isEmpty() && m_taggedFiles.isEmpty())
        rows.append({ .kind = Kind::emptyState });

    if (showsTaskSections() && showsCompletedSection(completed.size())) {
        // The header appears with the full count even when the section is folded; only the task
        // rows depend on showsCompleted().
        rows.append({ .kind = Kind::completedHeader, .count = int(completed.size()) });
        if (m_workspace.showsCompleted()) {
            for (TodoTask *task : completed)
                rows.append({ .kind = Kind::completedTask, .task = task });
        }
    }

    if (tag && m_tagFilter != TagContentFilter::tasksOnly && !(notes.isEmpty() && m_taggedFiles.isEmpty())) {
        rows.append({ .kind = Kind::sectionLabel, .text = tr("Notes") });
        for (const Note *note : notes) {
            rows.append({ .kind = Kind::taggedNote,
                .text = note->title().isEmpty() ? tr("Untitled") : note->title(),
                .noteID = note->id(),
                .location = SearchModel::notebookPath(*note) });
        }
        for (const TaggedFile &file : m_taggedFiles)
            rows.append({ .kind = Kind::taggedFile, .text = file.title, .location = file.folderName, .path = file.path });
    }

    if (myDay) {
        // Completed tasks count too, even when their rows are not shown. Open ones go first, so
        // their notes lead the list.
        const QList<RelatedNote> notes = relatedNotes(open + completed);
        if (!notes.isEmpty()) {
            rows.append({ .kind = Kind::sectionLabel, .text = tr("Related notes") });
            for (const RelatedNote &note : notes)
                rows.append({ .kind = Kind::relatedNote, .text = note.title, .noteID = note.id });
        }
    }
    return rows;
}

void TaskBoardState::submitNewTask()
{
    // A title of only blanks and tabs skips the AI path and goes to the plain command, as does
    // every title when no AI service is set.
    if (m_settings.aiService() && !chars::trimmedBlanksAndTabs(m_workspace.newTaskTitle()).isEmpty()) {
        // Raised before the signal, so that a directly connected receiver already sees the new
        // value. The title is passed untrimmed and is not cleared here.
        ++m_aiTrigger;
        Q_EMIT aiCaptureRequested(m_workspace.newTaskTitle());
        return;
    }
    m_workspace.taskCommands().addTaskFromNewTaskTitle();
}

void TaskBoardState::submitNewTaskDirectly()
{
    // Adds the typed title without the AI step. With no service set it does nothing, since
    // submitNewTask() already takes the direct way then.
    if (m_settings.aiService())
        m_workspace.taskCommands().addTaskFromNewTaskTitle();
}

} // namespace kelvo
