/*
 * Streams a task payload through one JsonWriter straight into bytes, so the order of the calls is
 * the order of the members in the request body.
 */
#include "GraphClient/GraphTaskPayload.h"

#include "GraphClient/GraphJson.h"

namespace kelvo {

QByteArray GraphTaskPayload::toJson() const
{
    JsonWriter writer;
    writer.beginObject();
    writer.key(QLatin1String("title"));
    writer.string(title);
    // Tests presence, not length: a note that is present but empty still writes a body.
    if (bodyContent) {
        writer.key(QLatin1String("body"));
        GraphItemBody { *bodyContent, QStringLiteral("text") }.writeJson(writer);
    }
    writer.key(QLatin1String("status"));
    writer.string(status);
    writer.key(QLatin1String("importance"));
    writer.string(importance);
    writer.key(QLatin1String("isReminderOn"));
    writer.boolean(isReminderOn);

    // Accepts any optional whose value has writeJson(). The key is written inside each branch,
    // since an absent value without explicitNulls must leave no key behind.
    auto writeNullable = [&](QLatin1String key, const auto &value) {
        if (value) {
            writer.key(key);
            value->writeJson(writer);
        } else if (explicitNulls) {
            writer.key(key);
            writer.null();
        }
    };
    writeNullable(QLatin1String("dueDateTime"), dueDateTime);
    writeNullable(QLatin1String("reminderDateTime"), reminderDateTime);
    writeNullable(QLatin1String("recurrence"), recurrence);
    writer.endObject();
    return writer.data();
}

} // namespace kelvo
