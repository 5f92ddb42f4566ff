#include "FakeProviderServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

namespace kelvo::test {

namespace {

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
    case 529:
        return "Overloaded";
    default:
        return "Status";
    }
}

} // namespace

QJsonObject FakeProviderServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeProviderServer::Reply FakeProviderServer::Reply::withText(const QString &text)
{
    Reply reply;
    reply.text = text;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::withJson(int status, const QJsonObject &object)
{
    return withBody(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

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

FakeProviderServer::Reply FakeProviderServer::Reply::dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

FakeProviderServer::Reply FakeProviderServer::Reply::delayed(std::chrono::milliseconds by) const
{
    Reply reply = *this;
    reply.delay = by;
    return reply;
}

FakeProviderServer::FakeProviderServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeProviderServer::accept);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeProviderServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
}

FakeProviderServer::~FakeProviderServer()
{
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
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, exchange] : held) {
        if (socket)
            answer(socket, exchange.first, exchange.second);
    }
}

QByteArray FakeProviderServer::textReplyBody(const QByteArray &path, const QString &text)
{
    if (path == anthropicPath) {
        const QJsonObject block { { QStringLiteral("type"), QStringLiteral("text") },
            { QStringLiteral("text"), text } };
        return QJsonDocument(QJsonObject {
                                 { QStringLiteral("id"), QStringLiteral("msg_fake") },
                                 { QStringLiteral("type"), QStringLiteral("message") },
                                 { QStringLiteral("role"), QStringLiteral("assistant") },
                                 { QStringLiteral("content"), QJsonArray { block } },
                                 { QStringLiteral("stop_reason"), QStringLiteral("end_turn") },
                             })
            .toJson(QJsonDocument::Compact);
    }
    if (path == openAIPath) {
        const QJsonObject message { { QStringLiteral("role"), QStringLiteral("assistant") },
            { QStringLiteral("content"), text } };
        const QJsonObject choice { { QStringLiteral("index"), 0 }, { QStringLiteral("message"), message },
            { QStringLiteral("finish_reason"), QStringLiteral("stop") } };
        return QJsonDocument(QJsonObject {
                                 { QStringLiteral("id"), QStringLiteral("chatcmpl-fake") },
                                 { QStringLiteral("object"), QStringLiteral("chat.completion") },
                                 { QStringLiteral("choices"), QJsonArray { choice } },
                             })
            .toJson(QJsonDocument::Compact);
    }
    return text.toUtf8();
}

void FakeProviderServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection { socket, {}, false });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { disconnected(socket); });
    }
}

void FakeProviderServer::read(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();

    const qsizetype headerEnd = it->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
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
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (it->buffer.size() < headerEnd + 4 + length)
        return;
    request.body = it->buffer.mid(headerEnd + 4, length);
    it->buffer.clear();
    handle(socket, std::move(request));
}

void FakeProviderServer::handle(QTcpSocket *socket, Request request)
{
    Reply reply;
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
    m_requests.append(request);
    Q_EMIT requestReceived();

    if (m_holding) {
        m_held.append({ QPointer<QTcpSocket>(socket), { std::move(request), std::move(reply) } });
        return;
    }
    answer(socket, request, reply);
}

void FakeProviderServer::answer(QTcpSocket *socket, const Request &request, const Reply &reply)
{
    if (reply.delay.count() > 0) {
        Reply now = reply;
        now.delay = std::chrono::milliseconds(0);
        QTimer::singleShot(
            reply.delay, socket, [this, socket, request, now] { answer(socket, request, now); });
        return;
    }
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->answered = true;
    if (reply.drop) {
        socket->abort();
        return;
    }
    const QByteArray body = reply.text ? textReplyBody(request.path, *reply.text) : reply.body;
    QByteArray response
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!body.isEmpty() || reply.status != 304)
        response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (reply.status >= 300 && reply.status < 400 && reply.status != 304)
        response += "Location: " + baseUrl().toEncoded() + "/redirected\r\n";
    response += "Connection: close\r\n\r\n";
    response += body;
    socket->write(response);
    socket->disconnectFromHost();
}

void FakeProviderServer::disconnected(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it != m_connections.end()) {
        if (!it->answered) {
            ++m_clientClosed;
            Q_EMIT clientClosedConnection();
        }
        m_connections.erase(it);
    }
    socket->deleteLater();
}

} // namespace kelvo::test
