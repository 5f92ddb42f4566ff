/*
 * Sends one HTTP request as a coroutine and turns its outcome into a reply or an error. While the
 * coroutine waits, signal handlers watch the size and the time; each sets its flag and aborts the
 * reply, which finishes it and wakes the coroutine to read the flags.
 */
#include "GraphClient/GraphHttp.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace kelvo {

QCoro::Task<GraphResult<HttpReply>> sendHttp(QNetworkAccessManager *network, QNetworkRequest request,
    QByteArray method, QByteArray body, std::chrono::milliseconds deadline, qint64 maxBodySize)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network->sendCustomRequest(request, method, body), [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    // Shared with the handlers, because the reply and its connections live on until deleteLater
    // takes effect, after the coroutine's own variables are gone.
    auto tooLarge = std::make_shared<bool>(false);
    if (maxBodySize >= 0) {
        auto check = [raw, tooLarge, maxBodySize](qint64 size) {
            if (size > maxBodySize && !*tooLarge) {
                *tooLarge = true;
                raw->abort();
            }
        };
        // The announced length stops a large body early; downloadProgress catches one that comes
        // without a length.
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, check] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                check(length.toLongLong());
        });
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
            [check](qint64 received, qint64) { check(received); });
    }

    auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(raw);
    timer->setSingleShot(true);
    timer->setInterval(deadline);
    QObject::connect(timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::uploadProgress, timer, [timer](qint64 sent, qint64 total) {
        // An unknown total is -1 and fails this test, so such progress does not extend the
        // deadline.
        if (sent > 0 && sent <= total)
            timer->start();
    });
    timer->start();

    co_await raw;
    timer->stop();
    // The flags are read before the status, since an aborted reply may already carry one.
    if (*tooLarge)
        co_return GraphError::invalidResponse();
    if (*timedOut) {
        co_return GraphError::network(
            QNetworkReply::TimeoutError, QCoreApplication::translate("GraphHttp", "The request timed out."));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // QNetworkReply reports 4xx and 5xx as errors too, so the missing status, not error(), marks a
    // network failure.
    if (!status.isValid())
        co_return GraphError::network(int(reply->error()), reply->errorString());
    co_return HttpReply { status.toInt(), reply->readAll(), reply->rawHeader(QByteArrayLiteral("Retry-After")) };
}

} // namespace kelvo
