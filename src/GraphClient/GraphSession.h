#pragma once

#include "GraphClient/GraphConfiguration.h"
#include "GraphClient/GraphResult.h"
#include "GraphClient/GraphTokenStore.h"
#include "GraphClient/GraphTokens.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace kelvo {

class SecretStore;

// Hands out a valid access token for one connected Microsoft account.
//
// It keeps the tokens in memory, falls back to the keychain when it holds
// none, renews them through the refresh grant once they expire within
// renewalMargin, and lets callers that ask at the same time share one
// renewal. A refresh that the token endpoint refuses with 400 (the refresh
// token expired or was revoked) or 401 (invalid_client) means the account
// must sign in again (notSignedIn); other failures pass up unchanged.
//
// After discardCachedTokens() (a 401 from Graph) the next request renews even
// if the tokens look valid. It renews with the newest tokens the session has
// seen, not only the keychain's copy, so that a keychain that refused to store
// a rotated refresh token does not cost the user a sign-in.
//
// invalidate() is final: the account was signed out; every later request, and
// a renewal still under way, end in notSignedIn and nothing is saved.
//
// Main thread only. The session owns the network access manager that the
// account's requests use. Keep it in a std::shared_ptr (GraphClient holds
// one); the secret store must outlive it.
class GraphSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GraphSession)

public:
    static constexpr std::chrono::seconds renewalMargin { 120 };

    GraphSession(QString accountID, GraphConfiguration configuration, SecretStore &secrets);
    ~GraphSession() override;

    const QString &accountID() const { return m_accountID; }
    const GraphConfiguration &configuration() const { return m_configuration; }
    QNetworkAccessManager *network() { return &m_network; }

    // For tests: the clock that decides expiry.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    QCoro::Task<GraphResult<QString>> validAccessToken();
    void discardCachedTokens();
    void invalidate();
    bool isInvalidated() const { return m_invalidated; }

private:
    struct Renewal;

    static QCoro::Task<> renew(QPointer<GraphSession> session, std::shared_ptr<Renewal> renewal,
        QString clientID, GraphTokens tokens);
    static QCoro::Task<GraphResult<QString>> await(std::shared_ptr<Renewal> renewal);

    const QString m_accountID;
    const GraphConfiguration m_configuration;
    GraphTokenStore m_store;
    QNetworkAccessManager m_network;
    std::function<QDateTime()> m_clock;

    std::optional<GraphTokens> m_cached;
    // The newest tokens known, kept through discardCachedTokens().
    std::optional<GraphTokens> m_lastKnown;
    std::shared_ptr<Renewal> m_refresh;
    bool m_forceRefresh = false;
    bool m_invalidated = false;
};

} // namespace kelvo
