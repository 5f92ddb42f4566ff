/*
 * Converts between JSON and the plain records of the To Do interface. Each fromJson() passes a
 * lambda to readObject(), which supplies a JsonObjectReader and drops the record if any member was
 * bad. Nested records are read by giving their own fromJson() to the reader's optional(), so a
 * failure deep inside travels outwards to the outermost record. Writing goes the other way: each
 * writeJson() adds one complete object to a writer that the caller shares with it.
 */
#include "GraphClient/GraphRecords.h"

#include "GraphClient/GraphJson.h"

namespace kelvo {

namespace {

// Runs `read` over the object `value` holds; none when `value` is no object
// or the reader failed.
template<typename T, typename Read>
std::optional<T> readObject(const QJsonValue &value, Read read)
{
    if (!value.isObject())
        return std::nullopt;
    JsonObjectReader reader(value.toObject());
    // `read` fills the record to its end even after a bad member; the flag is looked at only
    // afterwards, so a half-filled record never leaves this function.
    T record = read(reader);
    if (!reader.ok())
        return std::nullopt;
    return record;
}

void writeOptional(JsonWriter &writer, QLatin1String key, const std::optional<QString> &value)
{
    // Key and value are written together or not at all. A key alone would leave the writer
    // expecting a value, and the next member would lose its comma.
    if (value) {
        writer.key(key);
        writer.string(*value);
    }
}

void writeOptional(JsonWriter &writer, QLatin1String key, const std::optional<qint64> &value)
{
    if (value) {
        writer.key(key);
        writer.integer(*value);
    }
}

} // namespace

std::optional<GraphUser> GraphUser::fromJson(const QJsonValue &value)
{
    return readObject<GraphUser>(value, [](JsonObjectReader &r) {
        GraphUser user;
        // Only the type is checked, so an empty id passes; the two names may be missing.
        user.id = r.requiredString(QLatin1String("id"));
        user.displayName = r.optionalString(QLatin1String("displayName"));
        user.userPrincipalName = r.optionalString(QLatin1String("userPrincipalName"));
        return user;
    });
}

std::optional<GraphTaskListDTO> GraphTaskListDTO::fromJson(const QJsonValue &value)
{
    return readObject<GraphTaskListDTO>(value, [](JsonObjectReader &r) {
        GraphTaskListDTO list;
        // The id is the only member a list must have. A list without a name still decodes, and its
        // displayName is absent rather than empty.
        list.id = r.requiredString(QLatin1String("id"));
        list.displayName = r.optionalString(QLatin1String("displayName"));
        list.wellknownListName = r.optionalString(QLatin1String("wellknownListName"));
        return list;
    });
}

std::optional<GraphDateTimeTimeZone> GraphDateTimeTimeZone::fromJson(const QJsonValue &value)
{
    return readObject<GraphDateTimeTimeZone>(value, [](JsonObjectReader &r) {
        GraphDateTimeTimeZone date;
        // With only one of the two members the record fails. As a task reads its dates through
        // optional(), a due date without a zone fails the whole task, while a null due date is
        // merely absent.
        date.dateTime = r.requiredString(QLatin1String("dateTime"));
        date.timeZone = r.requiredString(QLatin1String("timeZone"));
        return date;
    });
}

void GraphDateTimeTimeZone::writeJson(JsonWriter &writer) const
{
    // Opens and closes its own object, so a caller that writes it as a member has to write the key
    // first.
    writer.beginObject();
    writer.key(QLatin1String("dateTime"));
    writer.string(dateTime);
    writer.key(QLatin1String("timeZone"));
    writer.string(timeZone);
    writer.endObject();
}

std::optional<GraphItemBody> GraphItemBody::fromJson(const QJsonValue &value)
{
    // An empty object decodes to a body with both members absent, which differs from no body at
    // all.
    return readObject<GraphItemBody>(value, [](JsonObjectReader &r) {
        GraphItemBody body;
        body.content = r.optionalString(QLatin1String("content"));
        body.contentType = r.optionalString(QLatin1String("contentType"));
        return body;
    });
}

void GraphItemBody::writeJson(JsonWriter &writer) const
{
    // With both members absent this still writes {}, since the braces do not depend on them.
    writer.beginObject();
    writeOptional(writer, QLatin1String("content"), content);
    writeOptional(writer, QLatin1String("contentType"), contentType);
    writer.endObject();
}

std::optional<GraphRecurrencePattern> GraphRecurrencePattern::fromJson(const QJsonValue &value)
{
    return readObject<GraphRecurrencePattern>(value, [](JsonObjectReader &r) {
        GraphRecurrencePattern pattern;
        pattern.type = r.optionalString(QLatin1String("type"));
        // An interval such as 1.5 fails the pattern, then the recurrence, then the task that holds
        // it. The range of the number is not checked here, so 0 and negative values pass.
        pattern.interval = r.optionalInteger(QLatin1String("interval"));
        pattern.month = r.optionalInteger(QLatin1String("month"));
        pattern.dayOfMonth = r.optionalInteger(QLatin1String("dayOfMonth"));
        // The names of the days are taken as they come; a single element that is no string fails
        // the pattern.
        pattern.daysOfWeek = r.optionalStringArray(QLatin1String("daysOfWeek"));
        pattern.firstDayOfWeek = r.optionalString(QLatin1String("firstDayOfWeek"));
        pattern.index = r.optionalString(QLatin1String("index"));
        return pattern;
    });
}

void GraphRecurrencePattern::writeJson(JsonWriter &writer) const
{
    // The calls below fix the order of the members, so equal patterns give the same text. A member
    // that was null on reading is absent in the record and is left out here.
    writer.beginObject();
    writeOptional(writer, QLatin1String("type"), type);
    writeOptional(writer, QLatin1String("interval"), interval);
    writeOptional(writer, QLatin1String("month"), month);
    writeOptional(writer, QLatin1String("dayOfMonth"), dayOfMonth);
    // A present but empty list is written as [], so it stays distinct from an absent one when the
    // text is read back.
    if (daysOfWeek) {
        writer.key(QLatin1String("daysOfWeek"));
        writer.beginArray();
        for (const QString &day : *daysOfWeek)
            writer.string(day);
        writer.endArray();
    }
    writeOptional(writer, QLatin1String("firstDayOfWeek"), firstDayOfWeek);
    writeOptional(writer, QLatin1String("index"), index);
    writer.endObject();
}

std::optional<GraphRecurrenceRange> GraphRecurrenceRange::fromJson(const QJsonValue &value)
{
    return readObject<GraphRecurrenceRange>(value, [](JsonObjectReader &r) {
        GraphRecurrenceRange range;
        // No member depends on another here: a range with an end date and a number of occurrences
        // decodes just as one with neither.
        range.type = r.optionalString(QLatin1String("type"));
        range.startDate = r.optionalString(QLatin1String("startDate"));
        range.endDate = r.optionalString(QLatin1String("endDate"));
        range.recurrenceTimeZone = r.optionalString(QLatin1String("recurrenceTimeZone"));
        range.numberOfOccurrences = r.optionalInteger(QLatin1String("numberOfOccurrences"));
        return range;
    });
}

void GraphRecurrenceRange::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writeOptional(writer, QLatin1String("type"), type);
    writeOptional(writer, QLatin1String("startDate"), startDate);
    writeOptional(writer, QLatin1String("endDate"), endDate);
    writeOptional(writer, QLatin1String("recurrenceTimeZone"), recurrenceTimeZone);
    writeOptional(writer, QLatin1String("numberOfOccurrences"), numberOfOccurrences);
    writer.endObject();
}

std::optional<GraphRecurrence> GraphRecurrence::fromJson(const QJsonValue &value)
{
    return readObject<GraphRecurrence>(value, [](JsonObjectReader &r) {
        GraphRecurrence recurrence;
        // The record's own fromJson() serves as the decoder. It runs only for a member that is
        // present and not null, and when it returns none, optional() marks this reader as failed
        // too.
        recurrence.pattern
            = r.optional<GraphRecurrencePattern>(QLatin1String("pattern"), &GraphRecurrencePattern::fromJson);
        recurrence.range
            = r.optional<GraphRecurrenceRange>(QLatin1String("range"), &GraphRecurrenceRange::fromJson);
        return recurrence;
    });
}

std::optional<GraphRecurrence> GraphRecurrence::decode(const QByteArray &json)
{
    // Stored text takes the same strict path as a reply from the network. Empty or damaged bytes
    // give none, while {} gives a recurrence with neither part.
    return decodeGraphReply<GraphRecurrence>(json);
}

void GraphRecurrence::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    // The key is written here and the object by the part itself, so both stand under the same
    // test. A part whose members are all absent still appears, as in {"pattern":{}}, and is
    // present again after decode().
    if (pattern) {
        writer.key(QLatin1String("pattern"));
        pattern->writeJson(writer);
    }
    if (range) {
        writer.key(QLatin1String("range"));
        range->writeJson(writer);
    }
    writer.endObject();
}

QByteArray GraphRecurrence::encode() const
{
    // Starts from an empty writer, so the result is exactly one complete object that decode() can
    // read back.
    JsonWriter writer;
    writeJson(writer);
    return writer.data();
}

std::optional<GraphChecklistItemDTO> GraphChecklistItemDTO::fromJson(const QJsonValue &value)
{
    return readObject<GraphChecklistItemDTO>(value, [](JsonObjectReader &r) {
        GraphChecklistItemDTO item;
        // An item without an id fails, and with it the checklist and the task.
        item.id = r.requiredString(QLatin1String("id"));
        item.displayName = r.optionalString(QLatin1String("displayName"));
        item.isChecked = r.optionalBool(QLatin1String("isChecked"));
        return item;
    });
}

std::optional<GraphRemoved> GraphRemoved::fromJson(const QJsonValue &value)
{
    return readObject<GraphRemoved>(value, [](JsonObjectReader &r) {
        GraphRemoved removed;
        // The marker counts by being there: "@removed" with an empty object still gives a present
        // record, only without a reason.
        removed.reason = r.optionalString(QLatin1String("reason"));
        return removed;
    });
}

std::optional<GraphTaskDTO> GraphTaskDTO::fromJson(const QJsonValue &value)
{
    return readObject<GraphTaskDTO>(value, [](JsonObjectReader &r) {
        GraphTaskDTO task;
        // The id is the one member a task must have, so a delta item with nothing but its id and
        // "@removed" decodes. The other members then stay absent, which must not be read as
        // cleared.
        task.id = r.requiredString(QLatin1String("id"));
        task.title = r.optionalString(QLatin1String("title"));
        task.status = r.optionalString(QLatin1String("status"));
        task.importance = r.optionalString(QLatin1String("importance"));
        task.isReminderOn = r.optionalBool(QLatin1String("isReminderOn"));
        task.hasAttachments = r.optionalBool(QLatin1String("hasAttachments"));
        task.body = r.optional<GraphItemBody>(QLatin1String("body"), &GraphItemBody::fromJson);
        task.dueDateTime
            = r.optional<GraphDateTimeTimeZone>(QLatin1String("dueDateTime"), &GraphDateTimeTimeZone::fromJson);
        task.reminderDateTime = r.optional<GraphDateTimeTimeZone>(
            QLatin1String("reminderDateTime"), &GraphDateTimeTimeZone::fromJson);
        task.completedDateTime = r.optional<GraphDateTimeTimeZone>(
            QLatin1String("completedDateTime"), &GraphDateTimeTimeZone::fromJson);
        task.recurrence = r.optional<GraphRecurrence>(QLatin1String("recurrence"), &GraphRecurrence::fromJson);
        task.lastModifiedDateTime = r.optionalString(QLatin1String("lastModifiedDateTime"));
        // A missing or null member never reaches this lambda and stays absent, whereas [] passes
        // through it and gives a present, empty list.
        task.checklistItems = r.optional<QList<GraphChecklistItemDTO>>(QLatin1String("checklistItems"),
            [](const QJsonValue &items) -> std::optional<QList<GraphChecklistItemDTO>> {
                if (!items.isArray())
                    return std::nullopt;
                QList<GraphChecklistItemDTO> list;
                for (const QJsonValue &item : items.toArray()) {
                    std::optional<GraphChecklistItemDTO> decoded = GraphChecklistItemDTO::fromJson(item);
                    // One bad item gives up the whole list, which then fails the task, so no
                    // shortened checklist is ever returned.
                    if (!decoded)
                        return std::nullopt;
                    list.append(std::move(*decoded));
                }
                return list;
            });
        task.removed = r.optional<GraphRemoved>(QLatin1String("@removed"), &GraphRemoved::fromJson);
        return task;
    });
}

std::optional<GraphAttachmentDTO> GraphAttachmentDTO::fromJson(const QJsonValue &value)
{
    return readObject<GraphAttachmentDTO>(value, [](JsonObjectReader &r) {
        GraphAttachmentDTO attachment;
        attachment.id = r.requiredString(QLatin1String("id"));
        attachment.name = r.optionalString(QLatin1String("name"));
        attachment.contentType = r.optionalString(QLatin1String("contentType"));
        // A size that is a fraction or beyond 2^53 fails the attachment instead of being rounded.
        attachment.size = r.optionalInteger(QLatin1String("size"));
        return attachment;
    });
}

namespace detail {

// Does the part of reading a page that does not depend on the element type;
// GraphCollection::fromJson() then decodes the elements. The links are meaningful only when an
// array is returned, as they can already be set when a bad link makes the call fail.
std::optional<QJsonArray> collectionValue(
    const QJsonValue &json, std::optional<QString> &nextLink, std::optional<QString> &deltaLink)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // The reader has no call for a required array, so this member is checked by hand. An empty
    // array is a valid page without elements; a missing or null one fails.
    const QJsonValue items = object.value(QLatin1String("value"));
    if (!items.isArray())
        return std::nullopt;
    JsonObjectReader reader(object);
    // Either link may be missing, but one that is no string fails the page, so it cannot pass for
    // the absence of a link.
    nextLink = reader.optionalString(QLatin1String("@odata.nextLink"));
    deltaLink = reader.optionalString(QLatin1String("@odata.deltaLink"));
    if (!reader.ok())
        return std::nullopt;
    return items.toArray();
}

std::optional<QJsonValue> replyObject(const QByteArray &body)
{
    std::optional<QJsonObject> object = parseJsonObject(body);
    if (!object)
        return std::nullopt;
    // Wrapped as a QJsonValue because that is what each fromJson() takes.
    return QJsonValue(*object);
}

} // namespace detail

} // namespace kelvo
