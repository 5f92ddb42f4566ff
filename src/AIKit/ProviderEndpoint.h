#pragma once

#include <QUrl>
#include <chrono>
#include <optional>

namespace kelvo {

// Where a provider client sends its requests, and how long a transfer may
// wait without receiving data.
//
// Only two kinds exist: the providers' own public API hosts over https
// (anthropic(), openAI()), and a server on this machine's loopback address
// (local(), for the fake servers of the tests). No setting, remote
// configuration or environment variable reaches either, so the user's key is
// sent to its provider's host and nowhere else. local() answers none in
// builds made without test endpoints (KELVO_TEST_ENDPOINTS off), so a shipped
// build talks to the public hosts only.
class ProviderEndpoint
{
public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout { std::chrono::seconds(120) };

    // https://api.anthropic.com
    static ProviderEndpoint anthropic();
    // https://api.openai.com
    static ProviderEndpoint openAI();
    // `base` (scheme, host and port, e.g. "http://127.0.0.1:4711") when its
    // host is a loopback address and this build allows test endpoints.
    static std::optional<ProviderEndpoint> local(
        const QUrl &base, std::chrono::milliseconds transferTimeout = defaultTransferTimeout);

    // The base with `path` ("/v1/messages") as its path.
    QUrl url(const QString &path) const;
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }

    friend bool operator==(const ProviderEndpoint &, const ProviderEndpoint &) = default;

private:
    ProviderEndpoint(QUrl base, std::chrono::milliseconds transferTimeout);

    QUrl m_base;
    std::chrono::milliseconds m_transferTimeout;
};

} // namespace kelvo
