#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvo {

// The OAuth tokens of one Microsoft account.
struct GraphTokens
{
    QString accessToken;
    QString refreshToken;
    // After this instant the access token is no longer valid.
    QDateTime expiresAt;

    // {"accessToken": …, "refreshToken": …, "expiresAt": seconds since
    // 2001-01-01 00:00:00 UTC as a JSON number, fractions kept}.
    QByteArray toJson() const;
    // None when any of the three members is missing or of the wrong type. An
    // expiry too far from 2001 to be an instant (beyond about ±100,000
    // years) reads as 2001: expired, so the session renews the tokens.
    static std::optional<GraphTokens> fromJson(const QByteArray &json);

    friend bool operator==(const GraphTokens &, const GraphTokens &) = default;
};

// The reply of the identity platform's token endpoint.
struct TokenResponse
{
    QString accessToken; // "access_token", required
    std::optional<QString> refreshToken; // "refresh_token"
    double expiresIn = 0; // "expires_in", required, a JSON number of seconds
    std::optional<QString> idToken; // "id_token"

    static std::optional<TokenResponse> fromJson(const QByteArray &json);

    // When the access token expires, for a reply received at `now`:
    // expires_in seconds later, none of it when negative and at most a day
    // (the identity platform grants about an hour; a longer lifetime only
    // delays the renewal).
    QDateTime expiresAt(const QDateTime &now) const;
};

} // namespace kelvo
