/*
 * Accepts TCP connections, gathers bytes until one HTTP request is whole, logs it and answers it
 * from a fault script or the handler. Control runs from accept() through readFrom() and dispatch()
 * to respond(), driven by socket signals, so the thread's event loop has to run for answers to go
 * out. Unfinished input is kept on its own socket as a dynamic property, while the log and the
 * fault scripts are shared by the connections. Scripts are used up as requests match them, so the
 * order of requests decides which answer each one gets.
 */
#include "FakeGraph/FakeHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace kelvo::test {

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 405: return "Method Not Allowed";
    default: return "Status";
    }
}

// Bytes received on a connection that do not form a whole request yet.
const char *bufferProperty = "kelvoPending";

} // namespace

// Only the argument is put in lower case here, because readFrom() already stores the names that
// way. A request built by hand has to do the same or its headers are not found.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return value;
    }
    return QByteArray();
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return h.first == lower; });
}

QString HttpRequest::queryValue(const QString &name) const
{
    // QUrlQuery leaves a plus sign as it is, so "a+b" comes back as "a+b" and only "%20" becomes a
    // space.
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

HttpResponse HttpResponse::json(int status, const QByteArray &json)
{
    return { status, { { "Content-Type", "application/json" } }, json };
}

HttpResponse HttpResponse::empty(int status)
{
    return { status, {}, {} };
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeHttpServer::port() const
{
    // This is 0 while the server is not listening, so baseURL() is of use only after listen() has
    // succeeded.
    return m_server.serverPort();
}

QUrl FakeHttpServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QList<HttpRequest> FakeHttpServer::requests(const QRegularExpression &pattern) const
{
    QList<HttpRequest> found;
    for (const HttpRequest &request : m_log) {
        // The pattern may match anywhere in the decoded path unless it is anchored, and it never
        // sees the query.
        if (pattern.match(request.path).hasMatch())
            found.append(request);
    }
    return found;
}

void FakeHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Deleting the socket on disconnection also ends a trickle timer, which is its child, and
        // clears the guarded pointer that a delayed answer holds.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    // The headers are parsed afresh from the whole buffer at each call, so a request may arrive
    // cut at any byte.
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty(bufferProperty, buffer);
        return;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    HttpRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({ name, value });
        // Without this header, or with a value that is no number, the length stays 0 and the
        // request ends at the blank line.
        if (name == "content-length")
            contentLength = value.toLongLong();
    }
    // With the blank line at offset 50 and a length of 10, the request is whole at 64 bytes: 50,
    // the 4 bytes of the separator and 10.
    if (buffer.size() < headerEnd + 4 + contentLength) {
        socket->setProperty(bufferProperty, buffer);
        return;
    }
    socket->setProperty(bufferProperty, QVariant());
    request.body = buffer.mid(headerEnd + 4, contentLength);
    const QUrl url = QUrl::fromEncoded(request.target);
    request.path = url.path(QUrl::FullyDecoded);
    // The query stays encoded until QUrlQuery has split it, so that a "%26" inside a value is not
    // taken for the start of another item.
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    request.port = port();
    // One request per connection: nothing more is read from it.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    dispatch(socket, std::move(request));
}

void FakeHttpServer::dispatch(QTcpSocket *socket, HttpRequest request)
{
    // Logging comes before the faults, so requests that are dropped or refused are counted too. A
    // slot called directly by the signal can still add a fault for this very request.
    m_log.append(request);
    Q_EMIT requestReceived(request);

    std::optional<FaultScript> fault;
    // The first script that matches and has nothing left to skip wins. With skip 1 and times 2,
    // the first matching request lowers skip and goes on to later scripts, the next two get the
    // fault, and the fourth finds times at 0.
    for (FaultScript &candidate : m_faults) {
        if (candidate.times == 0)
            continue;
        if (!candidate.method.isEmpty() && candidate.method != request.method)
            continue;
        if (!candidate.path.match(request.path).hasMatch())
            continue;
        if (candidate.skip > 0) {
            --candidate.skip;
            continue;
        }
        if (candidate.times > 0)
            --candidate.times;
        // A copy is kept, so clearing or changing the scripts during a delay does not alter this
        // answer.
        fault = candidate;
        break;
    }

    // The client may hang up during the delay and the socket be deleted; the pointer is then null
    // and finish() does nothing.
    QPointer<QTcpSocket> guarded(socket);
    auto finish = [this, guarded, fault, request = std::move(request)] {
        if (!guarded)
            return;
        // A drop takes precedence over a status set in the same script.
        if (fault && fault->dropConnection) {
            guarded->disconnectFromHost();
            return;
        }
        const int trickleMs = fault ? fault->trickleMs : 0;
        if (fault && fault->status > 0) {
            respond(guarded, { fault->status, fault->headers, fault->body }, trickleMs);
            return;
        }
        // The handler runs after the delay, so its answer reflects the state at that time. A
        // script with status 0 ends up here.
        respond(guarded, m_handler ? m_handler(request) : HttpResponse::empty(404), trickleMs);
    };
    if (fault && fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, this, finish);
    else
        finish();
}

void FakeHttpServer::respond(QTcpSocket *socket, const HttpResponse &response, int trickleMs)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\n";
    // A Content-Length given by the response replaces the computed one, so a test can announce a
    // length of its own.
    bool hasLength = false;
    for (const auto &[name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        hasLength = hasLength || name.toLower() == "content-length";
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (trickleMs <= 0 || response.body.isEmpty()) {
        out += response.body;
        socket->write(out);
        // The socket closes only after the bytes waiting in its buffer have been written.
        socket->disconnectFromHost();
        return;
    }
    socket->write(out);
    // One byte at a time: a client whose time-out counts only silences
    // never gives up on this answer.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
        socket->write(body.mid(*sent, 1));
        // A body of 3 bytes with trickleMs at 50 goes out at about 50, 100 and 150 ms, and the
        // last byte also closes the connection.
        if (++*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(trickleMs);
}

} // namespace kelvo::test
