#pragma once

#include "KelvoState/Voice/AudioBuffer.h"

#include <QAudioFormat>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kelvo {

// Where a voice capture's audio comes from: the microphone (MicrophoneInput)
// or, in tests, a WAV file (WavFileInput). A recorder keeps one input for its
// whole life and taps it once per capture.
//
// All members are called on the main thread. The tap handler is called on the
// input's own delivery thread, never the main thread, once per captured
// buffer of the asked size (the last one of a file may be shorter); it must
// not touch main-thread objects.
class AudioInput
{
public:
    using TapHandler = std::function<void(const AudioBuffer &buffer)>;

    virtual ~AudioInput() = default;

    // Whether the user lets the program record. Linux grants every program
    // the microphone, so the real inputs answer true at once.
    virtual QCoro::Task<bool> requestPermission() { co_return true; }

    // The format the input delivers; invalid when there is no input device
    // (or no readable file).
    virtual QAudioFormat format() const = 0;

    // One handler at a time; installing replaces the previous one.
    virtual void installTap(int bufferFrames, TapHandler handler) = 0;
    virtual void removeTap() = 0;

    // Starts delivering to the tap; an error text when the input cannot run.
    virtual std::optional<QString> start() = 0;
    // Stops delivering; when it returns, the tap is not called any more.
    // Stopping a stopped input does nothing.
    virtual void stop() = 0;
};

} // namespace kelvo
