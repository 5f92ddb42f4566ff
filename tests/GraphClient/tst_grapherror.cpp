/*
 * Checks how an HTTP status, a reply body and a Retry-After header turn into a GraphError, how
 * that error is then classified, and which URLs GraphConfiguration derives or accepts. Most checks
 * come in pairs: a slot ending in `_data` fills a table, and QtTest calls the slot of the same
 * name once per row. Columns are found by name and type, so a column renamed in one half must be
 * renamed in the other. Errors are built directly from values, so no server or event loop takes
 * part, and no state passes from one test to the next.
 */
#include "GraphClient/GraphConfiguration.h"
#include "GraphClient/GraphError.h"

#include <QTest>
#include <QTimeZone>

using namespace kelvo;

using OptionalString = std::optional<QString>;

class TestGraphError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // `text` is what errorDescription() must give: the message if there is one, else the code,
    // else a sentence with the status. The values streamed into a row must have exactly the
    // column's type, hence the explicit OptionalString and QByteArray around the literals.
    void fromResponse_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<OptionalString>("code");
        QTest::addColumn<OptionalString>("message");
        QTest::addColumn<QString>("text");

        // The last resort, when the body yields neither message nor code. The number in
        // parentheses is the HTTP status, so the 503 row below spells out its own sentence.
        const QString status400 = QStringLiteral("Microsoft Graph request failed (400).");
        QTest::newRow("graph error") << 400 << QByteArray(R"({"error":{"code":"C","message":"M","innerError":{"x":1}}})")
                                     << OptionalString("C") << OptionalString("M") << QStringLiteral("M");
        QTest::newRow("code only") << 400 << QByteArray(R"({"error":{"code":"C"}})") << OptionalString("C")
                                   << OptionalString() << QStringLiteral("C");
        // A JSON null counts as an absent member, so this row ends at the same sentence as a body
        // that is no JSON at all.
        QTest::newRow("null members") << 400 << QByteArray(R"({"error":{"code":null,"message":null}})")
                                      << OptionalString() << OptionalString() << status400;
        QTest::newRow("empty") << 503 << QByteArray() << OptionalString() << OptionalString()
                               << QStringLiteral("Microsoft Graph request failed (503).");
        QTest::newRow("html") << 400 << QByteArray("<html><body>Bad gateway</body></html>") << OptionalString()
                              << OptionalString() << status400;
        QTest::newRow("empty object") << 400 << QByteArray("{}") << OptionalString() << OptionalString() << status400;
        QTest::newRow("error null") << 400 << QByteArray(R"({"error":null})") << OptionalString() << OptionalString()
                                    << status400;
        // Here `error` is a string, not an object, so neither `invalid_grant` nor the description
        // is picked up from an ordinary Graph reply. The token request has its own reading of this
        // shape, tested in tst_graphsession.cpp.
        QTest::newRow("oauth error") << 400
                                     << QByteArray(R"({"error":"invalid_grant","error_description":"AADSTS70000"})")
                                     << OptionalString() << OptionalString() << status400;
        // One member of the wrong type spoils the whole error object: the well-formed code "C" is
        // dropped with the message, and the text falls back to the status.
        QTest::newRow("message of wrong type") << 400 << QByteArray(R"({"error":{"code":"C","message":5}})")
                                               << OptionalString() << OptionalString() << status400;
        // The element would be a good error object by itself, but an array around it is not
        // unwrapped.
        QTest::newRow("top-level array") << 400 << QByteArray(R"([{"error":{"code":"C"}}])") << OptionalString()
                                         << OptionalString() << status400;
    }

    // The kind is `http` in each row, even for HTML or an empty body. A body that can't be read
    // costs the error its code and message, never its kind or status.
    void fromResponse()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(OptionalString, code);
        QFETCH(OptionalString, message);
        QFETCH(QString, text);
        const GraphError error = GraphError::fromResponse(status, body);
        QCOMPARE(error.kind(), GraphError::Kind::http);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.errorDescription(), text);
    }

    // The errors without a status have one set sentence each. Comparing them literally means a
    // change of wording has to be made here too.
    void texts()
    {
        QCOMPARE(GraphError::notSignedIn().errorDescription(), QStringLiteral("The Microsoft account needs to sign in again."));
        QCOMPARE(GraphError::invalidResponse().errorDescription(), QStringLiteral("Microsoft returned an unexpected response."));
        QCOMPARE(GraphError::signInCancelled().errorDescription(), QStringLiteral("Sign-in was cancelled."));
        // A sign-in callback error without a description reads as its code.
        QCOMPARE(GraphError::http(0, QStringLiteral("access_denied")).errorDescription(), QStringLiteral("access_denied"));
    }

    // No row sets more than one of the three flags. The status decides in most rows; the code
    // matters for the 400 rows, where the same status gives different answers.
    void classifications_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<bool>("gone");
        QTest::newRow("429") << 429 << QString() << true << false << false;
        QTest::newRow("500") << 500 << QString() << true << false << false;
        QTest::newRow("503") << 503 << QString() << true << false << false;
        // 599 and 499 mark the edges of the transient range: 500 to 599 counts as transient, 499
        // does not. 429 is the one status below 500 that does.
        QTest::newRow("599") << 599 << QString() << true << false << false;
        QTest::newRow("499") << 499 << QString() << false << false << false;
        QTest::newRow("404") << 404 << QString() << false << true << false;
        QTest::newRow("410") << 410 << QString() << false << false << true;
        // A 410 means gone with or without a code, as this row and the one before it show
        // together.
        QTest::newRow("410 SyncStateNotFound") << 410 << QStringLiteral("SyncStateNotFound") << false << false << true;
        QTest::newRow("401") << 401 << QString() << false << false << false;
        // Expired delta tokens as other Graph services answer them.
        QTest::newRow("400 syncStateNotFound") << 400 << QStringLiteral("syncStateNotFound") << false << false << true;
        QTest::newRow("400 resyncRequired") << 400 << QStringLiteral("resyncRequired") << false << false << true;
        // A 400 with an unrelated code is not gone. Taking each 400 as an expired delta token
        // would treat a plain bad request as a lost sync state.
        QTest::newRow("400 other") << 400 << QStringLiteral("BadRequest") << false << false << false;
    }

    void classifications()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        // A null QString in the table stands for an error without a code. It must become nullopt
        // here, since an optional holding an empty string would be a present code.
        const GraphError error = GraphError::http(status, code.isNull() ? std::nullopt : std::optional(code));
        // QTEST compares with the named column of the current row, so the three flags need no
        // QFETCH.
        QTEST(error.isTransient(), "transient");
        QTEST(error.isNotFound(), "notFound");
        QTEST(error.isGone(), "gone");
    }

    // The predicates look at HTTP errors. A failed connection is recognised by isNetwork() and
    // stays false for isTransient(), so code that wants to retry after either has to ask both.
    void otherKindsAreNeverClassified()
    {
        for (const GraphError &error : { GraphError::notSignedIn(), GraphError::invalidResponse(),
                 GraphError::signInCancelled(), GraphError::network(99, QStringLiteral("Connection refused")) }) {
            QVERIFY(!error.isTransient());
            QVERIFY(!error.isNotFound());
            QVERIFY(!error.isGone());
        }
        QVERIFY(GraphError::network(1, QStringLiteral("x")).isNetwork());
    }

    // Retry-After as Graph and HTTP write it: seconds, or a date in any of
    // HTTP's three forms; read for 429 and 503 only.
    void retryAfter_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        // False means the error carries no wait at all. The `wait` column is then not read, and
        // its 0 is just a filler.
        QTest::addColumn<bool>("asked");
        QTest::addColumn<qint64>("wait"); // seconds from `now`

        QTest::newRow("429 seconds") << 429 << QByteArray("30") << true << qint64(30);
        // Blanks around the number are trimmed before it is read.
        QTest::newRow("503 seconds") << 503 << QByteArray(" 120 ") << true << qint64(120);
        // Zero is still a request to wait, for no time. It must stay distinct from the "none" row,
        // where retryAfter() is empty.
        QTest::newRow("zero") << 429 << QByteArray("0") << true << qint64(0);
        // The test's clock stands at 10:30:00 UTC, so 10:31:15 is 75 seconds ahead.
        QTest::newRow("IMF-fixdate") << 429 << QByteArray("Wed, 15 May 2024 10:31:15 GMT") << true << qint64(75);
        // This form has a two-digit year. 24 has to be read as 2024; taken as 1924 the wait would
        // be a huge negative number instead of 120.
        QTest::newRow("RFC 850 date") << 503 << QByteArray("Wednesday, 15-May-24 10:32:00 GMT") << true << qint64(120);
        // The asctime form names no zone and is read as UTC: 10:30:45 is 45 seconds after the
        // clock. Read as local time, the result would depend on the machine.
        QTest::newRow("asctime date") << 429 << QByteArray("Wed May 15 10:30:45 2024") << true << qint64(45);
        // A past date is kept as it is, not raised to zero: 10:00 is 1800 seconds before 10:30.
        // Whoever waits on the result must cope with an instant already gone by.
        QTest::newRow("date in the past") << 429 << QByteArray("Wed, 15 May 2024 10:00:00 GMT") << true << qint64(-1800);
        QTest::newRow("none") << 429 << QByteArray() << false << qint64(0);
        // Only a plain run of digits counts as seconds. A sign, a fraction or a word makes the
        // header count as absent, not as zero.
        QTest::newRow("negative") << 429 << QByteArray("-5") << false << qint64(0);
        QTest::newRow("fraction") << 429 << QByteArray("1.5") << false << qint64(0);
        QTest::newRow("words") << 429 << QByteArray("soon") << false << qint64(0);
        // Same date as the accepted row above but with CET. The zone must be GMT; another one is
        // refused, not converted.
        QTest::newRow("date in another zone") << 429 << QByteArray("Wed, 15 May 2024 10:31:15 CET") << false << qint64(0);
        QTest::newRow("no such day") << 429 << QByteArray("Fri, 31 Feb 2024 10:31:15 GMT") << false << qint64(0);
        // The header is the same "30" that is accepted for 429 above, so the status alone makes
        // the difference here.
        QTest::newRow("500 is not asked to wait") << 500 << QByteArray("30") << false << qint64(0);
        QTest::newRow("404 is not asked to wait") << 404 << QByteArray("30") << false << qint64(0);
    }

    // Runs the header through fromResponse() with an empty body, so the wait is read regardless of
    // whether the body says anything.
    void retryAfter()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(bool, asked);
        QFETCH(qint64, wait);
        // A clock of the test's own, Wednesday 15 May 2024 at 10:30 UTC. The dates in the table
        // are chosen around it.
        const QDateTime now(QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc());
        const GraphError error = GraphError::fromResponse(status, QByteArray(), header);
        QCOMPARE(error.status(), status);
        // QCOMPARE leaves the function when it fails, so the dereference below is reached only
        // with a value present.
        QCOMPARE(error.retryAfter().has_value(), asked);
        // until() turns both forms into an instant. Seconds count from the `now` passed in, so
        // "30" gives 10:30:30, while a date stands by itself.
        if (asked)
            QCOMPARE(now.secsTo(error.retryAfter()->until(now)), wait);
    }

    // An error marked to be retried later is transient, whatever it was, and
    // keeps its kind, status and text.
    void retriedLater()
    {
        // Both errors start out as not transient, one of another kind than HTTP and one with a
        // status that is normally final.
        for (const GraphError &error : { GraphError::invalidResponse(), GraphError::http(404) }) {
            const GraphError marked = error.retriedLater();
            // Asked after the marking on purpose: retriedLater() gives back a marked copy and
            // leaves the error it was called on unchanged.
            QVERIFY(!error.isTransient());
            QVERIFY(marked.isTransient());
            QCOMPARE(marked.kind(), error.kind());
            // Stands for the status. The marked 404 is both transient and not found, so the order
            // in which a caller asks the two questions matters.
            QCOMPARE(marked.isNotFound(), error.isNotFound());
            QCOMPARE(marked.errorDescription(), error.errorDescription());
        }
    }

    // The callback scheme is whatever precedes the colon in the redirect URI. The last three rows
    // have no usable scheme and fall back to `kelvotasks`.
    void configuration_data()
    {
        QTest::addColumn<QString>("redirectURI");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("default") << GraphConfiguration::defaultRedirectURI() << QStringLiteral("kelvotasks");
        QTest::newRow("other scheme") << QStringLiteral("myapp://callback") << QStringLiteral("myapp");
        QTest::newRow("empty") << QString() << QStringLiteral("kelvotasks");
        QTest::newRow("no scheme") << QStringLiteral("auth/callback") << QStringLiteral("kelvotasks");
        QTest::newRow("not a url") << QStringLiteral("::::") << QStringLiteral("kelvotasks");
    }

    void configuration()
    {
        QFETCH(QString, redirectURI);
        const GraphConfiguration configuration { QStringLiteral("client"), redirectURI };
        QTEST(configuration.callbackScheme(), "scheme");
        QCOMPARE(configuration.clientID, QStringLiteral("client"));
        // The fallback touches the scheme alone. The redirect URI itself stays as given, even when
        // empty or malformed.
        QCOMPARE(configuration.redirectURI, redirectURI);
    }

    // Pins the defaults a configuration gets from a client ID alone. The redirect URI, scopes and
    // endpoints are exchanged with Microsoft's servers, so changing one is more than an internal
    // change.
    void constants()
    {
        const GraphConfiguration configuration { QStringLiteral("client") };
        QCOMPARE(configuration.redirectURI, QStringLiteral("kelvotasks://auth"));
        QCOMPARE(GraphConfiguration::scopes(), QStringLiteral("openid profile offline_access User.Read Tasks.ReadWrite"));
        QCOMPARE(configuration.tokenURL().toString(), QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"));
        QCOMPARE(configuration.authorizeURL().path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
        QCOMPARE(configuration.graphBaseURL.toString(), QStringLiteral("https://graph.microsoft.com/v1.0"));
        QVERIFY(!configuration.isTestConfiguration());
    }

    // A local stand-in server is taken only on plain http at a loopback
    // host, so that no sign-in goes elsewhere this way.
    void localServer_data()
    {
        QTest::addColumn<QString>("server");
        // The plain literals below become QStrings because QtTest stores a streamed `const char *`
        // as one.
        QTest::addColumn<QString>("authority"); // empty: refused
        QTest::newRow("loopback") << "http://127.0.0.1:4000" << "http://127.0.0.1:4000/common";
        // The slash is dropped before the path is added, which avoids "//common".
        QTest::newRow("trailing slash") << "http://127.0.0.1:4000/" << "http://127.0.0.1:4000/common";
        QTest::newRow("localhost") << "http://localhost:4000" << "http://localhost:4000/common";
        QTest::newRow("IPv6 loopback") << "http://[::1]:4000" << "http://[::1]:4000/common";
        QTest::newRow("other host") << "http://192.168.1.5:4000" << "";
        // Loopback alone is not enough: https is refused, and so is an address without an explicit
        // port in the next row.
        QTest::newRow("https") << "https://127.0.0.1:4000" << "";
        QTest::newRow("no port") << "http://127.0.0.1" << "";
        QTest::newRow("not a url") << "127.0.0.1:4000" << "";
    }
    void localServer()
    {
        QFETCH(QString, server);
        QFETCH(QString, authority);
        const std::optional<GraphConfiguration> configuration = GraphConfiguration::onLocalServer(QUrl(server));
        QCOMPARE(configuration.has_value(), !authority.isEmpty());
        // A refused address has nothing more to compare. The check above has already confirmed
        // that refusal was expected.
        if (!configuration)
            return;
        QCOMPARE(configuration->authority.toString(), authority);
        QCOMPARE(configuration->graphBaseURL.toString(), authority.chopped(7) + u"/v1.0");
        QVERIFY(configuration->isTestConfiguration());
    }

    // `graph` asks whether a URL belongs to the configured Graph server: scheme, host and port
    // must all match the base. `upload` is wider: any https host will do, and plain http is
    // accepted at a loopback host under a local base.
    void tokenHosts_data()
    {
        QTest::addColumn<QUrl>("graphBase");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("graph");
        QTest::addColumn<bool>("upload");
        const QUrl production = GraphConfiguration::defaultGraphBaseURL();
        const QUrl loopback(QStringLiteral("http://127.0.0.1:4000/v1.0"));
        QTest::newRow("graph page") << production << QUrl(QStringLiteral("https://graph.microsoft.com/v1.0/me/todo/lists?$skiptoken=x")) << true << true;
        // QUrl lowers the case of a host, and in the next row port 443 equals https without a
        // port, so neither spelling makes a different server.
        QTest::newRow("graph host in capitals") << production << QUrl(QStringLiteral("https://GRAPH.microsoft.com/v1.0/me")) << true << true;
        QTest::newRow("explicit 443") << production << QUrl(QStringLiteral("https://graph.microsoft.com:443/v1.0/me")) << true << true;
        // The pair of answers that separates the two checks: an upload may go to another https
        // host, but that host is not Graph.
        QTest::newRow("other host") << production << QUrl(QStringLiteral("https://evil.example/v1.0/me")) << false << true;
        QTest::newRow("other port") << production << QUrl(QStringLiteral("https://graph.microsoft.com:8443/v1.0/me")) << false << true;
        QTest::newRow("plain http") << production << QUrl(QStringLiteral("http://graph.microsoft.com/v1.0/me")) << false << false;
        // Plain http at a loopback host counts only when the configuration itself is local. Under
        // the production base it is refused for both uses.
        QTest::newRow("loopback in production") << production << QUrl(QStringLiteral("http://127.0.0.1:4000/v1.0/me")) << false << false;
        QTest::newRow("test same port") << loopback << QUrl(QStringLiteral("http://127.0.0.1:4000/v1.0/me")) << true << true;
        // An upload may use another port of the loopback host, while the Graph check still insists
        // on the base's own port.
        QTest::newRow("test other port") << loopback << QUrl(QStringLiteral("http://127.0.0.1:4001/v1.0/me")) << false << true;
        QTest::newRow("test remote http") << loopback << QUrl(QStringLiteral("http://example.com/upload")) << false << false;
    }

    void tokenHosts()
    {
        QFETCH(QUrl, graphBase);
        QFETCH(QUrl, url);
        GraphConfiguration configuration { QStringLiteral("client") };
        configuration.graphBaseURL = graphBase;
        // A local base needs a local authority too, as onLocalServer() would set it. Otherwise the
        // configuration would mix a local Graph with the production sign-in.
        if (graphBase.scheme() == u"http")
            configuration.authority = QUrl(QStringLiteral("http://127.0.0.1:4000/common"));
        QTEST(configuration.isGraphURL(url), "graph");
        QTEST(configuration.isAcceptableUploadURL(url), "upload");
    }
};

// Gives a main() with a QCoreApplication, so no display is needed. The class has Q_OBJECT inside a
// source file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestGraphError)
#include "tst_grapherror.moc"
