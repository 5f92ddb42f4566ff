#pragma once

#include "KelvoState/Voice/AudioBuffer.h"

#include <QList>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace kelvo {

// The audio of one capture on its way to the recogniser: an unbounded queue
// that any thread writes (the microphone's delivery thread) and one thread
// reads (the recogniser's). Writing never waits.
class SpeechInputStream
{
public:
    // Appends a buffer; ignored once the stream is finished.
    void yield(AudioBuffer buffer);
    // No more input: the reader gets what is queued, then the end.
    void finish();
    bool isFinished() const;

    // The next buffer, waiting for one; none at the end of the stream, and
    // none at once after abandon().
    std::optional<AudioBuffer> take();
    // Wakes the reader and makes take() return none from now on, queued
    // buffers or not.
    void abandon();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    QList<AudioBuffer> m_queue;
    bool m_finished = false;
    bool m_abandoned = false;
};

} // namespace kelvo
