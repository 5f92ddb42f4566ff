/*
 * Checks how access tokens are encoded, stored, renewed and given up, by running a real
 * GraphSession against a fake server. Each test gets a new GraphTestAccount, which holds the
 * server, the secrets store and the session, and the session's clock is stopped at one instant so
 * that expiry is exact. A typical test stores tokens with a chosen lifetime, perhaps scripts a
 * fault for the token endpoint, waits for validAccessToken(), and then compares the result with
 * the server's request count and the stored tokens.
 */
#include "GraphTestAccount.h"

#include "GraphClient/GraphTokenRequest.h"

#include <QTimeZone>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Noon UTC on 5 June 2024. Expiries in the session tests are counted from here, not from the
// machine's clock.
const QDateTime fixedNow(QDate(2024, 6, 5), QTime(12, 0), QTimeZone::utc());

} // namespace

class TestGraphSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<GraphTestAccount> m_account;
    // These two references reach into m_account, so they hold only between init() and cleanup()
    // and must not be kept across tests.
    FakeGraphServer &server() { return m_account->server; }
    GraphSession &session() { return *m_account->session; }

    // Stored tokens that expire `seconds` after the session's clock.
    FakeGraphServer::Tokens storeExpiringIn(qint64 seconds)
    {
        // The server issues the pair, so it will accept the refresh token later. The expiry is the
        // test's own choice: -10 seconds gives 11:59:50, already past.
        const FakeGraphServer::Tokens tokens = server().issueTokens();
        m_account->storeTokens({ tokens.accessToken, tokens.refreshToken, fixedNow.addSecs(seconds) });
        return tokens;
    }

private Q_SLOTS:
    // QtTest calls this before each test function and again before each table row, so request
    // counts start at zero every time.
    void init()
    {
        m_account = std::make_unique<GraphTestAccount>();
        // Set before a token is asked for. With the real clock the stored expiries would lie far
        // in the past and each request would renew.
        session().setClock([] { return fixedNow; });
    }

    void cleanup() { m_account.reset(); }

    void formEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved") << QStringLiteral("aZ09-._~") << QStringLiteral("aZ09-._~");
        QTest::newRow("space") << QStringLiteral("a b") << QStringLiteral("a%20b");
        // A bare plus would reach the server as a space, since form decoding reads it so. For the
        // same reason a space is written as %20 and never as a plus.
        QTest::newRow("plus") << QStringLiteral("a+b") << QStringLiteral("a%2Bb");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a%2Fb");
        QTest::newRow("equals") << QStringLiteral("a=b") << QStringLiteral("a%3Db");
        QTest::newRow("ampersand") << QStringLiteral("a&b") << QStringLiteral("a%26b");
        // Characters outside ASCII are encoded byte by byte from UTF-8: two bytes for the first,
        // three for the second.
        QTest::newRow("non-ascii") << QStringLiteral("é€") << QStringLiteral("%C3%A9%E2%82%AC");
        QTest::newRow("scopes") << GraphConfiguration::scopes()
                                << QStringLiteral("openid%20profile%20offline_access%20User.Read%20Tasks.ReadWrite");
    }

    void formEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        // The result is a list of name=value strings, not yet joined with ampersands.
        QCOMPARE(formURLEncoded({ { QStringLiteral("name"), value } }), QStringList { QStringLiteral("name=") + encoded });
        QVERIFY(formURLEncoded({}).isEmpty());
    }

    void tokenJson()
    {
        const GraphTokens tokens { QStringLiteral("a"), QStringLiteral("r"),
            QDateTime(QDate(2024, 6, 5), QTime(12, 0, 0, 250), QTimeZone::utc()) };
        QCOMPARE(GraphTokens::fromJson(tokens.toJson()), tokens);
        // The stored expiry is in seconds since the start of 2001 UTC, with milliseconds as a
        // fraction: 8556.5 days times 86400 is 739281600, and 250 ms add .25. Counting from 1970
        // instead would misread items already saved.
        QVERIFY(tokens.toJson().contains(R"("expiresAt":739281600.25)"));
        // Without a numeric expiry the stored tokens don't load at all, unlike a number out of
        // range, which is handled below.
        QVERIFY(!GraphTokens::fromJson(R"({"accessToken":"a","refreshToken":"r"})"));
        QVERIFY(!GraphTokens::fromJson(R"({"accessToken":"a","refreshToken":"r","expiresAt":"soon"})"));

        const std::optional<TokenResponse> reply = TokenResponse::fromJson(R"({"access_token":"a","expires_in":3599})");
        // The refresh token may be missing from a reply, but the lifetime may not, and it must be
        // a number and not a string.
        QVERIFY(reply && !reply->refreshToken && reply->expiresIn == 3599);
        QVERIFY(!TokenResponse::fromJson(R"({"access_token":"a"})"));
        QVERIFY(!TokenResponse::fromJson(R"({"access_token":"a","expires_in":"3599"})"));
    }

    // An expiry that is no instant (the keychain item damaged or written by
    // something else) reads as expired, so the refresh token renews it.
    void storedExpiryOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("expiresAt");
        QTest::addColumn<QDateTime>("expected");
        // The zero point of the stored number, and also the value that an unusable expiry falls
        // back to. It is long past, so such tokens are due for renewal.
        const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("in range") << QByteArray("86400.5") << epoch.addMSecs(86'400'500);
        // A negative number is no error by itself; it is a real instant one day before the zero
        // point.
        QTest::newRow("before the epoch") << QByteArray("-86400") << epoch.addDays(-1);
        // 1e17 seconds are 1e20 milliseconds, above the 64-bit limit of about 9.22e18. The last
        // row lies just beyond the lower limit, at -9.3e18.
        QTest::newRow("beyond 64-bit milliseconds") << QByteArray("1e17") << epoch;
        QTest::newRow("far beyond") << QByteArray("1e300") << epoch;
        QTest::newRow("far before") << QByteArray("-9.3e15") << epoch;
    }

    void storedExpiryOutOfRange()
    {
        QFETCH(QByteArray, expiresAt);
        QFETCH(QDateTime, expected);
        // The number is pasted into the JSON as text, so values too large for an integer type
        // reach the parser unchanged.
        const std::optional<GraphTokens> tokens
            = GraphTokens::fromJson(R"({"accessToken":"a","refreshToken":"r","expiresAt":)" + expiresAt + '}');
        QVERIFY(tokens);
        QCOMPARE(tokens->expiresAt, expected);
        // Whatever the expiry became, writing and reading it again must not change it further.
        QCOMPARE(GraphTokens::fromJson(tokens->toJson()), tokens);
    }

    // The lifetime a token reply claims, as the session keeps it.
    void tokenLifetime_data()
    {
        QTest::addColumn<QByteArray>("expiresIn");
        QTest::addColumn<qint64>("msecs");
        QTest::newRow("an hour") << QByteArray("3599") << qint64(3'599'000);
        QTest::newRow("fraction") << QByteArray("0.5") << qint64(500);
        // A lifetime below zero is raised to zero, so the token counts as expired now and not at
        // some earlier time.
        QTest::newRow("negative") << QByteArray("-60") << qint64(0);
        // Lifetimes are capped at one day: 31536000 seconds are 365 days, but 86'400'000 ms are
        // kept. The next row shows that the cap also catches numbers that would overflow.
        QTest::newRow("a year") << QByteArray("31536000") << qint64(86'400'000);
        QTest::newRow("beyond 64-bit milliseconds") << QByteArray("1e300") << qint64(86'400'000);
    }

    void tokenLifetime()
    {
        QFETCH(QByteArray, expiresIn);
        QFETCH(qint64, msecs);
        const std::optional<TokenResponse> reply
            = TokenResponse::fromJson(R"({"access_token":"a","expires_in":)" + expiresIn + '}');
        QVERIFY(reply);
        const QDateTime now(QDate(2024, 6, 5), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(now.msecsTo(reply->expiresAt(now)), msecs);
    }

    void tokenRequestErrors()
    {
        // The identity platform's own error body: its OAuth error code and
        // description stand for Graph's code and message.
        const GraphResult<TokenResponse> refused = QCoro::waitFor(requestTokens(session().network(),
            m_account->configuration(),
            { { QStringLiteral("client_id"), server().clientID() }, { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
                { QStringLiteral("refresh_token"), QStringLiteral("unknown") } }));
        QCOMPARE(refused.error(),
            GraphError::http(400, QStringLiteral("invalid_grant"),
                QStringLiteral("AADSTS70000: The refresh token has expired or is invalid.")));
        const HttpRequest sent = server().http().requests().last();
        QCOMPARE(sent.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // The refresh token travels in the form, so no bearer token goes with the request.
        QVERIFY(!sent.hasHeader("authorization"));

        FaultScript garbage;
        garbage.path = QRegularExpression(QStringLiteral("/token$"));
        garbage.status = 200;
        // The reply has status 200 but no `expires_in`, so it can't be used as a token reply.
        garbage.body = R"({"access_token":"a"})";
        server().http().addFault(garbage);
        const GraphResult<TokenResponse> unreadable
            = QCoro::waitFor(requestTokens(session().network(), m_account->configuration(), {}));
        // A success status with an unreadable body is a decoding error, not an HTTP one, and so is
        // told apart from a refusal.
        QCOMPARE(unreadable.error().kind(), GraphError::Kind::decoding);
    }

    void renewalMargin_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("renews");
        // The margin includes its edge: with 120 seconds left the token is renewed, with 121 it is
        // still served.
        QTest::newRow("120 s left") << qint64(120) << true;
        QTest::newRow("121 s left") << qint64(121) << false;
        QTest::newRow("expired") << qint64(-10) << true;
    }

    void renewalMargin()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, renews);
        const FakeGraphServer::Tokens stored = storeExpiringIn(secondsLeft);
        const GraphResult<QString> token = QCoro::waitFor(session().validAccessToken());
        QVERIFY(token);
        QCOMPARE(server().tokenRequestCount(), renews ? 1 : 0);
        // The stored token comes back exactly when no renewal took place.
        QCOMPARE(token.value() == stored.accessToken, !renews);
        if (renews) {
            const std::optional<GraphTokens> saved = m_account->storedTokens();
            QCOMPARE(saved->accessToken, token.value());
            // The server grants an hour, counted from the session's clock, so the saved expiry is
            // 13:00 UTC. Real time would give another value.
            QCOMPARE(saved->expiresAt, fixedNow.addSecs(3600));
            // Splits the form at ampersands and then at the first equals sign. Percent decoding
            // leaves a plus as it is, so the scope check below would fail if spaces were sent as
            // pluses.
            const QHash<QString, QString> form = [&] {
                QHash<QString, QString> fields;
                for (const QByteArray &pair : server().http().requests().last().body.split('&'))
                    fields.insert(QString::fromUtf8(pair.left(pair.indexOf('='))),
                        QUrl::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1)));
                return fields;
            }();
            QCOMPARE(form.value(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
            QCOMPARE(form.value(QStringLiteral("refresh_token")), stored.refreshToken);
            QCOMPARE(form.value(QStringLiteral("scope")), GraphConfiguration::scopes());
            // The redirect URI belongs to the exchange of a sign-in code and has no place in a
            // refresh.
            QVERIFY(!form.contains(QStringLiteral("redirect_uri")));
        }
        // The cached token serves the next request without the network.
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).value(), token.value());
        QCOMPARE(server().tokenRequestCount(), renews ? 1 : 0);
    }

    void concurrentCallersShareOneRenewal()
    {
        storeExpiringIn(0);
        FaultScript slow;
        slow.path = QRegularExpression(QStringLiteral("/token$"));
        // The delay keeps the first renewal under way while the second caller arrives.
        slow.delayMs = 30;
        server().http().addFault(slow);
        // A QCoro task starts running when it is called, not when it is awaited. Both calls are
        // therefore in progress before the first wait.
        QCoro::Task<GraphResult<QString>> first = session().validAccessToken();
        QCoro::Task<GraphResult<QString>> second = session().validAccessToken();
        const GraphResult<QString> a = QCoro::waitFor(first);
        const GraphResult<QString> b = QCoro::waitFor(second);
        QVERIFY(a && b);
        QCOMPARE(a.value(), b.value());
        // Two renewals would send the same refresh token twice. With rotation, the second could be
        // refused and cost the account its sign-in.
        QCOMPARE(server().tokenRequestCount(), 1);
    }

    void forcedRenewal()
    {
        const FakeGraphServer::Tokens stored = storeExpiringIn(3600);
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).value(), stored.accessToken);
        // The stored token has an hour left, so merely reading it again would return the same one.
        // This call makes the next request renew regardless of the expiry.
        session().discardCachedTokens();
        const GraphResult<QString> renewed = QCoro::waitFor(session().validAccessToken());
        QVERIFY(renewed && renewed.value() != stored.accessToken);
        QCOMPARE(server().tokenRequestCount(), 1);
        // The flag is spent.
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).value(), renewed.value());
        QCOMPARE(server().tokenRequestCount(), 1);
    }

    void replyWithoutRefreshTokenKeepsTheOld()
    {
        const FakeGraphServer::Tokens stored = storeExpiringIn(0);
        // The server now leaves the refresh token out of its replies.
        server().setRotateRefreshTokens(false);
        QVERIFY(QCoro::waitFor(session().validAccessToken()));
        // The old refresh token must be saved along with the new access token. The second renewal
        // below works only because it was kept.
        QCOMPARE(m_account->storedTokens()->refreshToken, stored.refreshToken);
        session().discardCachedTokens();
        QVERIFY(QCoro::waitFor(session().validAccessToken()));
        QCOMPARE(server().tokenRequestCount(), 2);
    }

    void refusedRefreshMeansSignIn()
    {
        const FakeGraphServer::Tokens stored = storeExpiringIn(0);
        // The server now answers the refresh with 400 invalid_grant. The session turns that into
        // notSignedIn(), since trying again can't help.
        server().revokeRefreshToken(stored.refreshToken);
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).error(), GraphError::notSignedIn());

        // The identity platform's 401 invalid_client refuses the refresh too.
        storeExpiringIn(0);
        server().setRejectClient(true);
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).error(), GraphError::notSignedIn());
        // Taken back so that the next failure comes from the scripted 503 alone.
        server().setRejectClient(false);

        // Other statuses of the token endpoint pass up as they are.
        FaultScript busy;
        busy.path = QRegularExpression(QStringLiteral("/token$"));
        busy.status = 503;
        server().http().addFault(busy);
        // A busy server says nothing about the refresh token, so the error keeps its status and
        // the user is not sent to sign in again.
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).error(), GraphError::http(503));
    }

    void noTokensMeansSignIn()
    {
        // A damaged item is treated like a missing one. The same answer is given below when the
        // keychain can't be read.
        m_account->secrets.setSecret(GraphTokenStore::service(), GraphTestAccount::accountID, "not json");
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).error(), GraphError::notSignedIn());
        m_account->secrets.setReadFailure(SecretError { SecretError::Kind::locked, QStringLiteral("locked") });
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).error(), GraphError::notSignedIn());
        // Without a refresh token there is nothing to ask the server, so neither case may send a
        // request.
        QVERIFY(server().http().requests().isEmpty());
    }

    void invalidateDuringRenewal()
    {
        storeExpiringIn(0);
        // Taken as raw bytes, so that a rewrite with equal meaning would show up too.
        const QByteArray before = *m_account->secrets.secret(GraphTokenStore::service(), GraphTestAccount::accountID);
        FaultScript slow;
        slow.path = QRegularExpression(QStringLiteral("/token$"));
        slow.delayMs = 30;
        server().http().addFault(slow);
        QCoro::Task<GraphResult<QString>> pending = session().validAccessToken();
        // Comes while the reply is still delayed. The server will answer with good tokens, but the
        // session must no longer take them.
        session().invalidate();
        QCOMPARE(QCoro::waitFor(pending).error(), GraphError::notSignedIn());
        // A late save would put tokens back for an account that may have been removed in the
        // meantime.
        QCOMPARE(m_account->secrets.writeCount(), 0);
        QCOMPARE(*m_account->secrets.secret(GraphTokenStore::service(), GraphTestAccount::accountID), before);
        // Invalidation lasts: the stored tokens are still there, yet the session refuses to load
        // them again.
        QCOMPARE(QCoro::waitFor(session().validAccessToken()).error(), GraphError::notSignedIn());
    }

    void rotatedTokenSurvivesARefusedKeychain()
    {
        storeExpiringIn(0);
        m_account->secrets.setWriteFailure(SecretError { SecretError::Kind::locked, QStringLiteral("locked") });
        // Has to stand before the call that logs. It covers one message and fails the test if none
        // comes, so it is repeated for the second renewal.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Keychain token save failed")));
        // The renewal succeeds although the save failed, because the new tokens live on in the
        // session's memory.
        QVERIFY(QCoro::waitFor(session().validAccessToken()));
        // The keychain still holds the refresh token the server has rotated out.
        QVERIFY(m_account->storedTokens()->refreshToken != server().lastIssuedRefreshToken());

        // Makes the server refuse the cached access token, which forces the client into a second
        // renewal during the list request.
        server().revokeAccessTokens();
        server().addList(QStringLiteral("Work"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Keychain token save failed")));
        const GraphResult<QList<GraphTaskListDTO>> lists = QCoro::waitFor(m_account->client().fetchTaskLists());
        QVERIFY(lists);
        // The second renewal can only work with the refresh token held in memory. Reading the
        // keychain again would send the one rotated out, and the account would have to sign in.
        QCOMPARE(server().tokenRequestCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestGraphSession)
#include "tst_graphsession.moc"
