#pragma once

#include "KelvoState/Voice/AudioInput.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvo {

// An audio input that plays a WAV file (PCM 8, 16 or 32-bit, or 32-bit
// float) into the tap instead of a microphone: for tests, and for trying
// voice capture on a computer without one. After the file's last frame the
// input stays silent, as a microphone in a quiet room would.
class WavFileInput final : public AudioInput
{
public:
    enum class Pacing {
        asFastAsPossible, // tests
        realTime, // one buffer per buffer's length, as a microphone
    };

    // An input over the file; its format is invalid when the file cannot be
    // read as a WAV file.
    explicit WavFileInput(const QString &path, Pacing pacing = Pacing::asFastAsPossible);
    ~WavFileInput() override;
    Q_DISABLE_COPY_MOVE(WavFileInput)

    // The format and the PCM data of a WAV file; an invalid format when the
    // data is not a WAV file this input can play.
    static AudioBuffer parse(const QByteArray &file);

    QAudioFormat format() const override { return m_audio.format; }
    void installTap(int bufferFrames, TapHandler handler) override;
    void removeTap() override;
    std::optional<QString> start() override;
    void stop() override;

    // True once every frame of the file has gone to the tap.
    bool hasPlayedToEnd() const { return m_playedToEnd; }

private:
    void play();

    AudioBuffer m_audio;
    Pacing m_pacing;
    int m_bufferFrames = 4096;
    TapHandler m_tap;
    std::mutex m_tapMutex;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_playedToEnd = false;
    std::thread m_thread;
};

} // namespace kelvo
