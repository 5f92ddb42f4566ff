#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvo {

// Strict reading of one JSON object into a wire record. A required member
// that is missing, null or of the wrong type, and an optional member of the
// wrong type, mark the whole read as failed; a missing or null optional
// member reads as absent. Members nobody asks for are ignored.
class JsonObjectReader
{
public:
    explicit JsonObjectReader(const QJsonObject &object)
        : m_object(object)
    { }

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    QString requiredString(QLatin1String key);
    std::optional<QString> optionalString(QLatin1String key);
    std::optional<qint64> optionalInteger(QLatin1String key);
    std::optional<bool> optionalBool(QLatin1String key);
    std::optional<QStringList> optionalStringArray(QLatin1String key);
    // Present: the member is there and not null, whatever it holds.
    bool hasValue(QLatin1String key) const;

    // An optional member read by `decode` (QJsonValue -> std::optional<T>);
    // a present member that does not decode fails the read.
    template<typename T, typename Decode>
    std::optional<T> optional(QLatin1String key, Decode decode)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        std::optional<T> decoded = decode(value);
        if (!decoded)
            m_ok = false;
        return decoded;
    }

private:
    QJsonObject m_object;
    bool m_ok = true;
};

// Writes JSON text with its members in the order they are added (QJsonObject
// would sort them). Produces compact output, the same form QJsonDocument
// writes.
class JsonWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value inside an object.
    void key(QLatin1String name);

    void string(const QString &value);
    void integer(qint64 value);
    void boolean(bool value);
    void null();

    const QByteArray &data() const { return m_data; }

private:
    void separate();
    void writeString(const QString &value);

    QByteArray m_data;
    // Whether the innermost open object or array already holds a value.
    QList<bool> m_hasValue;
    bool m_afterKey = false;
};

// The object a JSON text holds, or none when it is no JSON or no object.
std::optional<QJsonObject> parseJsonObject(const QByteArray &data);

} // namespace kelvo
