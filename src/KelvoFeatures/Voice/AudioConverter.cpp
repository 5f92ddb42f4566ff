/*
 * Converts PCM audio in three passes: decode to float, mixing to mono and averaging neighbouring
 * frames where needed; interpolate linearly to the new rate; encode. The averaging history, the
 * read position and the last input frame carry over between convert() calls, so buffers must
 * arrive in stream order. A rejected buffer leaves that state untouched, because every check comes
 * before the first change.
 */
#include "KelvoFeatures/Voice/AudioConverter.h"

#include <QtGlobal>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvo {

namespace {

// Later arithmetic relies on these checks: the sample rates are divided to get the step, and the
// frame size divides the buffer's length.
bool isUsable(const QAudioFormat &format)
{
    return format.isValid() && format.sampleRate() > 0 && format.channelCount() > 0
        && format.sampleFormat() != QAudioFormat::Unknown;
}

// Full scale is 1.0 on both sides (Qt's own normalisation puts unsigned
// 8-bit silence off zero).
float readSample(const char *in, QAudioFormat::SampleFormat format)
{
    // Samples are copied out with memcpy because a position in a byte array need not be aligned
    // for the wider types.
    switch (format) {
    case QAudioFormat::UInt8: {
        quint8 s = 0;
        std::memcpy(&s, in, sizeof s);
        // The midpoint 128 is silence: 0 becomes -1.0, 128 becomes 0.0 and 255 about 0.992.
        return (static_cast<float>(s) - 128.0f) / 128.0f;
    }
    case QAudioFormat::Int16: {
        qint16 s = 0;
        std::memcpy(&s, in, sizeof s);
        return static_cast<float>(s) / 32768.0f;
    }
    case QAudioFormat::Int32: {
        qint32 s = 0;
        std::memcpy(&s, in, sizeof s);
        return static_cast<float>(static_cast<double>(s) / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float s = 0;
        std::memcpy(&s, in, sizeof s);
        return s;
    }
    case QAudioFormat::Unknown:
    case QAudioFormat::NSampleFormats:
        break;
    }
    return 0.0f;
}

void writeSample(char *out, QAudioFormat::SampleFormat format, float value)
{
    // Louder values are cut to full scale, float output included; unclamped they would overflow
    // the integer formats.
    const double v = std::clamp(static_cast<double>(value), -1.0, 1.0);
    switch (format) {
    case QAudioFormat::UInt8: {
        const auto s = static_cast<quint8>(std::lround(v * 127.0 + 128.0));
        std::memcpy(out, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int16: {
        // Scaling by 32767, not the 32768 used for reading, keeps +1.0 within range. The lowest
        // input, -32768, therefore comes back as -32767.
        const auto s = static_cast<qint16>(std::lround(v * 32767.0));
        std::memcpy(out, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int32: {
        const auto s = static_cast<qint32>(std::llround(v * 2147483647.0));
        std::memcpy(out, &s, sizeof s);
        break;
    }
    case QAudioFormat::Float: {
        const auto s = static_cast<float>(v);
        std::memcpy(out, &s, sizeof s);
        break;
    }
    case QAudioFormat::Unknown:
    case QAudioFormat::NSampleFormats:
        break;
    }
}

} // namespace

std::unique_ptr<AudioConverter> AudioConverter::make(const QAudioFormat &from, const QAudioFormat &to)
{
    if (!isUsable(from) || !isUsable(to))
        return nullptr;
    // Stereo to mono or stereo to stereo passes; mono to stereo gives no converter.
    if (to.channelCount() != 1 && to.channelCount() != from.channelCount())
        return nullptr;
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<AudioConverter>(new AudioConverter(from, to));
}

AudioConverter::AudioConverter(const QAudioFormat &from, const QAudioFormat &to)
    : m_from(from)
    , m_to(to)
    , m_step(static_cast<double>(from.sampleRate()) / to.sampleRate())
{
    const int channels = to.channelCount();
    // A plain average over as many input frames as fall on one output frame
    // keeps most of what lies above the new Nyquist frequency out of the
    // interpolation; speech keeps its band.
    m_boxLength = std::max(1, static_cast<int>(std::floor(m_step)));
    // 48000 to 16000 Hz gives a step of 3 and a box of 3; 44100 to 16000 gives 2.75625 and a box
    // of 2. Raising the rate gives a step below 1 and a box of 1, which needs no filter state.
    if (m_boxLength > 1) {
        // The history starts as silence, so the stream fades in over the first frames: with a box
        // of 3, a first sample of 0.9 comes out as 0.3.
        m_boxHistory = QList<QList<float>>(channels, QList<float>(m_boxLength, 0.0f));
        m_boxSum = QList<double>(channels, 0.0);
    }
    m_lastFrame = QList<float>(channels, 0.0f);
}

std::optional<AudioBuffer> AudioConverter::convert(const AudioBuffer &buffer)
{
    if (buffer.format != m_from)
        return std::nullopt;
    const int inBytesPerFrame = m_from.bytesPerFrame();
    if (buffer.data.size() % inBytesPerFrame != 0)
        return std::nullopt;
    const qint64 frames = buffer.data.size() / inBytesPerFrame;
    // An upper estimate with some slack, used for the length check and the reservation: 4800
    // frames at a step of 3 give 1616.
    const double estimate = std::ceil(static_cast<double>(frames) / m_step) + 16.0;
    if (!std::isfinite(estimate) || estimate > std::numeric_limits<quint32>::max())
        return std::nullopt;

    const int inChannels = m_from.channelCount();
    const int channels = m_to.channelCount();
    const int inBytesPerSample = m_from.bytesPerSample();

    // Decoded, mixed down when asked, and low-passed: `frames` × `channels`.
    QList<float> samples(frames * channels);
    const char *in = buffer.data.constData();
    for (qint64 f = 0; f < frames; ++f) {
        const char *frame = in + f * inBytesPerFrame;
        if (channels == 1) {
            float sum = 0;
            for (int c = 0; c < inChannels; ++c)
                sum += readSample(frame + c * inBytesPerSample, m_from.sampleFormat());
            samples[f] = sum / inChannels;
        } else {
            for (int c = 0; c < channels; ++c)
                samples[f * channels + c] = readSample(frame + c * inBytesPerSample, m_from.sampleFormat());
        }
        if (m_boxLength > 1) {
            for (int c = 0; c < channels; ++c) {
                float &s = samples[f * channels + c];
                // The new sample replaces the oldest in the ring, so the cost does not grow with
                // the box. With 0.3, 0.6 and 0.9 held, 1.2 replaces 0.3, the sum goes from 1.8 to
                // 2.7 and the output is 0.9.
                m_boxSum[c] += s - m_boxHistory[c][m_boxIndex];
                m_boxHistory[c][m_boxIndex] = s;
                s = static_cast<float>(m_boxSum[c] / m_boxLength);
            }
            // Advanced once per frame, after all channels, since they share the slot index.
            m_boxIndex = (m_boxIndex + 1) % m_boxLength;
        }
    }

    QList<float> output;
    if (m_from.sampleRate() == m_to.sampleRate()) {
        output = std::move(samples);
    } else {
        output.reserve(static_cast<qsizetype>(estimate) * channels);
        // Index 0 is the previous buffer's last frame, 1..frames this one's.
        auto at = [&](qint64 index, int channel) {
            return index == 0 ? m_lastFrame[channel] : samples[(index - 1) * channels + channel];
        };
        while (true) {
            const auto index = static_cast<qint64>(std::floor(m_position));
            const double fraction = m_position - static_cast<double>(index);
            // A position between two frames needs both, so it waits when the second belongs to the
            // next buffer; a whole position needs only its own frame.
            if (index > frames || (fraction > 0 && index + 1 > frames))
                break;
            for (int c = 0; c < channels; ++c) {
                const float a = at(index, c);
                const float b = fraction > 0 ? at(index + 1, c) : a;
                output.append(static_cast<float>(a + (b - a) * fraction));
            }
            m_position += m_step;
        }
        // Rebases the position for the next buffer. With 4 frames and a step of 3, positions 1 and
        // 4 are written and 7 is left; 7 - 4 = 3 is the next buffer's third frame, the seventh of
        // the stream.
        m_position -= static_cast<double>(frames);
        // An empty buffer has no last frame, so the remembered one stays.
        if (frames > 0) {
            for (int c = 0; c < channels; ++c)
                m_lastFrame[c] = samples[(frames - 1) * channels + c];
        }
    }

    AudioBuffer converted;
    converted.format = m_to;
    const int outBytesPerSample = m_to.bytesPerSample();
    converted.data.resize(output.size() * outBytesPerSample);
    char *out = converted.data.data();
    for (qsizetype i = 0; i < output.size(); ++i)
        writeSample(out + i * outBytesPerSample, m_to.sampleFormat(), output[i]);
    return converted;
}

} // namespace kelvo
