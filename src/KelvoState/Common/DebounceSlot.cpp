#include "KelvoState/Common/DebounceSlot.h"

namespace kelvo {

DebounceSlot::DebounceSlot()
{
    m_timer.setSingleShot(true);
    // Delays are short and meant to the millisecond: a coarse timer could
    // fire 5% early or late.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Take the action out first: it may restart this slot.
        const std::function<void()> action = std::move(m_action);
        m_action = nullptr;
        if (action)
            action();
    });
}

void DebounceSlot::restart(std::chrono::milliseconds delay, std::function<void()> action)
{
    m_action = std::move(action);
    m_timer.start(delay);
}

void DebounceSlot::cancel()
{
    m_timer.stop();
    m_action = nullptr;
}

} // namespace kelvo
