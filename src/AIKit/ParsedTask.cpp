/*
 * Decodes a typed task capture and keeps its dates as texts, which the accessors parse on each
 * call. An unreadable date therefore does not reject the record; it shows up later as no date.
 */
#include "AIKit/ParsedTask.h"

#include "AIKit/AIDateFormatter.h"
#include "AIKit/AIJsonReader.h"
#include "AIKit/AIModelText.h"

namespace kelvo {

std::optional<QDateTime> parseAIDueDate(const std::optional<QString> &dueDate)
{
    if (!dueDate)
        return std::nullopt;
    return aiDayFormatter().read(*dueDate);
}

std::optional<ParsedTask> ParsedTask::fromJson(const QJsonObject &object)
{
    AIJsonReader reader(object);
    ParsedTask task;
    // The title is cleaned before the reader's verdict is known, which does no harm: after any
    // failed read the whole task is discarded below.
    task.title = AIModelText::cleanTitle(reader.requiredString(u"title"));
    task.dueDate = reader.optionalString(u"due_date");
    task.reminder = reader.optionalString(u"reminder");
    task.list = reader.optionalString(u"list");
    task.tags = reader.stringList(u"tags");
    task.important = reader.flag(u"important");
    if (!reader.ok())
        return std::nullopt;
    return task;
}

std::optional<QDateTime> ParsedTask::parsedDueDate() const
{
    return parseAIDueDate(dueDate);
}

std::optional<QDateTime> ParsedTask::parsedReminder() const
{
    if (!reminder)
        return std::nullopt;
    return aiDateTimeFormatter().read(*reminder);
}

} // namespace kelvo
