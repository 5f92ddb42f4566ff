#include "AIKit/ProviderHTTP.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace kelvo::ProviderHTTP {

namespace {

// The request body as a device that cannot be rewound. The network layer
// repeats a request on a fresh connection when the server closes the first
// one before answering, which would send (and bill) a POST twice; it can only
// do that by rewinding the body, so this device makes the repeat fail instead.
class OneShotBody final : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_data.size() - m_position + QIODevice::bytesAvailable();
    }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_position);
        std::memcpy(data, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

bool isTransferFailure(QNetworkReply::NetworkError code)
{
    // Connection errors (time-out and cancellation among them), proxy errors,
    // protocol errors and the refused repeat of a POST. The content and server errors (2xx, 4xx of
    // this enumeration) only restate the HTTP status.
    return (code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied)
        || code == QNetworkReply::ContentReSendError
        || (code >= QNetworkReply::ProtocolUnknownError && code <= QNetworkReply::ProtocolFailure);
}

TransferError transferError(const QNetworkReply &reply)
{
    if (reply.error() == QNetworkReply::ContentReSendError) {
        return { QNetworkReply::RemoteHostClosedError,
            QCoreApplication::translate(
                "ProviderHTTP", "The connection closed before the AI provider replied.") };
    }
    return { reply.error(), reply.errorString() };
}

// A header value with a line break would end the field early and could add
// fields of its own; a key pasted with one is refused before anything is sent.
bool isSendableHeaderValue(const QByteArray &value)
{
    return std::none_of(
        value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; });
}

TransferError cancelledBeforeStart()
{
    return { QNetworkReply::OperationCanceledError,
        QCoreApplication::translate("ProviderHTTP", "Operation canceled") };
}

} // namespace

QNetworkAccessManager &network()
{
    Q_ASSERT(
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

std::optional<QString> envelopeMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(u"error");
    if (error.isUndefined() || error.isNull())
        return std::nullopt;
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(u"message");
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

QCoro::Task<AIResult<QByteArray>> postJSON(QUrl url, HeaderFields headers, QJsonObject body,
    std::chrono::milliseconds transferTimeout, AICancellation cancel)
{
    if (cancel.isCancelled())
        co_return cancelledBeforeStart();

    for (const auto &field : headers) {
        if (!isSendableHeaderValue(field.second)) {
            co_return TransferError { QNetworkReply::ProtocolInvalidOperationError,
                QCoreApplication::translate("ProviderHTTP",
                    "The API key contains characters that cannot be sent. Paste it again in Settings → "
                    "Intelligence.") };
        }
    }

    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    request.setTransferTimeout(int(transferTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // HTTP/1.1 on a connection of its own: the repeat guard above is known to
    // hold there, and no request lands on a connection the server is closing.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Connection", "close");

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    {
        auto *device = new OneShotBody(bytes, nullptr);
        reply.reset(network().post(request, device));
        device->setParent(reply.get());
    }
    QObject::connect(cancel.signal(), &AICancellationSignal::cancelled, reply.get(), &QNetworkReply::abort);

    // The limit bounds the whole request, not only a silence: a provider that
    // trickles its reply is cut off when it passes. While the body is being
    // sent each step starts the limit anew; once it is sent, the answer must
    // be complete within the limit.
    auto *deadline = new QTimer(reply.get());
    deadline->setSingleShot(true);
    deadline->setInterval(transferTimeout);
    QObject::connect(deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, deadline, [deadline](qint64 sent, qint64 total) {
        if (sent > 0 && sent <= total)
            deadline->start();
    });
    deadline->start();

    co_await reply.get();
    deadline->stop();

    // The network layer reports its own transfer time-out, and the deadline
    // its abort, as a cancellation; only the caller's switch makes a
    // cancelled request.
    if (reply->error() == QNetworkReply::OperationCanceledError && !cancel.isCancelled()) {
        co_return TransferError { QNetworkReply::TimeoutError,
            QCoreApplication::translate("ProviderHTTP", "The request timed out.") };
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect answer makes the network layer try to repeat the request even
    // under the manual redirect policy; the body refuses, and the answer that
    // did arrive stands.
    const bool answeredBeforeRepeat = reply->error() == QNetworkReply::ContentReSendError && status.isValid();
    if (isTransferFailure(reply->error()) && !answeredBeforeRepeat)
        co_return transferError(*reply);
    if (!status.isValid())
        co_return AIError::invalidResponse();

    const QByteArray replyBody = reply->readAll();
    const int code = status.toInt();
    if (code < 200 || code > 299)
        co_return AIError::http(code, envelopeMessage(replyBody));
    co_return replyBody;
}

} // namespace kelvo::ProviderHTTP
