/*
 * Builds the base address and time-out a provider client uses, and joins request paths to that
 * base. The public hosts are fixed here, while a caller's own address must pass the checks in
 * local().
 */
#include "AIKit/ProviderEndpoint.h"

#include <QHostAddress>

namespace kelvo {

#if KELVO_TEST_ENDPOINTS
namespace {

bool isLoopbackHost(const QString &host)
{
    if (host == u"localhost")
        return true;
    // QHostAddress parses literal addresses and looks nothing up, so a host name other than
    // localhost gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace
#endif

ProviderEndpoint::ProviderEndpoint(QUrl base, std::chrono::milliseconds transferTimeout)
    : m_base(std::move(base))
    , m_transferTimeout(transferTimeout)
{ }

ProviderEndpoint ProviderEndpoint::anthropic()
{
    return ProviderEndpoint(QUrl(QStringLiteral("https://api.anthropic.com")), defaultTransferTimeout);
}

ProviderEndpoint ProviderEndpoint::openAI()
{
    return ProviderEndpoint(QUrl(QStringLiteral("https://api.openai.com")), defaultTransferTimeout);
}

std::optional<ProviderEndpoint> ProviderEndpoint::local(
    const QUrl &base, std::chrono::milliseconds transferTimeout)
{
#if KELVO_TEST_ENDPOINTS
    const bool webScheme = base.scheme() == u"http" || base.scheme() == u"https";
    if (!base.isValid() || !webScheme || !isLoopbackHost(base.host()) || !base.userInfo().isEmpty())
        return std::nullopt;
    QUrl origin;
    origin.setScheme(base.scheme());
    origin.setHost(base.host());
    origin.setPort(base.port());
    return ProviderEndpoint(origin, transferTimeout);
#else
    Q_UNUSED(base)
    Q_UNUSED(transferTimeout)
    return std::nullopt;
#endif
}

QUrl ProviderEndpoint::url(const QString &path) const
{
    QUrl url = m_base;
    url.setPath(path);
    return url;
}

} // namespace kelvo
