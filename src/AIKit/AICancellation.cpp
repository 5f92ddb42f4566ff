/*
 * Latches the cancelled state and announces only its first change.
 */
#include "AIKit/AICancellation.h"

namespace kelvo {

void AICancellationSignal::cancel()
{
    if (m_cancelled)
        return;
    // Set before emitting, so a slot that calls cancel() again returns at once.
    m_cancelled = true;
    Q_EMIT cancelled();
}

} // namespace kelvo
