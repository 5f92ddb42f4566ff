#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvo {

// One typed task capture as the model returned it. The texts are kept as
// received (not trimmed; an empty text stays empty), except that the title is
// made safe for a task line (AIModelText::cleanTitle); parsedDueDate() and
// parsedReminder() turn the date texts into instants.
struct ParsedTask
{
    QString title;
    std::optional<QString> dueDate; // "due_date", expected as YYYY-MM-DD
    std::optional<QString> reminder; // "reminder", expected as YYYY-MM-DDTHH:mm
    std::optional<QString> list; // "list", the name of a task list
    QStringList tags; // "tags"
    bool important = false; // "important"

    // Strict decoding: "title" must be a string; "due_date", "reminder" and
    // "list" may be absent or null, else strings; "tags" absent or null is
    // empty, else an array of strings only; "important" absent or null is
    // false, else a Boolean. Anything else gives no record. Other keys are
    // ignored.
    static std::optional<ParsedTask> fromJson(const QJsonObject &object);

    // The start of the due day in aiDayFormatter()'s zone; none without a
    // due-date text or when it does not read as a day.
    std::optional<QDateTime> parsedDueDate() const;
    // That minute in aiDateTimeFormatter()'s zone; none without a reminder or
    // when it does not read as "yyyy-MM-dd'T'HH:mm".
    std::optional<QDateTime> parsedReminder() const;

    friend bool operator==(const ParsedTask &, const ParsedTask &) = default;
};

// The due-date accessor that ParsedTask and ExtractedTask share.
std::optional<QDateTime> parseAIDueDate(const std::optional<QString> &dueDate);

} // namespace kelvo
