#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace kelvo {

struct HttpRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // For the whole transfer; a request that runs longer fails.
    std::chrono::milliseconds timeout { 30'000 };
    // Ask the origin, never a cached answer.
    bool bypassCache = false;
};

// What came back: an HTTP answer with its status (any status, 404 included),
// or a response that was no HTTP answer (no status).
struct HttpResponse
{
    std::optional<int> status;
    QByteArray body;
};

// The request did not complete (no network, time-out, refused connection,
// TLS failure); the message is the network library's own description, or
// "The request timed out." when the request ran out of time.
struct HttpTransferError
{
    QString message;
};

class HttpResult
{
public:
    HttpResult(HttpResponse response)
        : m_response(std::move(response))
    { }
    HttpResult(HttpTransferError error)
        : m_error(std::move(error))
    { }

    bool ok() const { return m_response.has_value(); }
    explicit operator bool() const { return ok(); }
    const HttpResponse &response() const { return *m_response; }
    const HttpTransferError &error() const { return *m_error; }

private:
    std::optional<HttpResponse> m_response;
    std::optional<HttpTransferError> m_error;
};

// Sends HTTP requests for the services that talk to the maker's web service.
// Main thread only; the transport must outlive the requests it runs.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResult> send(HttpRequest request) = 0;
};

// The transport over QNetworkAccessManager. Redirects are followed only when
// they do not leave https.
class NetworkHttpTransport final : public HttpTransport
{
public:
    // `tls` replaces the default TLS settings of every request (tests trust
    // their own certificate this way); none keeps the system's.
    explicit NetworkHttpTransport(std::optional<QSslConfiguration> tls = std::nullopt);
    ~NetworkHttpTransport() override;

    QCoro::Task<HttpResult> send(HttpRequest request) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::optional<QSslConfiguration> m_tls;
};

} // namespace kelvo
