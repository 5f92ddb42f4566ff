#pragma once

#include "GraphClient/GraphResult.h"

#include <QCoroTask>
#include <QNetworkRequest>

class QNetworkAccessManager;

namespace kelvo {

// One HTTP reply: its status and body.
struct HttpReply
{
    int status = 0;
    QByteArray body;
};

// Sends one request and waits for its reply. A failure of the network itself
// (no connection, the timeout, an abort) is GraphError::network; any HTTP
// status, 4xx and 5xx included, is a reply. A body longer than `maxBodySize`
// (when not negative) is not kept: the request is aborted and the result is
// invalidResponse. `network` must outlive the call.
QCoro::Task<GraphResult<HttpReply>> sendHttp(QNetworkAccessManager *network, QNetworkRequest request,
    QByteArray method, QByteArray body, qint64 maxBodySize = -1);

} // namespace kelvo
