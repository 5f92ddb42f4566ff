#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace kelvo {

// Under which application a Microsoft account signs in and where the sign-in
// page sends the browser back, plus the two service endpoints.
//
// The record checks nothing: an empty client id or a redirect URI that is no
// URL is carried as it is, and the identity platform rejects it later.
//
// The endpoints and the request timeout are the production constants unless a
// test points them at a fake server. Plain http is accepted only for a
// loopback host (see isTestConfiguration()); every other endpoint must be
// https, or no request is sent to it.
struct GraphConfiguration
{
    QString clientID;
    QString redirectURI = defaultRedirectURI();

    // The tenant-independent authority ("…/common"); the authorize and token
    // URLs are this URL followed by "/oauth2/v2.0/authorize" and "…/token".
    QUrl authority = defaultAuthority();
    // Every Graph URL the client builds starts with it ("…/v1.0").
    QUrl graphBaseURL = defaultGraphBaseURL();
    // How long one request may take from start to its last byte (see sendHttp).
    std::chrono::milliseconds requestTimeout { 60'000 };

    static QUrl defaultAuthority();
    static QUrl defaultGraphBaseURL();
    // "openid profile offline_access User.Read Tasks.ReadWrite".
    static QString scopes();
    // "kelvotasks://auth".
    static QString defaultRedirectURI();

    // Endpoints on a local stand-in server at `server` ("http://127.0.0.1:N"):
    // its "/common" authority and "/v1.0" Graph base. None unless `server` is
    // plain http on a loopback host, so that no token ever leaves for
    // another machine this way.
    static std::optional<GraphConfiguration> onLocalServer(const QUrl &server);

    // The scheme of redirectURI read as a URL, or "kelvotasks" when it does
    // not parse or has no scheme.
    QString callbackScheme() const;

    QUrl authorizeURL() const;
    QUrl tokenURL() const;

    // Both endpoints are http on a loopback host: a configuration that talks
    // to a fake server in a test.
    bool isTestConfiguration() const;
    // Whether `url` may carry this account's bearer token: the same scheme,
    // host and port as graphBaseURL, and an endpoint that is https (or plain
    // http on loopback in a test configuration).
    bool isGraphURL(const QUrl &url) const;
    // Whether an upload-session URL may receive file bytes: https, or plain
    // http on loopback in a test configuration. Such URLs never get a token.
    bool isAcceptableUploadURL(const QUrl &url) const;
    // https, or http on a loopback host in a test configuration.
    bool isSecureEndpoint(const QUrl &url) const;
};

} // namespace kelvo
