// WorkspaceState: what AI requests are told about the store, and what their
// confirmed results change: tasks, the open note, new notes.

#include "AIKit/AIModelText.h"
#include "KelvoState/Workspace/MyDayBriefing.h"
#include "KelvoState/Workspace/TaskCaptureDraft.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "NotesEngine/TaskLineText.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QHash>

namespace kelvo {

namespace {

// Applied after open and completed tasks are joined, so completed tasks are the first to be cut.
constexpr qsizetype assistantTaskLimit = 300;
constexpr qsizetype recentNoteTitleLimit = 200;
constexpr qsizetype briefingCandidateLimit = 300;
// Bounds the notes whose content goes into a briefing, counted over all groups together. Tasks
// past the bound still carry their note's title.
constexpr qsizetype briefingNoteLimit = 4;

// A set deletedAt marks a record as being in the Trash. Leaving the limit out fetches every match.
// With a limit, the newest-first sort decides which records survive the cut.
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

// Splitting one newest-first fetch keeps that order inside both halves, and open tasks then go
// ahead of completed ones. With 280 open and 50 completed tasks, the result is the 280 open ones
// and the 20 most recently modified completed ones; with 310 open, no completed task is included.
QList<TodoTask *> WorkspaceState::assistantTaskSnapshots() const
{
    QList<TodoTask *> open;
    QList<TodoTask *> completed;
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
        // A note outside any notebook leaves the snapshot's notebook field as it was constructed.
        if (const Notebook *notebook = note->notebook())
            snapshot.notebook = notebook->name();
        titles.append(snapshot);
    }
    return titles;
}

std::optional<OpenNoteContext> WorkspaceState::openNoteText() const
{
    if (!m_openNoteID || !m_document)
        return std::nullopt;
    const Note *note = fetchNote(*m_openNoteID);
    if (!note)
        return std::nullopt;
    // The title comes from the stored note but the text from the live document, so edits not yet
    // written to the store are included.
    return OpenNoteContext { note->title(), m_document->text() };
}

QList<Note *> WorkspaceState::recentNotes(qsizetype limit) const
{
    return m_context.fetch(notInTrashNewestFirst<Note>(limit));
}

// Trashed tasks are skipped here, so callers may pass an unfiltered list. A task lands in one
// group at most, and each group keeps the order of the input. Tasks that the grouping places
// nowhere are dropped.
WorkspaceState::MyDayTaskGroups WorkspaceState::groupMyDayTasks(
    const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    MyDayTaskGroups groups;
    const MyDayGrouping grouping(now, calendar);
    for (TodoTask *task : tasks) {
        if (task->deletedAt())
            continue;
        const std::optional<MyDayGroup> group = grouping.groupOf(*task);
        if (!group)
            continue;
        // There is no default case: a new MyDayGroup value needs its own case here, or its tasks
        // vanish from both the counts and the briefing.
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

// Counts through the same grouping as the briefing, so the two agree when given the same tasks,
// time and calendar.
MyDayCounts WorkspaceState::myDayCounts(
    const QList<TodoTask *> &tasks, const QDateTime &now, const Calendar &calendar)
{
    const MyDayTaskGroups groups = groupMyDayTasks(tasks, now, calendar);
    return { .overdue = groups.overdue.size(),
        .dueToday = groups.dueToday.size(),
        .carriedOver = groups.carriedOver.size(),
        .completedRecently = groups.completedRecently.size(),
        .dueTomorrow = groups.dueTomorrow.size() };
}

// foldedTexts must be the folded texts of these same candidates, made once by the caller and
// reused for each group. collected is shared between the calls for the different groups, so both
// the duplicate check and the limit hold across the whole briefing.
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
        // If tasks resolve to notes A, A, B, C, D and E in turn, A to D are collected and E is
        // not, yet the task for E is still listed with E's title.
        if (collect && !collected.contains(note) && collected.size() < briefingNoteLimit)
            collected.append(note);
        tasks.append(MyDayTask::from(*task, myDayNoteTitle(note->title())));
    }
    return tasks;
}

MyDaySnapshot WorkspaceState::makeMyDaySnapshot(const QDateTime &now, const Calendar &calendar) const
{
    // Neither sorted nor limited: a task from any age may be overdue or due today, so a cut here
    // could lose it.
    FetchDescriptor<TodoTask> live;
    live.predicate = [](const TodoTask &task) { return !task.deletedAt(); };
    const MyDayTaskGroups groups = groupMyDayTasks(m_context.fetch(live), now, calendar);
    const QList<Note *> candidates = recentNotes(briefingCandidateLimit);
    const QStringList folded = MyDayBriefing::foldedNoteTexts(candidates);

    MyDaySnapshot snapshot;
    QList<Note *> collected;
    // The order of these calls sets the priority for the few note places: overdue tasks claim them
    // first, then those due today, then those carried over.
    snapshot.overdue = briefingTasks(groups.overdue, candidates, folded, true, collected);
    snapshot.dueToday = briefingTasks(groups.dueToday, candidates, folded, true, collected);
    snapshot.carriedOver = briefingTasks(groups.carriedOver, candidates, folded, true, collected);
    // Passing false lets tomorrow's tasks name their notes without taking up note places or adding
    // note content.
    snapshot.dueTomorrow = briefingTasks(groups.dueTomorrow, candidates, folded, false, collected);
    for (const TodoTask *task : groups.completedRecently)
        snapshot.completedRecently.append(task->title());
    for (const Note *note : std::as_const(collected))
        snapshot.notes.append(MyDayNote::from(note->title(), note->content()));
    return snapshot;
}

// A usable list named by the request wins. If the name is absent, unknown or that of the
// flagged-emails list, the list selected in the window is tried under the same exclusion. Null
// means neither gave a target.
TaskList *WorkspaceState::captureTargetList(const std::optional<QString> &listName) const
{
    if (listName) {
        if (TaskList *list = listNamed(*listName); list && !list->isFlaggedEmails())
            return list;
    }
    if (m_selection.kind() == Selection::Kind::tasks && m_selection.scope().kind() == TaskScope::Kind::list) {
        if (TaskList *list = fetchList(m_selection.scope().listID()); list && !list->isFlaggedEmails())
            return list;
    }
    return nullptr;
}

// Returns null and stores nothing when the transcript is blank. The new note is saved but not
// selected; that is left to the caller.
Note *WorkspaceState::createVoiceNote(const QString &transcript)
{
    const QString text = transcript.trimmed();
    if (text.isEmpty())
        return nullptr;
    // Read once, so that the date and the time in the title belong to the same moment, even around
    // midnight.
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

void WorkspaceState::createVoiceNoteWithTasks(
    const QString &title, const QString &markdown, const QList<ExtractedTask> &tasks)
{
    const QString trimmedTitle = chars::trimmedBlanksAndTabs(title).toString();
    QString content = markdown.trimmed();
    // Inserted with empty content first, because the tasks need the note's id and the content
    // needs the tasks' lines. The single save below stores the note together with its tasks.
    Note *note = m_context.insert(std::make_shared<Note>(QString(), trimmedTitle.isEmpty() ? tr("Voice note") : trimmedTitle));
    note->setNotebook(defaultNotebook());
    QStringList lines;
    for (const ExtractedTask &extracted : tasks)
        lines.append(insertNoteTask(extracted, note->id()));
    if (!lines.isEmpty())
        content += u"\n\n" + lines.join(u'\n');
    note->setContent(content);
    save();
    setSelection(Selection::note(note->id()));
}

// Makes the task and returns the Markdown line that stands for it; both carry the same marker,
// which ties them together. The caller must put the line into the text of the note noteID and save
// the context, as neither happens here.
QString WorkspaceState::insertNoteTask(const ExtractedTask &extracted, const QUuid &noteID)
{
    const QString marker = uuidString(QUuid::createUuid());
    // The title comes from a model: one line without marker text, so that
    // the line stays one line bound to its own marker.
    const QString title = TaskLineText::safeTitle(extracted.title);
    auto task = std::make_shared<TodoTask>(title);
    task->setNoteMarkerID(marker);
    task->setNoteID(noteID);
    // A due date that can't be parsed leaves the task without one. Due dates are kept as the start
    // of the day, so any time of day is dropped.
    if (const std::optional<QDateTime> due = extracted.parsedDueDate())
        task->setDueDate(Calendar::current().startOfDay(*due));
    task->setManualOrder(nextTaskOrder());
    m_context.insert(task);
    return TaskLineText::line(title, false, marker);
}

QString WorkspaceState::switchedNotesMessage()
{
    return tr("You switched notes while AI was working — nothing was added.");
}

// A request without a target id is never stale. One with an id is stale when another note, or
// none, is open. Being stale also sets the error message, so callers test this last, after the
// conditions that should end the call silently.
bool WorkspaceState::isStaleTarget(const std::optional<QUuid> &targetNoteID)
{
    if (!targetNoteID || targetNoteID == m_openNoteID)
        return false;
    setLastErrorMessage(switchedNotesMessage());
    return true;
}

// Callers must have checked m_document, which is dereferenced here without a test.
void WorkspaceState::appendToOpenDocument(const QString &block)
{
    MarkdownDocument &document = *m_document;
    // Comparing the text before and after is how this method learns whether the editor took the
    // block.
    const QString before = document.text();
    // Shown in an editor, the block is an edit of the editor's own, which
    // Undo takes back and which is saved like typing.
    if (m_editor->isEditing(&document))
        m_editor->appendText(block);
    if (document.text() != before)
        return;
    // No editor took it (none shows the document, or it is read-only): the
    // block goes into the document, which is stored at once, so that a
    // confirmed result is never lost.
    const QString separator = !before.isEmpty() && !before.endsWith(u'\n') ? QStringLiteral("\n") : QString();
    // The block always starts on its own line and ends with a line break: "abc" and "abc\n" both
    // become "abc\n" + block + "\n", and an empty document becomes block + "\n".
    document.setText(before + separator + block + u'\n');
    if (const std::optional<DocumentError> error = document.save())
        reportDocumentSaveFailure(error->message);
}

// Writes only lines with markers; the sync pass turns them into tasks. The lines don't carry due
// dates, so these are kept aside by marker and set afterwards. The order append, sync, fetch is
// therefore required: before the sync there is no task to find.
void WorkspaceState::insertExtractedTasks(
    const QList<ExtractedTask> &tasks, const std::optional<QUuid> &targetNoteID)
{
    if (!m_openNoteID || !m_document || tasks.isEmpty() || isStaleTarget(targetNoteID))
        return;
    const Calendar calendar = Calendar::current();
    QStringList lines;
    // Looked up below with the task's marker in upper case, so the keys must be upper case too.
    QHash<QString, QDateTime> dueDates; // by marker id
    for (const ExtractedTask &extracted : tasks) {
        const QString marker = uuidString(QUuid::createUuid());
        lines.append(TaskLineText::line(extracted.title, false, marker));
        if (const std::optional<QDateTime> due = extracted.parsedDueDate())
            dueDates.insert(marker, calendar.startOfDay(*due));
    }
    appendToOpenDocument(lines.join(u'\n'));
    // The pass makes the lines' tasks now, not after the typing pause.
    syncTasksFromOpenNote();
    if (dueDates.isEmpty())
        return;
    FetchDescriptor<TodoTask> bound;
    // Capturing by reference is fine because the fetch runs while dueDates is still in scope. The
    // marker is optional and is tested before it is read.
    bound.predicate = [&dueDates](const TodoTask &task) {
        return task.noteMarkerID() && dueDates.contains(task.noteMarkerID()->toUpper());
    };
    for (TodoTask *task : m_context.fetch(bound))
        task->setDueDate(dueDates.value(task->noteMarkerID()->toUpper()));
    save();
}

// The tags "work" and "home" are appended as the one line "#work #home".
void WorkspaceState::insertSuggestedTags(const QStringList &tags, const std::optional<QUuid> &targetNoteID)
{
    if (!m_document || tags.isEmpty() || isStaleTarget(targetNoteID))
        return;
    QStringList words;
    for (const QString &tag : tags)
        words.append(u'#' + tag);
    appendToOpenDocument(words.join(u' '));
}

// Unlike insertExtractedTasks, this creates the tasks itself, due dates included, and then writes
// their lines. Document and context are both saved before the sync pass, which thus meets lines
// whose tasks already exist.
void WorkspaceState::appendDrawingConversion(
    const QString &markdown, const QList<ExtractedTask> &tasks, const std::optional<QUuid> &targetNoteID)
{
    if (!m_openNoteID || !fetchNote(*m_openNoteID) || !m_document || isStaleTarget(targetNoteID))
        return;
    QStringList lines;
    for (const ExtractedTask &extracted : tasks)
        lines.append(insertNoteTask(extracted, *m_openNoteID));
    // Blank lines separate the existing text, the converted Markdown and the block of task lines.
    QString text = m_document->text() + u"\n\n" + markdown.trimmed();
    if (!lines.isEmpty())
        text += u"\n\n" + lines.join(u'\n');
    m_document->setText(text);
    if (const std::optional<DocumentError> error = m_document->save())
        reportDocumentSaveFailure(error->message);
    save();
    syncTasksFromOpenNote();
}

// Compares the whole name without regard to case: "work" finds "Work" but not "Work 2". If several
// lists match, the first one fetched wins; null means none did.
TaskList *WorkspaceState::listNamed(const QString &name) const
{
    for (TaskList *list : m_context.fetch<TaskList>()) {
        if (list->name().compare(name, Qt::CaseInsensitive) == 0)
            return list;
    }
    return nullptr;
}

// An unset field in a change leaves the task's value alone. Due date, reminder and list name hold
// a second optional inside, where an empty value means clear. All changes share one save at the
// end.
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
        // Three outcomes: no change requested keeps the date, a requested empty value removes it,
        // and a requested date is cut to the start of its day.
        if (change.dueDate)
            task->setDueDate(change.dueDate->value() ? std::optional(calendar.startOfDay(*change.dueDate->value()))
                                                     : std::nullopt);
        // Stored as given, since a reminder needs its time of day.
        if (change.reminderDate)
            task->setReminderDate(change.reminderDate->value());
        if (change.plannedToday)
            task->setPlannedFor(*change.plannedToday ? std::optional(calendar.startOfDay(now)) : std::nullopt);
        if (change.important)
            task->setIsImportant(*change.important);
        if (change.listName) {
            const std::optional<QString> &name = change.listName->value();
            // A requested empty name gives a null target, which takes the task out of its list. A
            // null target from an unknown name has to be told apart from that, hence the test of
            // name below.
            TaskList *target = name ? listNamed(*name) : nullptr;
            // A name that matches no list leaves the list alone; so does a
            // move between local and Microsoft storage, which only a
            // confirmed manual move makes.
            if ((!name || target) && !needsSourceMove(*task, target))
                task->setList(target);
        }
        task->setModifiedAt(now);
        // Skipped when the task is already in the requested state, so that completing a completed
        // task doesn't run the completion step again.
        if (change.completed && *change.completed != task->isCompleted())
            setTaskCompleted(*task, *change.completed);
    }
    save();
}

void WorkspaceState::createPlannedTasks(const QList<TaskActionCreate> &creates)
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = this->now();
    for (const TaskActionCreate &create : creates) {
        const QString title = chars::trimmedBlanksAndTabs(create.title).toString();
        // A blank title drops just this entry; the remaining ones are still created.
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
        if (create.listName) {
            // An unknown name or the flagged-emails list doesn't stop the creation: the task
            // stays, without a list.
            if (TaskList *list = listNamed(*create.listName); list && !list->isFlaggedEmails())
                task->setList(list);
        }
    }
    save();
}

void WorkspaceState::createCapturedTask(const TaskCaptureDraft &draft)
{
    // The card's title field may hold line breaks; a task title holds none.
    QString title = chars::trimmedBlanksAndTabs(AIModelText::cleanTitle(draft.title)).toString();
    // Returns before the new-task field is cleared at the end, so what the user typed there stays.
    if (title.isEmpty())
        return;
    // The tags are read from the title again in each round, because the title grows. For "Buy
    // milk" with the tags "Home" and "home", the first round gives "Buy milk #Home" and the second
    // finds the tag present and adds nothing.
    for (const QString &tag : draft.tags) {
        if (!extractTags(title).contains(tag.toLower()))
            title += u" #" + tag;
    }
    auto task = std::make_shared<TodoTask>(title);
    task->setManualOrder(nextTaskOrder());
    if (draft.dueDate)
        task->setDueDate(Calendar::current().startOfDay(*draft.dueDate));
    task->setReminderDate(draft.reminderDate);
    task->setIsImportant(draft.important);
    m_context.insert(task);
    if (draft.listName) {
        if (TaskList *list = listNamed(*draft.listName); list && !list->isFlaggedEmails())
            task->setList(list);
    }
    save();
    setNewTaskTitle(QString());
}

// Expects the tag without its "#". If the title already has it in any letter case, nothing
// changes, the modification time included.
void WorkspaceState::addTag(const QString &tag, TodoTask &task)
{
    if (extractTags(task.title()).contains(tag.toLower()))
        return;
    task.setTitle(task.title() + u" #" + tag);
    task.setModifiedAt(now());
    // Must follow setTitle, since it works from the task and has to see the new title.
    updateNoteTaskTitle(task);
    save();
}

} // namespace kelvo
