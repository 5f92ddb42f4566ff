/*
 * Checks the conversion of captured audio to the 16 kHz mono 16-bit format used for speech, and
 * the parsing of WAV files. Sines made in memory are sent through a converter, and the output is
 * judged by length, zero crossings, peak and level, or byte by byte. A converter is a stream with
 * state: buffers go in order through convert(), then finish() hands out the rest and ends it. The
 * WAV cases are built from bytes too, so no sound files are needed.
 */
#include "KelvoState/Voice/AudioConverter.h"
#include "KelvoState/Voice/WavFileInput.h"

#include <QTest>
#include <QtEndian>
#include <cmath>
#include <numbers>

using namespace kelvo;

namespace {

QAudioFormat audioFormat(int rate, int channels, QAudioFormat::SampleFormat sample)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sample);
    return format;
}

const QAudioFormat speech = audioFormat(16000, 1, QAudioFormat::Int16);

// `frames` frames of a sine in every channel, in float.
AudioBuffer sine(const QAudioFormat &format, double hertz, qint64 frames, qint64 firstFrame = 0)
{
    // The samples are written as float whatever the format says, so callers must pass a Float
    // format or the sizes will not match.
    AudioBuffer buffer { format, QByteArray(frames * format.bytesPerFrame(), '\0') };
    auto *out = reinterpret_cast<float *>(buffer.data.data());
    for (qint64 f = 0; f < frames; ++f) {
        // firstFrame keeps the phase running across calls: a buffer starting at frame 4096 goes on
        // exactly where the one before it stopped, with no jump that would add other frequencies.
        const auto value = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(f + firstFrame) / format.sampleRate()));
        for (int c = 0; c < format.channelCount(); ++c)
            out[f * format.channelCount() + c] = value;
    }
    return buffer;
}

// Takes the bytes in the machine's own order, and expects a buffer of 16-bit samples.
QList<qint16> samples16(const AudioBuffer &buffer)
{
    QList<qint16> samples(buffer.data.size() / 2);
    std::memcpy(samples.data(), buffer.data.constData(), samples.size() * 2);
    return samples;
}

// A sine changes sign twice in each cycle, so half the count over one second is its frequency.
// Zero counts as positive.
int zeroCrossings(const QList<qint16> &samples)
{
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A dataSizeField of 0 means the true size; any other value is written as it stands, to imitate a
// header that does not match. extraChunk must bring its own header and padding.
QByteArray wavFile(quint16 tag, quint16 channels, quint32 rate, quint16 bits, const QByteArray &data,
    const QByteArray &extraChunk = {}, quint32 dataSizeField = 0)
{
    // Bytes in one frame over all channels: 2 channels of 32 bits give 8.
    const quint16 blockAlign = channels * bits / 8;
    QByteArray fmt = le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
    // The 22 counts the bytes after it: 2 for the valid bits, 4 for the channel mask and 16 for
    // the sub-format. Only the first two bytes of the sub-format carry the tag, the other 14 are
    // filler here.
    if (tag == 0xFFFE)
        fmt += le16(22) + le16(bits) + le32(0) + le16(1) + QByteArray(14, '\x01'); // sub-format: PCM
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(fmt.size()) + fmt + extraChunk + QByteArray("data")
        + le32(dataSizeField ? dataSizeField : data.size()) + data;
    return "RIFF" + le32(body.size()) + body;
}

} // namespace

class TestAudioConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void makeRefusesWhatItCannotConvert_data()
    {
        QTest::addColumn<QAudioFormat>("from");
        QTest::addColumn<QAudioFormat>("to");
        QTest::addColumn<bool>("made");
        const QAudioFormat stereo = audioFormat(48000, 2, QAudioFormat::Float);
        QTest::newRow("stereo to speech") << stereo << speech << true;
        QTest::newRow("stereo to stereo") << stereo << audioFormat(16000, 2, QAudioFormat::Int16) << true;
        // Two channels may stay two or be mixed to one, as the rows above show, but they are not
        // spread over three.
        QTest::newRow("stereo to three channels") << stereo << audioFormat(16000, 3, QAudioFormat::Int16) << false;
        // A default-constructed format is invalid. make() answers with null, so callers must check
        // the pointer before use.
        QTest::newRow("no input device") << QAudioFormat() << speech << false;
        QTest::newRow("unknown sample format") << audioFormat(48000, 1, QAudioFormat::Unknown) << speech << false;
    }
    void makeRefusesWhatItCannotConvert()
    {
        QFETCH(QAudioFormat, from);
        QFETCH(QAudioFormat, to);
        QFETCH(bool, made);
        QCOMPARE(AudioConverter::make(from, to) != nullptr, made);
    }

    // The frequency survives, the length follows the rates, the level
    // follows the sample format.
    void resamplesToSpeech_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("48 kHz stereo") << 48000 << 2;
        QTest::newRow("44.1 kHz mono") << 44100 << 1;
        QTest::newRow("22.05 kHz mono") << 22050 << 1;
        QTest::newRow("16 kHz mono") << 16000 << 1;
        QTest::newRow("8 kHz mono") << 8000 << 1;
    }
    void resamplesToSpeech()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        const QAudioFormat from = audioFormat(rate, channels, QAudioFormat::Float);
        std::unique_ptr<AudioConverter> converter = AudioConverter::make(from, speech);
        QVERIFY(converter);
        // One second of 440 Hz in tap-sized buffers.
        QList<qint16> out;
        // The last buffer is usually shorter: at 48000 frames, 11 full buffers cover 45056 and the
        // twelfth holds 2944.
        for (qint64 first = 0; first < rate; first += 4096) {
            const std::optional<AudioBuffer> converted
                = converter->convert(sine(from, 440, std::min<qint64>(4096, rate - first), first));
            QVERIFY(converted);
            QCOMPARE(converted->format, speech);
            out += samples16(*converted);
        }
        // The converter may hold back the end of the stream until it knows that no more input
        // follows, so the length is only right with this part added.
        const std::optional<AudioBuffer> rest = converter->finish();
        QVERIFY(rest);
        QCOMPARE(rest->format, speech);
        out += samples16(*rest);
        QVERIFY2(qAbs(out.size() - 16000) <= 2, qPrintable(QString::number(out.size())));
        // 440 cycles in one second cross zero 880 times. The tolerance allows for the edges of the
        // stream.
        QVERIFY2(qAbs(zeroCrossings(out) - 880) <= 2, qPrintable(QString::number(zeroCrossings(out))));
        // The input peaks at 0.5, so the output should reach about 16383. Two equal channels must
        // be averaged, as a plain sum would double that.
        const qint16 peak = *std::max_element(out.begin(), out.end());
        QVERIFY2(peak > 0.45 * 32767 && peak <= 0.5 * 32767 + 1, qPrintable(QString::number(peak)));
    }

    void buffersConvertAsOneStream()
    {
        const QAudioFormat from = audioFormat(44100, 1, QAudioFormat::Float);
        const AudioBuffer whole = sine(from, 300, 10000);
        std::unique_ptr<AudioConverter> once = AudioConverter::make(from, speech);
        std::unique_ptr<AudioConverter> pieces = AudioConverter::make(from, speech);
        QByteArray expected = once->convert(whole)->data;
        expected += once->finish()->data;
        QByteArray joined;
        const int bytes = from.bytesPerFrame();
        // The sizes run 1, 4, 13, 40, 121, 364, 1093, 1547 and so on. The added 1 keeps them above
        // zero, so the loop moves on, and the uneven cuts would expose state lost between buffers.
        for (qint64 frame = 0, size = 1; frame < 10000; frame += size, size = size * 3 % 1733 + 1) {
            const qint64 count = std::min<qint64>(size, 10000 - frame);
            joined += pieces->convert(AudioBuffer { from, whole.data.mid(frame * bytes, count * bytes) })->data;
        }
        joined += pieces->finish()->data;
        QCOMPARE(joined.size(), expected.size());
        // Byte for byte, not merely close: where the input is cut must have no influence on the
        // result.
        QCOMPARE(joined, expected);

        // The stream is over.
        QVERIFY(!pieces->convert(AudioBuffer { from, whole.data.left(bytes) }));
        // A second finish() still returns a buffer, an empty one, whereas convert() refuses input
        // from then on.
        QCOMPARE(pieces->finish()->data, QByteArray());
    }

    // Tones in the speech band keep their level; tones above the new
    // Nyquist frequency are removed rather than folded back into the band,
    // where the recogniser would hear them as noise.
    void keepsTheSpeechBandAndDropsWhatWouldFoldBack_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("hertz");
        QTest::addColumn<bool>("kept");
        QTest::newRow("48 kHz, 440 Hz") << 48000 << 440.0 << true;
        QTest::newRow("44.1 kHz, 3 kHz") << 44100 << 3000.0 << true;
        QTest::newRow("8 kHz up, 3 kHz") << 8000 << 3000.0 << true;
        // At 16000 samples a second nothing above 8000 Hz can be represented. An unfiltered 9000
        // Hz tone would appear at 16000 - 9000 = 7000 Hz.
        QTest::newRow("48 kHz, 9 kHz would fold to 7 kHz") << 48000 << 9000.0 << false;
        QTest::newRow("44.1 kHz, 12 kHz would fold to 4 kHz") << 44100 << 12000.0 << false;
    }
    void keepsTheSpeechBandAndDropsWhatWouldFoldBack()
    {
        QFETCH(int, rate);
        QFETCH(double, hertz);
        QFETCH(bool, kept);
        const QAudioFormat from = audioFormat(rate, 1, QAudioFormat::Float);
        std::unique_ptr<AudioConverter> converter = AudioConverter::make(from, speech);
        QVERIFY(converter);
        const std::optional<AudioBuffer> converted = converter->convert(sine(from, hertz, rate));
        QVERIFY(converted);
        const QList<qint16> out = samples16(*converted) + samples16(*converter->finish());
        // The level of the middle half, away from the stream's edges, as a
        // share of the input's (a sine of amplitude 0.5).
        double sum = 0;
        // Of about 16000 samples, some 8000 are measured, starting near 4000. At the edges the
        // filter has no full surroundings and the level is not steady.
        const qsizetype first = out.size() / 4;
        const qsizetype count = out.size() / 2;
        for (qsizetype i = first; i < first + count; ++i)
            sum += std::pow(out[i] / 32767.0, 2);
        // The root mean square of a sine is its amplitude divided by the square root of 2, here
        // about 0.354, so a level of 1 means unchanged.
        const double level = std::sqrt(sum / static_cast<double>(count)) / (0.5 / std::numbers::sqrt2);
        if (kept)
            QVERIFY2(level > 0.97 && level < 1.03, qPrintable(QString::number(level)));
        else
            QVERIFY2(level < 0.01, qPrintable(QString::number(level)));
    }

    void sampleFormatsAndMixdown()
    {
        // Stereo 16-bit, left full scale, right silent: the mix is half.
        const QAudioFormat from = audioFormat(16000, 2, QAudioFormat::Int16);
        // Four frames at an unchanged rate, so convert() is expected to return all four without
        // finish(). Each mixes to (32767 + 0) / 2, cut to 16383.
        QByteArray data;
        for (int i = 0; i < 4; ++i)
            data += le16(32767) + le16(0);
        const std::optional<AudioBuffer> mixed = AudioConverter::make(from, speech)->convert(AudioBuffer { from, data });
        QVERIFY(mixed);
        QCOMPARE(samples16(*mixed), QList<qint16>(4, 16383));

        // Unsigned 8-bit: 128 is silence, 255 the top.
        const QAudioFormat bytes = audioFormat(16000, 1, QAudioFormat::UInt8);
        // The length is given because the last byte is zero and would otherwise end the string.
        // The lowest value maps to -32767, not -32768, so the scale is the same on both sides of
        // silence.
        const std::optional<AudioBuffer> widened
            = AudioConverter::make(bytes, speech)->convert(AudioBuffer { bytes, QByteArray("\x80\xff\x00", 3) });
        QVERIFY(widened);
        const QList<qint16> values = samples16(*widened);
        QCOMPARE(values.size(), 3);
        QCOMPARE(values[0], 0);
        QVERIFY(values[1] > 32000);
        QCOMPARE(values[2], -32767);
    }

    void refusesForeignOrBrokenBuffers()
    {
        const QAudioFormat from = audioFormat(48000, 2, QAudioFormat::Int16);
        std::unique_ptr<AudioConverter> converter = AudioConverter::make(from, speech);
        // Eight bytes are whole frames in either format, so this buffer is refused for its format
        // alone.
        QVERIFY(!converter->convert(AudioBuffer { speech, QByteArray(8, '\0') }));
        // A stereo 16-bit frame takes 4 bytes, so 6 bytes end in the middle of the second frame.
        QVERIFY(!converter->convert(AudioBuffer { from, QByteArray(6, '\0') }));
        // An empty buffer is valid input, and the two refusals before it have not ended the
        // stream.
        QVERIFY(converter->convert(AudioBuffer { from, QByteArray() }));
    }

    void parsesWavFiles_data()
    {
        const QByteArray pcm = le16(1000) + le16(static_cast<quint16>(-1000)) + le16(5);
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<int>("frames");
        QTest::newRow("16-bit PCM") << wavFile(1, 1, 22050, 16, pcm) << audioFormat(22050, 1, QAudioFormat::Int16)
                                    << 3;
        // 32 bytes at 8 bytes a frame make 4 frames.
        QTest::newRow("float stereo") << wavFile(3, 2, 48000, 32, QByteArray(32, '\0'))
                                      << audioFormat(48000, 2, QAudioFormat::Float) << 4;
        QTest::newRow("extensible") << wavFile(0xFFFE, 1, 16000, 16, pcm)
                                    << audioFormat(16000, 1, QAudioFormat::Int16) << 3;
        // Chunks start at even offsets. The size says 3, a padding byte follows, and a parser that
        // skipped only 3 bytes would miss the data chunk.
        QTest::newRow("odd chunk before the data")
            << wavFile(1, 1, 16000, 16, pcm, "LIST" + le32(3) + QByteArray("abc\0", 4)) << audioFormat(16000, 1, QAudioFormat::Int16)
            << 3;
        // The size field claims far more than the file holds, so the frames are counted from the
        // bytes really there: 6 bytes, 3 frames.
        QTest::newRow("streamed, size placeholder") << wavFile(1, 1, 16000, 16, pcm, {}, 0xFFFFFFFF)
                                                    << audioFormat(16000, 1, QAudioFormat::Int16) << 3;
        // Seven bytes at 2 a frame: three frames are kept and the odd byte is dropped, without
        // refusing the file.
        QTest::newRow("partial last frame") << wavFile(1, 1, 16000, 16, pcm + "x")
                                            << audioFormat(16000, 1, QAudioFormat::Int16) << 3;
        QTest::newRow("24-bit") << wavFile(1, 1, 16000, 24, pcm) << QAudioFormat() << 0;
        QTest::newRow("not a WAV file") << QByteArray("RIFF\0\0\0\0AVI LIST") << QAudioFormat() << 0;
        // The format fields begin at byte 20 and need 16 bytes, so a cut at 30 leaves them
        // incomplete.
        QTest::newRow("truncated header") << wavFile(1, 1, 16000, 16, pcm).left(30) << QAudioFormat() << 0;
    }
    void parsesWavFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QAudioFormat, format);
        QFETCH(int, frames);
        const AudioBuffer audio = WavFileInput::parse(file);
        // parse() has no separate error result: a refused file shows as a default format with no
        // frames.
        QCOMPARE(audio.format, format);
        QCOMPARE(audio.frameCount(), frames);
    }
};

// Starts only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestAudioConverter)
#include "tst_audioconverter.moc"
