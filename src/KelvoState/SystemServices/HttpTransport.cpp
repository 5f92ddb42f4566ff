/*
 * Runs HTTP requests on a network access manager and turns each finished reply into either a
 * response or a transfer error. The order of the checks in send() decides which: a vanished reply
 * first, then the HTTP status, then the network error.
 */
#include "KelvoState/SystemServices/HttpTransport.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace kelvo {

NetworkHttpTransport::NetworkHttpTransport(std::optional<QSslConfiguration> tls)
    : m_manager(std::make_unique<QNetworkAccessManager>())
    , m_tls(std::move(tls))
{
    // A redirect from https to http is refused; one from http to https is followed.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetworkHttpTransport::~NetworkHttpTransport() = default;

QCoro::Task<HttpResult> NetworkHttpTransport::send(HttpRequest request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    if (request.bypassCache)
        networkRequest.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (m_tls)
        networkRequest.setSslConfiguration(*m_tls);

    // The manager owns the reply until it is released here.
    QPointer<QNetworkReply> reply
        = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    co_await reply.get();
    // The reply is null here when it was destroyed during the wait, for instance together with the
    // manager.
    if (!reply)
        co_return HttpTransferError { QCoreApplication::translate(
            "HttpTransport", "The request was cancelled.") };
    // Deleted through the event loop, since this code may be running from inside one of the
    // reply's own signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
        reply.get(), [](QNetworkReply *r) { r->deleteLater(); });

    // Looked at before error(), because Qt also reports a status such as 404 as an error; the
    // other order would turn that answer into a failed transfer.
    const QVariant status = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        co_return HttpResponse { status.toInt(), owned->readAll() };
    // The transport aborts a request only when its time is up; Qt reports
    // that as a cancelled operation, which would puzzle a reader.
    if (owned->error() == QNetworkReply::OperationCanceledError)
        co_return HttpTransferError { QCoreApplication::translate("HttpTransport", "The request timed out.") };
    if (owned->error() != QNetworkReply::NoError)
        co_return HttpTransferError { owned->errorString() };
    co_return HttpResponse { std::nullopt, owned->readAll() };
}

} // namespace kelvo
