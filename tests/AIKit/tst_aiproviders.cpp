/*
 * Checks the two HTTP providers on the wire: the requests they build and how answers, broken
 * connections, time-outs and cancellation come back as results. A test usually queues replies on a
 * local fake server, points a provider at its endpoint, waits for the result and then inspects
 * what the server received. Reply parsing, endpoint rules and error envelopes are tested directly,
 * without a connection. The server hands out its replies in the order they were queued, so the
 * queue has to be filled before the matching request needs it.
 */
#include "AIKit/ClaudeProvider.h"
#include "AIKit/OpenAIProvider.h"
#include "AIKit/ProviderHTTP.h"
#include "AwaitTask.h"
#include "FakeProviderServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <memory>

using namespace kelvo;
using namespace std::chrono_literals;
using kelvo::test::awaitTask;
using kelvo::test::FakeProviderServer;
using Reply = FakeProviderServer::Reply;

Q_DECLARE_METATYPE(AIProviderKind)
Q_DECLARE_METATYPE(std::optional<AIError>)
Q_DECLARE_METATYPE(FakeProviderServer::Reply)

namespace {

// Used whenever a test passes no key of its own. It is looked for in the authentication headers
// and must be absent from error descriptions.
const QString kKey = QStringLiteral("sk-test-0123456789");
const QByteArray kPNG = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001");

QJsonObject json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    // Stops the run at once on a malformed fixture. Without this, a typo would yield an empty
    // object, and a comparison against another unreadable body could pass by accident.
    if (!document.isObject())
        qFatal("bad fixture %s", text);
    return document.object();
}

// Kinds other than claude get the OpenAI class, so a further provider needs its own branch here
// before the loops over allAIProviderKinds can cover it.
std::unique_ptr<AIProvider> makeProvider(AIProviderKind kind, const ProviderEndpoint &endpoint)
{
    if (kind == AIProviderKind::claude)
        return std::make_unique<ClaudeProvider>(endpoint);
    return std::make_unique<OpenAIProvider>(endpoint);
}

// Sends one text request and waits for it to finish. The model name is fixed, and the expected
// request bodies below contain the same one.
AIResult<QString> complete(const AIProvider &provider, const QString &system = QStringLiteral("S"),
    const QString &user = QStringLiteral("U"), int maxTokens = 1024, const QString &key = kKey,
    AICancellation cancel = {})
{
    // Waiting here lets callers pass a temporary provider, as in complete(*makeProvider(...)): the
    // temporary lives until the full expression ends, by which time the request is done.
    return awaitTask(provider.complete(system, user, QStringLiteral("model-x"), maxTokens, key, cancel));
}

// A null `text` expects invalidResponse.
void verifyReplyText(const AIResult<QString> &result, const QString &text)
{
    // Tests for null, not for empty, as the two are different for a QString. A failed check
    // returns from this helper but not from the test, so callers should leave it as their last
    // statement.
    if (text.isNull()) {
        QVERIFY(!result);
        QCOMPARE(result.failure().aiError(), AIError::invalidResponse());
    } else {
        QVERIFY(result);
        QCOMPARE(result.value(), text);
    }
}

} // namespace

// A test that needs a server creates its own, so request counts start at zero and replies left
// over from one test cannot reach another.
class TestAIProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textRequestsCarryExactBodiesAndHeaders_data()
    {
        QTest::addColumn<AIProviderKind>("kind");
        QTest::addColumn<QString>("system");
        QTest::addColumn<int>("maxTokens");
        QTest::addColumn<QByteArray>("path");
        // Written as readable JSON with line breaks; it is parsed before the comparison, so layout
        // does not matter.
        QTest::addColumn<QByteArray>("expectedBody");

        QTest::newRow("claude") << AIProviderKind::claude << u"Be brief."_qs << 4096
                                << QByteArray("/v1/messages")
                                << QByteArray(R"({"model":"model-x","max_tokens":4096,"system":"Be brief.",
                                    "messages":[{"role":"user","content":"Hello «you»\nnext"}]})");
        // Without a system prompt the field is still sent, as an empty string, and is not left
        // out. The last row expects the same of the OpenAI system message.
        QTest::newRow("claude, empty system prompt")
            << AIProviderKind::claude << QString() << 256 << QByteArray("/v1/messages")
            << QByteArray(R"({"model":"model-x","max_tokens":256,"system":"",
                 "messages":[{"role":"user","content":"Hello «you»\nnext"}]})");
        // The caller passes 4096 as for Claude, but the expected body has no field for it.
        QTest::newRow("openai drops the token limit")
            << AIProviderKind::openAI << u"Be brief."_qs << 4096 << QByteArray("/v1/chat/completions")
            << QByteArray(R"({"model":"model-x","messages":[{"role":"system","content":"Be brief."},
                 {"role":"user","content":"Hello «you»\nnext"}]})");
        QTest::newRow("openai, empty system prompt")
            << AIProviderKind::openAI << QString() << 8192 << QByteArray("/v1/chat/completions")
            << QByteArray(R"({"model":"model-x","messages":[{"role":"system","content":""},
                 {"role":"user","content":"Hello «you»\nnext"}]})");
    }
    void textRequestsCarryExactBodiesAndHeaders()
    {
        QFETCH(AIProviderKind, kind);
        QFETCH(QString, system);
        QFETCH(int, maxTokens);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, expectedBody);

        FakeProviderServer server;
        server.enqueueText(u"Done."_qs);
        const auto provider = makeProvider(kind, server.endpoint());
        const AIResult<QString> result = complete(*provider, system, u"Hello «you»\nnext"_qs, maxTokens);
        QVERIFY(result);
        QCOMPARE(result.value(), u"Done."_qs);

        // Guards lastRequest below and shows that one call leads to one request.
        QCOMPARE(server.requests().size(), 1);
        const FakeProviderServer::Request &request = server.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Comparing parsed objects ignores the order of keys but still fails on a missing or an
        // extra field.
        QCOMPARE(request.json(), json(expectedBody.constData()));
        if (kind == AIProviderKind::claude) {
            // The key goes into a header of its own for Claude and into a bearer token for OpenAI.
            // The absence of the other provider's header is checked too, so the key is not sent
            // twice.
            QCOMPARE(request.header("x-api-key"), kKey.toUtf8());
            QCOMPARE(request.header("anthropic-version"), QByteArray("2023-06-01"));
            QVERIFY(request.header("Authorization").isNull());
        } else {
            QCOMPARE(request.header("Authorization"), "Bearer " + kKey.toUtf8());
            QVERIFY(request.header("x-api-key").isNull());
            // Searches the raw bytes, which covers the name at any depth of the body.
            QVERIFY(!request.body.contains("max_tokens"));
        }
    }

    void imageRequestsPutTheImageBeforeTheText()
    {
        FakeProviderServer server;
        // Two replies, since both providers talk to this one server in turn, Claude first.
        server.enqueueText(u"# Sketch"_qs);
        server.enqueueText(u"# Sketch"_qs);
        const QString base64 = QString::fromLatin1(kPNG.toBase64());

        ClaudeProvider claude(server.endpoint());
        const auto claudeResult = awaitTask(claude.completeVision(u"Read it."_qs,
            u"Transcribe and structure this drawing."_qs, kPNG, u"model-x"_qs, 8192, kKey, {}));
        QVERIFY(claudeResult);
        QCOMPARE(claudeResult.value(), u"# Sketch"_qs);
        // DATA marks the place of the encoded image. Claude takes the media type and the Base64
        // text as separate fields.
        QJsonObject expected = json(R"({"model":"model-x","max_tokens":8192,"system":"Read it.",
            "messages":[{"role":"user","content":[
              {"type":"image","source":{"type":"base64","media_type":"image/png","data":"DATA"}},
              {"type":"text","text":"Transcribe and structure this drawing."}]}]})");
        // The marker is replaced in the serialised text, which is then parsed again. This works
        // because the capital letters DATA occur nowhere else in the fixture; the lower-case
        // "data" is a key and stays.
        QCOMPARE(server.lastRequest().json(),
            QJsonDocument::fromJson(QJsonDocument(expected).toJson().replace("DATA", base64.toLatin1()))
                .object());
        QCOMPARE(server.lastRequest().header("x-api-key"), kKey.toUtf8());

        OpenAIProvider openAI(server.endpoint());
        const auto openAIResult = awaitTask(openAI.completeVision(u"Read it."_qs,
            u"Transcribe and structure this drawing."_qs, kPNG, u"model-x"_qs, 8192, kKey, {}));
        QVERIFY(openAIResult);
        // Here the image is one data URL that includes its media type, and the system prompt
        // becomes a list of parts, whereas a plain text request sends it as a string.
        expected = json(R"({"model":"model-x","messages":[
              {"role":"system","content":[{"type":"text","text":"Read it."}]},
              {"role":"user","content":[
                {"type":"image_url","image_url":{"url":"data:image/png;base64,DATA"}},
                {"type":"text","text":"Transcribe and structure this drawing."}]}]})");
        QCOMPARE(server.lastRequest().json(),
            QJsonDocument::fromJson(QJsonDocument(expected).toJson().replace("DATA", base64.toLatin1()))
                .object());
        QCOMPARE(server.lastRequest().header("Authorization"), "Bearer " + kKey.toUtf8());
        QVERIFY(!server.lastRequest().body.contains("max_tokens"));
        QVERIFY2(!base64.contains(u'\n'), "Base64 without line breaks");
    }

    // Bodies go straight into the parser. The table separates blocks that are skipped from replies
    // that fail because no text is left after skipping.
    void claudeReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // null: invalidResponse
        QTest::newRow("one block") << QByteArray(R"({"content":[{"type":"text","text":"A"}]})") << u"A"_qs;
        // Five blocks of which two count: "A " and "\nB" are joined as they are, giving "A \nB".
        // The tool block, the block without text and the one with null are passed over without
        // failing the reply.
        QTest::newRow("text, other, text joined without separator")
            << QByteArray(R"({"content":[{"type":"text","text":"A "},{"type":"tool_use","id":"t"},
                 {"type":"text"},{"type":"text","text":null},{"type":"text","text":"\nB"}]})")
            << u"A \nB"_qs;
        // The provider hands text on with its white space; trimming is left to the features that
        // want it.
        QTest::newRow("untrimmed") << QByteArray(R"({"content":[{"type":"text","text":"  x  "}]})")
                                   << u"  x  "_qs;
        // The block has a text member, but its type is not "text", so it must not leak into the
        // answer.
        QTest::newRow("only other blocks")
            << QByteArray(R"({"content":[{"type":"thinking","text":"hm"}]})") << QString();
        QTest::newRow("empty texts only")
            << QByteArray(R"({"content":[{"type":"text","text":""}]})") << QString();
        QTest::newRow("no blocks") << QByteArray(R"({"content":[]})") << QString();
        QTest::newRow("content missing") << QByteArray(R"({"type":"message"})") << QString();
        QTest::newRow("block without type") << QByteArray(R"({"content":[{"text":"A"}]})") << QString();
        // A number is not converted to "5"; with no string left, the whole reply is invalid.
        QTest::newRow("text of another type")
            << QByteArray(R"({"content":[{"type":"text","text":5}]})") << QString();
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << QString();
        QTest::newRow("empty body") << QByteArray() << QString();
    }
    // Calls the static parser, so no server or event loop is involved.
    void claudeReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        verifyReplyText(ClaudeProvider::replyText(body), text);
    }

    void openAIReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // null: invalidResponse
        // With two choices offered, the first one is the answer and the second is ignored.
        QTest::newRow("first choice")
            << QByteArray(R"({"choices":[{"message":{"content":"A"}},{"message":{"content":"B"}}]})")
            << u"A"_qs;
        QTest::newRow("untrimmed") << QByteArray(R"({"choices":[{"message":{"content":"\n x"}}]})")
                                   << u"\n x"_qs;
        // The first choice decides even when it has no content. Falling through to "B" would be
        // wrong here, in contrast to Claude's blocks, where empty ones are skipped.
        QTest::newRow("null first content, later content")
            << QByteArray(R"({"choices":[{"message":{"content":null}},{"message":{"content":"B"}}]})")
            << QString();
        QTest::newRow("absent first content") << QByteArray(R"({"choices":[{"message":{}}]})") << QString();
        QTest::newRow("empty content")
            << QByteArray(R"({"choices":[{"message":{"content":""}}]})") << QString();
        QTest::newRow("no choices") << QByteArray(R"({"choices":[]})") << QString();
        QTest::newRow("choices missing") << QByteArray(R"({"id":"x"})") << QString();
        QTest::newRow("choice without message") << QByteArray(R"({"choices":[{"index":0}]})") << QString();
        QTest::newRow("not JSON") << QByteArray("upstream error") << QString();
    }
    void openAIReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        verifyReplyText(OpenAIProvider::replyText(body), text);
    }

    // An error body with a readable message shows that message to the user. Without one, the
    // description is a general sentence with the HTTP status.
    void answersBecomeErrors_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<std::optional<AIError>>("error");
        QTest::addColumn<QString>("description");

        const QString message = u"Incorrect API key provided: sk-test-****6789."_qs;
        QTest::newRow("401 with envelope")
            << Reply::errorEnvelope(401, message) << std::optional(AIError::http(401, message)) << message;
        QTest::newRow("429 with envelope")
            << Reply::errorEnvelope(429, u"Rate limited"_qs)
            << std::optional(AIError::http(429, u"Rate limited"_qs)) << u"Rate limited"_qs;
        QTest::newRow("500 with HTML")
            << Reply::withBody(500, "<html><body>Bad gateway</body></html>", "text/html")
            << std::optional(AIError::http(500)) << u"The AI provider returned an error (HTTP 500)."_qs;
        // The body is JSON and has an "error" member, but a string where an object with a message
        // is expected. It is treated like a body with no message.
        QTest::newRow("404 with JSON but no envelope")
            << Reply::withJson(404, json(R"({"error":"not_found"})")) << std::optional(AIError::http(404))
            << u"The AI provider returned an error (HTTP 404)."_qs;
        // A 307 is reported as a plain HTTP error with its status.
        QTest::newRow("redirects are not followed")
            << Reply::withBody(307, QByteArray()) << std::optional(AIError::http(307))
            << u"The AI provider returned an error (HTTP 307)."_qs;
        // Status 200 alone does not make a success: a body that cannot be read becomes
        // invalidResponse, and so does an empty one.
        QTest::newRow("200 not JSON")
            << Reply::withBody(200, "hello", "text/plain") << std::optional(AIError::invalidResponse())
            << u"The AI provider returned an unexpected response."_qs;
        QTest::newRow("200 empty") << Reply::withBody(200, QByteArray())
                                   << std::optional(AIError::invalidResponse())
                                   << u"The AI provider returned an unexpected response."_qs;
    }
    void answersBecomeErrors()
    {
        QFETCH(Reply, reply);
        QFETCH(std::optional<AIError>, error);
        QFETCH(QString, description);
        // Every row runs for all providers, because they are expected to turn the same answer into
        // the same error and description.
        for (AIProviderKind kind : allAIProviderKinds) {
            FakeProviderServer server;
            server.enqueue(reply);
            const AIResult<QString> result = complete(*makeProvider(kind, server.endpoint()));
            QVERIFY(!result);
            QCOMPARE(result.failure().aiError(), error);
            QCOMPARE(result.failure().description(), description);
            // One request even after 429 or 500: the provider reports the error and leaves any
            // retry to its caller.
            QCOMPARE(server.requests().size(), 1);
            QVERIFY2(!result.failure().description().contains(kKey), "the key never appears in an error");
        }
    }

    // Replies as the live services send them, from the providers' published
    // examples: the text after reasoning and tool-use blocks, a reply cut off
    // at the token limit, a refusal, an overloaded provider and a gateway's
    // HTML error page.
    void liveServiceReplies_data()
    {
        QTest::addColumn<AIProviderKind>("kind");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("text"); // null: the request fails with `error`
        QTest::addColumn<std::optional<AIError>>("error");
        QTest::addColumn<QString>("description");

        const QString refusal = u"I'm very sorry, but I can't assist with that."_qs;
        const QString cutOff
            = u"The AI reply was cut off because it reached its length limit. Try again with a shorter text."_qs;
        // The empty error used in rows that expect text; the test returns before comparing it.
        const std::optional<AIError> none;
        // Adds the shared cases once per provider, with the provider's name in the row name to
        // keep them apart in the output.
        for (const AIProviderKind kind : allAIProviderKinds) {
            const QString name = kind == AIProviderKind::claude ? u"claude"_qs : u"openai"_qs;
            // Returns a reference because the cells are streamed into the row QTest owns. The name
            // is captured by reference too, which is fine as the lambda is used only within this
            // turn of the loop.
            auto row = [&name](const char *what) -> QTestData & { return QTest::newRow(qPrintable(name + u", "_qs + QLatin1String(what))); };
            row("text after reasoning") << kind << Reply::withReasoning(u"{\"title\":\"A\"}"_qs)
                                        << u"{\"title\":\"A\"}"_qs << none << QString();
            row("cut off") << kind << Reply::cutOff(u"{\"tasks\":[{\"title\":\"Ca"_qs) << QString()
                           << std::optional(AIError::cutOff()) << cutOff;
            // Nothing in this text betrays that it was cut, unlike the broken JSON of the row
            // before. The error therefore has to come from what the reply says about why it
            // stopped.
            row("cut off after complete-looking text")
                << kind << Reply::cutOff(u"Plan the party together: book the"_qs) << QString()
                << std::optional(AIError::cutOff()) << cutOff;
            row("HTML error page") << kind << Reply::htmlErrorPage(502) << QString()
                                   << std::optional(AIError::http(502))
                                   << u"The AI provider returned an error (HTTP 502)."_qs;
        }
        QTest::newRow("openai, refusal") << AIProviderKind::openAI << Reply::refusal(refusal) << QString()
                                         << std::optional(AIError::refused(refusal)) << refusal;
        // The same refusal yields no message for Claude, so the error is empty and a general
        // sentence is shown. OpenAI's refusal in the row above is passed on word for word.
        QTest::newRow("claude, refusal") << AIProviderKind::claude << Reply::refusal(refusal) << QString()
                                         << std::optional(AIError::refused())
                                         << u"The AI provider declined to answer this request."_qs;
        // The two services signal overload differently, 529 here and 503 below. Both are ordinary
        // HTTP errors that carry the provider's message.
        QTest::newRow("claude, overloaded (529)") << AIProviderKind::claude << Reply::overloaded() << QString()
                                                  << std::optional(AIError::http(529, u"Overloaded"_qs))
                                                  << u"Overloaded"_qs;
        const QString busy = u"The server is overloaded or not ready yet."_qs;
        QTest::newRow("openai, overloaded (503)") << AIProviderKind::openAI << Reply::overloaded() << QString()
                                                  << std::optional(AIError::http(503, busy)) << busy;
    }
    void liveServiceReplies()
    {
        QFETCH(AIProviderKind, kind);
        QFETCH(Reply, reply);
        QFETCH(QString, text);
        QFETCH(std::optional<AIError>, error);
        QFETCH(QString, description);
        FakeProviderServer server;
        server.enqueue(reply);
        const AIResult<QString> result = complete(*makeProvider(kind, server.endpoint()));
        // A non-null text marks a row that must succeed. The early return keeps the failure checks
        // below from running on a result that has no failure.
        if (!text.isNull()) {
            QVERIFY(result);
            QCOMPARE(result.value(), text);
            return;
        }
        QVERIFY(!result);
        QCOMPARE(result.failure().aiError(), error);
        QCOMPARE(result.failure().description(), description);
    }

    void cancellingAbortsTheTransfer()
    {
        FakeProviderServer server;
        // Holds replies back, so the request stays open until the test has cancelled it.
        server.hold();
        server.enqueueText(u"late"_qs);
        ClaudeProvider claude(server.endpoint());
        AICancellation cancel;
        auto task = claude.complete(u"S"_qs, u"U"_qs, u"m"_qs, 10, kKey, cancel);
        // Waits until the request has reached the server. Cancelling sooner would exercise the
        // case of a request that has not started, which the next test covers.
        QTRY_COMPARE(server.requests().size(), 1);

        cancel.cancel();
        const AIResult<QString> result = awaitTask(std::move(task));
        QVERIFY(!result);
        // Cancellation is a kind of its own: the failure says so and carries no AIError, which
        // lets a caller drop it silently instead of showing a message.
        QVERIFY(result.failure().isCancelled());
        QVERIFY(!result.failure().aiError());
        // The server must see the connection close. That proves the transfer was aborted and not
        // just its result ignored.
        QTRY_COMPARE(server.clientClosedConnections(), 1);
        server.release();
        // Counted again after the release, to show that cancelling did not lead to a second
        // request.
        QCOMPARE(server.requests().size(), 1);
    }

    void aRequestCancelledBeforeItStartsSendsNothing()
    {
        FakeProviderServer server;
        AICancellation cancel;
        // Cancelled before the call is made, so the provider has to look at the state it is given,
        // not just wait for a later signal.
        cancel.cancel();
        const AIResult<QString> result
            = complete(OpenAIProvider(server.endpoint()), u"S"_qs, u"U"_qs, 10, kKey, cancel);
        QVERIFY(!result);
        QVERIFY(result.failure().isCancelled());
        // Lets pending socket events run first. Without this, a request sent by mistake might not
        // have been noticed yet and the check would pass too early.
        QCoreApplication::processEvents();
        QVERIFY(server.requests().isEmpty());
    }

    void aDroppedConnectionIsNotSentAgain()
    {
        for (AIProviderKind kind : allAIProviderKinds) {
            FakeProviderServer server;
            server.enqueue(Reply::dropped());
            // Bait for a repeated request. If the provider sent again, it would receive this text
            // and the call would succeed; instead the reply must still be pending at the end.
            server.enqueueText(u"a second request would get this"_qs);
            const AIResult<QString> result = complete(*makeProvider(kind, server.endpoint()));
            QVERIFY(!result);
            // No answer arrived, so this is a transfer error with a network code rather than an
            // AIError, and it must not be mistaken for a cancellation either.
            QVERIFY(result.failure().transferError());
            QVERIFY(!result.failure().isCancelled());
            QCOMPARE(result.failure().transferError()->code, QNetworkReply::RemoteHostClosedError);
            QCoreApplication::processEvents();
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.pendingReplies(), 1);
        }
    }

    void aSilentServerTimesOut()
    {
        FakeProviderServer server;
        // The reply would come after 10 seconds against a limit of 150 milliseconds, a gap wide
        // enough that a slow machine does not change the outcome.
        server.enqueue(Reply::withText(u"too late"_qs).delayed(10s));
        const AIResult<QString> result = complete(ClaudeProvider(server.endpoint(150ms)));
        QVERIFY(!result);
        QVERIFY(result.failure().transferError());
        QVERIFY2(!result.failure().isCancelled(), "a time-out is shown, not taken for the caller's cancel");
        // QNetworkReply has a separate code for an aborted operation, so this keeps the two
        // endings distinguishable for callers.
        QCOMPARE(result.failure().transferError()->code, QNetworkReply::TimeoutError);
        QCOMPARE(server.requests().size(), 1);
    }

    // The limit bounds the whole request: a provider that keeps sending a
    // few bytes at a time, never silent for long, does not hold it past
    // the limit.
    void aTricklingReplyTimesOut()
    {
        FakeProviderServer server;
        for (AIProviderKind kind : allAIProviderKinds) {
            // Pauses of 20 ms stay far below the limit of 300 ms, so a timer restarted by incoming
            // data would not expire. Just a limit on the total time ends this request.
            server.enqueue(Reply::withText(QString(400, u'x')).trickled(20ms));
            const AIResult<QString> result = complete(*makeProvider(kind, server.endpoint(300ms)));
            QVERIFY2(!result, "the whole reply arrived although it took longer than the limit");
            QVERIFY(result.failure().transferError());
            QVERIFY(!result.failure().isCancelled());
            QCOMPARE(result.failure().transferError()->code, QNetworkReply::TimeoutError);
        }
        // One request per provider on the shared server, so a time-out is not followed by another
        // attempt.
        QCOMPARE(server.requests().size(), 2);
    }

    void aKeyWithALineBreakIsNotSent()
    {
        FakeProviderServer server;
        for (AIProviderKind kind : allAIProviderKinds) {
            // A carriage return and line feed inside a header value would end that header and
            // start a new one. The provider has to refuse such a key before anything is sent, and
            // report it without quoting the key.
            const AIResult<QString> result = complete(*makeProvider(kind, server.endpoint()), u"S"_qs,
                u"U"_qs, 10, u"sk-abc\r\nX-Forwarded-For: 1"_qs);
            QVERIFY(!result);
            QVERIFY(result.failure().transferError());
            QVERIFY(!result.failure().description().contains(u"sk-abc"));
        }
        QCoreApplication::processEvents();
        QVERIFY(server.requests().isEmpty());
    }

    void endpoints()
    {
        QCOMPARE(ProviderEndpoint::anthropic().url(u"/v1/messages"_qs),
            QUrl(u"https://api.anthropic.com/v1/messages"_qs));
        QCOMPARE(ProviderEndpoint::openAI().url(u"/v1/chat/completions"_qs),
            QUrl(u"https://api.openai.com/v1/chat/completions"_qs));
        QCOMPARE(ProviderEndpoint::anthropic().transferTimeout(), std::chrono::milliseconds(120s));
        for (const char *local :
            { "http://127.0.0.1:4711", "http://[::1]:80", "http://localhost:1", "https://127.0.0.2" })
            QVERIFY2(ProviderEndpoint::local(QUrl(QString::fromLatin1(local))), local);
        // Being near is not enough: a private network address is refused, and so is a host name
        // that merely begins with 127.0.0.1. A scheme other than HTTP or user details in the URL
        // also rule out an otherwise local address.
        for (const char *remote : { "http://example.com", "https://api.openai.com", "http://10.0.0.1",
                 "http://127.0.0.1.example.com", "ftp://127.0.0.1", "http://user:pw@127.0.0.1" })
            QVERIFY2(!ProviderEndpoint::local(QUrl(QString::fromLatin1(remote))), remote);
        // Scheme, host and port are kept, while the path and query of the given URL are discarded.
        // The request path is then added to the bare origin.
        const auto local = ProviderEndpoint::local(QUrl(u"http://127.0.0.1:9/ignored/path?q=1"_qs));
        QCOMPARE(local->url(u"/v1/messages"_qs), QUrl(u"http://127.0.0.1:9/v1/messages"_qs));
    }

    void envelopeMessages()
    {
        QCOMPARE(ProviderHTTP::envelopeMessage(R"({"error":{"message":"m","type":"t"}})"), u"m"_qs);
        QCOMPARE(ProviderHTTP::envelopeMessage(R"({"error":{"message":""}})"), QString());
        // An empty optional means that there is no message to show. It covers a missing message,
        // one that is not a string, an error that is null and a body that is not an object.
        QCOMPARE(ProviderHTTP::envelopeMessage(R"({"error":{"code":1}})"), std::nullopt);
        QCOMPARE(ProviderHTTP::envelopeMessage(R"({"error":{"message":7}})"), std::nullopt);
        QCOMPARE(ProviderHTTP::envelopeMessage(R"({"error":null})"), std::nullopt);
        QCOMPARE(ProviderHTTP::envelopeMessage("[1]"), std::nullopt);
    }

    // The fake server itself: scripted order, the unscripted answer, hold and
    // release, and the text replies of both APIs.
    void fakeServerBehaves()
    {
        FakeProviderServer server;
        server.enqueueText(u"first"_qs);
        server.enqueueText(u"second"_qs);
        ClaudeProvider claude(server.endpoint());
        OpenAIProvider openAI(server.endpoint());
        // The queue is shared by both APIs: replies go out in order whichever provider asks, and
        // are shaped for the one asking.
        QCOMPARE(complete(openAI).value(), u"first"_qs);
        QCOMPARE(complete(claude).value(), u"second"_qs);

        // The queue is empty now. The server answers with a 500 that names the path, so a test
        // that forgot to queue a reply fails with a readable reason instead of hanging.
        const AIResult<QString> unscripted = complete(claude);
        QCOMPARE(unscripted.failure().aiError()->status(), 500);
        QVERIFY(unscripted.failure().description().contains(u"no scripted reply for /v1/messages"));

        server.hold();
        server.enqueueText(u"held"_qs);
        auto task = openAI.complete(u"S"_qs, u"U"_qs, u"m"_qs, 1, kKey, {});
        // The fourth request: two were scripted, one was not, and this one is held. Waiting for it
        // makes sure the release meets a request that is already there.
        QTRY_COMPARE(server.requests().size(), 4);
        server.release();
        QCOMPARE(awaitTask(std::move(task)).value(), u"held"_qs);
        // Finished requests do not count as closed by the client, which gives the count in the
        // cancellation test its meaning.
        QCOMPARE(server.clientClosedConnections(), 0);
    }
};

// The core application created here provides the event loop that both the providers and the fake
// server run on, in the same process.
QTEST_GUILESS_MAIN(TestAIProviders)
#include "tst_aiproviders.moc"
