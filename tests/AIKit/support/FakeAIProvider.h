#pragma once

#include "AIKit/AIProvider.h"
#include "AIKit/AIService.h"

#include <QList>
#include <QTimer>
#include <deque>
#include <memory>

namespace kelvo::test {

// An AIProvider in the test's own process: records every call and answers
// with scripted results in order (a reply text or a failure). A call that
// finds nothing scripted fails with AIError::http(500, "FakeAIProvider: no
// scripted reply"). Answers on the next turn of the event loop, or, while
// held, when release() is called: a held reply is on its way already, so
// cancelling the request does not stop it.
class FakeAIProvider final : public AIProvider
{
public:
    struct Call
    {
        QString systemPrompt;
        QString userText;
        std::optional<QByteArray> pngImage; // set for completeVision
        QString model;
        int maxTokens = 0;
        QString apiKey;
    };

    explicit FakeAIProvider(AIProviderKind kind = AIProviderKind::claude)
        : m_kind(kind)
    { }

    AIProviderKind kind() const override { return m_kind; }

    QCoro::Task<AIResult<QString>> complete(QString systemPrompt, QString userText, QString model,
        int maxTokens, QString apiKey, AICancellation cancel) const override;
    QCoro::Task<AIResult<QString>> completeVision(QString systemPrompt, QString userText, QByteArray pngImage,
        QString model, int maxTokens, QString apiKey, AICancellation cancel) const override;

    void enqueue(AIResult<QString> result) { m_script->push_back(std::move(result)); }
    void enqueueText(const QString &text) { enqueue(AIResult<QString>(text)); }

    // From now on calls wait for release(); release() lets every waiting call
    // answer and ends the hold.
    void hold() { *m_holding = true; }
    void release();

    const QList<Call> &calls() const { return *m_calls; }
    // How many calls have answered so far.
    int answeredCount() const { return *m_answered; }
    const Call &lastCall() const { return m_calls->constLast(); }

private:
    QCoro::Task<AIResult<QString>> answer(Call call) const;

    AIProviderKind m_kind;
    // The provider is used through a const interface; its log and script are
    // the fake's own bookkeeping.
    std::shared_ptr<QList<Call>> m_calls = std::make_shared<QList<Call>>();
    std::shared_ptr<std::deque<AIResult<QString>>> m_script
        = std::make_shared<std::deque<AIResult<QString>>>();
    std::shared_ptr<int> m_answered = std::make_shared<int>(0);
    std::shared_ptr<bool> m_holding = std::make_shared<bool>(false);
    // The timers the held calls wait on.
    std::shared_ptr<QList<QTimer *>> m_held = std::make_shared<QList<QTimer *>>();
};

// A service over `provider` with a model, a key and the built-in prompts.
inline std::shared_ptr<const AIService> fakeService(const std::shared_ptr<FakeAIProvider> &provider)
{
    return std::make_shared<const AIService>(
        provider, QStringLiteral("model"), QStringLiteral("key"), std::nullopt, AIPromptCatalog::empty());
}

} // namespace kelvo::test
