#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace kelvo::test {

// One request as the server received it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QString path; // percent-decoded
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    quint16 port = 0; // the port of the server that received it

    // The first header of that name (any case); empty when there is none.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // The decoded value of a query item; empty when there is none.
    QString queryValue(const QString &name) const;
};

struct HttpResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QByteArray &json);
    static HttpResponse empty(int status);
};

// What the server does to requests that match: answer with a status and body
// of its own, wait first, or close the connection without an answer.
//
// Note: Qt's network stack resends a request up to twice when a fresh
// connection closes before any byte of the reply arrived. A drop meant to fail
// a request therefore needs `times` of 3 or more.
struct FaultScript
{
    QByteArray method; // empty: any method
    QRegularExpression path; // matched against the decoded path
    int status = 0; // 0: no answer of its own (a delay alone, or a drop)
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool dropConnection = false;
    int skip = 0; // matching requests to let through before the fault applies
    int times = 1; // how often it applies; -1: always
    // When set, the answer (its own or the handler's) comes with its status
    // line and headers at once and then its body one byte every trickleMs.
    int trickleMs = 0;
    // Names the script for removeFaults().
    QByteArray tag;
};

// A small HTTP/1.1 server on 127.0.0.1 at a port the system picks. Every
// request is logged, checked against the fault scripts, and otherwise given to
// the handler. Each answer closes its connection.
class FakeHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeHttpServer)

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on 127.0.0.1; false when no port could be had.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseURL() const;

    // Unhandled requests get 404 until a handler is set.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    const QList<HttpRequest> &requests() const { return m_log; }
    // The logged requests whose path matches `pattern`.
    QList<HttpRequest> requests(const QRegularExpression &pattern) const;
    void clearLog() { m_log.clear(); }

    void addFault(FaultScript fault) { m_faults.append(std::move(fault)); }
    void clearFaults() { m_faults.clear(); }
    // Removes the scripts tagged `tag`, whatever is left of them.
    void removeFaults(const QByteArray &tag)
    {
        m_faults.removeIf([&tag](const FaultScript &fault) { return fault.tag == tag; });
    }

Q_SIGNALS:
    void requestReceived(const kelvo::test::HttpRequest &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, HttpRequest request);
    static void respond(QTcpSocket *socket, const HttpResponse &response, int trickleMs = 0);

    QTcpServer m_server;
    Handler m_handler;
    QList<HttpRequest> m_log;
    QList<FaultScript> m_faults;
};

} // namespace kelvo::test
