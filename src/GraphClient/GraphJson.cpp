/*
 * Reads members of a JSON object with strict type checks and writes compact JSON text piece by
 * piece. The reader never stops at a bad member: it clears one flag that stays cleared, so a
 * caller reads everything and then asks ok() once. The writer keeps a stack with one entry for
 * each open object or array, from which separate() decides on commas; begin and end calls must
 * therefore pair up.
 */
#include "GraphClient/GraphJson.h"

#include <QJsonDocument>

#include <cmath>

namespace kelvo {

QString JsonObjectReader::requiredString(QLatin1String key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        // The empty string returned here looks like a real empty value; only ok() tells them
        // apart.
        m_ok = false;
        return QString();
    }
    return value.toString();
}

std::optional<QString> JsonObjectReader::optionalString(QLatin1String key)
{
    return optional<QString>(key, [](const QJsonValue &value) -> std::optional<QString> {
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    });
}

std::optional<qint64> JsonObjectReader::optionalInteger(QLatin1String key)
{
    return optional<qint64>(key, [](const QJsonValue &value) -> std::optional<qint64> {
        if (!value.isDouble())
            return std::nullopt;
        // 3.0 is accepted as 3 and 1.5 fails. The range test must come before the cast, since
        // converting a double that qint64 cannot hold is undefined.
        const double number = value.toDouble();
        // A fraction or a number beyond 2^53 is no integer a reply means.
        if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
            return std::nullopt;
        return qint64(number);
    });
}

std::optional<bool> JsonObjectReader::optionalBool(QLatin1String key)
{
    return optional<bool>(key, [](const QJsonValue &value) -> std::optional<bool> {
        if (!value.isBool())
            return std::nullopt;
        return value.toBool();
    });
}

std::optional<QStringList> JsonObjectReader::optionalStringArray(QLatin1String key)
{
    return optional<QStringList>(key, [](const QJsonValue &value) -> std::optional<QStringList> {
        if (!value.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue &item : value.toArray()) {
            // One element of another type fails the whole array; an empty array is a present,
            // empty list.
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return list;
    });
}

bool JsonObjectReader::hasValue(QLatin1String key) const
{
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// Runs before each key and value. In {"a":1,"b":2} the key "a" finds false and sets it to true,
// the 1 only clears m_afterKey, and the key "b" finds true and writes the comma.
void JsonWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasValue.isEmpty()) {
        if (m_hasValue.last())
            m_data.append(',');
        m_hasValue.last() = true;
    }
}

void JsonWriter::beginObject()
{
    // Must come before the append below, as the comma belongs to the enclosing object or array.
    separate();
    m_data.append('{');
    m_hasValue.append(false);
}

void JsonWriter::endObject()
{
    m_hasValue.removeLast();
    m_data.append('}');
}

void JsonWriter::beginArray()
{
    separate();
    m_data.append('[');
    m_hasValue.append(false);
}

void JsonWriter::endArray()
{
    m_hasValue.removeLast();
    m_data.append(']');
}

void JsonWriter::key(QLatin1String name)
{
    separate();
    writeString(QString(name));
    m_data.append(':');
    m_afterKey = true;
}

void JsonWriter::string(const QString &value)
{
    separate();
    writeString(value);
}

void JsonWriter::writeString(const QString &value)
{
    // QJsonDocument escapes exactly as JSON requires; take its text of a
    // one-element array and drop the brackets.
    const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // For the value a, the text ["a"] has 5 bytes, and the 3 from offset 1 are the quoted string.
    m_data.append(text.constData() + 1, text.size() - 2);
}

void JsonWriter::integer(qint64 value)
{
    separate();
    m_data.append(QByteArray::number(value));
}

void JsonWriter::boolean(bool value)
{
    separate();
    m_data.append(value ? "true" : "false");
}

void JsonWriter::null()
{
    separate();
    m_data.append("null");
}

std::optional<QJsonObject> parseJsonObject(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Valid JSON with an array at the top gives none as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace kelvo
