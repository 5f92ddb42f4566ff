#pragma once

#include "KelvoState/Voice/AudioInput.h"

#include <QAudioDevice>
#include <memory>

class QThread;

namespace kelvo {

class MicrophoneReader;

// The system's default audio input through Qt Multimedia. The audio source
// runs on a thread of its own, which hands the tap buffers of the asked
// size. Without an input device the format is invalid.
class MicrophoneInput final : public AudioInput
{
public:
    MicrophoneInput();
    ~MicrophoneInput() override;
    Q_DISABLE_COPY_MOVE(MicrophoneInput)

    QAudioFormat format() const override;
    void installTap(int bufferFrames, TapHandler handler) override;
    void removeTap() override;
    std::optional<QString> start() override;
    void stop() override;

private:
    QAudioDevice m_device;
    int m_bufferFrames = 4096;
    TapHandler m_tap;
    QThread *m_thread = nullptr; // owned; runs while started
    MicrophoneReader *m_reader = nullptr; // lives on m_thread, deleted when it ends
};

} // namespace kelvo
