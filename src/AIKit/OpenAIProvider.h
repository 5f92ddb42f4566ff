#pragma once

#include "AIKit/AIProvider.h"
#include "AIKit/ProviderEndpoint.h"

#include <QJsonObject>

namespace kelvo {

// The OpenAI chat-completions API: POST /v1/chat/completions with
// "Authorization: Bearer <key>". No request carries a token limit: the one
// the caller passes is dropped.
class OpenAIProvider final : public AIProvider
{
public:
    explicit OpenAIProvider(ProviderEndpoint endpoint = ProviderEndpoint::openAI());

    AIProviderKind kind() const override { return AIProviderKind::openAI; }

    QCoro::Task<AIResult<QString>> complete(QString systemPrompt, QString userText, QString model,
        int maxTokens, QString apiKey, AICancellation cancel) const override;
    QCoro::Task<AIResult<QString>> completeVision(QString systemPrompt, QString userText, QByteArray pngImage,
        QString model, int maxTokens, QString apiKey, AICancellation cancel) const override;

    // The request bodies: a system message, then a user message. In the image
    // request both hold arrays of parts: the system message one text part, the
    // user message the image (a PNG data URL) and then the text.
    static QJsonObject requestBody(
        const QString &systemPrompt, const QString &userText, const QString &model);
    static QJsonObject visionRequestBody(const QString &systemPrompt, const QString &userText,
        const QByteArray &pngImage, const QString &model);

    // The content of the first choice, unchanged. invalidResponse when the
    // body does not decode (no "choices" array, a choice without a "message"
    // object, a "content" that is neither a string nor null), when there is no
    // choice, or when the first choice has no content or empty content; later
    // choices are never used. The first choice's "refusal" text makes
    // refused with that text ("finish_reason" "content_filter": refused
    // without one), and "finish_reason" "length" makes cutOff.
    static AIResult<QString> replyText(const QByteArray &body);

private:
    QCoro::Task<AIResult<QString>> send(QJsonObject body, QString apiKey, AICancellation cancel) const;

    ProviderEndpoint m_endpoint;
};

} // namespace kelvo
