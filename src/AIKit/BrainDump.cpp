/*
 * Decodes a model's JSON reply into a note, cleaning its title and body on the way.
 */
#include "AIKit/BrainDump.h"

#include "AIKit/AIJsonReader.h"
#include "AIKit/AIModelText.h"

namespace kelvo {

std::optional<BrainDump> BrainDump::fromJson(const QJsonObject &object)
{
    AIJsonReader reader(object);
    BrainDump dump;
    dump.title = AIModelText::cleanTitle(reader.requiredString(u"title"));
    dump.markdown = AIModelText::cleanMarkdown(reader.requiredString(u"markdown"));
    dump.tasks = reader.objects(reader.optionalArray(u"tasks"), &ExtractedTask::fromJson);
    // Checked once after all the reads; a failure discards the partly filled dump.
    if (!reader.ok())
        return std::nullopt;
    return dump;
}

} // namespace kelvo
