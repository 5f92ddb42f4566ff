#pragma once

#include "AIKit/AICancellation.h"
#include "AIKit/AIFailure.h"
#include "AIKit/AIProviderKind.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace kelvo {

// A client of one AI provider. It holds no credentials and no state: the
// model, the output-token limit and the API key travel with every call, and
// every call sends exactly one request (no retry, no other provider).
//
// On success a call returns the reply text, never empty. It fails with
// AIError::http (a status outside 2xx, with the provider's own message when it
// sent one), AIError::invalidResponse (an unreadable 2xx reply or one without
// text), AIError::cutOff (the reply stopped at the output-token limit),
// AIError::refused (the model declined, with its own words when it gave
// them), or the TransferError of the network layer (including cancellation
// through `cancel`).
//
// Calls run on the main thread's event loop and may overlap.
class AIProvider
{
public:
    virtual ~AIProvider() = default;

    virtual AIProviderKind kind() const = 0;

    // A text request.
    virtual QCoro::Task<AIResult<QString>> complete(QString systemPrompt, QString userText, QString model,
        int maxTokens, QString apiKey, AICancellation cancel) const = 0;

    // A request with one PNG image, sent before the text.
    virtual QCoro::Task<AIResult<QString>> completeVision(QString systemPrompt, QString userText,
        QByteArray pngImage, QString model, int maxTokens, QString apiKey, AICancellation cancel) const = 0;
};

} // namespace kelvo
