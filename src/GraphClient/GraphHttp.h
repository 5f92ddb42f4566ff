#pragma once

#include "GraphClient/GraphResult.h"

#include <QCoroTask>
#include <QNetworkRequest>

#include <chrono>

class QNetworkAccessManager;

namespace kelvo {

// One HTTP reply: its status, body and the raw value of its Retry-After
// header (empty when it has none).
struct HttpReply
{
    int status = 0;
    QByteArray body;
    QByteArray retryAfter;
};

// Sends one request and waits for its reply. A failure of the network itself
// (no connection, the deadline, an abort) is GraphError::network; any HTTP
// status, 4xx and 5xx included, is a reply. A body longer than `maxBodySize`
// (when not negative) is not kept: the request is aborted and the result is
// invalidResponse. `network` must outlive the call.
//
// `deadline` bounds the whole exchange, not only a silence: a server that
// trickles its answer a byte at a time fails when the deadline passes. While
// the request body is still going out, each step of progress starts the
// deadline anew, so a large upload over a slow line is not cut off; once the
// body is sent, the answer must be complete within the deadline.
QCoro::Task<GraphResult<HttpReply>> sendHttp(QNetworkAccessManager *network, QNetworkRequest request,
    QByteArray method, QByteArray body, std::chrono::milliseconds deadline, qint64 maxBodySize = -1);

} // namespace kelvo
