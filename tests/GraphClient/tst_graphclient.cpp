/*
 * Runs a GraphClient against a fake Graph server over HTTP and checks two sides of each call: the
 * result the client returns and the requests the server logged. A test first puts lists and tasks
 * straight into the server's state, then sets page sizes, link styles or scripted faults, and last
 * waits for the client's coroutine. Account, server and stored tokens live in one object that is
 * made anew for each test, so faults and logs do not carry over. Within a test they do, so the
 * order of clearing a log, adding a fault and calling the client matters.
 */
#include "GraphTestAccount.h"

#include "GraphClient/GraphTaskMapper.h"
#include "PersistenceKit/TodoTask.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimeZone>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Scripts a canned JSON reply for requests whose path matches a pattern. The pattern may match
// anywhere in the path, so the tests anchor it: "/tasks$" hits the task collection but not
// "/tasks/delta" or a single task. Tests that pass a positive count for times rely on normal
// answers after that many hits; with the default the fault is treated as lasting.
FaultScript fault(const QString &path, int status, const QByteArray &body = QByteArray(), int times = -1)
{
    FaultScript script;
    script.path = QRegularExpression(path);
    script.status = status;
    script.body = body;
    script.headers = { { "Content-Type", "application/json" } };
    script.times = times;
    return script;
}

} // namespace

// Qt Test runs the private slots one after another and calls init and cleanup around each, once
// per row where a slot has a matching _data function. A slot must therefore set up all it needs
// itself and cannot build on what an earlier one left.
class TestGraphClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<GraphTestAccount> m_account;
    FakeGraphServer &server() { return m_account->server; }
    // Returns the client by value, so in the usual call it is a temporary that lives until the end
    // of the full expression. The wait has to stand in that same expression: a task stored in a
    // variable and awaited later could outlive its client.
    GraphClient client() { return m_account->client(); }

    // The bodies stand below the class: moc cannot read some raw strings.
private Q_SLOTS:
    void init();
    // Qt Test calls this after a failed test too, so a server with faults still set never reaches
    // the next one.
    void cleanup() { m_account.reset(); }
    void pagingFollowsNextLinks();
    void failingPageReturnsNothing();
    void foreignLinksNeverGetTheToken();
    void unsafeIdsAreRefused();
    void delta();
    void retriesOnceAfter401();
    void secondUnauthorizedFails();
    void statusesPassUp_data();
    void statusesPassUp();
    void taskBodies();
    void checklistItems();
    void inlineAttachment();
    void uploadSession_data();
    void uploadSession();
    void uploadURLMustBeSecure();
    void downloadsAreBounded();
    void trickledRepliesMeetTheDeadline();
    void latestDeltaLinkAnswers();
    void nextLinksThatCannotBeFollowed_data();
    void nextLinksThatCannotBeFollowed();
    void nextLinksOffGraphsHost();
    void retryAfterIsKept();
};

void TestGraphClient::init()
{
    m_account = std::make_unique<GraphTestAccount>();
}

void TestGraphClient::pagingFollowsNextLinks()
{
    QStringList ids;
    for (int i = 0; i < 5; ++i)
        ids.append(server().addList(QStringLiteral("List %1").arg(i)));
    // The client asks for 100 entries a page, as the $top check below shows, and the server caps
    // that at 2. Five lists thus arrive as 2, 2 and 1, which makes the three requests expected
    // below. Comparing the ids in order also shows that pages are joined in the order they were
    // read.
    server().setMaxPageSize(2);
    const GraphResult<QList<GraphTaskListDTO>> lists = QCoro::waitFor(client().fetchTaskLists());
    QVERIFY(lists);
    QStringList received;
    for (const GraphTaskListDTO &list : lists.value())
        received.append(list.id);
    QCOMPARE(received, ids);
    const QList<HttpRequest> requests = m_account->requests(QStringLiteral("/me/todo/lists$"));
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.first().queryValue(QStringLiteral("$top")), QStringLiteral("100"));

    // A single page is one request.
    server().http().clearLog();
    // Now all five lists fit in one page. The log was cleared first, so the count covers this
    // fetch alone; a second request would mean that the client asks again after a page without a
    // next link.
    server().setMaxPageSize(100);
    QVERIFY(QCoro::waitFor(client().fetchTaskLists()));
    QCOMPARE(server().http().requests().size(), 1);
}

void TestGraphClient::failingPageReturnsNothing()
{
    const QString list = server().addList(QStringLiteral("Work"));
    for (int i = 0; i < 3; ++i)
        server().addTask(list, { { QStringLiteral("title"), QStringLiteral("T%1").arg(i) } });
    server().setMaxPageSize(1);
    FaultScript broken = fault(QStringLiteral("/tasks$"), 500);
    // Lets the first page through and breaks the second. With three tasks at one a page the client
    // already holds a task when the 500 comes, and the result must still be an error rather than
    // that part of the list.
    broken.skip = 1;
    server().http().addFault(broken);
    const GraphResult<QList<GraphTaskDTO>> tasks = QCoro::waitFor(client().fetchTasks(list));
    QVERIFY(!tasks);
    QCOMPARE(tasks.error().status(), 500);

    // A page that does not decode is no better.
    server().http().clearFaults();
    // The reply is a 200, so only decoding can reject it. One entry without an id makes the whole
    // read fail; it is not dropped from an otherwise good page. The lasting 500 fault had to be
    // cleared first, as its pattern matches the same path.
    server().http().addFault(fault(QStringLiteral("/tasks$"), 200, R"({"value":[{"title":"no id"}]})"));
    QCOMPARE(QCoro::waitFor(client().fetchTasks(list)).error(), GraphError::invalidResponse());
}

void TestGraphClient::foreignLinksNeverGetTheToken()
{
    FakeHttpServer foreign;
    QVERIFY(foreign.listen());
    const QString list = server().addList(QStringLiteral("Work"));
    const QString foreignLink = foreign.baseURL().toString() + QStringLiteral("/v1.0/me/todo/lists?$skiptoken=2");
    // The link is spliced into the JSON text, and the last piece closes its string and the object.
    // The page itself is valid, so the error expected below can come only from the link.
    server().http().addFault(fault(QStringLiteral("/me/todo/lists$"), 200,
        R"({"value":[{"id":"A="}],"@odata.nextLink":")" + foreignLink.toUtf8() + "\"}"));
    QCOMPARE(QCoro::waitFor(client().fetchTaskLists()).error(), GraphError::invalidResponse());

    // A stored delta link of another host is refused as well.
    const QString foreignDelta = foreign.baseURL().toString() + QStringLiteral("/v1.0/me/todo/lists/") + list
        + QStringLiteral("/tasks/delta?$deltatoken=1.1");
    QCOMPARE(QCoro::waitFor(client().fetchTaskDelta(list, foreignDelta)).error(), GraphError::invalidResponse());
    // The foreign server listens and would log whatever reached it. An empty log is the stronger
    // check: no request went there at all, so no Authorization header did either.
    QVERIFY(foreign.requests().isEmpty());
}

void TestGraphClient::unsafeIdsAreRefused()
{
    const QString list = server().addList(QStringLiteral("Work"));
    // Each id would change the request if pasted into the path as it is: dots and slashes climb to
    // another resource, a question mark starts the query, "%2F" is an escaped slash, and an empty
    // id turns the path of one item into that of its collection. A DELETE sent there would be the
    // worst case, hence deleteTask.
    for (const QString &id : { QStringLiteral("../../me"), QStringLiteral("a?b"), QStringLiteral("a b"),
             QStringLiteral("a%2F"), QString() }) {
        QCOMPARE(QCoro::waitFor(client().deleteTask(list, id)).error(), GraphError::invalidResponse());
        QCOMPARE(QCoro::waitFor(client().fetchTasks(id)).error(), GraphError::invalidResponse());
    }
    // Has to come before the good fetch below, which does send a request. Adding the list left no
    // trace in the log, since the server's own methods do not go through HTTP.
    QVERIFY(server().http().requests().isEmpty());
    QVERIFY(QCoro::waitFor(client().fetchTasks(list))); // "=" and "-" are fine
}

void TestGraphClient::delta()
{
    const QString list = server().addList(QStringLiteral("Work"));
    const QString a = server().addTask(list, { { QStringLiteral("title"), QStringLiteral("A") } });
    const QString b = server().addTask(list, { { QStringLiteral("title"), QStringLiteral("B") } });
    server().setMaxPageSize(1);

    // No link means a full round. At one task a page the two tasks need more than one reply, so
    // two upserts and a delta link together show that the pages were gathered to the end.
    const GraphResult<GraphClient::TaskDelta> full = QCoro::waitFor(client().fetchTaskDelta(list, std::nullopt));
    QVERIFY(full);
    QCOMPARE(full.value().upserts.size(), 2);
    QVERIFY(full.value().removedIDs.isEmpty());
    QVERIFY(full.value().deltaLink);
    // The field is unset, not an empty list: the delta says nothing about checklist items. A
    // caller must not read this as a task whose steps were all removed.
    QVERIFY(!full.value().upserts.first().checklistItems);

    // Taken before the changes below on purpose. It then marks the same state as the link of the
    // full round, and further down it has to report the same single upsert.
    const GraphResult<std::optional<QString>> latest = QCoro::waitFor(client().fetchLatestDeltaLink(list));
    QVERIFY(latest && latest.value());

    server().updateTask(list, a, { { QStringLiteral("title"), QStringLiteral("A2") } });
    server().removeTask(list, b);
    server().setMaxPageSize(10);
    const GraphResult<GraphClient::TaskDelta> changes = QCoro::waitFor(client().fetchTaskDelta(list, full.value().deltaLink));
    QVERIFY(changes);
    QCOMPARE(changes.value().upserts.size(), 1);
    QCOMPARE(changes.value().upserts.first().title, QStringLiteral("A2"));
    QCOMPARE(changes.value().removedIDs, QStringList { b });
    // Each round hands out a new link. A caller that kept the old one would be told of the same
    // changes again.
    QVERIFY(changes.value().deltaLink && *changes.value().deltaLink != *full.value().deltaLink);
    QCOMPARE(QCoro::waitFor(client().fetchTaskDelta(list, *latest.value())).value().upserts.size(), 1);

    // A stored link that is no URL falls back to the full delta.
    QCOMPARE(QCoro::waitFor(client().fetchTaskDelta(list, QStringLiteral("not a link"))).value().upserts.size(), 1);

    server().expireDeltaTokens();
    const GraphResult<GraphClient::TaskDelta> gone = QCoro::waitFor(client().fetchTaskDelta(list, changes.value().deltaLink));
    // An expired link is different from one that is no URL: the client reports it as gone and does
    // not start a full round by itself, so the caller has to.
    QVERIFY(gone.error().isGone());
}

void TestGraphClient::retriesOnceAfter401()
{
    server().addList(QStringLiteral("Work"));
    QVERIFY(QCoro::waitFor(client().fetchTaskLists()));
    // The first fetch is there to learn which token is in use. The token is then revoked on the
    // server only, so the client still holds it and finds out through the 401.
    const QByteArray firstToken = server().http().requests().last().header("authorization");
    server().revokeAccessTokens();
    server().http().clearLog();

    QVERIFY(QCoro::waitFor(client().fetchTaskLists()));
    const QList<HttpRequest> lists = m_account->requests(QStringLiteral("/me/todo/lists$"));
    // The first request carries the old token and gets the 401, the second repeats it with the new
    // one. The pattern keeps the token request out of this count.
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0].header("authorization"), firstToken);
    QVERIFY(lists[1].header("authorization") != firstToken);
    QCOMPARE(server().tokenRequestCount(), 1);
    // The refresh token that came with the new access token has to reach the store. If the old one
    // stayed there, a later session would start from a token that the server has since replaced.
    QCOMPARE(m_account->storedTokens()->refreshToken, server().lastIssuedRefreshToken());
}

void TestGraphClient::secondUnauthorizedFails()
{
    // Two hits cover the first try and the one retry after the refresh. A third try would get a
    // normal answer, so a client that went on retrying would succeed here and fail the test.
    server().http().addFault(fault(QStringLiteral("/me/todo/lists$"), 401, R"({"error":{"code":"InvalidAuthenticationToken"}})", 2));
    const GraphResult<QList<GraphTaskListDTO>> lists = QCoro::waitFor(client().fetchTaskLists());
    QCOMPARE(lists.error(), GraphError::http(401, QStringLiteral("InvalidAuthenticationToken")));
    QCOMPARE(m_account->requests(QStringLiteral("/me/todo/lists$")).size(), 2);
    QCOMPARE(server().tokenRequestCount(), 1);
}

void TestGraphClient::statusesPassUp_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("429") << 429;
    QTest::newRow("503") << 503;
    QTest::newRow("410") << 410;
    QTest::newRow("404") << 404;
}

void TestGraphClient::statusesPassUp()
{
    QFETCH(int, status);
    server().http().addFault(fault(QStringLiteral("/me/todo/lists$"), status, R"({"error":{"code":"x","message":"Slow down"}})"));
    const GraphResult<QList<GraphTaskListDTO>> lists = QCoro::waitFor(client().fetchTaskLists());
    QCOMPARE(lists.error(), GraphError::http(status, QStringLiteral("x"), QStringLiteral("Slow down")));
    // One request means that the client does not repeat these calls, unlike a 401. Whether and
    // when to try again is left to the caller, who gets the status, code and message.
    QCOMPARE(server().http().requests().size(), 1);
}

void TestGraphClient::taskBodies()
{
    const QString list = server().addList(QStringLiteral("Work"));
    TodoTask task(QStringLiteral("Plain"));
    const GraphTaskPayload payload = GraphTaskMapper().makePayload(task);
    const GraphResult<GraphTaskDTO> created = QCoro::waitFor(client().createTask(list, payload));
    QVERIFY(created);
    // The same payload gives two bodies. A creation leaves out an unset due date, while an update
    // sends it as null, because a PATCH leaves fields it does not name as they were and a due date
    // could otherwise not be removed.
    QVERIFY(!server().http().requests().last().body.contains("dueDateTime"));
    QVERIFY(QCoro::waitFor(client().updateTask(list, created.value().id, payload)));
    const HttpRequest update = server().http().requests().last();
    QCOMPARE(update.method, QByteArray("PATCH"));
    QCOMPARE(update.header("content-type"), QByteArray("application/json"));
    QVERIFY(update.body.contains(R"("dueDateTime":null)"));

    QVERIFY(QCoro::waitFor(client().deleteTask(list, created.value().id)));
    QCOMPARE(server().http().requests().last().method, QByteArray("DELETE"));
    QVERIFY(server().taskIDs(list).isEmpty());

    // A 2xx reply to a creation that is no task.
    server().http().addFault(fault(QStringLiteral("/tasks$"), 201, "<html>"));
    // The fault still stands for the calls below, but its pattern does not match the paths of task
    // lists.
    QCOMPARE(QCoro::waitFor(client().createTask(list, payload)).error(), GraphError::invalidResponse());

    const GraphResult<GraphTaskListDTO> renamed = QCoro::waitFor(client().createTaskList(QStringLiteral("New")));
    QVERIFY(renamed);
    QVERIFY(QCoro::waitFor(client().updateTaskList(renamed.value().id, QStringLiteral("Renamed"))));
    QCOMPARE(server().list(renamed.value().id)->value(QStringLiteral("displayName")), QStringLiteral("Renamed"));
    QVERIFY(QCoro::waitFor(client().deleteTaskList(renamed.value().id)));
    QVERIFY(!server().list(renamed.value().id));
}

void TestGraphClient::checklistItems()
{
    const QString list = server().addList(QStringLiteral("Work"));
    const QString task = server().addTask(list, {});
    const GraphResult<GraphChecklistItemDTO> item
        = QCoro::waitFor(client().createChecklistItem(list, task, QStringLiteral("Step"), false));
    QVERIFY(item);
    // Compares the exact bytes, so an extra field in the body would fail too. This relies on
    // compact JSON with the keys in sorted order, as QJsonObject keeps them.
    QCOMPARE(server().http().requests().last().body, QByteArray(R"({"displayName":"Step","isChecked":false})"));
    QVERIFY(QCoro::waitFor(client().updateChecklistItem(list, task, item.value().id, QStringLiteral("Step 1"), true)));
    const GraphResult<QList<GraphChecklistItemDTO>> items = QCoro::waitFor(client().fetchChecklistItems(list, task));
    QCOMPARE(items.value().first().displayName, QStringLiteral("Step 1"));
    QCOMPARE(items.value().first().isChecked, true);
    QVERIFY(QCoro::waitFor(client().deleteChecklistItem(list, task, item.value().id)));
    QVERIFY(QCoro::waitFor(client().fetchChecklistItems(list, task)).value().isEmpty());
}

void TestGraphClient::inlineAttachment()
{
    const QString list = server().addList(QStringLiteral("Work"));
    const QString task = server().addTask(list, {});
    // The largest size by the client's own limit, so the boundary itself has to go through in a
    // single request.
    const QByteArray bytes(GraphClient::inlineAttachmentLimit, 'x');
    const GraphResult<GraphAttachmentDTO> uploaded
        = QCoro::waitFor(client().uploadAttachment(list, task, QStringLiteral("a.bin"), QStringLiteral("application/octet-stream"), bytes));
    QVERIFY(uploaded);
    QCOMPARE(uploaded.value().size, GraphClient::inlineAttachmentLimit);
    const QJsonObject body = QJsonDocument::fromJson(server().http().requests().last().body).object();
    // The reply to the upload is already decoded, and the last logged request is the upload
    // itself: no session was opened.
    QCOMPARE(body.value(QStringLiteral("@odata.type")), QStringLiteral("#microsoft.graph.taskFileAttachment"));

    const GraphResult<QList<GraphAttachmentDTO>> listed = QCoro::waitFor(client().fetchAttachments(list, task));
    QCOMPARE(listed.value().size(), 1);
    QCOMPARE(QCoro::waitFor(client().fetchAttachmentContent(list, task, uploaded.value().id)).value(), bytes);
    QVERIFY(QCoro::waitFor(client().deleteAttachment(list, task, uploaded.value().id)));
    QVERIFY(server().attachments(list, task).isEmpty());
}

void TestGraphClient::uploadSession_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<QByteArray>>("ranges");
    // Ranges are inclusive at both ends and a chunk is 3145728 bytes, so the first ends at
    // 3145727. One byte more leaves a second chunk of a single byte, whose first and last position
    // are both 3145728.
    QTest::newRow("one byte over") << qint64(3145729)
                                   << QList<QByteArray> { "bytes 0-3145727/3145729", "bytes 3145728-3145728/3145729" };
    // An exact multiple must not end with an empty third chunk: 6291456 is twice 3145728.
    QTest::newRow("two whole chunks") << qint64(6291456)
                                      << QList<QByteArray> { "bytes 0-3145727/6291456", "bytes 3145728-6291455/6291456" };
    // Two full chunks take 6291456 bytes and the last one carries the remaining 708544.
    QTest::newRow("seven million") << qint64(7000000)
                                   << QList<QByteArray> { "bytes 0-3145727/7000000", "bytes 3145728-6291455/7000000",
                                          "bytes 6291456-6999999/7000000" };
    // No range can describe zero bytes, so nothing is sent by PUT. The call still succeeds and
    // opens its session, but no attachment comes of it.
    QTest::newRow("empty") << qint64(0) << QList<QByteArray> {};
}

void TestGraphClient::uploadSession()
{
    QFETCH(qint64, size);
    QFETCH(QList<QByteArray>, ranges);
    const QString list = server().addList(QStringLiteral("Work"));
    const QString task = server().addTask(list, {});
    // Left uninitialized because the loop writes each byte. The values run 0, 7, 14 and so on, so
    // a byte lost or shifted by a few places shows in the final comparison.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i * 7);
    QVERIFY(QCoro::waitFor(client().uploadLargeAttachment(list, task, QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), bytes)));

    QCOMPARE(m_account->requests(QStringLiteral("/createUploadSession$")).size(), 1);
    const QList<HttpRequest> puts = m_account->requests(QStringLiteral("^/upload/"));
    QCOMPARE(puts.size(), ranges.size());
    for (qsizetype i = 0; i < puts.size(); ++i) {
        QCOMPARE(puts[i].method, QByteArray("PUT"));
        QCOMPARE(puts[i].header("content-range"), ranges[i]);
        QCOMPARE(puts[i].header("content-length").toLongLong(), puts[i].body.size());
        QCOMPARE(puts[i].header("content-type"), QByteArray("application/octet-stream"));
        // The upload calls must go out without the access token, even though the call that opened
        // the session needed it.
        QVERIFY(!puts[i].hasHeader("authorization"));
    }
    const QList<QJsonObject> attachments = server().attachments(list, task);
    QCOMPARE(attachments.size(), size > 0 ? 1 : 0);
    if (size > 0)
        QCOMPARE(server().attachmentBytes(list, task, attachments.first().value(QStringLiteral("id")).toString()), bytes);
}

void TestGraphClient::uploadURLMustBeSecure()
{
    const QString list = server().addList(QStringLiteral("Work"));
    const QString task = server().addTask(list, {});
    // The session opens normally, but its upload URL is plain http to a named host. Ten bytes are
    // enough, since uploadLargeAttachment opens a session whatever the size. The second case below
    // is a 201 that names no upload URL.
    server().setUploadBaseURL(QUrl(QStringLiteral("http://upload.example.com/upload/")));
    QCOMPARE(QCoro::waitFor(client().uploadLargeAttachment(list, task, QStringLiteral("a"), QStringLiteral("a/b"), QByteArray(10, 'x'))).error(),
        GraphError::invalidResponse());
    server().http().addFault(fault(QStringLiteral("/createUploadSession$"), 201, R"({"expirationDateTime":"x"})"));
    QCOMPARE(QCoro::waitFor(client().uploadLargeAttachment(list, task, QStringLiteral("a"), QStringLiteral("a/b"), QByteArray(10, 'x'))).error(),
        GraphError::invalidResponse());
}

void TestGraphClient::downloadsAreBounded()
{
    const QString list = server().addList(QStringLiteral("Work"));
    const QString task = server().addTask(list, {});
    // One byte over the limit. The download has to fail as a whole, not return the bytes up to the
    // limit.
    const QString big = server().addAttachment(list, task, QStringLiteral("big"), QStringLiteral("application/octet-stream"),
        QByteArray(GraphClient::maxAttachmentSize + 1, 'x'));
    QCOMPARE(QCoro::waitFor(client().fetchAttachmentContent(list, task, big)).error(), GraphError::invalidResponse());
    const QString empty = server().addAttachment(list, task, QStringLiteral("empty"), QStringLiteral("text/plain"), QByteArray());
    const GraphResult<QByteArray> none = QCoro::waitFor(client().fetchAttachmentContent(list, task, empty));
    // An empty file is a success with no bytes, so callers must test the result itself and not
    // whether the content is empty.
    QVERIFY(none && none.value().isEmpty());
}


// The request time-out bounds the whole exchange: a server that sends its
// answer a byte a second, never falling silent for long, still fails it.
void TestGraphClient::trickledRepliesMeetTheDeadline()
{
    GraphConfiguration configuration = m_account->configuration();
    configuration.requestTimeout = std::chrono::milliseconds(2500);
    // Has a session of its own so that the short time-out applies here alone, and shares the
    // account's secrets so that it finds the stored tokens.
    const GraphClient impatient(std::make_shared<GraphSession>(GraphTestAccount::accountID, configuration, m_account->secrets));
    // The body is 12 bytes, so at one a second it takes about 12 seconds against a limit of 2.5. A
    // limit on silence alone would never trigger. The fault counts for one request, which leaves
    // the last fetch a normal reply.
    FaultScript trickle = fault(QStringLiteral("/me/todo/lists$"), 200, R"({"value":[]})", 1);
    trickle.trickleMs = 1000;
    server().http().addFault(trickle);
    const GraphResult<QList<GraphTaskListDTO>> lists = QCoro::waitFor(impatient.fetchTaskLists());
    QVERIFY(!lists);
    QVERIFY(lists.error().isNetwork());
    QCOMPARE(lists.error().networkError(), int(QNetworkReply::TimeoutError));
    // The deadline is the request's own: the next one has its full time.
    QVERIFY(QCoro::waitFor(impatient.fetchTaskLists()));
}

// "From now" as To Do may answer it: pages like a whole round before the
// link, or 400.
void TestGraphClient::latestDeltaLinkAnswers()
{
    const QString list = server().addList(QStringLiteral("Work"));
    server().addTask(list, { { QStringLiteral("title"), QStringLiteral("A") } });
    server().addTask(list, { { QStringLiteral("title"), QStringLiteral("B") } });
    server().setMaxPageSize(1);
    server().setLatestDeltaAnswer(FakeGraphServer::LatestDeltaAnswer::firstPageWithNextLink);
    const GraphResult<std::optional<QString>> paged = QCoro::waitFor(client().fetchLatestDeltaLink(list));
    QVERIFY(paged && paged.value());
    // Shows that the client walked the pages of this round to reach the link. The tasks on those
    // pages are not part of the result, which holds the link alone.
    QVERIFY(m_account->requests(QStringLiteral("/delta$")).size() > 2);
    // The link starts from now: it holds no change yet.
    const GraphResult<GraphClient::TaskDelta> since = QCoro::waitFor(client().fetchTaskDelta(list, paged.value()));
    QVERIFY(since);
    QVERIFY(since.value().upserts.isEmpty());

    server().setLatestDeltaAnswer(FakeGraphServer::LatestDeltaAnswer::badRequest);
    const GraphResult<std::optional<QString>> refused = QCoro::waitFor(client().fetchLatestDeltaLink(list));
    // The refusal comes back as an error with its status, not as a success without a link, so a
    // caller can tell the two apart.
    QCOMPARE(refused.error().status(), 400);
}

// Every paged read (lists, tasks, the task delta, "from now"): a relative
// link is followed on Graph's host; a link that does not parse and one that
// leads back to a page already read fail the read instead of ending it, so
// that no caller takes a part of the collection for the whole.
void TestGraphClient::nextLinksThatCannotBeFollowed_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("ok");
    QTest::newRow("absolute") << int(FakeGraphServer::NextLinkStyle::absolute) << true;
    QTest::newRow("relative") << int(FakeGraphServer::NextLinkStyle::relative) << true;
    QTest::newRow("unparseable") << int(FakeGraphServer::NextLinkStyle::unparseable) << false;
    QTest::newRow("looping") << int(FakeGraphServer::NextLinkStyle::looping) << false;
}

void TestGraphClient::nextLinksThatCannotBeFollowed()
{
    QFETCH(int, style);
    QFETCH(bool, ok);
    QString list;
    for (int i = 0; i < 5; ++i)
        list = server().addList(QStringLiteral("List %1").arg(i));
    for (int i = 0; i < 5; ++i)
        server().addTask(list, { { QStringLiteral("title"), QStringLiteral("T%1").arg(i) } });
    // Five entries at two a page make three pages, so each good read has to follow links to reach
    // the count of five checked below.
    server().setMaxPageSize(2);
    server().setDefaultPageSize(2);
    server().setLatestDeltaAnswer(FakeGraphServer::LatestDeltaAnswer::firstPageWithNextLink);
    server().setNextLinkStyle(FakeGraphServer::NextLinkStyle(style));

    // A loop is seen at once: no read asks for a page twice.
    bool pageReadTwice = false;
    // Waits for one read and then looks through the log of that read alone. The flag gathers over
    // all four reads and is checked after them, because QVERIFY returns without a value and cannot
    // stand in a lambda that returns a result. The task is moved since QCoro tasks cannot be
    // copied.
    auto read = [&](auto task) {
        server().http().clearLog();
        auto result = QCoro::waitFor(std::move(task));
        QSet<QByteArray> targets;
        for (const HttpRequest &request : server().http().requests()) {
            pageReadTwice = pageReadTwice || targets.contains(request.target);
            targets.insert(request.target);
        }
        return result;
    };
    const GraphResult<QList<GraphTaskListDTO>> lists = read(client().fetchTaskLists());
    const GraphResult<QList<GraphTaskDTO>> tasks = read(client().fetchTasks(list));
    const GraphResult<GraphClient::TaskDelta> delta = read(client().fetchTaskDelta(list, std::nullopt));
    const GraphResult<std::optional<QString>> latest = read(client().fetchLatestDeltaLink(list));
    QVERIFY(!pageReadTwice);
    QCOMPARE(lists.ok(), ok);
    QCOMPARE(tasks.ok(), ok);
    QCOMPARE(delta.ok(), ok);
    QCOMPARE(latest.ok(), ok);
    if (ok) {
        QCOMPARE(lists.value().size(), 5);
        QCOMPARE(tasks.value().size(), 5);
        QCOMPARE(delta.value().upserts.size(), 5);
        QVERIFY(delta.value().deltaLink);
        QVERIFY(latest.value());
        return;
    }
    QCOMPARE(lists.error(), GraphError::invalidResponse());
    QCOMPARE(tasks.error(), GraphError::invalidResponse());
    QCOMPARE(delta.error(), GraphError::invalidResponse());
    QCOMPARE(latest.error(), GraphError::invalidResponse());
}

// A relative link that leads to another host, and an absolute one, are
// refused before anything is sent there.
void TestGraphClient::nextLinksOffGraphsHost()
{
    FakeHttpServer foreign;
    QVERIFY(foreign.listen());
    // A link that starts with two slashes has no scheme but does name a host, so resolving it
    // against Graph's address still leads elsewhere. Being relative is therefore no proof that a
    // link stays on the host; the resolved URL has to be checked.
    const QString elsewhere = QStringLiteral("//127.0.0.1:%1/v1.0/me/todo/lists?$skiptoken=2").arg(foreign.port());
    for (const QString &link : { elsewhere, QString(u"http:" + elsewhere) }) {
        server().http().clearFaults();
        server().http().addFault(fault(QStringLiteral("/me/todo/lists$"), 200,
            R"({"value":[{"id":"A="}],"@odata.nextLink":")" + link.toUtf8() + "\"}", 1));
        QCOMPARE(QCoro::waitFor(client().fetchTaskLists()).error(), GraphError::invalidResponse());
    }
    QVERIFY(foreign.requests().isEmpty());
}

// GraphHttp keeps Retry-After: the error of a 429 or 503 tells the wait, in
// seconds or as a date.
void TestGraphClient::retryAfterIsKept()
{
    const QString list = server().addList(QStringLiteral("Work"));
    // Tied to GET, so it does not touch the creation below, which uses the same path with POST.
    server().http().addFault(FakeGraphServer::throttling("GET", QStringLiteral("/tasks$"), 429, 30));
    const GraphResult<QList<GraphTaskDTO>> throttled = QCoro::waitFor(client().fetchTasks(list));
    QCOMPARE(throttled.error().status(), 429);
    QVERIFY(throttled.error().retryAfter());
    QCOMPARE(throttled.error().retryAfter()->seconds, std::optional<qint64>(30));

    // A date in Retry-After has whole seconds and is in GMT. A UTC time without milliseconds
    // therefore comes back equal.
    const QDateTime until(QDate(2030, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    server().http().addFault(FakeGraphServer::throttlingUntil("POST", QStringLiteral("/tasks$"), 503, until));
    GraphTaskPayload payload;
    payload.title = QStringLiteral("A");
    const GraphResult<GraphTaskDTO> unavailable = QCoro::waitFor(client().createTask(list, payload));
    QCOMPARE(unavailable.error().status(), 503);
    QVERIFY(unavailable.error().retryAfter());
    QCOMPARE(unavailable.error().retryAfter()->date, std::optional<QDateTime>(until));
}

// Runs the tests under a QCoreApplication, which gives the network calls an event loop without
// needing a display. The moc output is included after it because the Q_OBJECT class is declared in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestGraphClient)
#include "tst_graphclient.moc"
