/*
 * Sends a prompt, with or without an image, to the chat-completions endpoint and reduces the
 * answer to one text or an error. complete() and completeVision() differ in the body they build;
 * both hand it to send(), which posts it and passes a successful reply to replyText(). The body
 * builders and replyText() are static and work on their arguments alone, so they can be used
 * without a network or a key.
 */
#include "AIKit/OpenAIProvider.h"

#include "AIKit/ProviderHTTP.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelvo {

namespace {

// The content is a QJsonValue because the text request passes a plain string and the image request
// an array of parts.
QJsonObject message(const QString &role, const QJsonValue &content)
{
    return QJsonObject { { QStringLiteral("role"), role }, { QStringLiteral("content"), content } };
}

QJsonObject textPart(const QString &text)
{
    return QJsonObject { { QStringLiteral("type"), QStringLiteral("text") },
        { QStringLiteral("text"), text } };
}

} // namespace

OpenAIProvider::OpenAIProvider(ProviderEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
{ }

QJsonObject OpenAIProvider::requestBody(
    const QString &systemPrompt, const QString &userText, const QString &model)
{
    return QJsonObject {
        { QStringLiteral("model"), model },
        { QStringLiteral("messages"),
            QJsonArray { message(QStringLiteral("system"), systemPrompt),
                message(QStringLiteral("user"), userText) } },
    };
}

QJsonObject OpenAIProvider::visionRequestBody(
    const QString &systemPrompt, const QString &userText, const QByteArray &pngImage, const QString &model)
{
    // Base64 output is pure ASCII, so reading it as Latin-1 loses nothing.
    const QString dataURL
        = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngImage.toBase64());
    const QJsonObject image {
        { QStringLiteral("type"), QStringLiteral("image_url") },
        { QStringLiteral("image_url"), QJsonObject { { QStringLiteral("url"), dataURL } } },
    };
    return QJsonObject {
        { QStringLiteral("model"), model },
        { QStringLiteral("messages"),
            QJsonArray { message(QStringLiteral("system"), QJsonArray { textPart(systemPrompt) }),
                message(QStringLiteral("user"), QJsonArray { image, textPart(userText) }) } },
    };
}

AIResult<QString> OpenAIProvider::replyText(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Bytes that do not parse give a null document, which is not an object either, so this one
    // test covers both cases.
    if (!document.isObject())
        return AIError::invalidResponse();
    const QJsonValue choices = document.object().value(u"choices");
    if (!choices.isArray())
        return AIError::invalidResponse();

    // Every choice must decode, as the whole reply does; only the first is read.
    std::optional<QString> firstContent;
    std::optional<QString> firstRefusal;
    QString firstFinishReason;
    bool first = true;
    for (const QJsonValue &choice : choices.toArray()) {
        if (!choice.isObject())
            return AIError::invalidResponse();
        const QJsonValue messageValue = choice.toObject().value(u"message");
        if (!messageValue.isObject())
            return AIError::invalidResponse();
        const QJsonValue content = messageValue.toObject().value(u"content");
        // A missing or null content passes here because a refusal arrives without one; whether the
        // first choice may lack it is settled after the loop.
        if (!(content.isUndefined() || content.isNull() || content.isString()))
            return AIError::invalidResponse();
        if (first) {
            if (content.isString())
                firstContent = content.toString();
            if (const QJsonValue refusal = messageValue.toObject().value(u"refusal"); refusal.isString())
                firstRefusal = refusal.toString();
            // A missing or non-string reason becomes an empty string, which matches neither reason
            // tested below.
            firstFinishReason = choice.toObject().value(u"finish_reason").toString();
        }
        // Later choices still pass through the checks above, so a malformed second choice fails
        // the whole reply even when the first is good.
        first = false;
    }
    // The model's refusal comes in a field of its own, with no content.
    if (firstRefusal && !firstRefusal->trimmed().isEmpty())
        return AIError::refused(*firstRefusal);
    // Both finish reasons are tested before the content is returned: a first choice with content
    // "Buy mi" and reason "length" gives cutOff, not the partial text.
    if (firstFinishReason == u"content_filter")
        return AIError::refused();
    // Stopped at the token limit: the text is incomplete.
    if (firstFinishReason == u"length")
        return AIError::cutOff();
    // An empty "choices" array also ends here, since the loop never ran and firstContent is unset.
    if (!firstContent || firstContent->isEmpty())
        return AIError::invalidResponse();
    return *firstContent;
}

QCoro::Task<AIResult<QString>> OpenAIProvider::complete(QString systemPrompt, QString userText, QString model,
    int maxTokens, QString apiKey, AICancellation cancel) const
{
    Q_UNUSED(maxTokens)
    return send(requestBody(systemPrompt, userText, model), std::move(apiKey), std::move(cancel));
}

QCoro::Task<AIResult<QString>> OpenAIProvider::completeVision(QString systemPrompt, QString userText,
    QByteArray pngImage, QString model, int maxTokens, QString apiKey, AICancellation cancel) const
{
    Q_UNUSED(maxTokens)
    return send(
        visionRequestBody(systemPrompt, userText, pngImage, model), std::move(apiKey), std::move(cancel));
}

// The parameters are taken by value because this coroutine suspends: the callers return its task
// at once, and references to their locals would dangle by the time it resumes.
QCoro::Task<AIResult<QString>> OpenAIProvider::send(
    QJsonObject body, QString apiKey, AICancellation cancel) const
{
    const ProviderHTTP::HeaderFields headers { { "Authorization", "Bearer " + apiKey.toUtf8() } };
    const AIResult<QByteArray> reply
        = co_await ProviderHTTP::postJSON(m_endpoint.url(QStringLiteral("/v1/chat/completions")), headers,
            std::move(body), m_endpoint.transferTimeout(), std::move(cancel));
    // Transport and HTTP errors pass through unchanged; the body is parsed only after a successful
    // reply.
    if (!reply)
        co_return reply.failure();
    co_return replyText(reply.value());
}

} // namespace kelvo
