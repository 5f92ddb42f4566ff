/*
 * Derives the sign-in and Graph URLs from the two configured endpoints and decides which URLs
 * requests may go to. The checks build on one another: isGraphURL() and isAcceptableUploadURL()
 * both rest on isSecureEndpoint(), which lets plain http through only while both endpoints are
 * themselves http on loopback. Nothing is cached, so a changed endpoint takes effect at the next
 * call.
 */
#include "GraphClient/GraphConfiguration.h"

#include <QHostAddress>

namespace kelvo {

namespace {

bool isLoopbackHost(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // A literal IPv4 or IPv6 address is judged by its range. A host name other than localhost
    // parses to a null address and is refused without a DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isHttpLoopback(const QUrl &url)
{
    return url.scheme() == u"http" && isLoopbackHost(url);
}

} // namespace

QUrl GraphConfiguration::defaultAuthority()
{
    return QUrl(QStringLiteral("https://login.microsoftonline.com/common"));
}

QUrl GraphConfiguration::defaultGraphBaseURL()
{
    return QUrl(QStringLiteral("https://graph.microsoft.com/v1.0"));
}

QString GraphConfiguration::scopes()
{
    return QStringLiteral("openid profile offline_access User.Read Tasks.ReadWrite");
}

QString GraphConfiguration::defaultRedirectURI()
{
    return QStringLiteral("kelvotasks://auth");
}

std::optional<GraphConfiguration> GraphConfiguration::onLocalServer(const QUrl &server)
{
    // port() is -1 when the URL names no port, so a server without an explicit one is refused.
    if (!server.isValid() || !isHttpLoopback(server) || server.port() <= 0)
        return std::nullopt;
    // Only scheme, host and port survive, so a path or query in the argument cannot end up before
    // "/common" or "/v1.0".
    const QString base = server.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
        | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    GraphConfiguration configuration;
    configuration.authority = QUrl(base + QStringLiteral("/common"));
    configuration.graphBaseURL = QUrl(base + QStringLiteral("/v1.0"));
    return configuration;
}

QString GraphConfiguration::callbackScheme() const
{
    const QUrl url(redirectURI, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("kelvotasks");
    return url.scheme();
}

QUrl GraphConfiguration::authorizeURL() const
{
    // Joined as text, because resolving a path with a leading slash would replace the authority's
    // own "/common".
    return QUrl(authority.toString() + QStringLiteral("/oauth2/v2.0/authorize"), QUrl::StrictMode);
}

QUrl GraphConfiguration::tokenURL() const
{
    return QUrl(authority.toString() + QStringLiteral("/oauth2/v2.0/token"), QUrl::StrictMode);
}

bool GraphConfiguration::isTestConfiguration() const
{
    return isHttpLoopback(authority) && isHttpLoopback(graphBaseURL);
}

bool GraphConfiguration::isSecureEndpoint(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == u"https" || (isTestConfiguration() && isHttpLoopback(url));
}

bool GraphConfiguration::isGraphURL(const QUrl &url) const
{
    if (!isSecureEndpoint(url) || !isSecureEndpoint(graphBaseURL))
        return false;
    // A missing port counts as the scheme's default, so https with and without ":443" match. One
    // default serves both sides because the schemes are compared first.
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    return url.scheme() == graphBaseURL.scheme()
        && url.host().compare(graphBaseURL.host(), Qt::CaseInsensitive) == 0
        && url.port(defaultPort) == graphBaseURL.port(defaultPort);
}

bool GraphConfiguration::isAcceptableUploadURL(const QUrl &url) const
{
    return isSecureEndpoint(url);
}

} // namespace kelvo
