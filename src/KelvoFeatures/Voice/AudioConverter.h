#pragma once

#include "KelvoFeatures/Voice/AudioBuffer.h"

#include <QAudioFormat>
#include <QList>
#include <memory>
#include <optional>

namespace kelvo {

// Converts a stream of PCM buffers from one format to another: any of Qt's
// sample formats (unsigned 8-bit, 16-bit, 32-bit, float), any channel count
// down to mono (the channels are averaged) or to the same count, and any
// sample rate to any other. Speech recognisers want 16 kHz mono 16-bit;
// microphones deliver 44.1 or 48 kHz, often stereo, often float.
//
// The converter keeps state between buffers (the resampler's position and the
// low-pass filter's history), so one converter serves one continuous stream:
// feeding the buffers of a capture one after another gives the same samples
// as converting them joined. Not thread-safe; one thread at a time.
class AudioConverter
{
public:
    // A converter between the formats, or none when they cannot be
    // converted (an invalid format, or a channel count that is neither 1 nor
    // the input's).
    static std::unique_ptr<AudioConverter> make(const QAudioFormat &from, const QAudioFormat &to);

    const QAudioFormat &inputFormat() const { return m_from; }
    const QAudioFormat &outputFormat() const { return m_to; }

    // The buffer converted, continuing the stream. None when the buffer is
    // not in the input format, holds a partial frame, or would convert to an
    // unreasonable length.
    std::optional<AudioBuffer> convert(const AudioBuffer &buffer);

private:
    AudioConverter(const QAudioFormat &from, const QAudioFormat &to);

    QAudioFormat m_from;
    QAudioFormat m_to;
    double m_step = 1.0; // input frames per output frame
    // The box filter in front of the resampler when it drops rate by two or
    // more; its running sum and the last samples per output channel.
    int m_boxLength = 1;
    QList<QList<float>> m_boxHistory;
    QList<double> m_boxSum;
    int m_boxIndex = 0;
    // The resampler: the next output frame's position in input frames,
    // counted from the previous buffer's last frame (index 0).
    double m_position = 1.0;
    QList<float> m_lastFrame;
};

} // namespace kelvo
