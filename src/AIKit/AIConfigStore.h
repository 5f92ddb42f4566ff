#pragma once

#include "AIKit/AIPromptCatalog.h"
#include "AIKit/AIRemoteConfig.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kelvo {

class UserDefaults;

// The remote AI configuration in effect and its daily refresh.
//
// Creation reads the cached document ("ai.remoteConfig.cached"); a cache that
// does not decode is ignored (and left for the next accepted fetch to
// overwrite). refresh(), which start-up runs once, fetches the document at
// most once a day from the maker's endpoint, or from "settings.ai.configURL"
// when that parses as a URL. Only https is fetched: a configured URL of any
// other scheme switches fetching off. A fetched document is accepted when it
// decodes and its version is not lower than the one in effect; then it
// becomes config(), its bytes are cached and the time is stored under
// "ai.remoteConfig.lastRefresh". Every other outcome is silent and changes
// nothing, so the next start tries again.
//
// The configuration names models and prompts only; the hosts that AI
// requests go to are fixed in the provider clients.
//
// Main thread only. The defaults must outlive the store.
class AIConfigStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIConfigStore)

public:
    static constexpr auto cachedKey = "ai.remoteConfig.cached";
    static constexpr auto lastRefreshKey = "ai.remoteConfig.lastRefresh";
    static constexpr auto configURLKey = "settings.ai.configURL";
    static constexpr std::chrono::seconds refreshInterval { 86400 };
    static constexpr std::chrono::seconds fetchTimeout { 15 };

    // The body of a 2xx answer; none for a transfer failure or another status.
    using Fetcher = std::function<QCoro::Task<std::optional<QByteArray>>(QUrl url)>;
    using Clock = std::function<QDateTime()>;

    // The maker's endpoint, https://kelvo.app/api/ai-config.
    static QUrl defaultEndpoint();

    // The real fetcher: one GET with a 15 s time-out that bypasses any cache.
    static Fetcher networkFetcher();

    explicit AIConfigStore(UserDefaults &defaults, QObject *parent = nullptr);
    // Tests inject the clock and the fetcher.
    AIConfigStore(UserDefaults &defaults, Clock clock, Fetcher fetcher, QObject *parent = nullptr);
    ~AIConfigStore() override;

    const std::optional<AIRemoteConfig> &config() const { return m_config; }
    // Emits configChanged() only when the value differs.
    void setConfig(const AIRemoteConfig &config);

    AIPromptCatalog catalog() const;
    QString model(AIProviderKind kind) const { return catalog().model(kind); }

    // The URL a refresh would fetch: the configured one when it parses as a
    // URL, else the maker's endpoint. Not checked for its scheme here.
    QUrl configURL() const;

    // Never fails: see the class comment. `force` skips the daily check.
    QCoro::Task<void> refresh(bool force = false);

Q_SIGNALS:
    void configChanged();

private:
    UserDefaults &m_defaults;
    Clock m_clock;
    Fetcher m_fetcher;
    std::optional<AIRemoteConfig> m_config;
};

} // namespace kelvo
