#pragma once

#include "AIKit/AIProvider.h"
#include "AIKit/ProviderEndpoint.h"

#include <QJsonObject>

namespace kelvo {

// The Anthropic messages API: POST /v1/messages with the headers "x-api-key"
// and "anthropic-version: 2023-06-01". Every request carries "max_tokens".
class ClaudeProvider final : public AIProvider
{
public:
    explicit ClaudeProvider(ProviderEndpoint endpoint = ProviderEndpoint::anthropic());

    AIProviderKind kind() const override { return AIProviderKind::claude; }

    QCoro::Task<AIResult<QString>> complete(QString systemPrompt, QString userText, QString model,
        int maxTokens, QString apiKey, AICancellation cancel) const override;
    QCoro::Task<AIResult<QString>> completeVision(QString systemPrompt, QString userText, QByteArray pngImage,
        QString model, int maxTokens, QString apiKey, AICancellation cancel) const override;

    // The request bodies. In the image request the user message holds the
    // image block (Base64 PNG) and then the text block.
    static QJsonObject requestBody(
        const QString &systemPrompt, const QString &userText, const QString &model, int maxTokens);
    static QJsonObject visionRequestBody(const QString &systemPrompt, const QString &userText,
        const QByteArray &pngImage, const QString &model, int maxTokens);

    // The texts of the reply's "text" blocks, in order, joined without a
    // separator and not trimmed; other blocks ("thinking", "tool_use", …) are
    // passed over. invalidResponse when the body does not decode (not JSON, no
    // "content" array, a block without a "type" string, a "text" that is not
    // a string) or the joined text is empty; cutOff when "stop_reason" is
    // "max_tokens"; refused when it is "refusal".
    static AIResult<QString> replyText(const QByteArray &body);

private:
    QCoro::Task<AIResult<QString>> send(QJsonObject body, QString apiKey, AICancellation cancel) const;

    ProviderEndpoint m_endpoint;
};

} // namespace kelvo
