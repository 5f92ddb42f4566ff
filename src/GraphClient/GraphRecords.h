#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo {

class JsonWriter;

// The JSON records of Microsoft Graph's To Do interface. They only carry data:
// dates stay text exactly as Graph writes them, and status, importance and
// recurrence kinds stay Graph's strings (GraphTaskMapper turns them into store
// values).
//
// Decoding is strict: a required member that is missing or of the wrong type,
// or an optional member of the wrong type, fails the record and everything
// that holds it, up to a whole page. A missing optional member and a JSON null
// both read as absent. Members not listed are ignored.
//
// Encoding (the records that have writeJson) writes members in declaration
// order and leaves absent optional members out; no null is ever written.

struct GraphUser
{
    QString id;
    std::optional<QString> displayName;
    std::optional<QString> userPrincipalName;

    static std::optional<GraphUser> fromJson(const QJsonValue &value);
};

struct GraphTaskListDTO
{
    QString id;
    std::optional<QString> displayName;
    // Graph's marker of the default list ("defaultList") and the flagged
    // e-mail list ("flaggedEmails"), as sent.
    std::optional<QString> wellknownListName;

    static std::optional<GraphTaskListDTO> fromJson(const QJsonValue &value);
};

// A local date and time ("2024-03-10T00:00:00.0000000") read in the zone named
// by timeZone. Both members are required.
struct GraphDateTimeTimeZone
{
    QString dateTime;
    QString timeZone;

    static std::optional<GraphDateTimeTimeZone> fromJson(const QJsonValue &value);
    void writeJson(JsonWriter &writer) const;
    friend bool operator==(const GraphDateTimeTimeZone &, const GraphDateTimeTimeZone &) = default;
};

struct GraphItemBody
{
    std::optional<QString> content;
    std::optional<QString> contentType;

    static std::optional<GraphItemBody> fromJson(const QJsonValue &value);
    void writeJson(JsonWriter &writer) const;
};

struct GraphRecurrencePattern
{
    std::optional<QString> type;
    std::optional<qint64> interval;
    std::optional<qint64> month;
    std::optional<qint64> dayOfMonth;
    std::optional<QStringList> daysOfWeek;
    std::optional<QString> firstDayOfWeek;
    std::optional<QString> index;

    static std::optional<GraphRecurrencePattern> fromJson(const QJsonValue &value);
    void writeJson(JsonWriter &writer) const;
    friend bool operator==(const GraphRecurrencePattern &, const GraphRecurrencePattern &) = default;
};

struct GraphRecurrenceRange
{
    std::optional<QString> type;
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    std::optional<QString> recurrenceTimeZone;
    std::optional<qint64> numberOfOccurrences;

    static std::optional<GraphRecurrenceRange> fromJson(const QJsonValue &value);
    void writeJson(JsonWriter &writer) const;
    friend bool operator==(const GraphRecurrenceRange &, const GraphRecurrenceRange &) = default;
};

// Its encoding is also the form in which a task keeps the recurrence that
// Graph sent last (TodoTask::graphRecurrenceData).
struct GraphRecurrence
{
    std::optional<GraphRecurrencePattern> pattern;
    std::optional<GraphRecurrenceRange> range;

    static std::optional<GraphRecurrence> fromJson(const QJsonValue &value);
    // Reads the stored form; none when it is not a recurrence.
    static std::optional<GraphRecurrence> decode(const QByteArray &json);
    void writeJson(JsonWriter &writer) const;
    QByteArray encode() const;
    friend bool operator==(const GraphRecurrence &, const GraphRecurrence &) = default;
};

struct GraphChecklistItemDTO
{
    QString id;
    std::optional<QString> displayName;
    std::optional<bool> isChecked;

    static std::optional<GraphChecklistItemDTO> fromJson(const QJsonValue &value);
};

// The "@removed" marker of a delta item.
struct GraphRemoved
{
    std::optional<QString> reason;

    static std::optional<GraphRemoved> fromJson(const QJsonValue &value);
};

// A To Do task as read in full, as created, or as an item of a delta.
struct GraphTaskDTO
{
    QString id;
    std::optional<QString> title;
    std::optional<QString> status;
    std::optional<QString> importance;
    std::optional<bool> isReminderOn;
    std::optional<bool> hasAttachments;
    std::optional<GraphItemBody> body;
    std::optional<GraphDateTimeTimeZone> dueDateTime;
    std::optional<GraphDateTimeTimeZone> reminderDateTime;
    std::optional<GraphDateTimeTimeZone> completedDateTime;
    std::optional<GraphRecurrence> recurrence;
    std::optional<QString> lastModifiedDateTime;
    // Present only when the read asked for it; absent is not the same as [].
    std::optional<QList<GraphChecklistItemDTO>> checklistItems;
    // From "@removed": present on delta items Graph reports as removed.
    std::optional<GraphRemoved> removed;

    static std::optional<GraphTaskDTO> fromJson(const QJsonValue &value);
};

// A file attachment of a task, without its bytes.
struct GraphAttachmentDTO
{
    QString id;
    std::optional<QString> name;
    std::optional<QString> contentType;
    std::optional<qint64> size;

    static std::optional<GraphAttachmentDTO> fromJson(const QJsonValue &value);
};

// One page of a Graph collection. An element that does not decode fails the
// whole page.
template<typename T>
struct GraphCollection
{
    QList<T> value;
    std::optional<QString> nextLink; // "@odata.nextLink"
    std::optional<QString> deltaLink; // "@odata.deltaLink"

    static std::optional<GraphCollection> fromJson(const QJsonValue &json);
};

// Reads a whole reply body as one record; none when the body is no JSON
// object or the record does not decode.
template<typename T>
std::optional<T> decodeGraphReply(const QByteArray &body);

namespace detail {
std::optional<QJsonArray> collectionValue(const QJsonValue &json, std::optional<QString> &nextLink,
    std::optional<QString> &deltaLink);
std::optional<QJsonValue> replyObject(const QByteArray &body);
} // namespace detail

template<typename T>
std::optional<GraphCollection<T>> GraphCollection<T>::fromJson(const QJsonValue &json)
{
    GraphCollection page;
    const std::optional<QJsonArray> items = detail::collectionValue(json, page.nextLink, page.deltaLink);
    if (!items)
        return std::nullopt;
    page.value.reserve(items->size());
    for (const QJsonValue &item : *items) {
        std::optional<T> element = T::fromJson(item);
        if (!element)
            return std::nullopt;
        page.value.append(std::move(*element));
    }
    return page;
}

template<typename T>
std::optional<T> decodeGraphReply(const QByteArray &body)
{
    const std::optional<QJsonValue> object = detail::replyObject(body);
    if (!object)
        return std::nullopt;
    return T::fromJson(*object);
}

} // namespace kelvo
