/*
 * Both entry points lead into one coroutine that logs the call, waits on a timer and then takes
 * the front of the script. Because the script is read after the wait, a reply enqueued while a
 * call is held still reaches it.
 */
#include "FakeAIProvider.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace kelvo::test {

QCoro::Task<AIResult<QString>> FakeAIProvider::complete(QString systemPrompt, QString userText, QString model,
    int maxTokens, QString apiKey, AICancellation) const
{
    return answer({ systemPrompt, userText, std::nullopt, model, maxTokens, apiKey });
}

QCoro::Task<AIResult<QString>> FakeAIProvider::completeVision(QString systemPrompt, QString userText,
    QByteArray pngImage, QString model, int maxTokens, QString apiKey, AICancellation) const
{
    return answer({ systemPrompt, userText, pngImage, model, maxTokens, apiKey });
}

QCoro::Task<AIResult<QString>> FakeAIProvider::answer(Call call) const
{
    // Own references, so the log, the script and the count outlive the provider while this
    // coroutine is suspended.
    const auto calls = m_calls;
    const auto script = m_script;
    const auto answered = m_answered;
    calls->append(std::move(call));
    QTimer timer;
    timer.setSingleShot(true);
    if (*m_holding) {
        // Far off until release() restarts it.
        timer.start(std::chrono::hours(24));
        m_held->append(&timer);
    } else {
        timer.start(0);
    }
    co_await timer;
    ++*answered;
    if (script->empty())
        co_return AIError::http(500, QStringLiteral("FakeAIProvider: no scripted reply"));
    AIResult<QString> result = std::move(script->front());
    script->pop_front();
    co_return result;
}

void FakeAIProvider::release()
{
    *m_holding = false;
    // Swapped out, so a later release() does not touch timers whose calls have already finished.
    const QList<QTimer *> held = std::exchange(*m_held, {});
    for (QTimer *timer : held)
        timer->start(0);
}

} // namespace kelvo::test
