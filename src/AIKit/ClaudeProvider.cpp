/*
 * Turns a prompt into a JSON request for the messages API and the reply into plain text or an
 * error. Both public calls build a body with a static function and pass it to send, which posts it
 * and hands the answer to replyText. Building and parsing touch neither the network nor the
 * object's state, so they can be called on their own.
 */
#include "AIKit/ClaudeProvider.h"

#include "AIKit/ProviderHTTP.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelvo {

ClaudeProvider::ClaudeProvider(ProviderEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
{ }

QJsonObject ClaudeProvider::requestBody(
    const QString &systemPrompt, const QString &userText, const QString &model, int maxTokens)
{
    // Here the content is a plain string; the image request needs an array of blocks instead.
    const QJsonObject message { { QStringLiteral("role"), QStringLiteral("user") },
        { QStringLiteral("content"), userText } };
    return QJsonObject {
        { QStringLiteral("model"), model },
        { QStringLiteral("max_tokens"), maxTokens },
        { QStringLiteral("system"), systemPrompt },
        { QStringLiteral("messages"), QJsonArray { message } },
    };
}

QJsonObject ClaudeProvider::visionRequestBody(const QString &systemPrompt, const QString &userText,
    const QByteArray &pngImage, const QString &model, int maxTokens)
{
    // Base64 is pure ASCII, so fromLatin1 loses nothing.
    const QJsonObject image {
        { QStringLiteral("type"), QStringLiteral("image") },
        { QStringLiteral("source"),
            QJsonObject {
                { QStringLiteral("type"), QStringLiteral("base64") },
                { QStringLiteral("media_type"), QStringLiteral("image/png") },
                { QStringLiteral("data"), QString::fromLatin1(pngImage.toBase64()) },
            } },
    };
    const QJsonObject text { { QStringLiteral("type"), QStringLiteral("text") },
        { QStringLiteral("text"), userText } };
    const QJsonObject message { { QStringLiteral("role"), QStringLiteral("user") },
        { QStringLiteral("content"), QJsonArray { image, text } } };
    return QJsonObject {
        { QStringLiteral("model"), model },
        { QStringLiteral("max_tokens"), maxTokens },
        { QStringLiteral("system"), systemPrompt },
        { QStringLiteral("messages"), QJsonArray { message } },
    };
}

AIResult<QString> ClaudeProvider::replyText(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Bytes that aren't JSON give a null document, which fails this test as well, so no separate
    // parse check is needed.
    if (!document.isObject())
        return AIError::invalidResponse();
    const QJsonValue content = document.object().value(u"content");
    if (!content.isArray())
        return AIError::invalidResponse();

    QString joined;
    for (const QJsonValue &blockValue : content.toArray()) {
        if (!blockValue.isObject())
            return AIError::invalidResponse();
        const QJsonObject block = blockValue.toObject();
        const QJsonValue type = block.value(u"type");
        const QJsonValue text = block.value(u"text");
        // A block without "text" passes, as other kinds of block have none. A number there fails
        // the whole reply, even in a block whose text would not be used.
        if (!type.isString() || !(text.isUndefined() || text.isNull() || text.isString()))
            return AIError::invalidResponse();
        // Blocks of text "Hel", thinking, and text "lo" give "Hello".
        if (type.toString() == u"text" && text.isString())
            joined += text.toString();
    }
    // A reply that stopped at the token limit is incomplete, however much
    // text it holds: read as complete it fails later as "not understood".
    const QString stopReason = document.object().value(u"stop_reason").toString();
    if (stopReason == u"max_tokens")
        return AIError::cutOff();
    if (stopReason == u"refusal")
        return AIError::refused();
    // Tested after the stop reason, so a refusal that holds no text is reported as refused and not
    // as an invalid response.
    if (joined.isEmpty())
        return AIError::invalidResponse();
    return joined;
}

QCoro::Task<AIResult<QString>> ClaudeProvider::complete(QString systemPrompt, QString userText, QString model,
    int maxTokens, QString apiKey, AICancellation cancel) const
{
    // Not a coroutine itself: the body is complete before send starts, and the task of send is
    // returned as it is.
    return send(requestBody(systemPrompt, userText, model, maxTokens), std::move(apiKey), std::move(cancel));
}

QCoro::Task<AIResult<QString>> ClaudeProvider::completeVision(QString systemPrompt, QString userText,
    QByteArray pngImage, QString model, int maxTokens, QString apiKey, AICancellation cancel) const
{
    return send(visionRequestBody(systemPrompt, userText, pngImage, model, maxTokens), std::move(apiKey),
        std::move(cancel));
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle while it waits.
QCoro::Task<AIResult<QString>> ClaudeProvider::send(
    QJsonObject body, QString apiKey, AICancellation cancel) const
{
    const ProviderHTTP::HeaderFields headers {
        { "x-api-key", apiKey.toUtf8() },
        { "anthropic-version", "2023-06-01" },
    };
    // The address and the timeout are read from m_endpoint before the wait. Afterwards only the
    // local reply and the static replyText are used.
    const AIResult<QByteArray> reply
        = co_await ProviderHTTP::postJSON(m_endpoint.url(QStringLiteral("/v1/messages")), headers,
            std::move(body), m_endpoint.transferTimeout(), std::move(cancel));
    // A transport failure goes to the caller unchanged, and the body is parsed only on success.
    if (!reply)
        co_return reply.failure();
    co_return replyText(reply.value());
}

} // namespace kelvo
