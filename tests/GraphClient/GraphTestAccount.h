/*
 * Gives a test a ready account: the constructor starts the fake server, has it issue tokens,
 * stores them under the account's ID and then builds the session over the same secrets. Clients
 * made by client() share that one session, and what they send can be read back from the server's
 * log.
 */
#pragma once

#include "FakeGraph/FakeGraphServer.h"
#include "GraphClient/GraphClient.h"
#include "GraphClient/GraphSession.h"
#include "GraphClient/GraphTokenStore.h"
#include "PersistenceKit/MemorySecretStore.h"

#include <QCoroTask>
#include <QTest>

namespace kelvo::test {

// One signed-in account against the fake server: tokens in an in-memory
// keychain, a session and a client over it.
struct GraphTestAccount
{
    static inline const QString accountID = QStringLiteral("account-1");

    FakeGraphServer server;
    MemorySecretStore secrets;
    std::shared_ptr<GraphSession> session;

    GraphTestAccount()
    {
        // qFatal() ends the whole test program, so no test goes on without a server.
        if (!server.listen())
            qFatal("The fake Graph server cannot listen");
        const FakeGraphServer::Tokens tokens = server.issueTokens();
        // The expiry is set here, one hour ahead, and not taken from the server.
        storeTokens({ tokens.accessToken, tokens.refreshToken, QDateTime::currentDateTimeUtc().addSecs(3600) });
        session = std::make_shared<GraphSession>(accountID, configuration(), secrets);
    }

    GraphConfiguration configuration() const
    {
        GraphConfiguration configuration { server.clientID() };
        configuration.authority = server.authority();
        configuration.graphBaseURL = server.graphBaseURL();
        return configuration;
    }

    void storeTokens(const GraphTokens &tokens) { secrets.setSecret(GraphTokenStore::service(), accountID, tokens.toJson()); }
    std::optional<GraphTokens> storedTokens() const
    {
        const std::optional<QByteArray> json = secrets.secret(GraphTokenStore::service(), accountID);
        return json ? GraphTokens::fromJson(*json) : std::nullopt;
    }

    GraphClient client() const { return GraphClient(session); }
    QList<HttpRequest> requests(const QString &pattern) const
    {
        // The cast only gives access to http() from a const method; the call itself just reads the
        // log.
        return const_cast<FakeGraphServer &>(server).http().requests(QRegularExpression(pattern));
    }
};

} // namespace kelvo::test
