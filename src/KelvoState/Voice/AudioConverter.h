#pragma once

#include "KelvoState/Voice/AudioBuffer.h"

#include <QAudioFormat>
#include <QList>
#include <memory>
#include <optional>

struct soxr; // libsoxr's resampler

namespace kelvo {

// Converts a stream of PCM buffers from one format to another: any of Qt's
// sample formats (unsigned 8-bit, 16-bit, 32-bit, float), any channel count
// down to mono (the channels are averaged) or to the same count, and any
// sample rate to any other. Speech recognisers want 16 kHz mono 16-bit;
// microphones deliver 44.1 or 48 kHz, often stereo, often float.
//
// The rate is converted by libsoxr, whose filter keeps what lies above the
// new Nyquist frequency out (it would fold back into the speech band as
// noise). The converter keeps state between buffers, so one converter serves
// one continuous stream: feeding the buffers of a capture one after another,
// then finish(), gives the same samples as converting them joined. Not
// thread-safe; one thread at a time.
class AudioConverter
{
public:
    ~AudioConverter();
    Q_DISABLE_COPY_MOVE(AudioConverter)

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

    // The end of the stream: the samples a rate conversion still holds (its
    // filter runs some milliseconds behind the input), empty when the rates
    // are equal. The stream is over: convert() refuses buffers from now on
    // and finish() gives an empty buffer. None when the conversion fails.
    std::optional<AudioBuffer> finish();

private:
    struct ResamplerDeleter
    {
        void operator()(soxr *resampler) const;
    };

    AudioConverter(const QAudioFormat &from, const QAudioFormat &to);
    // Samples of the output's channel count, rate converted; `input` null
    // at the end of the stream.
    std::optional<QList<float>> resample(const float *input, qint64 frames);

    QAudioFormat m_from;
    QAudioFormat m_to;
    // None when the rates are equal.
    std::unique_ptr<soxr, ResamplerDeleter> m_resampler;
    bool m_finished = false;
};

} // namespace kelvo
