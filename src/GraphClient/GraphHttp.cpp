#include "GraphClient/GraphHttp.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace kelvo {

QCoro::Task<GraphResult<HttpReply>> sendHttp(QNetworkAccessManager *network, QNetworkRequest request,
    QByteArray method, QByteArray body, qint64 maxBodySize)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network->sendCustomRequest(request, method, body), [](QNetworkReply *r) { r->deleteLater(); });
    auto tooLarge = std::make_shared<bool>(false);
    if (maxBodySize >= 0) {
        QNetworkReply *raw = reply.get();
        auto check = [raw, tooLarge, maxBodySize](qint64 size) {
            if (size > maxBodySize && !*tooLarge) {
                *tooLarge = true;
                raw->abort();
            }
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, check] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                check(length.toLongLong());
        });
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
            [check](qint64 received, qint64) { check(received); });
    }
    co_await reply.get();
    if (*tooLarge)
        co_return GraphError::invalidResponse();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return GraphError::network(int(reply->error()), reply->errorString());
    co_return HttpReply { status.toInt(), reply->readAll() };
}

} // namespace kelvo
