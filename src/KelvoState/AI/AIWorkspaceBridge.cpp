/*
 * Supplies AI requests with workspace data and writes their confirmed results back. The reading
 * side takes tasks, lists, notes and the open document's text from the model context and the
 * workspace without changing them. The writing side has two routes to a task bound to a note:
 * insert the task row together with its marked line, or append the marked line and let the
 * workspace's sync make the row. Results meant for the open note first pass isStaleTarget(), which
 * turns them away when another note has been opened since the request. Appended blocks go through
 * the editor where one takes them, else straight into the document.
 */
#include "KelvoState/AI/AIWorkspaceBridge.h"

#include "AIKit/AIModelText.h"
#include "KelvoState/Workspace/MyDayBriefing.h"
#include "KelvoState/Workspace/MyDayGroups.h"
#include "KelvoState/Workspace/TaskCaptureDraft.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/TaskCommands.h"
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

// Counts open and completed tasks together, and is applied only after the open ones have been
// moved to the front.
constexpr qsizetype assistantTaskLimit = 300;
constexpr qsizetype recentNoteTitleLimit = 200;
// Bounds how many recent notes are searched for a match with a task; briefingNoteLimit bounds how
// many of the matched ones contribute their content.
constexpr qsizetype briefingCandidateLimit = 300;
constexpr qsizetype briefingNoteLimit = 4;

// Shared by tasks and notes. The limit cuts after the sort by modification time, so it keeps the
// most recently changed records. Leaving it out fetches all of them, as assistantTaskSnapshots()
// needs, because it regroups before it cuts.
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

AIWorkspaceBridge::AIWorkspaceBridge(WorkspaceState &workspace)
    : m_workspace(workspace)
{ }

QStringList AIWorkspaceBridge::knownTags() const
{
    return m_workspace.collectTags(true);
}

// Open tasks come first, then completed ones, each group keeping its newest-first order. With 250
// open and 100 completed tasks, all the open ones and the 50 latest completed ones remain; with
// 320 open, no completed task is included.
QList<TodoTask *> AIWorkspaceBridge::assistantTaskSnapshots() const
{
    QList<TodoTask *> open;
    QList<TodoTask *> completed;
    for (TodoTask *task : m_workspace.context().fetch(notInTrashNewestFirst<TodoTask>()))
        (task->isCompleted() ? completed : open).append(task);
    open.append(completed);
    // The check matters: resizing a shorter list to the limit would fill it up with null pointers.
    if (open.size() > assistantTaskLimit)
        open.resize(assistantTaskLimit);
    return open;
}

QStringList AIWorkspaceBridge::listNames() const
{
    QStringList names;
    for (const TaskList *list : m_workspace.context().fetch<TaskList>())
        names.append(list->name());
    return names;
}

QList<NoteSnapshot> AIWorkspaceBridge::recentNoteTitles() const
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

// The title is the stored note's, but the text is the document's as it stands in memory, so edits
// not yet stored are included. Empty when no note is open, as with a plain file, or when the note
// can no longer be fetched.
std::optional<OpenNoteContext> AIWorkspaceBridge::openNoteText() const
{
    if (!m_workspace.openNoteID() || !m_workspace.document())
        return std::nullopt;
    const Note *note = m_workspace.fetchNote(*m_workspace.openNoteID());
    if (!note)
        return std::nullopt;
    return OpenNoteContext { note->title(), m_workspace.document()->text() };
}

QList<Note *> AIWorkspaceBridge::recentNotes(qsizetype limit) const
{
    return m_workspace.context().fetch(notInTrashNewestFirst<Note>(limit));
}

// Turns one group into briefing rows and gives a row its note's title when a candidate matches.
// `foldedTexts` must be made from the same `candidates` list. `collected` is carried from call to
// call, so the order of the calls decides which notes fill it.
QList<MyDayTask> AIWorkspaceBridge::briefingTasks(const QList<TodoTask *> &group, const QList<Note *> &candidates,
    const QStringList &foldedTexts, bool collect, QList<Note *> &collected)
{
    QList<MyDayTask> tasks;
    for (const TodoTask *task : group) {
        Note *note = MyDayBriefing::briefingNote(*task, candidates, foldedTexts);
        if (!note) {
            tasks.append(MyDayTask::from(*task));
            continue;
        }
        // A full list stops only the collecting: tasks matched to a fifth note still show that
        // note's title, but its content is not sent. A note shared by several tasks is collected
        // once.
        if (collect && !collected.contains(note) && collected.size() < briefingNoteLimit)
            collected.append(note);
        tasks.append(MyDayTask::from(*task, myDayNoteTitle(note->title())));
    }
    return tasks;
}

MyDaySnapshot AIWorkspaceBridge::makeMyDaySnapshot(const QDateTime &now, const Calendar &calendar) const
{
    FetchDescriptor<TodoTask> live;
    live.predicate = [](const TodoTask &task) { return !task.deletedAt(); };
    const MyDayTaskGroups groups = groupMyDayTasks(m_workspace.context().fetch(live), now, calendar);
    const QList<Note *> candidates = recentNotes(briefingCandidateLimit);
    // Folded once and passed to all four groups, so the note texts are not processed again for
    // each.
    const QStringList folded = MyDayBriefing::foldedNoteTexts(candidates);

    MyDaySnapshot snapshot;
    QList<Note *> collected;
    // The most pressing group goes first because it has first claim on the four places. If overdue
    // tasks match three notes and today's tasks match two others, only the first of those two is
    // still collected.
    snapshot.overdue = briefingTasks(groups.overdue, candidates, folded, true, collected);
    snapshot.dueToday = briefingTasks(groups.dueToday, candidates, folded, true, collected);
    snapshot.carriedOver = briefingTasks(groups.carriedOver, candidates, folded, true, collected);
    // Tomorrow's tasks may name their notes but never take one of the places for content.
    snapshot.dueTomorrow = briefingTasks(groups.dueTomorrow, candidates, folded, false, collected);
    for (const TodoTask *task : groups.completedRecently)
        snapshot.completedRecently.append(task->title());
    for (const Note *note : std::as_const(collected))
        snapshot.notes.append(MyDayNote::from(note->title(), note->content()));
    return snapshot;
}

// Picks the list in two steps: the named one, then the one selected in the window. A name that is
// unknown, or that belongs to the flagged-emails list, falls through to the selection instead of
// ending the search. Null means that neither step gave a usable list.
TaskList *AIWorkspaceBridge::captureTargetList(const std::optional<QString> &listName) const
{
    if (listName) {
        if (TaskList *list = listNamed(*listName); list && !list->isFlaggedEmails())
            return list;
    }
    const WorkspaceSelection &selection = m_workspace.selection();
    if (selection.kind() == WorkspaceSelection::Kind::tasks && selection.scope().kind() == TaskScope::Kind::list) {
        if (TaskList *list = m_workspace.fetchList(selection.scope().listID()); list && !list->isFlaggedEmails())
            return list;
    }
    return nullptr;
}

// A transcript of nothing but white space gives null and leaves the workspace untouched. The
// context keeps the inserted note; the caller gets a plain pointer and does not own it.
Note *AIWorkspaceBridge::createVoiceNote(const QString &transcript)
{
    const QString text = transcript.trimmed();
    if (text.isEmpty())
        return nullptr;
    // Read once, so that the date and the time in the title belong to the same moment, even around
    // midnight.
    const QDateTime now = m_workspace.now();
    const QLocale locale = Calendar::current().locale();
    const QString title = tr("Voice note — %1 %2")
                              .arg(locale.toString(Calendar::current().localDate(now), QLocale::ShortFormat),
                                  locale.toString(Calendar::current().toLocal(now).time(), QLocale::ShortFormat));
    Note *note = m_workspace.context().insert(std::make_shared<Note>(text, title));
    note->setNotebook(m_workspace.defaultNotebook());
    m_workspace.save();
    return note;
}

void AIWorkspaceBridge::createVoiceNoteWithTasks(
    const QString &title, const QString &markdown, const QList<ExtractedTask> &tasks)
{
    const QString trimmedTitle = chars::trimmedBlanksAndTabs(title).toString();
    QString content = markdown.trimmed();
    // Inserted with empty content first, because the task rows need the note's id and the content
    // in turn needs the lines those rows produce.
    Note *note = m_workspace.context().insert(
        std::make_shared<Note>(QString(), trimmedTitle.isEmpty() ? tr("Voice note") : trimmedTitle));
    note->setNotebook(m_workspace.defaultNotebook());
    QStringList lines;
    for (const ExtractedTask &extracted : tasks)
        lines.append(insertNoteTask(extracted, note->id()));
    if (!lines.isEmpty())
        content += u"\n\n" + lines.join(u'\n');
    note->setContent(content);
    // Note and tasks are stored in a single save, before the selection moves to the new note.
    m_workspace.save();
    m_workspace.setSelection(WorkspaceSelection::note(note->id()));
}

// Makes the task row and returns the note line carrying the same marker. The caller has to put
// that line into the note named by `noteID` and save the context; without the line the row would
// be bound to a marker that the note lacks.
QString AIWorkspaceBridge::insertNoteTask(const ExtractedTask &extracted, const QUuid &noteID)
{
    const QString marker = uuidString(QUuid::createUuid());
    // The title comes from a model: one line without marker text, so that
    // the line stays one line bound to its own marker.
    const QString title = TaskLineText::safeTitle(extracted.title);
    auto task = std::make_shared<TodoTask>(title);
    task->setNoteMarkerID(marker);
    task->setNoteID(noteID);
    if (const std::optional<QDateTime> due = extracted.parsedDueDate())
        task->setDueDate(Calendar::current().startOfDay(*due));
    task->setManualOrder(m_workspace.taskCommands().nextTaskOrder());
    m_workspace.context().insert(task);
    return TaskLineText::line(title, false, marker);
}

QString AIWorkspaceBridge::switchedNotesMessage()
{
    return tr("You switched notes while AI was working — nothing was added.");
}

// A result without a target is never stale. One with a target is stale when a different note, or
// none, is open, and then the message is set as a side effect. Callers therefore test this last,
// after the checks that return silently, so the user hears of a switch only when there was
// something to add.
bool AIWorkspaceBridge::isStaleTarget(const std::optional<QUuid> &targetNoteID)
{
    if (!targetNoteID || targetNoteID == m_workspace.openNoteID())
        return false;
    m_workspace.setLastErrorMessage(switchedNotesMessage());
    return true;
}

// The caller must have checked that a document is open. `block` must not be empty, since whether
// the editor took it is judged by comparing the text before and after.
void AIWorkspaceBridge::appendToOpenDocument(const QString &block)
{
    MarkdownDocument &document = *m_workspace.document();
    const QString before = document.text();
    // Shown in an editor, the block is an edit of the editor's own, which
    // Undo takes back and which is saved like typing.
    if (m_workspace.editor()->isEditing(&document))
        m_workspace.editor()->appendText(block);
    if (document.text() != before)
        return;
    // No editor took it (none shows the document, or it is read-only): the
    // block goes into the document, which is stored at once, so that a
    // confirmed result is never lost.
    const QString separator = !before.isEmpty() && !before.endsWith(u'\n') ? QStringLiteral("\n") : QString();
    // Puts the block on a line of its own: "abc" and "abc\n" both become "abc\n", the block and a
    // line break, while an empty document gets no leading break.
    document.setText(before + separator + block + u'\n');
    if (const std::optional<DocumentError> error = document.save())
        m_workspace.reportDocumentSaveFailure(error->message);
}

// Writes only the lines and leaves the rows to the sync. The lines do not carry due dates, so
// these are remembered by marker and set once the sync has made the tasks.
void AIWorkspaceBridge::insertExtractedTasks(
    const QList<ExtractedTask> &tasks, const std::optional<QUuid> &targetNoteID)
{
    if (!m_workspace.openNoteID() || !m_workspace.document() || tasks.isEmpty() || isStaleTarget(targetNoteID))
        return;
    const Calendar calendar = Calendar::current();
    QStringList lines;
    QHash<QString, QDateTime> dueDates; // by marker id
    for (const ExtractedTask &extracted : tasks) {
        const QString marker = uuidString(QUuid::createUuid());
        lines.append(TaskLineText::line(extracted.title, false, marker));
        if (const std::optional<QDateTime> due = extracted.parsedDueDate())
            dueDates.insert(marker, calendar.startOfDay(*due));
    }
    appendToOpenDocument(lines.join(u'\n'));
    // The pass makes the lines' tasks now, not after the typing pause.
    m_workspace.syncTasksFromOpenNote();
    if (dueDates.isEmpty())
        return;
    FetchDescriptor<TodoTask> bound;
    // The lookup uses the marker in upper case, so the keys of `dueDates` must be upper case too.
    // The map is captured by reference and has to outlive the fetch.
    bound.predicate = [&dueDates](const TodoTask &task) {
        return task.noteMarkerID() && dueDates.contains(task.noteMarkerID()->toUpper());
    };
    for (TodoTask *task : m_workspace.context().fetch(bound))
        task->setDueDate(dueDates.value(task->noteMarkerID()->toUpper()));
    m_workspace.save();
}

// An open document is enough when the result names no note, so tags can also be added to a file.
// The tags "work" and "home" become the line "#work #home".
void AIWorkspaceBridge::insertSuggestedTags(const QStringList &tags, const std::optional<QUuid> &targetNoteID)
{
    if (!m_workspace.document() || tags.isEmpty() || isStaleTarget(targetNoteID))
        return;
    QStringList words;
    for (const QString &tag : tags)
        words.append(u'#' + tag);
    appendToOpenDocument(words.join(u' '));
}

// Unlike insertExtractedTasks(), this makes the task rows itself, due dates included, and sets the
// document's text directly instead of offering it to the editor.
void AIWorkspaceBridge::appendDrawingConversion(
    const QString &markdown, const QList<ExtractedTask> &tasks, const std::optional<QUuid> &targetNoteID)
{
    const std::optional<QUuid> &openNoteID = m_workspace.openNoteID();
    if (!openNoteID || !m_workspace.fetchNote(*openNoteID) || !m_workspace.document() || isStaleTarget(targetNoteID))
        return;
    QStringList lines;
    for (const ExtractedTask &extracted : tasks)
        lines.append(insertNoteTask(extracted, *openNoteID));
    MarkdownDocument &document = *m_workspace.document();
    QString text = document.text() + u"\n\n" + markdown.trimmed();
    if (!lines.isEmpty())
        text += u"\n\n" + lines.join(u'\n');
    document.setText(text);
    // A failed document save is reported but does not stop the method: the task rows are still
    // saved and the sync still runs. The sync comes last, when rows and lines with matching
    // markers are both in place.
    if (const std::optional<DocumentError> error = document.save())
        m_workspace.reportDocumentSaveFailure(error->message);
    m_workspace.save();
    m_workspace.syncTasksFromOpenNote();
}

// Ignores case and returns the first match in fetch order, so of "Home" and "home" only one can be
// reached. The flagged-emails list can be returned as well; callers that must not add to it check
// for that themselves.
TaskList *AIWorkspaceBridge::listNamed(const QString &name) const
{
    for (TaskList *list : m_workspace.context().fetch<TaskList>()) {
        if (list->name().compare(name, Qt::CaseInsensitive) == 0)
            return list;
    }
    return nullptr;
}

// Each field of a change is optional, and an absent one leaves the task's value alone. Due date,
// reminder and list hold a second optional inside: present but empty means clear. So a missing
// dueDate keeps the date, an empty one removes it, and a filled one is set to the start of that
// day.
void AIWorkspaceBridge::applyTaskChanges(const QList<std::pair<QUuid, TaskActionChange>> &changes)
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = m_workspace.now();
    for (const auto &[taskID, change] : changes) {
        // Fetched again: the proposal may have waited while the task was
        // deleted or moved to the Trash.
        TodoTask *task = m_workspace.fetchTask(taskID);
        if (!task || task->deletedAt())
            continue;
        if (change.dueDate)
            task->setDueDate(change.dueDate->value() ? std::optional(calendar.startOfDay(*change.dueDate->value()))
                                                     : std::nullopt);
        if (change.reminderDate)
            task->setReminderDate(change.reminderDate->value());
        // False clears any planned day, not just today's.
        if (change.plannedToday)
            task->setPlannedFor(*change.plannedToday ? std::optional(calendar.startOfDay(now)) : std::nullopt);
        if (change.important)
            task->setIsImportant(*change.important);
        if (change.listName) {
            const std::optional<QString> &name = change.listName->value();
            TaskList *target = name ? listNamed(*name) : nullptr;
            // A name that matches no list leaves the list alone; so does a
            // move between local and Microsoft storage, which only a
            // confirmed manual move makes.
            if ((!name || target) && !m_workspace.taskCommands().needsSourceMove(*task, target))
                task->setList(target);
        }
        // Set for each task reached, even if its only change was a list name that matched nothing.
        // It moves the task to the front of the newest-first order used for the assistant.
        task->setModifiedAt(now);
        // Completion goes through the task commands, not a plain setter, and only when the state
        // really differs, so a task already completed is not completed a second time.
        if (change.completed && *change.completed != task->isCompleted())
            m_workspace.taskCommands().setTaskCompleted(*task, *change.completed);
    }
    m_workspace.save();
}

// Skips entries with a blank title and saves once for the whole batch. An unknown list name does
// not drop the task; it is created without a list. Due and planned dates are cut to the start of
// the day, whereas the reminder keeps its time.
void AIWorkspaceBridge::createPlannedTasks(const QList<TaskActionCreate> &creates)
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = m_workspace.now();
    for (const TaskActionCreate &create : creates) {
        const QString title = chars::trimmedBlanksAndTabs(create.title).toString();
        if (title.isEmpty())
            continue;
        auto task = std::make_shared<TodoTask>(title);
        task->setManualOrder(m_workspace.taskCommands().nextTaskOrder());
        if (create.dueDate)
            task->setDueDate(calendar.startOfDay(*create.dueDate));
        task->setReminderDate(create.reminderDate);
        task->setIsImportant(create.important);
        if (create.plannedToday)
            task->setPlannedFor(calendar.startOfDay(now));
        m_workspace.context().insert(task);
        if (create.listName) {
            if (TaskList *list = listNamed(*create.listName); list && !list->isFlaggedEmails())
                task->setList(list);
        }
    }
    m_workspace.save();
}

void AIWorkspaceBridge::createCapturedTask(const TaskCaptureDraft &draft, const QString &sent)
{
    // The card's title field may hold line breaks; a task title holds none.
    QString title = chars::trimmedBlanksAndTabs(AIModelText::cleanTitle(draft.title)).toString();
    // Returns before the task bar is touched, so the typed text stays when no task is made.
    if (title.isEmpty())
        return;
    // The title is read again for each tag, so tags added in earlier rounds count as present. The
    // tag is lowered before the comparison but appended in its own spelling.
    for (const QString &tag : draft.tags) {
        if (!extractTags(title).contains(tag.toLower()))
            title += u" #" + tag;
    }
    auto task = std::make_shared<TodoTask>(title);
    task->setManualOrder(m_workspace.taskCommands().nextTaskOrder());
    if (draft.dueDate)
        task->setDueDate(Calendar::current().startOfDay(*draft.dueDate));
    task->setReminderDate(draft.reminderDate);
    task->setIsImportant(draft.important);
    m_workspace.context().insert(task);
    if (draft.listName) {
        if (TaskList *list = listNamed(*draft.listName); list && !list->isFlaggedEmails())
            task->setList(list);
    }
    m_workspace.save();
    // The next task, typed while the reply came, stays in the bar.
    const QString typed = m_workspace.newTaskTitle();
    // If the user has changed the sent part meanwhile, the bar is left as it is, because what
    // belongs to the next task can no longer be told apart.
    if (!typed.startsWith(sent))
        return;
    // With "Buy milk" sent and "Buy milk  Call Bob" in the bar, this starts at 8, skips two blanks
    // to 10 and leaves "Call Bob". If nothing was added, it stays at the end of the text and the
    // bar becomes empty.
    qsizetype from = sent.size();
    while (from < typed.size() && chars::isBlankOrTab(typed[from]))
        ++from;
    m_workspace.setNewTaskTitle(typed.sliced(from));
}

} // namespace kelvo
