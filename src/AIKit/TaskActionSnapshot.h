#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace kelvo {

// What an assistant request sends: the tasks the model may read and change,
// the notes it may refer to, the note open in the editor and the conversation
// so far. Plain values the caller builds.

struct TaskActionSnapshot
{
    QUuid id;
    QString title;
    std::optional<QString> listName;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> reminderDate;
    bool plannedToday = false; // in today's My Day
    bool isCompleted = false;
    bool isImportant = false;

    friend bool operator==(const TaskActionSnapshot &, const TaskActionSnapshot &) = default;
};

struct NoteSnapshot
{
    QString title;
    std::optional<QString> notebook;

    friend bool operator==(const NoteSnapshot &, const NoteSnapshot &) = default;
};

struct OpenNoteContext
{
    QString title;
    QString text; // the note's Markdown

    friend bool operator==(const OpenNoteContext &, const OpenNoteContext &) = default;
};

struct AssistantExchange
{
    QString request;
    QString reply;

    friend bool operator==(const AssistantExchange &, const AssistantExchange &) = default;
};

// The prompt side of an assistant request.
namespace TaskActionRequest {

inline constexpr qsizetype taskLimit = 300;
inline constexpr qsizetype titleLimit = 120;
inline constexpr qsizetype openNoteLimit = 12000;
inline constexpr int maxReplyTokens = 8192;

// "9B1C7D42-... | Pay rent | due:2025-03-31 reminder:2025-03-31T09:00 my-day important completed list:Home":
// the upper-case id, the first 120 characters of the title on one line, and
// the fields that apply; a task without fields still ends with " | ".
QString taskLine(const TaskActionSnapshot &task);

// The user message: list names, the wrapped task data (always), the wrapped
// note titles, open note and conversation (each only when there is one), the
// request itself and the create limit.
QString userMessage(const QString &request, const QList<AssistantExchange> &conversation,
    const QList<TaskActionSnapshot> &tasks, const QList<NoteSnapshot> &notes,
    const std::optional<OpenNoteContext> &openNote, const QStringList &listNames, int createLimit);

} // namespace TaskActionRequest

} // namespace kelvo
