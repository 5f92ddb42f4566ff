#pragma once

#include "AIKit/ProviderEndpoint.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <utility>

class QTcpSocket;

namespace kelvo::test {

// A fake of both AI provider APIs (the Anthropic messages API and the OpenAI
// chat-completions API), and of any other JSON endpoint the AI code fetches,
// listening on 127.0.0.1 on a port the system picks. Plain HTTP/1.1, one
// request per connection.
//
// Every request is logged (method, path, headers, body). Replies are scripted
// in order with enqueue(); a request that finds no scripted reply gets a 500
// with a provider error envelope naming the problem, so a test that sends more
// than it scripted fails visibly. Faults: any status and body, a delay before
// the answer, an answer trickled a few bytes at a time, a connection dropped without an answer, and hold/release, which
// keeps every answer back until release() so a test can cancel a request in
// flight and watch the connection close (clientClosedConnections()).
//
// Lives on the test's thread; the test's event loop drives it.
class FakeProviderServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeProviderServer)

public:
    static constexpr auto anthropicPath = "/v1/messages";
    static constexpr auto openAIPath = "/v1/chat/completions";

    struct Request
    {
        QByteArray method;
        QByteArray path; // with its query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        // The value of a header field (any case), or a null array.
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        // The body as a JSON object (empty when it is not one).
        QJsonObject json() const;
    };

    // Replies shaped like the live services' for the API the request went to
    // (see textReplyBody()), from the providers' published examples.
    enum class Shape {
        none, // status and body exactly as given
        complete, // a finished reply carrying `text`
        cutOff, // `text` stopped at the output-token limit (OpenAI finish_reason
                // "length", Anthropic stop_reason "max_tokens")
        refusal, // the model declines: OpenAI content null with "refusal": `text`;
                 // Anthropic stop_reason "refusal" with no text
        withReasoning, // a finished reply whose text comes after the model's
                       // reasoning: Anthropic "thinking", "redacted_thinking" and
                       // "tool_use" blocks; OpenAI's reasoning-token usage and null
                       // refusal/annotations members
        overloaded, // Anthropic 529 overloaded_error; OpenAI 503 server_error
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // When set, the body is a successful reply carrying this text in the
        // format of the API the request went to (see textReplyBody()).
        std::optional<QString> text;
        Shape shape = Shape::none;
        std::chrono::milliseconds delay { 0 };
        // When above zero, the body goes out a few bytes at a time after the
        // head, with this pause between them (a provider that trickles its
        // reply).
        std::chrono::milliseconds trickle { 0 };
        // Close the connection after reading the request, without answering.
        bool drop = false;

        // A successful reply with `text` in the requested API's format.
        static Reply withText(const QString &text);
        static Reply withJson(int status, const QJsonObject &object);
        static Reply withBody(int status, QByteArray body, QByteArray contentType = "application/json");
        // A provider error envelope {"error": {"message": ..., "type": ...}}.
        static Reply errorEnvelope(int status, const QString &message);
        static Reply dropped();
        static Reply cutOff(const QString &partialText);
        static Reply refusal(const QString &refusalText);
        static Reply withReasoning(const QString &text);
        static Reply overloaded();
        // A gateway's HTML error page (as a CDN in front of the API sends).
        static Reply htmlErrorPage(int status);

        Reply delayed(std::chrono::milliseconds by) const;
        Reply trickled(std::chrono::milliseconds pause) const;
    };

    explicit FakeProviderServer(QObject *parent = nullptr);
    ~FakeProviderServer() override;

    // The server's origin, "http://127.0.0.1:<port>".
    QUrl baseUrl() const;
    // A provider endpoint pointing at this server.
    ProviderEndpoint endpoint(
        std::chrono::milliseconds transferTimeout = ProviderEndpoint::defaultTransferTimeout) const;

    void enqueue(Reply reply);
    // Answers the requests that find no scripted reply (instead of the 500),
    // for a server run by hand; none by default.
    using Responder = std::function<Reply(const Request &request)>;
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void enqueueText(const QString &text) { enqueue(Reply::withText(text)); }
    // Replies scripted but not used yet.
    qsizetype pendingReplies() const { return qsizetype(m_script.size()); }

    // While holding, requests are read and logged but not answered; release()
    // answers the held ones (with the replies they were given) and stops
    // holding.
    void hold() { m_holding = true; }
    void release();

    const QList<Request> &requests() const { return m_requests; }
    const Request &lastRequest() const { return m_requests.constLast(); }
    void clearLog() { m_requests.clear(); }
    // Connections that the client closed before this server answered them.
    int clientClosedConnections() const { return m_clientClosed; }

    // The body of a successful reply with `text`: a message with one text block
    // for the Anthropic path, a chat completion with one choice for the OpenAI
    // path, the text itself for any other path.
    static QByteArray textReplyBody(const QByteArray &path, const QString &text, Shape shape = Shape::complete);

Q_SIGNALS:
    void requestReceived();
    void clientClosedConnection();

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool answered = false;
    };

    void accept();
    void read(QTcpSocket *socket);
    void handle(QTcpSocket *socket, Request request);
    void answer(QTcpSocket *socket, const Request &request, const Reply &reply);
    void disconnected(QTcpSocket *socket);
    void writeTrickled(QTcpSocket *socket, QByteArray rest, std::chrono::milliseconds pause);

    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_connections;
    std::deque<Reply> m_script;
    Responder m_responder;
    QList<Request> m_requests;
    QList<std::pair<QPointer<QTcpSocket>, std::pair<Request, Reply>>> m_held;
    bool m_holding = false;
    int m_clientClosed = 0;
};

} // namespace kelvo::test
