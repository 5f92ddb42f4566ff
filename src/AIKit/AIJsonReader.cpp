/*
 * Reads typed members from a JSON object and records a mismatch in one shared flag, m_ok. The flag
 * only ever goes from true to false, so a later good read cannot hide an earlier bad one. A failed
 * read still returns an empty value, which tells the caller nothing until ok() is asked.
 */
#include "AIKit/AIJsonReader.h"

namespace kelvo {

namespace {

bool isAbsent(const QJsonValue &value)
{
    // QJsonObject::value() gives Undefined for a missing key, which is distinct from a JSON null.
    return value.isUndefined() || value.isNull();
}

} // namespace

QString AIJsonReader::requiredString(QStringView key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        m_ok = false;
        return {};
    }
    return value.toString();
}

std::optional<QString> AIJsonReader::optionalString(QStringView key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value.toString();
}

QStringList AIJsonReader::stringList(QStringView key)
{
    QStringList texts;
    // A member of the wrong type has already failed the reader in optionalArray() and gives no
    // elements here. For ["a", 3] the 3 fails the reader and "a" is dropped too.
    for (const QJsonValue &element : optionalArray(key)) {
        if (!element.isString()) {
            m_ok = false;
            return {};
        }
        texts.append(element.toString());
    }
    return texts;
}

bool AIJsonReader::flag(QStringView key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return false;
    // No conversion is made: 1 and "true" both fail.
    if (!value.isBool()) {
        m_ok = false;
        return false;
    }
    return value.toBool();
}

QJsonArray AIJsonReader::requiredArray(QStringView key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isArray()) {
        m_ok = false;
        return {};
    }
    return value.toArray();
}

QJsonArray AIJsonReader::optionalArray(QStringView key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value))
        return {};
    if (!value.isArray()) {
        m_ok = false;
        return {};
    }
    return value.toArray();
}

} // namespace kelvo
