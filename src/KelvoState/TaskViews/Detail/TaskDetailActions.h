#pragma once

#include <QDateTime>
#include <QLocale>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {

class Calendar;
class ExternalTaskMirror;
class Note;
class TaskAttachment;
class TaskList;
class TaskNoteLink;
class TaskStep;
class TodoTask;
class WorkspaceState;

// What the task detail panel shows of a task, and the few gestures of its
// controls that need more than one command's call: the panel's widgets write
// no record themselves, and these only map a gesture to a command of
// TaskCommands (WorkspaceState::taskCommands()) or of the linked file's mirror.
// Main thread only.
namespace TaskDetailActions {

// ---- Title row and footer ------------------------------------------------
// "Created " and the creation day as an abbreviated date without time.
QString createdText(const TodoTask &task, const Calendar &calendar);

// ---- Steps ---------------------------------------------------------------
// The task's steps by manualOrder, a stable sort (equal orders keep the
// order of the relationship).
QList<TaskStep *> sortedSteps(const TodoTask &task);
int completedStepCount(const TodoTask &task);
// "2 of 5"; the accessible text adds " steps completed".
QString progressText(const TodoTask &task);
// "Add step" for a task without steps, else "Next step".
QString newStepPlaceholder(const TodoTask &task);
// Adds a step (TaskCommands::addStep) titled `text` without blanks and tabs
// at either end (line breaks stay) and returns true; a blank text adds
// nothing (false), and the caller keeps it in the field.
bool submitNewStep(WorkspaceState &workspace, TodoTask &task, const QString &text);

// ---- Planning rows -------------------------------------------------------
// Planned for the day of `now` (plannedFor only; a due date does not count).
bool isPlannedForToday(const TodoTask &task, const QDateTime &now, const Calendar &calendar);
// The start of the day of `now` plus `minutes` (not wrapped): 540 gives
// 09:00 today; when that is not later than `now`, the same time tomorrow,
// so that a new reminder always lies ahead. The start of the day (or of
// tomorrow) when the calendar cannot form it.
QDateTime defaultReminderDate(const QDateTime &now, qint64 minutes, const Calendar &calendar);
// The start of the first Monday after the day of `now` (a Monday gives the
// one seven days later); `now` when there is none.
QDateTime nextWeekDueDate(const QDateTime &now, const Calendar &calendar);
// "Add due date", "Due today", "Due tomorrow", else "Due " with the
// abbreviated weekday, day and abbreviated month in the calendar's locale.
QString dueDateLabel(const TodoTask &task, const QDateTime &now, const Calendar &calendar);
// The due date that "Tomorrow" sets: `now` plus one day.
QDateTime tomorrow(const QDateTime &now, const Calendar &calendar);
// The flagged-e-mail list only for a task that is in it; every other list.
bool isListOffered(const TaskList &list, const TodoTask &task);
// The lists the list picker offers, in the order given.
QList<TaskList *> offeredLists(const QList<TaskList *> &lists, const TodoTask &task);
// Moves the task to the list with this id (none, or an id whose list is
// gone: no list), through TaskCommands::moveTask, which asks before a move
// between local and Microsoft storage.
void chooseList(WorkspaceState &workspace, TodoTask &task, const std::optional<QUuid> &listID);

// ---- Attachments ---------------------------------------------------------
// The task's attachments, oldest first (a stable sort by createdAt).
QList<TaskAttachment *> sortedAttachments(const TodoTask &task);
// The file name, or "Attachment" when it is empty.
QString attachmentName(const TaskAttachment &attachment);
// The byte count in the file style of the locale ("Zero KB" for none).
QString attachmentSize(const TaskAttachment &attachment, const QLocale &locale);

// ---- Linked note ---------------------------------------------------------
// The task's note when it has one that is not in the Trash.
Note *linkedNote(const WorkspaceState &workspace, const TodoTask &task);
// The note's title, or "Untitled".
QString noteTitle(const Note &note);
// The file button's text: the file name without its extension.
QString linkFileTitle(const TaskNoteLink &link);
// The question before "Recreate Marker": the file name with its extension.
QString recreateMessage(const TaskNoteLink &link);
// Opens the note when it is still live; false when it is gone.
bool openLinkedNote(WorkspaceState &workspace, const TodoTask &task);
// Asks the window's file picker for a Markdown file and points the link at
// the file picked; a file outside the linked folders is refused with a
// message in lastErrorMessage. The link is looked up again by the task's id
// when the file is picked, so a picker left open never writes to a link that
// is gone.
void requestRelink(WorkspaceState &workspace, ExternalTaskMirror &mirror, const TaskNoteLink &link);
// Deletes the link record only (the task and the file stay), saves the
// mirror's context (a failure is dropped) and tells the mirror's observer.
void removeLink(ExternalTaskMirror &mirror, TaskNoteLink &link);

} // namespace TaskDetailActions

} // namespace kelvo
