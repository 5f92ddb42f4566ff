/*
 * Decodes a WAV file into memory and plays it from a worker thread into a tap handler, one buffer
 * at a time. The constructor parses the file, start() launches the thread that runs play(), and
 * stop() raises a flag that the thread polls, then joins it. A mutex guards the tap and its buffer
 * size, which both threads use; the parsed audio is set before any thread exists and only read
 * afterwards.
 */
#include "KelvoState/Voice/WavFileInput.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <chrono>

namespace kelvo {

namespace {

constexpr quint16 pcmTag = 1;
constexpr quint16 floatTag = 3;
constexpr quint16 extensibleTag = 0xFFFE;

} // namespace

AudioBuffer WavFileInput::parse(const QByteArray &file)
{
    AudioBuffer audio;
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return audio;
    QAudioFormat format;
    bool haveFormat = false;
    qsizetype offset = 12;
    // Walks the chunks in file order until a data chunk follows a fmt chunk; a data chunk met
    // earlier is skipped, as its frame size is not known yet.
    while (offset + 8 <= file.size()) {
        const QByteArray id = file.mid(offset, 4);
        const quint32 declared = qFromLittleEndian<quint32>(file.constData() + offset + 4);
        const qsizetype body = offset + 8;
        // Writers that stream to a pipe leave the sizes at a placeholder:
        // a chunk never reaches past the end of the file.
        const qsizetype size = std::min<qsizetype>(declared, file.size() - body);
        if (id == "fmt " && size >= 16) {
            const char *fmt = file.constData() + body;
            quint16 tag = qFromLittleEndian<quint16>(fmt);
            const quint16 channels = qFromLittleEndian<quint16>(fmt + 2);
            const quint32 rate = qFromLittleEndian<quint32>(fmt + 4);
            const quint16 bits = qFromLittleEndian<quint16>(fmt + 14);
            if (tag == extensibleTag && size >= 26)
                tag = qFromLittleEndian<quint16>(fmt + 24); // the sub-format GUID starts with the tag
            QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
            if (tag == pcmTag && bits == 8)
                sample = QAudioFormat::UInt8;
            else if (tag == pcmTag && bits == 16)
                sample = QAudioFormat::Int16;
            else if (tag == pcmTag && bits == 32)
                sample = QAudioFormat::Int32;
            else if (tag == floatTag && bits == 32)
                sample = QAudioFormat::Float;
            // Zero channels would make the frame size zero and the modulo below divide by zero; a
            // zero rate would do the same in play().
            if (sample == QAudioFormat::Unknown || channels == 0 || rate == 0 || rate > 1'000'000)
                return audio;
            format.setSampleFormat(sample);
            format.setChannelCount(channels);
            format.setSampleRate(static_cast<int>(rate));
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            audio.format = format;
            // Only whole frames are kept: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 8.
            const qsizetype whole = size - size % format.bytesPerFrame();
            audio.data = file.mid(body, whole);
            return audio;
        }
        // A 5-byte chunk whose body starts at 20 puts the next header at 26.
        offset = body + size + (size % 2); // chunks are padded to even sizes
    }
    return audio;
}

WavFileInput::WavFileInput(const QString &path, Pacing pacing)
    : m_pacing(pacing)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_audio = parse(file.readAll());
}

WavFileInput::~WavFileInput()
{
    // Destroying a joinable std::thread ends the process, and play() uses this object's members.
    stop();
}

void WavFileInput::installTap(int bufferFrames, TapHandler handler)
{
    const std::lock_guard lock(m_tapMutex);
    m_bufferFrames = std::max(1, bufferFrames);
    m_tap = std::move(handler);
}

void WavFileInput::removeTap()
{
    // Waits for a handler call in progress, since play() holds the mutex during it; the handler
    // must not call this itself, as the mutex is not recursive.
    const std::lock_guard lock(m_tapMutex);
    m_tap = nullptr;
}

std::optional<QString> WavFileInput::start()
{
    if (!m_audio.format.isValid())
        return QCoreApplication::translate("WavFileInput", "The audio file could not be read.");
    // The thread stays joinable after the last frame, so replaying the file needs a stop() first.
    if (m_thread.joinable())
        return std::nullopt;
    m_stopping = false;
    m_playedToEnd = false;
    m_thread = std::thread([this] { play(); });
    return std::nullopt;
}

void WavFileInput::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread();
}

void WavFileInput::play()
{
    const int bytesPerFrame = m_audio.format.bytesPerFrame();
    const auto began = std::chrono::steady_clock::now();
    qint64 frame = 0;
    const qint64 frames = m_audio.frameCount();
    while (!m_stopping && frame < frames) {
        {
            const std::lock_guard lock(m_tapMutex);
            const qint64 count = std::min<qint64>(m_bufferFrames, frames - frame);
            if (m_tap)
                m_tap(AudioBuffer { m_audio.format, m_audio.data.mid(frame * bytesPerFrame, count * bytesPerFrame) });
            frame += count;
        }
        if (m_pacing == Pacing::realTime) {
            // Due times count from the start, so delays don't add up: 4096 frames at 16000 Hz are
            // due after 256000 µs. The short sleeps let stop() cut the wait.
            const auto due = began + std::chrono::microseconds(frame * 1'000'000 / m_audio.format.sampleRate());
            while (!m_stopping && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (frame >= frames)
        m_playedToEnd = true;
}

} // namespace kelvo
