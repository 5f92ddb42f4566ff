/*
 * Supplies the texts, sorted lists, default dates and actions behind a task's detail view. The
 * functions keep no state: the task, the current time, the calendar and the workspace are passed
 * in, so results that depend on the day follow from the arguments. Changes are handed to the
 * workspace's task commands or to the ExternalTaskMirror instead of being written to the records
 * here. Relinking is the one action that finishes later, in a callback run once a file has been
 * picked.
 */
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"

#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskDaySections.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace kelvo {

namespace {

QString tr(const char *text)
{
    // The context is part of the lookup key for translations, so it has to match the one in the
    // catalogs; otherwise the source text is shown.
    return QCoreApplication::translate("kelvo::TaskDetailPanel", text);
}

} // namespace

// ---- Title row and footer ------------------------------------------------

QString TaskDetailActions::createdText(const TodoTask &task, const Calendar &calendar)
{
    const QDate day = calendar.localDate(task.createdAt());
    return tr("Created %1").arg(LocaleDateFormat::formatDate(day, u"yMMMd", calendar.locale()));
}

// ---- Steps ---------------------------------------------------------------

QList<TaskStep *> TaskDetailActions::sortedSteps(const TodoTask &task)
{
    // Sorts a local copy, so the task's own list keeps its order. The stable sort leaves steps
    // with equal manualOrder in the order the task gave them.
    QList<TaskStep *> steps = task.steps();
    std::stable_sort(steps.begin(), steps.end(),
        [](const TaskStep *a, const TaskStep *b) { return a->manualOrder() < b->manualOrder(); });
    return steps;
}

int TaskDetailActions::completedStepCount(const TodoTask &task)
{
    const QList<TaskStep *> &steps = task.steps();
    return int(std::count_if(steps.begin(), steps.end(), [](const TaskStep *step) { return step->isCompleted(); }));
}

QString TaskDetailActions::progressText(const TodoTask &task)
{
    // The first arg fills %1 and the second %2: two completed steps out of five give “2 of 5”.
    return tr("%1 of %2").arg(completedStepCount(task)).arg(task.steps().size());
}

QString TaskDetailActions::newStepPlaceholder(const TodoTask &task)
{
    return task.steps().isEmpty() ? tr("Add step") : tr("Next step");
}

bool TaskDetailActions::submitNewStep(WorkspaceState &workspace, TodoTask &task, const QString &text)
{
    // Text that is empty after trimming adds no step, and the false result tells the caller so.
    const QString title = chars::trimmedBlanksAndTabs(text).toString();
    if (title.isEmpty())
        return false;
    workspace.taskCommands().addStep(title, task);
    return true;
}

// ---- Planning rows -------------------------------------------------------

bool TaskDetailActions::isPlannedForToday(const TodoTask &task, const QDateTime &now, const Calendar &calendar)
{
    const std::optional<QDateTime> planned = task.plannedFor();
    return planned && calendar.isSameDay(*planned, now);
}

QDateTime TaskDetailActions::defaultReminderDate(const QDateTime &now, qint64 minutes, const Calendar &calendar)
{
    // Minutes pass as elapsed time from midnight, the way a calendar adds
    // minutes.
    const auto on = [&](QDate day) {
        // With `minutes` at 540 this adds 32,400 seconds, which is 09:00 on an ordinary day but
        // 10:00 if the clock skipped an hour since midnight. An invalid result falls back to the
        // start of the day.
        const QDateTime start = calendar.startOfDay(day);
        const QDateTime date = start.addSecs(minutes * 60);
        return date.isValid() ? date : start;
    };
    const QDate today = calendar.localDate(now);
    // For a 09:00 default, 08:00 now gives today at 09:00. At 09:00 sharp the strict comparison
    // already moves it to tomorrow.
    const QDateTime date = on(today);
    // A reminder that is due the moment it is made would go off at once.
    return date > now ? date : on(today.addDays(1));
}

QDateTime TaskDetailActions::nextWeekDueDate(const QDateTime &now, const Calendar &calendar)
{
    // Counting starts at 1, so a Monday leads to the Monday after it (7 days), a Wednesday to day
    // 5 and a Sunday to day 1. Seven days in a row contain exactly one Monday, so `now` is
    // returned only if the calendar could not add the days.
    for (qint64 days = 1; days <= 7; ++days) {
        const std::optional<QDateTime> day = calendar.addDays(now, days);
        if (day && calendar.localDate(*day).dayOfWeek() == Qt::Monday)
            return calendar.startOfDay(*day);
    }
    return now;
}

QDateTime TaskDetailActions::tomorrow(const QDateTime &now, const Calendar &calendar)
{
    // Falls back to Qt's own day arithmetic when the calendar gives no date.
    return calendar.addDays(now, 1).value_or(now.addDays(1));
}

QString TaskDetailActions::dueDateLabel(const TodoTask &task, const QDateTime &now, const Calendar &calendar)
{
    const std::optional<QDateTime> due = task.dueDate();
    if (!due)
        return tr("Add due date");
    // The nearest days are tested first and the rest get a written date. That includes days
    // already past: a task due yesterday shows its date.
    if (calendar.isSameDay(*due, now))
        return tr("Due today");
    if (const std::optional<QDateTime> next = calendar.addDays(now, 1); next && calendar.isSameDay(*due, *next))
        return tr("Due tomorrow");
    return QStringLiteral("Due ")
        + TaskDaySections::abbreviatedWeekdayDayAndMonth(calendar.localDate(*due), calendar.locale());
}

bool TaskDetailActions::isListOffered(const TaskList &list, const TodoTask &task)
{
    // The flagged emails list is offered only to a task already in it, so its current list does
    // not vanish from the choices. A task without a list is not offered it.
    if (!list.isFlaggedEmails())
        return true;
    return task.list() && task.list()->id() == list.id();
}

QList<TaskList *> TaskDetailActions::offeredLists(const QList<TaskList *> &lists, const TodoTask &task)
{
    QList<TaskList *> offered;
    for (TaskList *list : lists) {
        if (isListOffered(*list, task))
            offered.append(list);
    }
    return offered;
}

void TaskDetailActions::chooseList(WorkspaceState &workspace, TodoTask &task, const std::optional<QUuid> &listID)
{
    // No id and an id whose list is not found both end as a null target for moveTask.
    TaskList *target = listID ? workspace.fetchList(*listID) : nullptr;
    workspace.taskCommands().moveTask(task, target);
}

// ---- Attachments ---------------------------------------------------------

QList<TaskAttachment *> TaskDetailActions::sortedAttachments(const TodoTask &task)
{
    // Oldest first, sorted in a copy; attachments created at the same moment keep their given
    // order.
    QList<TaskAttachment *> attachments = task.attachments();
    std::stable_sort(attachments.begin(), attachments.end(),
        [](const TaskAttachment *a, const TaskAttachment *b) { return a->createdAt() < b->createdAt(); });
    return attachments;
}

QString TaskDetailActions::attachmentName(const TaskAttachment &attachment)
{
    const QString name = attachment.filename();
    return name.isEmpty() ? tr("Attachment") : name;
}

QString TaskDetailActions::attachmentSize(const TaskAttachment &attachment, const QLocale &locale)
{
    // Missing data and empty data both read as zero bytes. Otherwise one decimal is shown, so
    // 1,500 bytes become “1.5 kB” in an English locale.
    const std::optional<QByteArray> data = attachment.data();
    const qint64 bytes = data ? data->size() : 0;
    if (bytes == 0)
        return tr("Zero bytes");
    // Decimal units, as file managers count file sizes.
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// ---- Linked note ---------------------------------------------------------

Note *TaskDetailActions::linkedNote(const WorkspaceState &workspace, const TodoTask &task)
{
    const std::optional<QUuid> noteID = task.noteID();
    if (!noteID)
        return nullptr;
    // A note that carries a deletion date counts as not linked, although its record can still be
    // fetched.
    Note *note = workspace.fetchNote(*noteID);
    return note && !note->deletedAt() ? note : nullptr;
}

QString TaskDetailActions::noteTitle(const Note &note)
{
    return note.title().isEmpty() ? tr("Untitled") : note.title();
}

QString TaskDetailActions::linkFileTitle(const TaskNoteLink &link)
{
    // Only the last extension is dropped: “plan.v2.md” becomes “plan.v2”.
    return QFileInfo(link.filePath()).completeBaseName();
}

QString TaskDetailActions::recreateMessage(const TaskNoteLink &link)
{
    return tr("A task line will be appended to “%1”.").arg(QFileInfo(link.filePath()).fileName());
}

bool TaskDetailActions::openLinkedNote(WorkspaceState &workspace, const TodoTask &task)
{
    // Uses linkedNote so that a deleted note is not opened; the selection then stays as it was.
    const Note *note = linkedNote(workspace, task);
    if (!note)
        return false;
    workspace.setSelection(WorkspaceSelection::note(note->id()));
    return true;
}

void TaskDetailActions::requestRelink(WorkspaceState &workspace, ExternalTaskMirror &mirror, const TaskNoteLink &link)
{
    WorkspaceState::FilePickerRequest request;
    request.contentTypes = { QStringLiteral("text/markdown") };
    // The callback runs after this function has returned, so it holds guarded pointers and the
    // task's id instead of references. The workspace, the mirror or the link may be gone by the
    // time a file is picked.
    request.onPick = [workspace = QPointer(&workspace), mirror = QPointer(&mirror), taskID = link.taskID()](
                         const QUrl &url) {
        if (!workspace || !mirror)
            return;
        // Looked up afresh, since the link passed in may have been replaced or removed while the
        // picker was open. Without a link the pick is ignored.
        TaskNoteLink *current = mirror->linkForTask(taskID);
        if (!current)
            return;
        // The mirror refuses a file that is no Markdown file or lies in no
        // linked folder: its next pass would drop the link and trash the task.
        if (!mirror->relink(*current, url.toLocalFile()))
            workspace->setLastErrorMessage(
                tr("“%1” couldn't be linked. Choose a Markdown file inside a linked folder.")
                    .arg(QFileInfo(url.toLocalFile()).fileName()));
    };
    // The request is set before the picker is marked as presented, so that whatever reacts to that
    // flag finds the callback in place.
    workspace.setFilePickerRequest(request);
    workspace.setFilePickerPresented(true);
}

void TaskDetailActions::removeLink(ExternalTaskMirror &mirror, TaskNoteLink &link)
{
    mirror.removeLink(link);
}

} // namespace kelvo
