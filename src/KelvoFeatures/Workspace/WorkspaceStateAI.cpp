// WorkspaceState: what AI requests are told about the store, and the
// assistant's confirmed changes.

#include "KelvoFeatures/AI/MyDayBriefing.h"
#include "KelvoFeatures/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskCompletion.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

namespace kelvo {

namespace {

// The cap applies after open and completed tasks are joined, so completed ones are dropped first.
constexpr qsizetype assistantTaskLimit = 300;
constexpr qsizetype recentNoteTitleLimit = 200;
constexpr qsizetype briefingCandidateLimit = 300;
// Counts distinct notes whose content goes into the briefing, over all groups together. Tasks
// matched to a note beyond it still carry that note's title.
constexpr qsizetype briefingNoteLimit = 4;

// Without a limit the descriptor takes in every record outside the Trash. With one, the sort
// decides which records survive: the most recently modified.
template<typename T>
FetchDescriptor<T> notInTrashNewestFirst(std::optional<qsizetype> limit = std::nullopt)
{
    FetchDescriptor<T> descriptor;
    descriptor.predicate = [](const T &record) { return !record.deletedAt(); };
    descriptor.sortBy = { SortDescriptor<T>::by(&T::modifiedAt, Qt::DescendingOrder) };
    descriptor.fetchLimit = limit;
    return descriptor;
}

} // namespace

QStringList WorkspaceState::knownTags() const
{
    return collectTags(true);
}

// Returns open tasks before completed ones, each part with the latest modified first, because the
// split keeps the order of the fetch. With 280 open and 50 completed tasks, the result is the 280
// open ones and the 20 completed ones modified last.
QList<TodoTask *> WorkspaceState::assistantTaskSnapshots() const
{
    QList<TodoTask *> open;
    QList<TodoTask *> completed;
    // No fetch limit here: it would count completed tasks against open ones and could push older
    // open tasks out before the split.
    for (TodoTask *task : m_context.fetch(notInTrashNewestFirst<TodoTask>()))
        (task->isCompleted() ? completed : open).append(task);
    open.append(completed);
    if (open.size() > assistantTaskLimit)
        open.resize(assistantTaskLimit);
    return open;
}

QStringList WorkspaceState::listNames() const
{
    QStringList names;
    for (const TaskList *list : m_context.fetch<TaskList>())
        names.append(list->name());
    return names;
}

QList<NoteSnapshot> WorkspaceState::recentNoteTitles() const
{
    QList<NoteSnapshot> titles;
    for (const Note *note : recentNotes(recentNoteTitleLimit)) {
        NoteSnapshot snapshot;
        snapshot.title = note->title();
        if (const Notebook *notebook = note->notebook())
            snapshot.notebook = notebook->name();
        titles.append(snapshot);
    }
    return titles;
}

// The title comes from the stored note but the text from the editor's document, so edits not yet
// saved are included. Empty when no note is open, there is no document, or the note can no longer
// be fetched.
std::optional<OpenNoteContext> WorkspaceState::openNoteText() const
{
    if (!m_openNoteID || !m_document)
        return std::nullopt;
    const Note *note = fetchNote(*m_openNoteID);
    if (!note)
        return std::nullopt;
    return OpenNoteContext { note->title(), m_document->text() };
}

QList<Note *> WorkspaceState::recentNotes(qsizetype limit) const
{
    return m_context.fetch(notInTrashNewestFirst<Note>(limit));
}

// Puts each task into at most one group and keeps the order of the input within a group. The
// groups hold the same pointers as the input, not copies, so they are good only while the tasks
// live.
WorkspaceState::MyDayTaskGroups WorkspaceState::groupMyDayTasks(
    const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    MyDayTaskGroups groups;
    for (TodoTask *task : tasks) {
        // Checked here as well as in the fetch of makeMyDaySnapshot(), so a caller may pass a list
        // that still holds tasks from the Trash.
        if (task->deletedAt())
            continue;
        // No group means the task has no place in My Day, and it is left out altogether.
        const std::optional<MyDayGroup> group = myDayGroup(*task, now, calendar);
        if (!group)
            continue;
        switch (*group) {
        case MyDayGroup::overdue:
            groups.overdue.append(task);
            break;
        case MyDayGroup::dueToday:
            groups.dueToday.append(task);
            break;
        case MyDayGroup::carriedOver:
            groups.carriedOver.append(task);
            break;
        case MyDayGroup::dueTomorrow:
            groups.dueTomorrow.append(task);
            break;
        case MyDayGroup::completedRecently:
            groups.completedRecently.append(task);
            break;
        }
    }
    return groups;
}

// The variant without notes: tasks are converted without looking for a matching note, and the
// snapshot's notes are not filled. Completed tasks are reduced to their titles, as in
// makeMyDaySnapshot().
MyDaySnapshot WorkspaceState::myDayTaskGroups(
    const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    const MyDayTaskGroups groups = groupMyDayTasks(tasks, now, calendar);
    const auto briefing = [](const QList<TodoTask *> &group) {
        QList<MyDayTask> result;
        for (const TodoTask *task : group)
            result.append(MyDayTask::from(*task));
        return result;
    };
    MyDaySnapshot snapshot;
    snapshot.overdue = briefing(groups.overdue);
    snapshot.dueToday = briefing(groups.dueToday);
    snapshot.carriedOver = briefing(groups.carriedOver);
    snapshot.dueTomorrow = briefing(groups.dueTomorrow);
    for (const TodoTask *task : groups.completedRecently)
        snapshot.completedRecently.append(task->title());
    return snapshot;
}

// Converts one group and, where a task matches a candidate note, adds that note's title to it.
// `foldedTexts` has to be made from the same `candidates`. `collected` is carried from one group
// to the next, so the note limit spans all calls: if the overdue tasks match three distinct notes,
// the later groups can add just one more.
QList<MyDayTask> WorkspaceState::briefingTasks(const QList<TodoTask *> &group, const QList<Note *> &candidates,
    const QStringList &foldedTexts, bool collect, QList<Note *> &collected)
{
    QList<MyDayTask> tasks;
    for (const TodoTask *task : group) {
        Note *note = MyDayBriefing::briefingNote(*task, candidates, foldedTexts);
        if (!note) {
            tasks.append(MyDayTask::from(*task));
            continue;
        }
        // Two tasks that match the same note collect it once. The title below is added whether or
        // not the note was collected, so a task can name a note whose content is not in the
        // snapshot.
        if (collect && !collected.contains(note) && collected.size() < briefingNoteLimit)
            collected.append(note);
        tasks.append(MyDayTask::from(*task, myDayNoteTitle(note->title())));
    }
    return tasks;
}

// Groups the live tasks, matches them with recent notes and then copies the content of the
// collected notes. The order of the briefingTasks() calls is a priority: overdue, due today and
// carried over tasks claim the note places in that order.
MyDaySnapshot WorkspaceState::makeMyDaySnapshot(const QDateTime &now, const Calendar &calendar) const
{
    FetchDescriptor<TodoTask> live;
    live.predicate = [](const TodoTask &task) { return !task.deletedAt(); };
    const MyDayTaskGroups groups = groupMyDayTasks(m_context.fetch(live), now, calendar);
    const QList<Note *> candidates = recentNotes(briefingCandidateLimit);
    // Folded once and shared by the four groups, instead of again for each task.
    const QStringList folded = MyDayBriefing::foldedNoteTexts(candidates);

    MyDaySnapshot snapshot;
    QList<Note *> collected;
    snapshot.overdue = briefingTasks(groups.overdue, candidates, folded, true, collected);
    snapshot.dueToday = briefingTasks(groups.dueToday, candidates, folded, true, collected);
    snapshot.carriedOver = briefingTasks(groups.carriedOver, candidates, folded, true, collected);
    // Collects nothing: tasks due tomorrow name their notes but take no place from the more
    // pressing groups.
    snapshot.dueTomorrow = briefingTasks(groups.dueTomorrow, candidates, folded, false, collected);
    for (const TodoTask *task : groups.completedRecently)
        snapshot.completedRecently.append(task->title());
    for (const Note *note : std::as_const(collected))
        snapshot.notes.append(MyDayNote::from(note->title(), note->content()));
    return snapshot;
}

// Tries the named list first, then the list selected in the window. A name that matches nothing,
// or matches the flagged emails list, falls through to the selection rather than failing. Null
// means neither gave a usable list.
TaskList *WorkspaceState::captureTargetList(const std::optional<QString> &listName) const
{
    if (listName) {
        if (TaskList *list = listNamed(*listName); list && !list->isFlaggedEmails())
            return list;
    }
    // The kinds are checked before the list ID is read, since other selections have no list to
    // offer.
    if (m_selection.kind() == Selection::Kind::tasks && m_selection.scope().kind() == TaskScope::Kind::list) {
        if (TaskList *list = fetchList(m_selection.scope().listID()); list && !list->isFlaggedEmails())
            return list;
    }
    return nullptr;
}

// Returns null for a blank transcript, before anything is inserted. Otherwise the note is filed in
// the default notebook and saved before it is returned.
Note *WorkspaceState::createVoiceNote(const QString &transcript)
{
    const QString text = transcript.trimmed();
    if (text.isEmpty())
        return nullptr;
    const QDateTime now = this->now();
    const QLocale locale = Calendar::current().locale();
    const QString title = tr("Voice note — %1 %2")
                              .arg(locale.toString(Calendar::current().localDate(now), QLocale::ShortFormat),
                                  locale.toString(Calendar::current().toLocal(now).time(), QLocale::ShortFormat));
    Note *note = m_context.insert(std::make_shared<Note>(text, title));
    note->setNotebook(defaultNotebook());
    save();
    return note;
}

// Creates the note, one linked task per extracted item and a checklist line for each. The note
// goes in first with empty content because the tasks need its ID. Its real content is set last,
// when the markers are known.
void WorkspaceState::createVoiceNoteWithTasks(
    const QString &title, const QString &markdown, const QList<ExtractedTask> &tasks)
{
    const QString trimmedTitle = chars::trimmedBlanksAndTabs(title).toString();
    QString content = markdown.trimmed();
    Note *note = m_context.insert(std::make_shared<Note>(QString(), trimmedTitle.isEmpty() ? tr("Voice note") : trimmedTitle));
    note->setNotebook(defaultNotebook());

    const Calendar calendar = Calendar::current();
    QStringList lines;
    for (const ExtractedTask &extracted : tasks) {
        // The same marker goes into the checklist line and onto the task; with the note's ID, it
        // is what ties the two together.
        const QString marker = uuidString(QUuid::createUuid());
        // The title comes from the model: one line without comment marks
        // (the reply records are made that way), so the marker stays whole.
        lines.append(u"- [ ] " + extracted.title + u" <!-- kelvo:task:" + marker + u" -->");
        auto task = std::make_shared<TodoTask>(extracted.title);
        task->setNoteMarkerID(marker);
        task->setNoteID(note->id());
        // Due dates are whole days, so a parsed time of day is dropped. A due date that is missing
        // or can't be parsed leaves the task without one.
        if (const std::optional<QDateTime> due = extracted.parsedDueDate())
            task->setDueDate(calendar.startOfDay(*due));
        task->setManualOrder(nextTaskOrder());
        m_context.insert(task);
    }
    // A blank line separates the checklist from the text: "Plan" with two tasks becomes "Plan", an
    // empty line and two checklist lines.
    if (!lines.isEmpty())
        content += u"\n\n" + lines.join(u'\n');
    note->setContent(content);
    // Saved before the selection changes, so the note is complete in the store when it is opened.
    save();
    setSelection(Selection::note(note->id()));
}

// Compares whole names without regard to case, so "work" finds "Work" but not "Work items". If
// several lists match, the first one fetched wins; null if none does.
TaskList *WorkspaceState::listNamed(const QString &name) const
{
    for (TaskList *list : m_context.fetch<TaskList>()) {
        if (list->name().compare(name, Qt::CaseInsensitive) == 0)
            return list;
    }
    return nullptr;
}

// Applies the confirmed changes field by field. An absent field leaves the task as it is, while a
// field that is present with an empty value clears it.
void WorkspaceState::applyTaskChanges(const QList<std::pair<QUuid, TaskActionChange>> &changes)
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = this->now();
    for (const auto &[taskID, change] : changes) {
        // Fetched again: the proposal may have waited while the task was
        // deleted or moved to the Trash.
        TodoTask *task = fetchTask(taskID);
        if (!task || task->deletedAt())
            continue;
        // Two levels of optional: no `dueDate` means no change, and a `dueDate` without a value
        // removes the date. A date at 14:30 is stored as the start of that day.
        if (change.dueDate)
            task->setDueDate(change.dueDate->value() ? std::optional(calendar.startOfDay(*change.dueDate->value()))
                                                     : std::nullopt);
        // Unlike the due date, the reminder keeps its time of day.
        if (change.reminderDate)
            task->setReminderDate(change.reminderDate->value());
        // False clears the planned day whichever day it was, not just today.
        if (change.plannedToday)
            task->setPlannedFor(*change.plannedToday ? std::optional(calendar.startOfDay(now)) : std::nullopt);
        if (change.important)
            task->setIsImportant(*change.important);
        if (change.listName) {
            const std::optional<QString> &name = change.listName->value();
            // A null target has two meanings: an empty name asks to take the task out of its list,
            // while an unknown name has to be ignored. The condition below tells them apart by
            // checking `name` as well.
            TaskList *target = name ? listNamed(*name) : nullptr;
            // A name that matches no list leaves the list alone; so does a
            // move between local and Microsoft storage, which only a
            // confirmed manual move makes.
            if ((!name || target) && !needsSourceMove(*task, target))
                task->setList(target);
        }
        // Also moves the task to the front of assistantTaskSnapshots(), which sorts by this date.
        task->setModifiedAt(now);
        // Skipped when the task already is in the wanted state, so completing a task twice does
        // not produce a second follow-up. A returned task is inserted only if it belongs to no
        // context yet.
        if (change.completed && *change.completed != task->isCompleted()) {
            if (const std::shared_ptr<TodoTask> next = setCompleted(*task, *change.completed, now, calendar);
                next && !next->modelContext())
                m_context.insert(next);
            save();
        }
    }
    // Covers the changes that did not touch completion, which the save in the loop does not reach.
    save();
}

// Creates the confirmed new tasks and saves them together at the end. An entry whose title is
// blank after trimming is skipped without affecting the others.
void WorkspaceState::createPlannedTasks(const QList<TaskActionCreate> &creates)
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = this->now();
    for (const TaskActionCreate &create : creates) {
        const QString title = chars::trimmedBlanksAndTabs(create.title).toString();
        if (title.isEmpty())
            continue;
        auto task = std::make_shared<TodoTask>(title);
        task->setManualOrder(nextTaskOrder());
        if (create.dueDate)
            task->setDueDate(calendar.startOfDay(*create.dueDate));
        task->setReminderDate(create.reminderDate);
        task->setIsImportant(create.important);
        if (create.plannedToday)
            task->setPlannedFor(calendar.startOfDay(now));
        m_context.insert(task);
        // An unknown name or the flagged emails list leaves the task without a list. There is no
        // fallback to the selected list as in captureTargetList().
        if (create.listName) {
            if (TaskList *list = listNamed(*create.listName); list && !list->isFlaggedEmails())
                task->setList(list);
        }
    }
    save();
}

} // namespace kelvo
