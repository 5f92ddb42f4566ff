#include "AIKit/AIRemoteConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace kelvo {

namespace {

// Absent or null: none (and `ok` stays); an object of strings: the map; any
// other value clears `ok`.
std::optional<QMap<QString, QString>> stringMap(const QJsonValue &value, bool &ok)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject()) {
        ok = false;
        return std::nullopt;
    }
    QMap<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it->isString()) {
            ok = false;
            return std::nullopt;
        }
        map.insert(it.key(), it->toString());
    }
    return map;
}

QJsonObject toObject(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), *it);
    return object;
}

} // namespace

std::optional<AIRemoteConfig> AIRemoteConfig::fromJson(const QByteArray &document)
{
    const QJsonDocument json = QJsonDocument::fromJson(document);
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();

    // JSON numbers arrive as doubles: an integer is one without a fraction
    // that a signed 64-bit integer holds exactly.
    const QJsonValue version = object.value(u"version");
    const double number = version.toDouble();
    if (!version.isDouble() || std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
        return std::nullopt;

    bool ok = true;
    AIRemoteConfig config;
    config.version = qint64(number);
    config.models = stringMap(object.value(u"models"), ok);
    config.prompts = stringMap(object.value(u"prompts"), ok);
    if (!ok)
        return std::nullopt;
    return config;
}

QByteArray AIRemoteConfig::toJson() const
{
    QJsonObject object { { QStringLiteral("version"), version } };
    if (models)
        object.insert(QStringLiteral("models"), toObject(*models));
    if (prompts)
        object.insert(QStringLiteral("prompts"), toObject(*prompts));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace kelvo
