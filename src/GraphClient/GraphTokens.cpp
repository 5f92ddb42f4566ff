/*
 * Converts tokens between memory, their stored JSON and the token endpoint's reply. A reply
 * carries a lifetime in seconds, which TokenResponse::expiresAt() turns into an instant;
 * GraphTokens stores that instant as seconds since 2001. Both parsers read the strings through a
 * JsonObjectReader, check the number themselves and give nothing unless all required members fit.
 */
#include "GraphClient/GraphTokens.h"

#include "GraphClient/GraphJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

// 2001-01-01 00:00:00 UTC, the epoch of the stored expiry.
constexpr qint64 referenceEpochMSecs = 978307200000;
// About 100,000 years: seconds this far from the epoch are exact as
// milliseconds in a double and in a date-time.
constexpr double storedExpiryLimitSeconds = 3.2e12;
// The longest access token lifetime believed.
constexpr double longestLifetimeSeconds = 86400;

} // namespace

QByteArray GraphTokens::toJson() const
{
    // The subtraction is done in whole milliseconds and only the result is divided: an expiry
    // 1,500 ms after the epoch is stored as 1.5.
    const double seconds = double(expiresAt.toMSecsSinceEpoch() - referenceEpochMSecs) / 1000.0;
    return QJsonDocument(QJsonObject { { QStringLiteral("accessToken"), accessToken },
                             { QStringLiteral("refreshToken"), refreshToken },
                             { QStringLiteral("expiresAt"), seconds } })
        .toJson(QJsonDocument::Compact);
}

std::optional<GraphTokens> GraphTokens::fromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = parseJsonObject(json);
    if (!object)
        return std::nullopt;
    JsonObjectReader reader(*object);
    GraphTokens tokens;
    tokens.accessToken = reader.requiredString(QLatin1String("accessToken"));
    tokens.refreshToken = reader.requiredString(QLatin1String("refreshToken"));
    const QJsonValue expiresAt = object->value(QLatin1String("expiresAt"));
    // One check of the reader covers both strings read above.
    if (!reader.ok() || !expiresAt.isDouble())
        return std::nullopt;
    double seconds = expiresAt.toDouble();
    // Negated so that a NaN would fail too. The limit must hold before llround() below, whose
    // result is unspecified when the value does not fit.
    if (!(std::abs(seconds) <= storedExpiryLimitSeconds))
        seconds = 0;
    // Rounding rather than truncating absorbs the binary error of decimal fractions, so
    // milliseconds survive a save and load: 1.5 gives 978307201500.
    tokens.expiresAt = QDateTime::fromMSecsSinceEpoch(
        referenceEpochMSecs + std::llround(seconds * 1000.0), QTimeZone::utc());
    return tokens;
}

std::optional<TokenResponse> TokenResponse::fromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = parseJsonObject(json);
    if (!object)
        return std::nullopt;
    JsonObjectReader reader(*object);
    TokenResponse response;
    response.accessToken = reader.requiredString(QLatin1String("access_token"));
    response.refreshToken = reader.optionalString(QLatin1String("refresh_token"));
    response.idToken = reader.optionalString(QLatin1String("id_token"));
    const QJsonValue expiresIn = object->value(QLatin1String("expires_in"));
    if (!reader.ok() || !expiresIn.isDouble())
        return std::nullopt;
    // Taken as sent, even when negative or huge; expiresAt() does the limiting.
    response.expiresIn = expiresIn.toDouble();
    return response;
}

QDateTime TokenResponse::expiresAt(const QDateTime &now) const
{
    // With a lifetime of 3600 the expiry is an hour after now, 200000 is cut to 86400, and -5
    // counts as 0, so the token expires at now. Limiting first also keeps the conversion to
    // milliseconds in range.
    const double seconds = expiresIn > 0 ? std::min(expiresIn, longestLifetimeSeconds) : 0;
    return now.addMSecs(std::llround(seconds * 1000.0));
}

} // namespace kelvo
