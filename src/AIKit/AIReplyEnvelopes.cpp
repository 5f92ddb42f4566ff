#include "AIKit/AIReplyEnvelopes.h"

#include "AIKit/AIJsonReader.h"

namespace kelvo {

std::optional<ExtractedTasksEnvelope> ExtractedTasksEnvelope::fromJson(const QJsonObject &object)
{
    AIJsonReader reader(object);
    ExtractedTasksEnvelope envelope;
    envelope.tasks = reader.objects(reader.requiredArray(u"tasks"), &ExtractedTask::fromJson);
    if (!reader.ok())
        return std::nullopt;
    return envelope;
}

std::optional<TagsEnvelope> TagsEnvelope::fromJson(const QJsonObject &object)
{
    AIJsonReader reader(object);
    if (!object.value(u"tags").isArray())
        return std::nullopt;
    TagsEnvelope envelope;
    envelope.tags = reader.stringList(u"tags");
    if (!reader.ok())
        return std::nullopt;
    return envelope;
}

} // namespace kelvo
