// The fake Graph server's own checks, made with plain Qt requests, so that the
// tests of the Microsoft code can trust what it answers.
#include "FakeGraph/FakeGraphServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace kelvo::test;

namespace {

// What send() keeps of an answer once the network reply is gone. The status is 0 when no HTTP
// answer came, and the error is also set for answers such as 401 or 404. A body that is not a JSON
// object makes json() return an empty object, so comparisons on its values fail instead of
// crashing.
struct Reply
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

// Each test sets up data directly on the server object, sends real HTTP requests to it and
// compares the answers with the server's own state. Client and server share one thread, so the
// requests only progress while send() waits.
class TestFakeGraphServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGraphServer> m_server;
    // Shared by all tests, whereas the server and the token are replaced before each of them.
    QNetworkAccessManager m_network;
    QString m_token;

    // Sends one request and blocks until its answer is there. Waiting runs the event loop, which
    // is also what lets the server read the request and reply.
    Reply send(const QByteArray &method, const QUrl &url, const QByteArray &body = QByteArray(),
        const QList<std::pair<QByteArray, QByteArray>> &headers = {}, bool authorised = true)
    {
        QNetworkRequest request(url);
        if (authorised)
            request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // These come last so that they replace what was set above: uploads and token requests send
        // a body but need a Content-Type other than JSON.
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A spy made after the signal was emitted would wait the full 5 seconds for nothing, hence
        // the check first. If the time runs out, the reply is read as it stands.
        if (!reply->isFinished())
            finished.wait(5000);
        Reply result { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll() };
        reply->deleteLater();
        return result;
    }

    // The path is appended as text to the base URL, so "/me" is requested as "/v1.0/me", the form
    // the fault patterns below match.
    QUrl graph(const QString &path) const { return QUrl(m_server->graphBaseURL().toString() + path); }

    // Keeps the order of the page and includes removed entries, since these carry an ID as well.
    QStringList ids(const QJsonObject &page)
    {
        QStringList result;
        for (const QJsonValue &item : page.value(QStringLiteral("value")).toArray())
            result.append(item.toObject().value(QStringLiteral("id")).toString());
        return result;
    }

private Q_SLOTS:
    // Runs before every test function. A new server means that lists, tokens, fault scripts and
    // the request log of one test cannot affect the next.
    void init()
    {
        m_server = std::make_unique<FakeGraphServer>();
        QVERIFY(m_server->listen());
        m_token = m_server->issueTokens().accessToken;
    }

    void cleanup() { m_server.reset(); }

    void bearerIsRequired()
    {
        QCOMPARE(send("GET", graph(QStringLiteral("/me"))).json().value(QStringLiteral("id")), m_server->userID());
        QCOMPARE(send("GET", graph(QStringLiteral("/me")), {}, {}, false).status, 401);
        // The same token is sent again afterwards, so the 401 can only come from the revocation.
        m_server->revokeAccessTokens();
        const Reply revoked = send("GET", graph(QStringLiteral("/me")));
        QCOMPARE(revoked.status, 401);
        QCOMPARE(revoked.json().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")),
            QStringLiteral("InvalidAuthenticationToken"));
    }

    void pagingFollowsAbsoluteLinks()
    {
        const QString list = m_server->addList(QStringLiteral("Work"));
        // IDs with these characters have to survive being put into paths and links, so the test
        // first makes sure that it really has one.
        QVERIFY(list.contains(u'=') && list.contains(u'-'));
        for (int i = 0; i < 5; ++i)
            m_server->addTask(list, { { QStringLiteral("title"), QStringLiteral("T%1").arg(i) } });
        // The server's limit wins over the $top=100 of the request: 5 tasks come as pages of 2, 2
        // and 1, which makes the 3 requests counted at the end.
        m_server->setMaxPageSize(2);

        QUrl next = graph(QStringLiteral("/me/todo/lists/%1/tasks?$expand=checklistItems&$top=100").arg(list));
        QStringList seen;
        while (next.isValid() && !next.isEmpty()) {
            const QJsonObject page = send("GET", next).json();
            seen += ids(page);
            QVERIFY(page.value(QStringLiteral("value")).toArray().first().toObject().contains(QStringLiteral("checklistItems")));
            // On the last page the link is missing, which gives an empty URL and ends the loop.
            next = QUrl(page.value(QStringLiteral("@odata.nextLink")).toString());
            if (!next.isEmpty()) {
                QCOMPARE(next.host(), QStringLiteral("127.0.0.1"));
                // The link has to repeat the options of the first request, or later pages would
                // come without their steps.
                QVERIFY(next.query().contains(QStringLiteral("$expand=checklistItems")));
            }
        }
        // Comparing the whole list checks the order too, and shows that no task is lost or
        // repeated at a page boundary.
        QCOMPARE(seen, m_server->taskIDs(list));
        // The pattern can end in "/tasks" because the log is matched by path alone, without the
        // options and paging values of the query.
        QCOMPARE(m_server->http().requests(QRegularExpression(QStringLiteral("/tasks$"))).size(), 3);
    }

    void patchWithNullClears()
    {
        const QString list = m_server->addList(QStringLiteral("Work"));
        // The time is sent without a fraction and the recurrence without a range; the checks below
        // expect the server to fill in seven decimal places and a range of type noEnd.
        const QJsonObject created = send("POST", graph(QStringLiteral("/me/todo/lists/%1/tasks").arg(list)),
            R"({"title":"A","dueDateTime":{"dateTime":"2024-03-10T00:00:00","timeZone":"UTC"},"recurrence":{"pattern":{"type":"daily"}}})").json();
        const QString id = created.value(QStringLiteral("id")).toString();
        QCOMPARE(created.value(QStringLiteral("dueDateTime")).toObject().value(QStringLiteral("dateTime")),
            QStringLiteral("2024-03-10T00:00:00.0000000"));
        QCOMPARE(created.value(QStringLiteral("recurrence")).toObject().value(QStringLiteral("range")).toObject().value(QStringLiteral("type")),
            QStringLiteral("noEnd"));

        // A null removes a field, while a field that is not mentioned, here the title, stays.
        // Completing the task also makes the server add a completion time.
        const Reply patched = send("PATCH", graph(QStringLiteral("/me/todo/lists/%1/tasks/%2").arg(list, id)),
            R"({"dueDateTime":null,"recurrence":null,"status":"completed"})");
        QCOMPARE(patched.status, 200);
        const QJsonObject task = *m_server->task(list, id);
        QVERIFY(!task.contains(QStringLiteral("dueDateTime")));
        QVERIFY(!task.contains(QStringLiteral("recurrence")));
        QVERIFY(task.contains(QStringLiteral("completedDateTime")));
        QCOMPARE(task.value(QStringLiteral("title")), QStringLiteral("A"));
        // A value of the wrong type is refused with 400, and an unknown task ID gives 404.
        QCOMPARE(send("PATCH", graph(QStringLiteral("/me/todo/lists/%1/tasks/%2").arg(list, id)), R"({"title":5})").status, 400);
        QCOMPARE(send("GET", graph(QStringLiteral("/me/todo/lists/%1/tasks/nope=").arg(list))).status, 404);
    }

    void deltaSequence()
    {
        const QString list = m_server->addList(QStringLiteral("Work"));
        const QString a = m_server->addTask(list, { { QStringLiteral("title"), QStringLiteral("A") } });
        const QString b = m_server->addTask(list, { { QStringLiteral("title"), QStringLiteral("B") } });
        // With one item to a page, the two tasks need two pages, so the first page must carry a
        // next link and only the second the delta link.
        m_server->setMaxPageSize(1);

        // The full delta, over two pages, ends with a delta link.
        QJsonObject page = send("GET", graph(QStringLiteral("/me/todo/lists/%1/tasks/delta").arg(list))).json();
        QCOMPARE(ids(page), QStringList { a });
        page = send("GET", QUrl(page.value(QStringLiteral("@odata.nextLink")).toString())).json();
        QCOMPARE(ids(page), QStringList { b });
        const QString deltaLink = page.value(QStringLiteral("@odata.deltaLink")).toString();
        QVERIFY(!deltaLink.isEmpty());

        // Asking for the latest state lists no tasks but still gives a delta link. It is taken
        // before the changes below, so following it later must show both of them.
        const QJsonObject latest = send("GET", graph(QStringLiteral("/me/todo/lists/%1/tasks/delta?$deltatoken=latest").arg(list))).json();
        QVERIFY(ids(latest).isEmpty());
        QVERIFY(latest.contains(QStringLiteral("@odata.deltaLink")));

        // Each change raises the sequence by one: the update and the removal together make 2.
        const qint64 before = m_server->sequence();
        m_server->updateTask(list, a, { { QStringLiteral("title"), QStringLiteral("A2") } });
        m_server->removeTask(list, b);
        QCOMPARE(m_server->sequence(), before + 2);
        // The limit is raised so that both changes fit on one page when the earlier delta link is
        // followed.
        m_server->setMaxPageSize(10);
        page = send("GET", QUrl(deltaLink)).json();
        const QJsonArray items = page.value(QStringLiteral("value")).toArray();
        QCOMPARE(items.size(), 2);
        // The changes come in the order they were made: the updated task with its new title, then
        // the deleted one as an entry with its ID and an "@removed" object.
        QCOMPARE(items[0].toObject().value(QStringLiteral("title")), QStringLiteral("A2"));
        QCOMPARE(items[1].toObject().value(QStringLiteral("id")), b);
        QVERIFY(items[1].toObject().value(QStringLiteral("@removed")).isObject());
        // The latest link sees only what came after it.
        QCOMPARE(ids(send("GET", QUrl(latest.value(QStringLiteral("@odata.deltaLink")).toString())).json()).size(), 2);
        // The link that came with those changes starts after them, so it has nothing to report.
        QVERIFY(ids(send("GET", QUrl(page.value(QStringLiteral("@odata.deltaLink")).toString())).json()).isEmpty());

        // The link that worked a moment ago must now fail with 410, the same answer that a token
        // the server never issued gets.
        m_server->expireDeltaTokens();
        const Reply gone = send("GET", QUrl(deltaLink));
        QCOMPARE(gone.status, 410);
        QCOMPARE(send("GET", graph(QStringLiteral("/me/todo/lists/%1/tasks/delta?$deltatoken=bogus").arg(list))).status, 410);
    }

    void uploadSession()
    {
        const QString list = m_server->addList(QStringLiteral("Work"));
        const QString task = m_server->addTask(list, {});
        // Announces a file of 10 bytes, the total that every Content-Range below has to name.
        const QJsonObject session = send("POST",
            graph(QStringLiteral("/me/todo/lists/%1/tasks/%2/attachments/createUploadSession").arg(list, task)),
            R"({"attachmentInfo":{"attachmentType":"file","name":"big.bin","contentType":"application/octet-stream","size":10}})").json();
        const QUrl upload(session.value(QStringLiteral("uploadUrl")).toString());
        QVERIFY(upload.isValid());
        // The bearer is a parameter because the upload URL must be used without one.
        auto put = [&](const QByteArray &bytes, const QByteArray &range, bool authorised) {
            return send("PUT", upload, bytes, { { "Content-Range", range }, { "Content-Type", "application/octet-stream" } }, authorised);
        };
        QCOMPARE(put("0123", "bytes 0-3/10", true).status, 401); // no token on upload URLs
        QCOMPARE(put("0123", "bytes 1-4/10", false).status, 416); // must start at 0
        // The refused pieces before this one leave the session as it was, so the upload can still
        // start at byte 0. Bytes 0 to 3 are in after this, and the next piece must start at 4.
        QCOMPARE(put("0123", "bytes 0-3/10", false).status, 200);
        QCOMPARE(put("456", "bytes 5-7/10", false).status, 416); // a gap
        QCOMPARE(put("4567", "bytes 4-7/9", false).status, 416); // another total
        // Range ends are inclusive, so "4-9" is 6 bytes and brings the upload to 10. Reaching the
        // total is what turns the 200 of a partial upload into 201 and creates the attachment.
        QCOMPARE(put("456789", "bytes 4-9/10", false).status, 201);
        const QList<QJsonObject> attachments = m_server->attachments(list, task);
        QCOMPARE(attachments.size(), 1);
        const QString id = attachments.first().value(QStringLiteral("id")).toString();
        // The pieces "0123" and "456789" must be joined in order, with nothing kept from the
        // refused "456" and "4567".
        QCOMPARE(m_server->attachmentBytes(list, task, id), QByteArray("0123456789"));
        QCOMPARE(send("GET", graph(QStringLiteral("/me/todo/lists/%1/tasks/%2/attachments/%3/$value").arg(list, task, id))).body,
            QByteArray("0123456789"));
    }

    void faultScripts()
    {
        FaultScript fault;
        fault.path = QRegularExpression(QStringLiteral("^/v1.0/me$"));
        fault.status = 503;
        fault.body = R"({"error":{"code":"serviceUnavailable"}})";
        // With skip 1 and times 2 the four requests below get 200, 503, 503 and 200: the first is
        // let through, two are answered by the script, and then it is used up.
        fault.skip = 1;
        fault.times = 2;
        m_server->http().addFault(fault);
        QCOMPARE(send("GET", graph(QStringLiteral("/me"))).status, 200);
        QCOMPARE(send("GET", graph(QStringLiteral("/me"))).status, 503);
        QCOMPARE(send("GET", graph(QStringLiteral("/me"))).status, 503);
        QCOMPARE(send("GET", graph(QStringLiteral("/me"))).status, 200);

        FaultScript drop;
        drop.path = QRegularExpression(QStringLiteral("^/v1.0/me$"));
        drop.dropConnection = true;
        // The script must not run out, because Qt may send the request again after a drop and a
        // later attempt would then be answered.
        drop.times = -1;
        m_server->http().addFault(drop);
        const Reply dropped = send("GET", graph(QStringLiteral("/me")));
        // No status line ever arrived, so there is no HTTP status, only a network error.
        QCOMPARE(dropped.status, 0);
        QVERIFY(dropped.error != QNetworkReply::NoError);
        // The drop script never runs out, and being earlier in the list it would win over the slow
        // one added next.
        m_server->http().clearFaults();

        FaultScript slow;
        slow.path = QRegularExpression(QStringLiteral("^/v1.0/me$"));
        // No status is set, so this script only delays: the server's normal answer follows after
        // 50 ms.
        slow.delayMs = 50;
        m_server->http().addFault(slow);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(send("GET", graph(QStringLiteral("/me"))).status, 200);
        // The bound lies below the delay, so a timer that fires a little early does not fail the
        // test.
        QVERIFY(timer.elapsed() >= 40);
    }

    void tokenEndpoint()
    {
        const QByteArray verifier = "verifier-verifier-verifier-verifier-verifier-0123456789";
        // The challenge is the URL-safe Base64 of the verifier's SHA-256 hash without padding, 43
        // characters for its 32 bytes. The server sees only this at sign-in and can check the
        // verifier against it at the exchange.
        const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        QUrl authorize(m_server->authority().toString() + QStringLiteral("/oauth2/v2.0/authorize"));
        QUrlQuery query;
        for (const auto &[name, value] : { std::pair { "client_id", m_server->clientID() }, { "response_type", QStringLiteral("code") },
                 { "redirect_uri", QStringLiteral("kelvotasks://auth") }, { "state", QStringLiteral("S") },
                 { "code_challenge", challenge }, { "code_challenge_method", QStringLiteral("S256") } })
            query.addQueryItem(QLatin1String(name), value);
        authorize.setQuery(query);
        // Sign-in is done by calling the server object directly, with no browser or HTTP request.
        // The result is read as a query that holds the code and the unchanged state.
        const QUrlQuery callback(m_server->authorize(authorize));
        QCOMPARE(callback.queryItemValue(QStringLiteral("state")), QStringLiteral("S"));
        const QString code = callback.queryItemValue(QStringLiteral("code"));
        QVERIFY(!code.isEmpty());

        const QUrl token(m_server->authority().toString() + QStringLiteral("/oauth2/v2.0/token"));
        // Sends a form without a bearer, as the client has no access token yet at this point.
        auto post = [&](const QByteArray &form) {
            return send("POST", token, form, { { "Content-Type", "application/x-www-form-urlencoded" } }, false);
        };
        // Ends right after "code_verifier=", so that each attempt can append its own verifier. The
        // redirect address is the one from the sign-in, percent-encoded for the form.
        const QByteArray exchange = "client_id=" + m_server->clientID().toUtf8() + "&grant_type=authorization_code&code=" + code.toUtf8()
            + "&redirect_uri=kelvotasks%3A%2F%2Fauth&code_verifier=";
        QCOMPARE(post(exchange + "wrong").json().value(QStringLiteral("error")), QStringLiteral("invalid_grant"));
        // A code is good for one exchange only, even after a failed one.
        QCOMPARE(post(exchange + verifier).status, 400);

        // The first code was used up by the failed exchange, so a successful one needs a new
        // sign-in.
        const QUrlQuery second(m_server->authorize(authorize));
        const Reply granted = post("client_id=" + m_server->clientID().toUtf8() + "&grant_type=authorization_code&code="
            + second.queryItemValue(QStringLiteral("code")).toUtf8() + "&redirect_uri=kelvotasks%3A%2F%2Fauth&code_verifier=" + verifier);
        QCOMPARE(granted.status, 200);
        const QString refresh = granted.json().value(QStringLiteral("refresh_token")).toString();
        // The ID token has parts separated by dots, and the second is the JSON with the claims.
        // Taking it with value(1) gives an empty array for a malformed token, so the comparison
        // fails cleanly.
        const QList<QByteArray> idToken = granted.json().value(QStringLiteral("id_token")).toString().toLatin1().split('.');
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromBase64(idToken.value(1), QByteArray::Base64UrlEncoding))
                     .object().value(QStringLiteral("tid")),
            QStringLiteral("9188040d-6c67-4c5b-b112-36a304b66dad"));

        // Set before the refresh, so that the answer to it must report 90 seconds.
        m_server->setAccessTokenLifetime(90);
        const QByteArray refreshForm = "client_id=" + m_server->clientID().toUtf8() + "&grant_type=refresh_token&refresh_token=";
        // A refresh hands out a new refresh token as well as an access token, and a client has to
        // store the new one: using the old one again is refused, as the last check shows.
        const Reply rotated = post(refreshForm + refresh.toUtf8());
        QCOMPARE(rotated.json().value(QStringLiteral("expires_in")).toInt(), 90);
        QVERIFY(rotated.json().value(QStringLiteral("refresh_token")).toString() != refresh);
        QVERIFY(m_server->isAccessTokenValid(rotated.json().value(QStringLiteral("access_token")).toString()));
        // The rotated-out token is spent.
        QCOMPARE(post(refreshForm + refresh.toUtf8()).json().value(QStringLiteral("error")), QStringLiteral("invalid_grant"));
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop that send() needs without
// requiring a display.
QTEST_GUILESS_MAIN(TestFakeGraphServer)
#include "tst_fakegraphserver.moc"
