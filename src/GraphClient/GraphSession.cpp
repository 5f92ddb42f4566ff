#include "GraphClient/GraphSession.h"

#include "GraphClient/GraphTokenRequest.h"

#include <coroutine>
#include <vector>

namespace kelvo {

// One renewal under way: its result once there is one, and the callers waiting
// for it. Awaiting it suspends until finish() and gives the result.
struct GraphSession::Renewal
{
    std::optional<GraphResult<GraphTokens>> result;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(GraphResult<GraphTokens> outcome)
    {
        result = std::move(outcome);
        const std::vector<std::coroutine_handle<>> resumed = std::exchange(waiters, {});
        for (std::coroutine_handle<> waiter : resumed)
            waiter.resume();
    }

    auto operator co_await()
    {
        struct Awaiter
        {
            Renewal &renewal;
            bool await_ready() const noexcept { return renewal.result.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { renewal.waiters.push_back(waiter); }
            GraphResult<GraphTokens> await_resume() const { return *renewal.result; }
        };
        return Awaiter { *this };
    }
};

GraphSession::GraphSession(QString accountID, GraphConfiguration configuration, SecretStore &secrets)
    : m_accountID(std::move(accountID))
    , m_configuration(std::move(configuration))
    , m_store(secrets)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // Bearer tokens go only to the host they were issued for.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

GraphSession::~GraphSession() = default;

QCoro::Task<GraphResult<QString>> GraphSession::await(std::shared_ptr<Renewal> renewal)
{
    const GraphResult<GraphTokens> result = co_await *renewal;
    if (!result)
        co_return result.error();
    co_return result.value().accessToken;
}

QCoro::Task<GraphResult<QString>> GraphSession::validAccessToken()
{
    if (m_invalidated)
        co_return GraphError::notSignedIn();
    if (m_refresh)
        co_return co_await await(m_refresh);

    std::optional<GraphTokens> tokens = m_cached ? m_cached : m_lastKnown;
    if (!tokens) {
        tokens = co_await m_store.load(m_accountID);
        // The keychain answers later; meanwhile the session may have changed.
        if (m_invalidated)
            co_return GraphError::notSignedIn();
        if (m_refresh)
            co_return co_await await(m_refresh);
        if (!tokens)
            co_return GraphError::notSignedIn();
    }
    if (!m_forceRefresh && tokens->expiresAt > m_clock().addSecs(renewalMargin.count())) {
        m_cached = tokens;
        co_return tokens->accessToken;
    }

    m_forceRefresh = false;
    auto renewal = std::make_shared<Renewal>();
    m_refresh = renewal;
    renew(QPointer<GraphSession>(this), renewal, m_configuration.clientID, *tokens);
    const GraphResult<GraphTokens> result = co_await *renewal;
    if (m_refresh == renewal)
        m_refresh.reset();
    if (!result)
        co_return result.error();
    m_cached = result.value();
    m_lastKnown = result.value();
    co_return result.value().accessToken;
}

QCoro::Task<> GraphSession::renew(
    QPointer<GraphSession> session, std::shared_ptr<Renewal> renewal, QString clientID, GraphTokens tokens)
{
    auto fail = [&renewal](const GraphError &error) {
        // A refused refresh grant means the user has to sign in again: 400
        // (invalid_grant), or 401 (invalid_client: the identity platform no
        // longer takes this application's refresh token as it is sent).
        const bool refused
            = error.kind() == GraphError::Kind::http && (error.status() == 400 || error.status() == 401);
        renewal->finish(refused ? GraphError::notSignedIn() : error);
    };

    const TokenForm form { { QStringLiteral("client_id"), clientID },
        { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
        { QStringLiteral("refresh_token"), tokens.refreshToken },
        { QStringLiteral("scope"), GraphConfiguration::scopes() } };
    const GraphResult<TokenResponse> reply
        = co_await requestTokens(session->network(), session->configuration(), form);
    if (!reply) {
        fail(reply.error());
        co_return;
    }
    if (!session || session->m_invalidated) {
        fail(GraphError::notSignedIn());
        co_return;
    }
    GraphTokens renewed;
    renewed.accessToken = reply.value().accessToken;
    renewed.refreshToken = reply.value().refreshToken.value_or(tokens.refreshToken);
    renewed.expiresAt = reply.value().expiresAt(session->m_clock());
    // Kept in memory before the keychain is asked, so a refused write loses nothing.
    session->m_lastKnown = renewed;
    const QString accountID = session->m_accountID;
    co_await session->m_store.save(renewed, accountID);
    if (!session || session->m_invalidated) {
        // Signed out while the keychain wrote: take the item away again.
        if (session)
            co_await session->m_store.remove(accountID);
        fail(GraphError::notSignedIn());
        co_return;
    }
    renewal->finish(renewed);
}

void GraphSession::discardCachedTokens()
{
    if (m_cached)
        m_lastKnown = m_cached;
    m_cached.reset();
    m_forceRefresh = true;
}

void GraphSession::invalidate()
{
    m_invalidated = true;
    m_cached.reset();
    m_lastKnown.reset();
}

} // namespace kelvo
