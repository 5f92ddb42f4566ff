/*
 * A mutex and a condition variable guard the queue and two end flags: finish() lets take() drain
 * what is queued, while abandon() discards it.
 */
#include "KelvoState/Voice/SpeechInputStream.h"

namespace kelvo {

void SpeechInputStream::yield(AudioBuffer buffer)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_finished || m_abandoned)
            return;
        m_queue.append(std::move(buffer));
    }
    m_ready.notify_one();
}

void SpeechInputStream::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_ready.notify_all();
}

bool SpeechInputStream::isFinished() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished;
}

std::optional<AudioBuffer> SpeechInputStream::take()
{
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_abandoned || m_finished || !m_queue.isEmpty(); });
    // With two buffers queued before finish(), two calls return them and the third returns none;
    // after abandon() the first already returns none.
    if (m_abandoned || m_queue.isEmpty())
        return std::nullopt;
    return m_queue.takeFirst();
}

void SpeechInputStream::abandon()
{
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_queue.clear();
    }
    m_ready.notify_all();
}

} // namespace kelvo
