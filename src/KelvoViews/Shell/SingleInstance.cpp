/*
 * Carries a command line from a second start to the running program over a local socket. start()
 * tries to send first and listens only when no program answers at the name, which decides the
 * role. On the receiving side acceptConnections() checks the peer, and readMessage() gathers one
 * frame, acknowledges it and emits the arguments. The sender waits in blocking calls while the
 * receiver works from its event loop, so an answer comes only once that loop runs.
 */
#include "KelvoViews/Shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace kelvo {

namespace {

constexpr char kAcknowledgement = '\1';
constexpr qint64 kHeaderSize = 4;

// Whether the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    // The kernel fills in the user id the peer had when it connected. A failed query counts as
    // another user.
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

QByteArray frame(const QStringList &arguments)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray message(kHeaderSize, Qt::Uninitialized);
    // For the single argument a the body is ["a"], 5 bytes, so the message is the bytes 0, 0, 0, 5
    // and then the body, 9 bytes in all.
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent)
    , m_name(std::move(serverName))
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &storeFolder)
{
    // Cleaning the path first gives /data/ and /data/./ the same name as /data. Symbolic links are
    // not resolved, so a link to the folder gives another name.
    const QByteArray hash
        = QCryptographicHash::hash(QDir::cleanPath(storeFolder).toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/app.kelvo.Kelvo-") + QString::fromLatin1(hash.left(16)) + QStringLiteral(".socket");
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::start(const QStringList &arguments, int timeoutMs)
{
    Delivery delivery = send(arguments, timeoutMs);
    if (delivery == Delivery::noProgram) {
        if (listen())
            return Role::primary;
        // Another program may have begun listening since the first try.
        delivery = send(arguments, timeoutMs);
        if (delivery == Delivery::noProgram) {
            // Nothing listens at the name: a socket left by a program that died.
            QLocalServer::removeServer(m_name);
            return listen() ? Role::primary : Role::failed;
        }
    }
    return delivery == Delivery::delivered ? Role::secondary : Role::failed;
}

SingleInstance::Delivery SingleInstance::send(const QStringList &arguments, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // Connecting needs no answer from the program: the system queues the
    // connection until it accepts.
    if (!socket.waitForConnected(timeoutMs)) {
        // A missing socket file gives the first error, a file nobody listens on the second. Any
        // other failure, such as a timeout, may mean a live program, so it becomes noAnswer and
        // start() leaves the socket alone.
        const bool nobody = socket.error() == QLocalSocket::ServerNotFoundError
            || socket.error() == QLocalSocket::ConnectionRefusedError;
        return nobody ? Delivery::noProgram : Delivery::noAnswer;
    }
    // A program that closes the connection unanswered has stopped listening
    // (it is quitting): as if none were there.
    const auto unanswered = [&socket] {
        return socket.error() == QLocalSocket::PeerClosedError ? Delivery::noProgram : Delivery::noAnswer;
    };
    socket.write(frame(arguments));
    if (!socket.waitForBytesWritten(timeoutMs))
        return unanswered();
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return unanswered();
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledgement ? Delivery::delivered : Delivery::noAnswer;
}

void SingleInstance::stopListening()
{
    // Closing removes the socket; connections not taken yet are closed
    // unanswered, and their senders go on as if nothing listened.
    delete m_server;
    m_server = nullptr;
}

bool SingleInstance::listen()
{
    delete m_server;
    m_server = new QLocalServer(this);
    // Must be set before listen(), which creates the socket with these permissions.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The server is the parent of the sockets it hands out, so without this each finished
        // connection would stay in memory until the server is deleted.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // The message may have arrived before the connection above was made, so it is tried at
        // once. With too few bytes this returns and readyRead calls it again.
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kHeaderSize)
        return;
    char header[kHeaderSize];
    // Peeking leaves the header in the buffer, so a call that finds the body incomplete can start
    // over from the same bytes. With a length of 5, nothing is consumed until 9 bytes are there.
    socket->peek(header, kHeaderSize);
    const qint64 length = qFromBigEndian<quint32>(header);
    if (length > maximumMessageSize) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize + length)
        return;
    socket->skip(kHeaderSize);
    const QJsonDocument document = QJsonDocument::fromJson(socket->read(length));
    // One message per connection.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (!document.isArray()) {
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString()) {
            socket->abort();
            return;
        }
        arguments.append(value.toString());
    }
    socket->putChar(kAcknowledgement);
    // The answer is sent before the signal: directly connected receivers run inside the emit,
    // while the sender waits for this byte only until its timeout.
    socket->flush();
    Q_EMIT argumentsReceived(arguments);
}

} // namespace kelvo
