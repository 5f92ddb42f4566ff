/*
 * Exercises an OAuth authorization-code sign-in with PKCE against a fake identity platform and
 * Graph server that the test itself owns. The small steps (PKCE pair, state, authorize URL,
 * callback and ID token parsing) are checked directly on MicrosoftAuthenticator. Whole sign-ins go
 * through signIn(), which points an authenticator at the fake server and passes it a browser()
 * function in place of a real page. Server replies and errors must be set up before signIn() is
 * called, since it blocks until the flow ends. The server and the list of presented pages are
 * shared by the helpers and renewed by init().
 */
#include "FakeGraph/FakeGraphServer.h"
#include "GraphClient/MicrosoftAuthenticator.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// The authenticator's clock is pinned to this instant so that token expiry can be compared
// exactly: a lifetime of 3600 seconds must end at 13:00 UTC.
const QDateTime fixedNow(QDate(2024, 6, 5), QTime(12, 0), QTimeZone::utc());

// URL-safe alphabet without "=" padding, the form that both PKCE challenges and JWT pieces use. A
// 32-byte SHA-256 digest becomes 43 characters.
QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Builds an unsigned token of the shape header.claims.signature. The closing dot leaves the
// signature piece empty but present, so the text still splits into three pieces. The claims are
// taken as raw bytes, which lets rows pass text that is not JSON.
QString idToken(const QByteArray &claims)
{
    return QString::fromLatin1(base64url(R"({"alg":"none"})") + '.' + base64url(claims) + '.');
}

// Wraps a ready result in a task. The parameter is taken by value because it is then kept in the
// coroutine's own frame; a reference could dangle once the caller has returned. As the lambdas
// that call this are not coroutines themselves, their captures are not needed after they return.
QCoro::Task<GraphResult<QUrl>> answer(GraphResult<QUrl> result)
{
    co_return result;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the rows for
// the slot of the same name. One object serves the whole run, so its members outlast a single test
// unless init() and cleanup() reset them.
class TestMicrosoftAuthenticator : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGraphServer> m_server;
    // What the web-authentication function was given.
    QList<std::pair<QUrl, QString>> m_presented;

    // Both the sign-in authority and the Graph base URL are redirected to the fake server; leaving
    // either at its default would send a test to the real service. Needs the server that init()
    // creates.
    MicrosoftAuthenticator authenticator() const
    {
        GraphConfiguration configuration { m_server->clientID() };
        configuration.authority = m_server->authority();
        configuration.graphBaseURL = m_server->graphBaseURL();
        MicrosoftAuthenticator authenticator(configuration);
        authenticator.setClock([] { return fixedNow; });
        return authenticator;
    }

    // A browser that signs the user in at once, as the fake identity
    // platform would, optionally changing the callback it returns.
    MicrosoftAuthenticator::WebAuthentication browser(std::function<QUrl(QUrl)> tamper = {})
    {
        // Captures this, so the returned function must not outlive the test object. The URL and
        // scheme are recorded before the server answers, so a page that ends in an error is
        // recorded too.
        return [this, tamper](QUrl url, QString scheme) {
            m_presented.append({ url, scheme });
            QUrl callback = m_server->authorize(url);
            // An empty std::function converts to false, so without a tamper argument the server's
            // callback passes through unchanged.
            if (tamper)
                callback = tamper(callback);
            return answer(callback);
        };
    }

    GraphResult<GraphSignIn> signIn(MicrosoftAuthenticator::WebAuthentication webAuthentication)
    {
        // The temporary authenticator lives until the end of this full expression, hence until
        // waitFor() has returned and the task is finished. waitFor() runs an event loop meanwhile,
        // which keeps network events flowing.
        return QCoro::waitFor(authenticator().signIn(std::move(webAuthentication)));
    }

    // Counts requests whose address ends in "/token". Requests answered by an injected fault count
    // as well, as the rows in failures_data() that expect 1 rely on.
    int tokenRequests() const { return m_server->http().requests(QRegularExpression(QStringLiteral("/token$"))).size(); }

private Q_SLOTS:
    // Runs before each data row, not just each test function, so no row sees the requests, faults
    // or user of the one before.
    void init()
    {
        m_server = std::make_unique<FakeGraphServer>();
        QVERIFY(m_server->listen());
        m_presented.clear();
    }

    void cleanup() { m_server.reset(); }

    // Draws 50 pairs, so that a repeated value or a character outside the alphabet has many
    // chances to show up.
    void pkce()
    {
        QSet<QString> verifiers;
        QSet<QString> challenges;
        static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
        for (int i = 0; i < 50; ++i) {
            const PKCEPair pair = MicrosoftAuthenticator::makePKCE();
            // 86 characters is the unpadded base64url length of 64 bytes, and lies within the 43
            // to 128 that PKCE permits for a verifier.
            QCOMPARE(pair.verifier.size(), 86);
            QCOMPARE(pair.challenge.size(), 43);
            QVERIFY(alphabet.match(pair.verifier).hasMatch());
            QVERIFY(alphabet.match(pair.challenge).hasMatch());
            // The challenge is the hash of the verifier's text, not of the bytes that the text
            // encodes. Hashing the decoded bytes would give a challenge the server cannot match.
            QCOMPARE(pair.challenge.toLatin1(),
                base64url(QCryptographicHash::hash(pair.verifier.toUtf8(), QCryptographicHash::Sha256)));
            verifiers.insert(pair.verifier);
            challenges.insert(pair.challenge);
        }
        // A set drops duplicates, so 50 entries after 50 insertions means that no value came up
        // twice.
        QCOMPARE(verifiers.size(), 50);
        QCOMPARE(challenges.size(), 50);

        const QString state = MicrosoftAuthenticator::makeState();
        // The state is a GUID in upper-case hexadecimal without braces: groups of 8, 4, 4, 4 and
        // 12 digits.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(state).hasMatch());
        QVERIFY(state != MicrosoftAuthenticator::makeState());
    }

    void authorizeURL()
    {
        // The space and the "&" are there to test escaping. They must become %20 and %26; a bare
        // "&" would end client_id early and start another parameter.
        GraphConfiguration configuration { QStringLiteral("client id&1") };
        const GraphResult<QUrl> url = MicrosoftAuthenticator(configuration)
                                          .authorizeURL(QStringLiteral("STATE-1"), QStringLiteral("challenge_-1"));
        QVERIFY(url);
        // Compares the whole text, which fixes the order of the parameters as well as their
        // values. The scopes are joined by %20, not "+".
        QCOMPARE(url.value().toString(QUrl::FullyEncoded),
            QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
                           "?client_id=client%20id%261&response_type=code&redirect_uri=kelvotasks://auth"
                           "&response_mode=query&scope=openid%20profile%20offline_access%20User.Read%20Tasks.ReadWrite"
                           "&state=STATE-1&prompt=select_account&code_challenge=challenge_-1&code_challenge_method=S256"));
        const QList<std::pair<QString, QString>> items = QUrlQuery(url.value()).queryItems(QUrl::FullyDecoded);
        // An unescaped "&" in the client ID would yield a tenth item here.
        QCOMPARE(items.size(), 9);
        QCOMPARE(items.first().second, QStringLiteral("client id&1"));

        // An authority that is not https gives no URL.
        configuration.authority = QUrl(QStringLiteral("http://login.example.com/common"));
        QCOMPARE(MicrosoftAuthenticator(configuration).authorizeURL(QStringLiteral("s"), QStringLiteral("c")).error(),
            GraphError::invalidResponse());
    }

    // Each row is judged against the expected state "S1". An empty code column marks a row that
    // must fail with the given text.
    void authorizationCode_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("code"); // empty: an error
        QTest::addColumn<QString>("errorText");

        const QString unexpected = QStringLiteral("Microsoft returned an unexpected response.");
        QTest::newRow("good") << "kelvotasks://auth?code=abc&state=S1" << "abc" << "";
        // A reported error wins even though a code and the right state are present, and its
        // description is preferred to the bare error code.
        QTest::newRow("error and description, with a code")
            << "kelvotasks://auth?error=access_denied&error_description=The%20user%20said%20no&code=abc&state=S1" << ""
            << "The user said no";
        QTest::newRow("error only") << "kelvotasks://auth?error=access_denied&state=S1" << "" << "access_denied";
        QTest::newRow("wrong state") << "kelvotasks://auth?code=abc&state=S0" << "" << unexpected;
        QTest::newRow("no state") << "kelvotasks://auth?code=abc" << "" << unexpected;
        QTest::newRow("no code") << "kelvotasks://auth?state=S1" << "" << unexpected;
        QTest::newRow("empty code") << "kelvotasks://auth?code=&state=S1" << "" << unexpected;
        // The state appears twice, S0 and then S1. Only the first is compared, so a matching one
        // appended later does not rescue the callback.
        QTest::newRow("first state counts") << "kelvotasks://auth?state=S0&code=abc&state=S1" << "" << unexpected;
        QTest::newRow("no query") << "kelvotasks://auth" << "" << unexpected;
    }

    void authorizationCode()
    {
        QFETCH(QString, callback);
        QFETCH(QString, code);
        QFETCH(QString, errorText);
        const GraphResult<QString> result
            = MicrosoftAuthenticator::authorizationCode(QUrl(callback), QStringLiteral("S1"));
        if (!code.isEmpty()) {
            QCOMPARE(result.value(), code);
            return;
        }
        QVERIFY(!result);
        QCOMPARE(result.error().errorDescription(), errorText);
        // An error carried by the callback has status 0, since it did not come from an HTTP reply
        // with a status of its own.
        if (callback.contains(u"error="))
            QCOMPARE(result.error().status(), 0);
    }

    // Values are wrapped in std::optional explicitly because Qt Test requires the streamed type to
    // be the column's type. An empty optional stands for no token on the way in and no tenant on
    // the way out.
    void tenantID_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QString>>("tid");
        // The first row spells the tenant out in the claims but expects this constant, so a change
        // to the constant would fail it.
        const QString personal = MicrosoftAuthenticator::personalTenantID();
        QTest::newRow("personal") << std::optional(idToken(R"({"tid":"9188040d-6c67-4c5b-b112-36a304b66dad"})"))
                                  << std::optional(personal);
        QTest::newRow("work") << std::optional(idToken(R"({"tid":"72f988bf-86f1-41af-91ab-2d7cd011db47","oid":"x"})"))
                              << std::optional(QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47"));
        // Claims whose base64url text needs padding and uses "-" and "_".
        QTest::newRow("padding") << std::optional(idToken(R"({"tid":"a>>?"})")) << std::optional(QStringLiteral("a>>?"));
        QTest::newRow("missing token") << std::optional<QString>() << std::optional<QString>();
        // Without a dot there is no second piece to read claims from.
        QTest::newRow("one piece") << std::optional(QStringLiteral("eyJ0aWQiOiJ4In0")) << std::optional<QString>();
        QTest::newRow("not base64") << std::optional(QStringLiteral("a.!!!.c")) << std::optional<QString>();
        // The claims decode from base64url without trouble, but the result is bare text and does
        // not parse as JSON.
        QTest::newRow("not json") << std::optional(idToken("tid")) << std::optional<QString>();
        QTest::newRow("array") << std::optional(idToken(R"(["tid"])")) << std::optional<QString>();
        QTest::newRow("tid missing") << std::optional(idToken(R"({"oid":"x"})")) << std::optional<QString>();
        // A number is not converted to the text "7"; a tid that is not a string counts as absent.
        QTest::newRow("tid a number") << std::optional(idToken(R"({"tid":7})")) << std::optional<QString>();
    }

    void tenantID()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QString>, tid);
        QCOMPARE(MicrosoftAuthenticator::tenantID(token), tid);
    }

    // The first three columns configure the fake user and tenant, the others hold the account
    // expected from them. Only the personal tenant gives true in the last column.
    void signInAgainstTheFakeServer_data()
    {
        QTest::addColumn<std::optional<QString>>("displayName");
        QTest::addColumn<std::optional<QString>>("principal");
        QTest::addColumn<std::optional<QString>>("tenant");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedUsername");
        QTest::addColumn<bool>("personal");

        const std::optional<QString> upn = QStringLiteral("ada@example.com");
        QTest::newRow("personal") << std::optional(QStringLiteral("Ada")) << upn
                                  << std::optional(MicrosoftAuthenticator::personalTenantID()) << "Ada"
                                  << "ada@example.com" << true;
        QTest::newRow("work") << std::optional(QStringLiteral("Ada")) << upn
                              << std::optional(QStringLiteral("72f988bf-86f1-41af-91ab-2d7cd011db47")) << "Ada"
                              << "ada@example.com" << false;
        // A missing ID token does not fail the sign-in; the account is merely not marked as
        // personal.
        QTest::newRow("no id token") << std::optional(QStringLiteral("Ada")) << upn << std::optional<QString>()
                                     << "Ada" << "ada@example.com" << false;
        // The name shown falls back to the principal name, and in the next row, where that is
        // missing too, to a fixed text with an empty username.
        QTest::newRow("no display name") << std::optional<QString>() << upn << std::optional<QString>()
                                         << "ada@example.com" << "ada@example.com" << false;
        QTest::newRow("no names") << std::optional<QString>() << std::optional<QString>() << std::optional<QString>()
                                  << "Microsoft account" << "" << false;
    }

    void signInAgainstTheFakeServer()
    {
        QFETCH(std::optional<QString>, displayName);
        QFETCH(std::optional<QString>, principal);
        QFETCH(std::optional<QString>, tenant);
        // The "=" in the ID checks that it reaches the account unaltered.
        m_server->setUser(QStringLiteral("user-7="), displayName, principal);
        m_server->setTenantID(tenant);

        const GraphResult<GraphSignIn> result = signIn(browser());
        QVERIFY(result);
        const GraphSignIn &signedIn = result.value();
        QCOMPARE(signedIn.account.id, QStringLiteral("user-7="));
        // QTEST compares the value with the current row's entry in the named column.
        QTEST(signedIn.account.displayName, "expectedName");
        QTEST(signedIn.account.username, "expectedUsername");
        QTEST(signedIn.account.isPersonal, "personal");
        QVERIFY(m_server->isAccessTokenValid(signedIn.tokens.accessToken));
        QCOMPARE(signedIn.tokens.refreshToken, m_server->lastIssuedRefreshToken());
        // An exact match is possible only because authenticator() fixed the clock: 12:00 plus 3600
        // seconds.
        QCOMPARE(signedIn.tokens.expiresAt, fixedNow.addSecs(3600));

        // The page was given the authorize URL and the redirect URI's scheme.
        QCOMPARE(m_presented.size(), 1);
        // The scheme is passed alone, without the "://auth" that follows it in the redirect URI.
        QCOMPARE(m_presented.first().second, QStringLiteral("kelvotasks"));
        QCOMPARE(m_presented.first().first.path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
        // The code was exchanged with the verifier (the fake checks S256) and
        // /me read with the new token.
        QCOMPARE(tokenRequests(), 1);
        const QList<HttpRequest> me = m_server->http().requests(QRegularExpression(QStringLiteral("/v1.0/me$")));
        QCOMPARE(me.size(), 1);
        QCOMPARE(me.first().header("authorization"), "Bearer " + signedIn.tokens.accessToken.toUtf8());
    }

    // Signs in twice against the same server, so both runs can be compared in one request log.
    void everySignInSendsItsOwnPKCEAndState()
    {
        QVERIFY(signIn(browser()));
        QVERIFY(signIn(browser()));
        QCOMPARE(m_presented.size(), 2);
        const QUrlQuery first(m_presented.at(0).first);
        const QUrlQuery second(m_presented.at(1).first);
        // queryItemValue() gives an empty string for a missing item, so two URLs that both lacked
        // the parameter would compare equal and fail here.
        QVERIFY(first.queryItemValue(QStringLiteral("code_challenge"))
            != second.queryItemValue(QStringLiteral("code_challenge")));
        QVERIFY(first.queryItemValue(QStringLiteral("state")) != second.queryItemValue(QStringLiteral("state")));
        const QList<HttpRequest> tokens = m_server->http().requests(QRegularExpression(QStringLiteral("/token$")));
        QCOMPARE(tokens.size(), 2);
        QVERIFY(tokens.at(0).body != tokens.at(1).body);
        QVERIFY(tokens.at(0).body.contains("code_verifier="));
    }

    // The failure number selects the case of the switch in failures(), so the two must be kept in
    // step. tokenRequests tells how far the flow got: 0 means it stopped at the callback, 1 that
    // the code was sent for exchange.
    void failures_data()
    {
        // The text shown holds each of these.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("errorText");
        QTest::addColumn<int>("tokenRequests");
        // authenticator() does not override the redirect URI, so the default read here is the one
        // the messages must name.
        const QString redirectURI = GraphConfiguration().redirectURI;
        QTest::newRow("cancelled page") << 0 << QStringList { u"Sign-in was cancelled."_qs } << 0;
        QTest::newRow("callback of an earlier sign-in")
            << 1 << QStringList { u"Microsoft returned an unexpected response."_qs } << 0;
        QTest::newRow("error in the callback")
            << 2 << QStringList { u"permission"_qs, u"(access_denied)"_qs, u"Microsoft's message: The user declined."_qs }
            << 0;
        QTest::newRow("token reply without refresh token")
            << 3 << QStringList { u"Microsoft returned an unexpected response."_qs } << 1;
        QTest::newRow("token endpoint refuses with 400")
            << 4 << QStringList { u"(invalid_grant)"_qs, u"Sign in again"_qs, u"Microsoft's message: The code has expired."_qs }
            << 1;
        // The exchange has already succeeded when the profile is read, hence one token request.
        QTest::newRow("/me fails") << 5 << QStringList { u"Access is denied."_qs } << 1;
        // A wrong client ID: the error alone, never shown raw.
        QTest::newRow("invalid_request without a description")
            << 6 << QStringList { u"(invalid_request)"_qs, u"client ID"_qs, u"GUID"_qs, redirectURI } << 0;
        QTest::newRow("redirect URI not registered")
            << 7
            << QStringList { u"redirect URI"_qs, redirectURI,
                   u"Microsoft's message: AADSTS50011: The redirect URI 'kelvotasks://auth' does not match."_qs }
            << 0;
        QTest::newRow("unknown application at the token endpoint")
            << 8 << QStringList { u"does not know an application with this client ID"_qs, u"GUID"_qs } << 1;
    }

    void failures()
    {
        QFETCH(int, failure);
        // Cases 0 and 1 replace the browser; the others keep it and change what the server
        // replies.
        MicrosoftAuthenticator::WebAuthentication webAuthentication = browser();
        switch (failure) {
        case 0:
            webAuthentication = [](QUrl, QString) { return answer(GraphError::signInCancelled()); };
            break;
        case 1:
            webAuthentication = browser([](QUrl callback) {
                QUrlQuery query(callback);
                // The old state must be removed first, because addQueryItem() appends and the
                // first state is the one that counts. The code stays in place, so the state alone
                // causes the rejection.
                query.removeAllQueryItems(QStringLiteral("state"));
                query.addQueryItem(QStringLiteral("state"), MicrosoftAuthenticator::makeState());
                callback.setQuery(query);
                return callback;
            });
            break;
        case 2:
            m_server->setAuthorizeError(QStringLiteral("access_denied"), QStringLiteral("The user declined."));
            break;
        case 3:
            // A successful reply that lacks only refresh_token, which must be treated as an error
            // and not as a sign-in without one.
            m_server->http().addFault({ "POST", QRegularExpression(QStringLiteral("/token$")), 200,
                R"({"access_token":"a","expires_in":3600,"token_type":"Bearer"})" });
            break;
        case 4:
            m_server->http().addFault({ "POST", QRegularExpression(QStringLiteral("/token$")), 400,
                R"({"error":"invalid_grant","error_description":"The code has expired."})" });
            break;
        case 5:
            m_server->http().addFault({ "GET", QRegularExpression(QStringLiteral("/me$")), 403,
                R"({"error":{"code":"Authorization_RequestDenied","message":"Access is denied."}})" });
            break;
        case 6:
            m_server->setAuthorizeError(QStringLiteral("invalid_request"), std::nullopt);
            break;
        case 7:
            // The description spans several lines, with the useful sentence first and tracing
            // details after it.
            m_server->setAuthorizeError(QStringLiteral("invalid_request"),
                QStringLiteral("AADSTS50011: The redirect URI 'kelvotasks://auth' does not match.\r\nTrace ID: "
                               "0b5c\r\nCorrelation ID: 7d1e\r\nTimestamp: 2026-12-15 10:00:00Z"));
            break;
        case 8:
            m_server->http().addFault({ "POST", QRegularExpression(QStringLiteral("/token$")), 400,
                R"({"error":"unauthorized_client","error_description":"AADSTS700016: Application with identifier 't' was not found in the directory."})" });
            break;
        }
        const GraphResult<GraphSignIn> result = signIn(webAuthentication);
        QVERIFY(!result);
        QFETCH(QStringList, errorText);
        const QString shown = result.error().errorDescription();
        for (const QString &words : errorText)
            QVERIFY2(shown.contains(words), qPrintable(shown));
        // The code may appear inside a longer message, as "(invalid_request)" does, but must not
        // be the entire text.
        QVERIFY2(shown != u"invalid_request", "the error code alone is shown");
        QTEST(tokenRequests(), "tokenRequests");
        // A refusal by the token endpoint keeps its HTTP status, unlike an error from the
        // callback, which has status 0.
        if (failure == 4)
            QCOMPARE(result.error().status(), 400);
    }

    void fetchUserKeepsTheTokenOnTheGraphHost()
    {
        // Declared before the tasks that use it through a pointer, and alive until both waitFor()
        // calls have returned.
        QNetworkAccessManager network;
        GraphConfiguration configuration { m_server->clientID() };
        configuration.authority = m_server->authority();
        // Only the Graph address is changed, to a plain http one on a foreign host. The expected
        // error is invalidResponse, not a network failure.
        configuration.graphBaseURL = QUrl(QStringLiteral("http://graph.example.com/v1.0"));
        const GraphResult<GraphUser> user
            = QCoro::waitFor(MicrosoftAuthenticator::fetchUser(&network, configuration, QStringLiteral("token")));
        QCOMPARE(user.error(), GraphError::invalidResponse());

        // The reply is valid JSON with status 200 but has no id. Sign-ins without a display name
        // or principal succeed above, so the missing id is what makes this user unreadable.
        m_server->http().addFault({ "GET", QRegularExpression(QStringLiteral("/me$")), 200, R"({"displayName":"x"})" });
        configuration.graphBaseURL = m_server->graphBaseURL();
        const GraphResult<GraphUser> unreadable = QCoro::waitFor(
            MicrosoftAuthenticator::fetchUser(&network, configuration, m_server->issueTokens().accessToken));
        QCOMPARE(unreadable.error(), GraphError::unreadableData());
    }
};

// Runs with a QCoreApplication, which provides the event loop that networking needs without
// requiring a display. The moc output is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestMicrosoftAuthenticator)
#include "tst_microsoftauthenticator.moc"
