/*
 * Builds the text of an assistant request from plain snapshots. The user message is put together
 * section by section, with one taskLine() for each task sent, and the wrapped sections hold the
 * tasks, notes, open note and conversation. The request and the create limit come last, outside
 * the wrapping.
 */
#include "AIKit/TaskActionSnapshot.h"

#include "AIKit/AIDateFormatter.h"
#include "AIKit/AIService.h"
#include "AIKit/AITextLimits.h"
#include "PersistenceKit/UuidString.h"

namespace kelvo::TaskActionRequest {

QString taskLine(const TaskActionSnapshot &task)
{
    QStringList fields;
    if (task.dueDate)
        fields.append(QStringLiteral("due:") + aiDayFormatter().write(*task.dueDate));
    if (task.reminderDate)
        fields.append(QStringLiteral("reminder:") + aiDateTimeFormatter().write(*task.reminderDate));
    if (task.plannedToday)
        fields.append(QStringLiteral("my-day"));
    if (task.isImportant)
        fields.append(QStringLiteral("important"));
    if (task.isCompleted)
        fields.append(QStringLiteral("completed"));
    // Stays the last field: fields are separated by spaces and a list name may hold spaces itself,
    // so its end is the end of the line.
    if (task.listName)
        fields.append(QStringLiteral("list:") + *task.listName);

    QString title = AITextLimits::firstCharacters(task.title, titleLimit);
    // A line break in a title would split the task over two lines of a block that holds one task
    // per line.
    title.replace(u'\n', u' ');
    return uuidString(task.id) + QStringLiteral(" | ") + title + QStringLiteral(" | ") + fields.join(u' ');
}

QString userMessage(const QString &request, const QList<AssistantExchange> &conversation,
    const QList<TaskActionSnapshot> &tasks, const QList<NoteSnapshot> &notes,
    const std::optional<OpenNoteContext> &openNote, const QStringList &listNames, int createLimit)
{
    QString message = QStringLiteral("List names: ")
        + (listNames.isEmpty() ? QStringLiteral("(none)") : listNames.join(QStringLiteral(", ")));

    QStringList lines;
    // Tasks past the limit are left out without notice, so the caller's order decides which are
    // sent: of 301 tasks, the last is dropped.
    for (const TaskActionSnapshot &task : tasks.mid(0, taskLimit))
        lines.append(taskLine(task));
    message += QStringLiteral("\nTask data, one per line (id | title | fields):\n")
        + AIService::wrapUserContent(lines.join(u'\n'));

    if (!notes.isEmpty()) {
        QStringList noteLines;
        // A title "Plan" in the notebook "Work" becomes "Plan (Work)".
        for (const NoteSnapshot &note : notes)
            noteLines.append(
                note.notebook ? note.title + QStringLiteral(" (") + *note.notebook + u')' : note.title);
        message += QStringLiteral("\nNote titles, one per line:\n")
            + AIService::wrapUserContent(noteLines.join(u'\n'));
    }

    if (openNote) {
        message += QStringLiteral("\nThe note currently open (\"") + openNote->title
            + QStringLiteral("\"):\n")
            + AIService::wrapUserContent(AITextLimits::firstCharacters(openNote->text, openNoteLimit));
    }

    if (!conversation.isEmpty()) {
        QStringList exchanges;
        for (const AssistantExchange &exchange : conversation)
            exchanges.append(QStringLiteral("user: ") + exchange.request + QStringLiteral("\nassistant: ")
                + exchange.reply);
        message
            += QStringLiteral("\nConversation so far:\n") + AIService::wrapUserContent(exchanges.join(u'\n'));
    }

    message += QStringLiteral("\nThe user's request: ") + request;
    // arg() works on this literal alone, before it is appended, so a "%1" typed in the request is
    // left as it is.
    message += QStringLiteral("\nYou may propose at most %1 new tasks in \"create\".").arg(createLimit);
    return message;
}

} // namespace kelvo::TaskActionRequest
