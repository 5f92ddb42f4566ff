/*
 * Holds the AI configuration in effect and replaces it with newer documents from the network. The
 * constructor restores it from the bytes in UserDefaults that an earlier refresh() stored.
 * refresh() checks the age of the last accepted fetch, takes the address from configURL(), awaits
 * the injected fetcher, then passes an accepted document through setConfig() before storing its
 * bytes and the time.
 */
#include "AIKit/AIConfigStore.h"

#include "AIKit/ProviderHTTP.h"
#include "PersistenceKit/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace kelvo {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QCoro::Task<std::optional<QByteArray>> fetch(QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(std::chrono::milliseconds(AIConfigStore::fetchTimeout).count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // refresh() checks only the first URL for https; this policy refuses a redirect from https to
    // http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The coroutine can resume from the reply's own finished signal, so the reply is deleted
    // later, not while it is still emitting.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        ProviderHTTP::network().get(request), [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is invalid when no HTTP answer arrived.
    if (reply->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() < 200
        || status.toInt() > 299)
        co_return std::nullopt;
    co_return reply->readAll();
}

} // namespace

QUrl AIConfigStore::defaultEndpoint()
{
    return QUrl(QStringLiteral("https://kelvo.app/api/ai-config"));
}

AIConfigStore::Fetcher AIConfigStore::networkFetcher()
{
    return &fetch;
}

AIConfigStore::AIConfigStore(UserDefaults &defaults, QObject *parent)
    : AIConfigStore(defaults, &QDateTime::currentDateTimeUtc, networkFetcher(), parent)
{ }

AIConfigStore::AIConfigStore(UserDefaults &defaults, Clock clock, Fetcher fetcher, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(std::move(clock))
    , m_fetcher(std::move(fetcher))
{
    // Assigned without a signal, as nothing can be connected yet.
    if (const std::optional<QByteArray> cached = m_defaults.bytesValue(key(cachedKey)))
        m_config = AIRemoteConfig::fromJson(*cached);
}

AIConfigStore::~AIConfigStore() = default;

void AIConfigStore::setConfig(const AIRemoteConfig &config)
{
    // Even when this returns early, refresh() goes on to store the bytes and the time.
    if (m_config == config)
        return;
    m_config = config;
    Q_EMIT configChanged();
}

AIPromptCatalog AIConfigStore::catalog() const
{
    if (!m_config)
        return AIPromptCatalog::empty();
    return AIPromptCatalog(m_config->models, m_config->prompts);
}

QUrl AIConfigStore::configURL() const
{
    if (const std::optional<QString> text = m_defaults.textValue(key(configURLKey))) {
        const QUrl url(*text, QUrl::StrictMode);
        if (url.isValid() && !text->isEmpty())
            return url;
    }
    return defaultEndpoint();
}

QCoro::Task<void> AIConfigStore::refresh(bool force)
{
    // With no configuration in effect the stored time is ignored, so an undecodable cache cannot
    // hold off the fetch for a day.
    if (!force && m_config) {
        if (const std::optional<QDateTime> last = m_defaults.dateValue(key(lastRefreshKey))) {
            // A refresh 86399 s ago stops here; one 86400 s ago lets the fetch go on.
            if (last->secsTo(m_clock()) < refreshInterval.count())
                co_return;
        }
    }

    const QUrl url = configURL();
    if (url.scheme() != u"https")
        co_return;

    // The store may be gone when the fetch ends (the program quitting).
    const QPointer<AIConfigStore> self(this);
    const std::optional<QByteArray> body = co_await m_fetcher(url);
    if (!self || !body)
        co_return;
    const std::optional<AIRemoteConfig> fetched = AIRemoteConfig::fromJson(*body);
    if (!fetched)
        co_return;
    // Compared after the wait, with whatever is in effect by then. With version 5 in effect, 4 is
    // dropped, while 5 is accepted and renews the time.
    if (m_config && fetched->version < m_config->version)
        co_return;

    setConfig(*fetched);
    m_defaults.setBytes(key(cachedKey), *body);
    m_defaults.setDate(key(lastRefreshKey), m_clock());
}

} // namespace kelvo
