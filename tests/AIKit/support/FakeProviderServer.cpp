/*
 * Plays two AI provider APIs over plain HTTP on a loopback port. Bytes of a connection gather in
 * its buffer until a request is complete; then a reply is picked, the request is logged, and the
 * answer goes out at once, after a delay, or on release(). A reply made from text becomes a
 * provider's JSON only when it is sent, by the path of the request, so one scripted reply fits
 * either API. The table of connections is the shared state: a socket missing from it has
 * disconnected and gets nothing more.
 */
#include "FakeProviderServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

namespace kelvo::test {

namespace {

// An unlisted status still gets a phrase, so the status line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 529:
        return "Overloaded";
    default:
        return "Status";
    }
}

} // namespace

// A body that is not a JSON object reads as an empty object, so callers see missing keys rather
// than a failure.
QJsonObject FakeProviderServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Sets no body: answer() builds it from the text and the shape once the path is known.
FakeProviderServer::Reply FakeProviderServer::Reply::withText(const QString &text)
{
    Reply reply;
    reply.text = text;
    reply.shape = Shape::complete;
    return reply;
}

// The text counts as cut already; nothing is shortened here, the shape just changes the stop
// reason that is reported.
FakeProviderServer::Reply FakeProviderServer::Reply::cutOff(const QString &partialText)
{
    Reply reply = withText(partialText);
    reply.shape = Shape::cutOff;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::refusal(const QString &refusalText)
{
    Reply reply = withText(refusalText);
    reply.shape = Shape::refusal;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::withReasoning(const QString &text)
{
    Reply reply = withText(text);
    reply.shape = Shape::withReasoning;
    return reply;
}

// Status and body stay unset here because they differ by provider; answer() fills in both.
FakeProviderServer::Reply FakeProviderServer::Reply::overloaded()
{
    Reply reply;
    reply.shape = Shape::overloaded;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::htmlErrorPage(int status)
{
    const QByteArray code = QByteArray::number(status);
    return withBody(status,
        "<!DOCTYPE html>\n<html lang=\"en-US\">\n<head>\n<title>api.example | " + code
            + ": Bad gateway</title>\n<meta charset=\"UTF-8\" />\n</head>\n<body>\n<div id=\"cf-error-details\">"
              "<h1><span class=\"code-label\">Error code " + code
            + "</span></h1>\n<p>The web server reported a bad gateway error.</p>\n</div>\n</body>\n</html>\n",
        "text/html; charset=UTF-8");
}

FakeProviderServer::Reply FakeProviderServer::Reply::withJson(int status, const QJsonObject &object)
{
    return withBody(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Without a text, the body goes out exactly as given, whichever path was asked for.
FakeProviderServer::Reply FakeProviderServer::Reply::withBody(
    int status, QByteArray body, QByteArray contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::errorEnvelope(int status, const QString &message)
{
    return withJson(status,
        QJsonObject { { QStringLiteral("type"), QStringLiteral("error") },
            { QStringLiteral("error"),
                QJsonObject { { QStringLiteral("type"), QStringLiteral("fake_error") },
                    { QStringLiteral("message"), message } } } });
}

// The request is still read and logged in full before the connection is aborted without a
// response.
FakeProviderServer::Reply FakeProviderServer::Reply::dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

// Works on a copy, as trickled() does, so the two can be chained: a reply trickled and then
// delayed waits first and trickles afterwards.
FakeProviderServer::Reply FakeProviderServer::Reply::delayed(std::chrono::milliseconds by) const
{
    Reply reply = *this;
    reply.delay = by;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::trickled(std::chrono::milliseconds pause) const
{
    Reply reply = *this;
    reply.trickle = pause;
    return reply;
}

FakeProviderServer::FakeProviderServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, so several servers can run side by side; baseUrl()
    // reads the chosen one back.
    connect(&m_server, &QTcpServer::newConnection, this, &FakeProviderServer::accept);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeProviderServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
}

FakeProviderServer::~FakeProviderServer()
{
    // The sockets are children of m_server and can still emit disconnected() while it is
    // destroyed. By then the table the handlers use may be gone, so they are cut off first.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->socket)
            it->socket->disconnect(this);
    }
}

QUrl FakeProviderServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    return url;
}

ProviderEndpoint FakeProviderServer::endpoint(std::chrono::milliseconds transferTimeout) const
{
    const std::optional<ProviderEndpoint> endpoint = ProviderEndpoint::local(baseUrl(), transferTimeout);
    // qFatal() ends the process, so the dereference below is reached only with a value.
    if (!endpoint)
        qFatal("FakeProviderServer: this build does not allow test endpoints (KELVO_TEST_ENDPOINTS)");
    return *endpoint;
}

void FakeProviderServer::enqueue(Reply reply)
{
    m_script.push_back(std::move(reply));
}

void FakeProviderServer::release()
{
    m_holding = false;
    // The list is taken out before anything is sent, so the loop does not run over a member that
    // changes under it. Replies leave in the order their requests came; one whose socket has been
    // deleted meanwhile is skipped.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, exchange] : held) {
        if (socket)
            answer(socket, exchange.first, exchange.second);
    }
}

QByteArray FakeProviderServer::textReplyBody(const QByteArray &path, const QString &text, Shape shape)
{
    auto compact = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    if (path == anthropicPath) {
        QJsonArray content;
        // These blocks come before the text, so a client that takes the first content block as the
        // reply fails here; it has to look for the block of type "text".
        if (shape == Shape::withReasoning) {
            content.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("thinking") },
                { QStringLiteral("thinking"), QStringLiteral("The user wants the reply as JSON.") },
                { QStringLiteral("signature"), QStringLiteral("EqQBCgIYAhIM1gbcDa9GJwZA2b3hGgxBdjrkzLoky3dl1pkiMOYds") } });
            content.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("redacted_thinking") },
                { QStringLiteral("data"), QStringLiteral("EmwKAhgBEgy3va3pzix/LafPsn4aDFIT2Xlxh0L5L8rLVyIwxtE3rAFBa8cr") } });
            content.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("tool_use") },
                { QStringLiteral("id"), QStringLiteral("toolu_01A09q90qw90lq917835lq9") },
                { QStringLiteral("name"), QStringLiteral("get_time") },
                { QStringLiteral("input"), QJsonObject { { QStringLiteral("zone"), QStringLiteral("UTC") } } } });
        }
        // On this path a refusal carries no text at all: the content array stays empty and the
        // stop reason alone tells of it.
        if (shape != Shape::refusal) {
            content.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("text") },
                { QStringLiteral("text"), text } });
        }
        const QString stopReason = shape == Shape::cutOff ? QStringLiteral("max_tokens")
            : shape == Shape::refusal                     ? QStringLiteral("refusal")
                                                          : QStringLiteral("end_turn");
        return compact(QJsonObject {
            { QStringLiteral("id"), QStringLiteral("msg_013Zva2CMHLNnXjNJJKqJ2EF") },
            { QStringLiteral("type"), QStringLiteral("message") },
            { QStringLiteral("role"), QStringLiteral("assistant") },
            { QStringLiteral("model"), QStringLiteral("claude-opus-4-8") },
            { QStringLiteral("content"), content },
            { QStringLiteral("stop_reason"), stopReason },
            { QStringLiteral("stop_sequence"), QJsonValue::Null },
            { QStringLiteral("usage"),
                QJsonObject { { QStringLiteral("input_tokens"), 2095 }, { QStringLiteral("output_tokens"), 503 } } },
        });
    }
    if (path == openAIPath) {
        // Content and refusal exclude each other: one holds the text, the other is null. The
        // finish reason of a refusal stays "stop", so a client must look at the refusal field to
        // notice it.
        QJsonObject message { { QStringLiteral("role"), QStringLiteral("assistant") },
            { QStringLiteral("content"), shape == Shape::refusal ? QJsonValue(QJsonValue::Null) : QJsonValue(text) },
            { QStringLiteral("refusal"), shape == Shape::refusal ? QJsonValue(text) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("annotations"), QJsonArray() } };
        const QJsonObject choice { { QStringLiteral("index"), 0 }, { QStringLiteral("message"), message },
            { QStringLiteral("logprobs"), QJsonValue::Null },
            { QStringLiteral("finish_reason"), shape == Shape::cutOff ? QStringLiteral("length") : QStringLiteral("stop") } };
        QJsonObject usage { { QStringLiteral("prompt_tokens"), 19 }, { QStringLiteral("completion_tokens"), 10 },
            { QStringLiteral("total_tokens"), 29 } };
        // On this path reasoning shows in the usage figures alone; the message is the same as for
        // a complete reply.
        if (shape == Shape::withReasoning) {
            usage.insert(QStringLiteral("completion_tokens_details"),
                QJsonObject { { QStringLiteral("reasoning_tokens"), 448 }, { QStringLiteral("audio_tokens"), 0 } });
        }
        return compact(QJsonObject {
            { QStringLiteral("id"), QStringLiteral("chatcmpl-B9MHDbslfkBeAs8l4bebGdFOJ6PeG") },
            { QStringLiteral("object"), QStringLiteral("chat.completion") },
            { QStringLiteral("created"), 1741570283 },
            { QStringLiteral("model"), QStringLiteral("gpt-5.1") },
            { QStringLiteral("choices"), QJsonArray { choice } },
            { QStringLiteral("usage"), usage },
            { QStringLiteral("service_tier"), QStringLiteral("default") },
            { QStringLiteral("system_fingerprint"), QStringLiteral("fp_fc9f1d7035") },
        });
    }
    // Any other path gets the bare text, without an envelope.
    return text.toUtf8();
}

void FakeProviderServer::accept()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied
    // each time.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection { socket, {}, false });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { disconnected(socket); });
    }
}

// Runs for each piece that arrives, since TCP may split a request anywhere. Until the request is
// whole it just keeps the bytes and returns; the headers are parsed anew on the next piece.
void FakeProviderServer::read(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();

    const qsizetype headerEnd = it->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // value() gives an empty array where a part is missing, so a malformed request line yields an
    // empty method or path.
    const QList<QByteArray> lines = it->buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // No length, or one that is not a number, counts as 0. With the blank line found at byte 120
    // and a length of 30, the request is whole at 120 + 4 + 30 = 154 bytes.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (it->buffer.size() < headerEnd + 4 + length)
        return;
    request.body = it->buffer.mid(headerEnd + 4, length);
    // Must come before handle(): a dropped reply aborts the socket, which can remove this entry
    // and leave the iterator dangling. Bytes after the body are discarded, as a connection serves
    // one request.
    it->buffer.clear();
    handle(socket, std::move(request));
}

void FakeProviderServer::handle(QTcpSocket *socket, Request request)
{
    Reply reply;
    // Scripted replies go first; the responder is asked only once the script is empty. The choice
    // falls on arrival, so held requests keep the replies that were next when they came in.
    if (m_script.empty() && m_responder) {
        reply = m_responder(request);
    } else if (m_script.empty()) {
        reply = Reply::errorEnvelope(500,
            QStringLiteral("FakeProviderServer: no scripted reply for %1")
                .arg(QString::fromLatin1(request.path)));
    } else {
        reply = std::move(m_script.front());
        m_script.pop_front();
    }
    // Logged before the signal, so a directly connected slot finds the request in the log. The
    // hold is checked after it, so a change the slot makes to it already counts for this request.
    m_requests.append(request);
    Q_EMIT requestReceived();

    if (m_holding) {
        // A guarded pointer, because the client may hang up and its socket be deleted before
        // release().
        m_held.append({ QPointer<QTcpSocket>(socket), { std::move(request), std::move(reply) } });
        return;
    }
    answer(socket, request, reply);
}

void FakeProviderServer::answer(QTcpSocket *socket, const Request &request, const Reply &reply)
{
    if (reply.delay.count() > 0) {
        // The copy has no delay; with the old one it would be put off again without end. The
        // socket is the timer's context, so the answer lapses if the socket is deleted first.
        Reply now = reply;
        now.delay = std::chrono::milliseconds(0);
        QTimer::singleShot(
            reply.delay, socket, [this, socket, request, now] { answer(socket, request, now); });
        return;
    }
    // The client may have left during a delay or a hold, while its socket still awaits deletion.
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Set before the socket is closed below, since abort() can run disconnected() at once, which
    // would count an unanswered connection as closed by the client.
    it->answered = true;
    if (reply.drop) {
        socket->abort();
        return;
    }
    int status = reply.status;
    QByteArray body = reply.text ? textReplyBody(request.path, *reply.text, reply.shape) : reply.body;
    if (reply.shape == Shape::overloaded) {
        // Each provider's own answer when it has no capacity for the request.
        const bool anthropic = request.path == anthropicPath;
        status = anthropic ? 529 : 503;
        body = anthropic
            ? R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"},"request_id":"req_011CSHoEeqs5C35K2UUqR7Fy"})"
            : R"({"error":{"message":"The server is overloaded or not ready yet.","type":"server_error","param":null,"code":null}})";
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!body.isEmpty() || status != 304)
        response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The target lies on this same server, so a client that follows the redirect shows up as one
    // more logged request.
    if (status >= 300 && status < 400 && status != 304)
        response += "Location: " + baseUrl().toEncoded() + "/redirected\r\n";
    response += "Connection: close\r\n\r\n";
    // The headers go out at once with the full length, so the client knows that the body is still
    // incomplete while it trickles.
    if (reply.trickle.count() > 0) {
        socket->write(response);
        writeTrickled(socket, body, reply.trickle);
        return;
    }
    response += body;
    socket->write(response);
    // Closes once the written bytes have been sent, unlike abort(), which would discard them.
    socket->disconnectFromHost();
}

// Sends one piece and schedules itself for the rest. A body of 10 bytes goes out as 4, 4 and 2
// with two pauses between, and the connection closes right after the last piece; an empty body
// closes at once.
void FakeProviderServer::writeTrickled(QTcpSocket *socket, QByteArray rest, std::chrono::milliseconds pause)
{
    // Checked for each piece, as the client can give up during a pause.
    if (!m_connections.contains(socket))
        return;
    constexpr qsizetype chunk = 4;
    socket->write(rest.left(chunk));
    rest.remove(0, chunk);
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(pause, socket, [this, socket, rest, pause] { writeTrickled(socket, rest, pause); });
}

void FakeProviderServer::disconnected(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it != m_connections.end()) {
        // Counts clients that left before their answer began, including during a hold or a delay.
        // Leaving in the middle of a trickled body does not count, as that answer has started.
        if (!it->answered) {
            ++m_clientClosed;
            Q_EMIT clientClosedConnection();
        }
        m_connections.erase(it);
    }
    // Deletion waits for the event loop because this runs inside a signal of the socket itself.
    socket->deleteLater();
}

} // namespace kelvo::test
