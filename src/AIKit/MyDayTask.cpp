/*
 * Copies what the briefing needs out of stored tasks and notes into plain values. The task view
 * and the note view both pass their note title through myDayNoteTitle(), so an untitled note has
 * the same name in each.
 */
#include "AIKit/MyDayTask.h"

#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

namespace kelvo {

QString myDayNoteTitle(const QString &noteTitle)
{
    return noteTitle.isEmpty() ? QCoreApplication::translate("MyDayNote", "Untitled") : noteTitle;
}

MyDayTask MyDayTask::from(const TodoTask &task, const std::optional<QString> &relatedNoteTitle)
{
    MyDayTask view;
    view.title = task.title();
    if (const TaskList *list = task.list())
        view.list = list->name();
    view.dueDate = task.dueDate();
    view.reminderDate = task.reminderDate();
    view.isImportant = task.isImportant();

    QList<const TaskStep *> steps(task.steps().begin(), task.steps().end());
    // Sorts a list of pointers, which leaves the task's own steps as they are; steps with equal
    // manual order keep their relative order.
    std::stable_sort(steps.begin(), steps.end(),
        [](const TaskStep *a, const TaskStep *b) { return a->manualOrder() < b->manualOrder(); });
    for (const TaskStep *step : steps) {
        if (!step->isCompleted())
            view.openSteps.append(step->title());
    }

    const QString details = task.noteText().trimmed();
    if (!details.isEmpty())
        view.details = details;
    // No title leaves the field unset, while an empty one means a related note exists and becomes
    // "Untitled".
    if (relatedNoteTitle)
        view.noteTitle = myDayNoteTitle(*relatedNoteTitle);
    return view;
}

MyDayNote MyDayNote::from(const QString &noteTitle, const QString &content)
{
    // The shortest comment that opens and closes on one line; the dot does not
    // match a line break.
    static const QRegularExpression oneLineComment(QStringLiteral("<!--.*?-->"));
    QString text = content;
    // The lazy match stops at the first closing mark: "a<!--x-->b<!--y-->c" becomes "abc", where a
    // greedy one would also swallow the b.
    text.remove(oneLineComment);
    return { myDayNoteTitle(noteTitle), text };
}

} // namespace kelvo
