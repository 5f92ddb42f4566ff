/*
 * Turns one decoded JSON object into a task record with a cleaned title, an optional due-date text
 * and a random id; the text becomes an instant when parsedDueDate() is called.
 */
#include "AIKit/ExtractedTask.h"

#include "AIKit/AIJsonReader.h"
#include "AIKit/AIModelText.h"
#include "AIKit/ParsedTask.h"

namespace kelvo {

ExtractedTask::ExtractedTask(QString title, std::optional<QString> dueDate)
    : title(AIModelText::cleanTitle(title))
    , dueDate(std::move(dueDate))
    , id(QUuid::createUuid())
{ }

std::optional<ExtractedTask> ExtractedTask::fromJson(const QJsonObject &object)
{
    AIJsonReader reader(object);
    QString title = reader.requiredString(u"title");
    std::optional<QString> dueDate = reader.optionalString(u"due_date");
    // Asked once after both reads, so a bad member of either kind ends here before an id is made.
    if (!reader.ok())
        return std::nullopt;
    return ExtractedTask(std::move(title), std::move(dueDate));
}

std::optional<QDateTime> ExtractedTask::parsedDueDate() const
{
    return parseAIDueDate(dueDate);
}

} // namespace kelvo
