#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvo {

// Reads the members of one JSON object by the strict rules of the AI reply
// records. Every read that finds a member it cannot accept marks the reader
// failed; the caller reads all members and then asks ok(), so a record is made
// whole or not at all. Members nobody reads are ignored.
//
//   read                absent      null        another JSON type
//   requiredString      fails       fails       fails
//   optionalString      none        none        fails
//   stringList          empty       empty       fails (also one element that is not a string)
//   flag                false       false       fails
//   requiredArray       fails       fails       fails
//   optionalArray       empty       empty       fails
class AIJsonReader
{
public:
    explicit AIJsonReader(QJsonObject object)
        : m_object(std::move(object))
    { }

    QString requiredString(QStringView key);
    std::optional<QString> optionalString(QStringView key);
    QStringList stringList(QStringView key);
    bool flag(QStringView key);
    QJsonArray requiredArray(QStringView key);
    QJsonArray optionalArray(QStringView key);

    // Decodes every element of `array` with `decode` (a function from a
    // QJsonObject to an optional record); an element that is not an object or
    // does not decode fails the reader.
    template<typename Decode>
    auto objects(const QJsonArray &array, Decode decode)
        -> QList<typename decltype(decode(QJsonObject()))::value_type>
    {
        QList<typename decltype(decode(QJsonObject()))::value_type> records;
        for (const QJsonValue &element : array) {
            if (!element.isObject()) {
                m_ok = false;
                return {};
            }
            auto record = decode(element.toObject());
            if (!record) {
                m_ok = false;
                return {};
            }
            records.append(std::move(*record));
        }
        return records;
    }

    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }

    const QJsonObject &object() const { return m_object; }

private:
    QJsonObject m_object;
    bool m_ok = true;
};

} // namespace kelvo
