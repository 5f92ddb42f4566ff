/*
 * Latches the end of an analysis: the flag is set before the signal, so a late untilFinished()
 * returns at once.
 */
#include "KelvoState/Voice/SpeechEngine.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace kelvo {

void SpeechAnalyzer::markFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}

QCoro::Task<void> SpeechAnalyzer::untilFinished()
{
    if (m_finished)
        co_return;
    co_await qCoro(this, &SpeechAnalyzer::finished);
}

} // namespace kelvo
