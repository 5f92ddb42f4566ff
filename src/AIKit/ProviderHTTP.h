#pragma once

#include "AIKit/AICancellation.h"
#include "AIKit/AIFailure.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QUrl>
#include <chrono>
#include <qcoro/qcorotask.h>
#include <utility>

class QNetworkAccessManager;

namespace kelvo {

// The sender of the provider clients: one HTTPS POST with a JSON body.
namespace ProviderHTTP {

using HeaderFields = QList<std::pair<QByteArray, QByteArray>>;

// POSTs `body` (compact JSON, "Content-Type: application/json", then
// `headers`, each replacing an earlier value of its field) to `url` exactly
// once and returns the reply body of a 2xx answer.
//
// - A transfer that is not complete within `transferTimeout` (counted anew
//   while the body is being sent), fails, or is cancelled through `cancel`
//   ends with the network layer's TransferError.
//   A request cancelled before it starts sends nothing.
// - The request is never sent again: not after a dropped connection (the
//   network layer would otherwise repeat a POST on a fresh connection), not to
//   a redirect target (a 3xx answer is an http error), and each request takes
//   a connection of its own.
// - A status outside 200 to 299 ends with AIError::http, carrying the
//   provider's message from the error envelope {"error": {"message": "..."}}
//   when the body has one.
// - An answer that is not an HTTP response ends with AIError::invalidResponse.
// - A header value holding a control character (a key pasted with a line
//   break) is not sent: the call ends with a TransferError at once.
//
// Nothing is logged. Main thread only; the coroutine resumes there.
QCoro::Task<AIResult<QByteArray>> postJSON(QUrl url, HeaderFields headers, QJsonObject body,
    std::chrono::milliseconds transferTimeout, AICancellation cancel);

// The "error"."message" of an error body, when both are present; none for a
// body that is not such JSON.
std::optional<QString> envelopeMessage(const QByteArray &body);

// The network access manager that every AI request and the remote
// configuration use, made on first use as a child of the application.
QNetworkAccessManager &network();

} // namespace ProviderHTTP

} // namespace kelvo
