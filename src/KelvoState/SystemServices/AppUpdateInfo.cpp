/*
 * Turns the bytes of a release record into a struct and judges whether that release should be
 * offered. Decoding checks structure and types only; the https scheme and the form of the versions
 * are tested afterwards by the two judging methods, so a record can decode and still be turned
 * down. Each of them makes its own checks, so neither depends on the other having been called.
 */
#include "KelvoState/SystemServices/AppUpdateInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace kelvo {

namespace {

// The result says whether the key is acceptable, not whether it had a value: missing or null
// returns true and leaves the field unset, while a number or object returns false and makes the
// whole decode fail.
bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> &field)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

// A JSON number that is a whole number within 64 bits.
std::optional<qint64> readInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps whole numbers as 64-bit integers where it can. Taking that form first avoids a
    // double, which is inexact above 2^53: 9007199254740993 would become 9007199254740992.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    // For values held as a double, 45.5 fails the trunc comparison. The range is tested before the
    // cast because converting an out-of-range double to an integer is undefined; -2^63 is exactly
    // representable, so the lower bound is allowed.
    const double d = value.toDouble();
    // 2^63 itself does not fit.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

} // namespace

std::optional<AppUpdateInfo> AppUpdateInfo::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    AppUpdateInfo info;
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString())
        return std::nullopt;
    info.version = version.toString();

    const std::optional<qint64> build = readInteger(object.value(QStringLiteral("build")));
    if (!build)
        return std::nullopt;
    info.build = *build;

    const QJsonValue dmgURL = object.value(QStringLiteral("dmgURL"));
    if (!dmgURL.isString() || dmgURL.toString().isEmpty())
        return std::nullopt;
    // Strict mode refuses malformed text instead of repairing it. A relative address such as
    // "app.dmg" is still valid here; it has no scheme, so the https tests turn it down later.
    info.dmgURL = QUrl(dmgURL.toString(), QUrl::StrictMode);
    if (!info.dmgURL.isValid())
        return std::nullopt;

    if (!readOptionalText(object, QStringLiteral("sha256"), info.sha256)
        || !readOptionalText(object, QStringLiteral("minOSVersion"), info.minOSVersion)
        || !readOptionalText(object, QStringLiteral("releaseNotes"), info.releaseNotes)
        || !readOptionalText(object, QStringLiteral("publishedAt"), info.publishedAt))
        return std::nullopt;
    return info;
}

bool AppUpdateInfo::isReadable() const
{
    return dmgURL.scheme() == u"https" && SemanticVersion::parse(version)
        && (!minOSVersion || SemanticVersion::parse(*minOSVersion));
}

bool AppUpdateInfo::isApplicable(const QString &currentVersion, const std::optional<QString> &skippedVersion,
    const SemanticVersion &osVersion) const
{
    // QUrl keeps schemes in lower case, so "HTTPS://" counts as https too.
    if (dmgURL.scheme() != u"https")
        return false;
    const std::optional<SemanticVersion> offered = SemanticVersion::parse(version);
    const std::optional<SemanticVersion> running = SemanticVersion::parse(currentVersion);
    // Equal versions give no offer. The build number plays no part, so a higher build under the
    // same version is not offered.
    if (!offered || !running || !(*offered > *running))
        return false;
    // Compared as text, so skipping "2.1" does not skip "2.1.0", and a later release is offered
    // again.
    if (skippedVersion && version == *skippedVersion)
        return false;
    if (!minOSVersion)
        return true;
    // A minimum that is present but does not parse blocks the offer; a system exactly at the
    // minimum passes.
    const std::optional<SemanticVersion> minimum = SemanticVersion::parse(*minOSVersion);
    return minimum && osVersion >= *minimum;
}

} // namespace kelvo
