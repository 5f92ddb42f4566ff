/*
 * Converts PCM in three steps: samples are decoded to floats and mixed down if mono is wanted,
 * then resampled by libsoxr if the rates differ, then encoded in the output format. make() checks
 * the formats once, and the later code relies on that for its divisions and channel loops. The
 * resampler carries its filter state from one convert() to the next, so buffers must come in
 * stream order. finish() drains what the filter still holds and ends the stream for good.
 */
#include "KelvoState/Voice/AudioConverter.h"

#include <QtGlobal>
#include <cmath>
#include <cstring>
#include <limits>
#include <soxr.h>

namespace kelvo {

namespace {

// Guarantees a positive rate and a non-zero frame size, by which convert() and resample() divide.
bool isUsable(const QAudioFormat &format)
{
    return format.isValid() && format.sampleRate() > 0 && format.channelCount() > 0
        && format.sampleFormat() != QAudioFormat::Unknown;
}

// Full scale is 1.0 on both sides (Qt's own normalisation puts unsigned
// 8-bit silence off zero).
float readSample(const char *in, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: {
        quint8 s = 0;
        std::memcpy(&s, in, sizeof s);
        // Silence at 128 becomes 0, 0 becomes -1.0 and 255 becomes about 0.992.
        return (static_cast<float>(s) - 128.0f) / 128.0f;
    }
    case QAudioFormat::Int16: {
        qint16 s = 0;
        // Copied rather than read through a cast pointer, as the bytes need not be aligned for the
        // sample type.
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
    // Float input and the resampler's filter can overshoot full scale; unclamped, the integer
    // casts below would overflow.
    const double v = std::clamp(static_cast<double>(value), -1.0, 1.0);
    switch (format) {
    case QAudioFormat::UInt8: {
        const auto s = static_cast<quint8>(std::lround(v * 127.0 + 128.0));
        std::memcpy(out, &s, sizeof s);
        break;
    }
    case QAudioFormat::Int16: {
        // Scaling by 32767 keeps 1.0 in range, where 32768 would not fit. Reading divides by
        // 32768, so a peak of 32767 comes back as 32766 even between equal formats.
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

QByteArray encode(const QList<float> &samples, const QAudioFormat &format)
{
    const int bytesPerSample = format.bytesPerSample();
    // May start uninitialized because the loop writes every byte, given a sample format that
    // isUsable() accepted.
    QByteArray data(samples.size() * bytesPerSample, Qt::Uninitialized);
    char *out = data.data();
    for (qsizetype i = 0; i < samples.size(); ++i)
        writeSample(out + i * bytesPerSample, format.sampleFormat(), samples[i]);
    return data;
}

} // namespace

void AudioConverter::ResamplerDeleter::operator()(soxr *resampler) const
{
    soxr_delete(resampler);
}

std::unique_ptr<AudioConverter> AudioConverter::make(const QAudioFormat &from, const QAudioFormat &to)
{
    if (!isUsable(from) || !isUsable(to))
        return nullptr;
    if (to.channelCount() != 1 && to.channelCount() != from.channelCount())
        return nullptr;
    // The constructor cannot report a failure, so a missing resampler between different rates is
    // what tells that libsoxr refused.
    std::unique_ptr<AudioConverter> converter(new AudioConverter(from, to));
    if (from.sampleRate() != to.sampleRate() && !converter->m_resampler)
        return nullptr;
    return converter;
}

AudioConverter::AudioConverter(const QAudioFormat &from, const QAudioFormat &to)
    : m_from(from)
    , m_to(to)
{
    if (from.sampleRate() == to.sampleRate())
        return;
    // Float in and out: the sample formats are read and written here, as
    // libsoxr has no unsigned 8-bit and does not mix channels down. Its
    // default quality (20 bits, linear phase) keeps the speech band flat and
    // holds back some 20 ms of output until the stream is finished.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    // Takes the output's channel count, because convert() has mixed the channels down before it
    // resamples.
    m_resampler.reset(soxr_create(from.sampleRate(), to.sampleRate(),
        static_cast<unsigned>(to.channelCount()), &error, &io, &quality, nullptr));
    if (error)
        m_resampler.reset();
}

AudioConverter::~AudioConverter() = default;

// Feeds `frames` frames to libsoxr and collects all it gives back. Null input tells libsoxr that
// the stream has ended, which makes it release what it held back.
std::optional<QList<float>> AudioConverter::resample(const float *input, qint64 frames)
{
    const int channels = m_to.channelCount();
    // Room for this input's share and what the filter held back; the loop
    // below asks again while the room runs out.
    const double ratio = static_cast<double>(m_to.sampleRate()) / m_from.sampleRate();
    // For 480 frames from 48 to 16 kHz the share is 160 frames plus the filter's delay, and 64
    // more are added as slack.
    const double share = static_cast<double>(frames) * ratio + soxr_delay(m_resampler.get());
    const auto room = static_cast<qsizetype>(std::ceil(share)) + 64;
    QList<float> output;
    qsizetype produced = 0;
    qint64 consumed = 0;
    while (true) {
        output.resize((produced + room) * channels);
        size_t used = 0;
        size_t done = 0;
        // Both pointers are worked out again in each round: resize() may have moved the output,
        // and the input goes on after what was consumed.
        const soxr_error_t error = soxr_process(m_resampler.get(),
            input ? input + consumed * channels : nullptr, static_cast<size_t>(frames - consumed), &used,
            output.data() + produced * channels, static_cast<size_t>(room), &done);
        if (error)
            return std::nullopt;
        consumed += static_cast<qint64>(used);
        produced += static_cast<qsizetype>(done);
        // A completely filled room may mean that more is waiting, so another round is made even
        // when the input is used up.
        if (consumed == frames && done < static_cast<size_t>(room))
            break;
    }
    output.resize(produced * channels);
    return output;
}

std::optional<AudioBuffer> AudioConverter::convert(const AudioBuffer &buffer)
{
    if (m_finished || buffer.format != m_from)
        return std::nullopt;
    const int inBytesPerFrame = m_from.bytesPerFrame();
    if (buffer.data.size() % inBytesPerFrame != 0)
        return std::nullopt;
    const qint64 frames = buffer.data.size() / inBytesPerFrame;
    // Bounds the output length before anything is allocated. 480 frames from 48 to 16 kHz give 160
    // + 16 = 176, far below the limit of 4294967295.
    const double estimate
        = std::ceil(static_cast<double>(frames) * m_to.sampleRate() / m_from.sampleRate()) + 16.0;
    if (!std::isfinite(estimate) || estimate > std::numeric_limits<quint32>::max())
        return std::nullopt;

    const int inChannels = m_from.channelCount();
    const int channels = m_to.channelCount();
    const qsizetype inBytesPerSample = m_from.bytesPerSample();

    // Decoded and mixed down when asked: `frames` × `channels`.
    QList<float> samples(frames * channels);
    const char *in = buffer.data.constData();
    for (qint64 f = 0; f < frames; ++f) {
        const char *frame = in + f * inBytesPerFrame;
        if (channels == 1) {
            float sum = 0;
            for (int c = 0; c < inChannels; ++c)
                sum += readSample(frame + c * inBytesPerSample, m_from.sampleFormat());
            // Averaging keeps the sum within full scale: 0.5 and -0.1 give 0.2. Mono input passes
            // unchanged, divided by 1.
            samples[f] = sum / static_cast<float>(inChannels);
        } else {
            // Here the input has the same number of channels, as make() admits no other case.
            for (int c = 0; c < channels; ++c)
                samples[f * channels + c] = readSample(frame + c * inBytesPerSample, m_from.sampleFormat());
        }
    }

    // An empty buffer must not reach the resampler, since an empty list may hand over a null
    // pointer, which would end the stream.
    if (m_resampler && frames > 0) {
        std::optional<QList<float>> resampled = resample(samples.constData(), frames);
        if (!resampled)
            return std::nullopt;
        samples = std::move(*resampled);
    }
    return AudioBuffer { m_to, encode(samples, m_to) };
}

std::optional<AudioBuffer> AudioConverter::finish()
{
    if (m_finished || !m_resampler) {
        m_finished = true;
        return AudioBuffer { m_to, QByteArray() };
    }
    // Set before the draining, so that the stream counts as over even when that fails.
    m_finished = true;
    std::optional<QList<float>> rest = resample(nullptr, 0);
    if (!rest)
        return std::nullopt;
    return AudioBuffer { m_to, encode(*rest, m_to) };
}

} // namespace kelvo
