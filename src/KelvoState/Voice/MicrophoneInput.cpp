/*
 * Captures from the default audio input on a thread of its own and hands the tap buffers of a
 * fixed size. start() creates the thread and a reader living on it, and stop() takes both down.
 * The reader copies the tap and its size when created, so installTap() has to come before start().
 */
#include "KelvoState/Voice/MicrophoneInput.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

namespace kelvo {

// Reads the audio source on the input's thread and cuts what arrives into
// buffers of the tap's size.
class MicrophoneReader final : public QObject
{
public:
    MicrophoneReader(QAudioDevice device, QAudioFormat format, int bufferFrames, AudioInput::TapHandler tap)
        : m_device(std::move(device))
        , m_format(format)
        , m_bufferBytes(bufferFrames * format.bytesPerFrame())
        , m_tap(std::move(tap))
    { }

    // On the input's thread.
    std::optional<QString> open()
    {
        // Created here rather than in the constructor, so that the source belongs to the same
        // thread as its parent.
        m_source = new QAudioSource(m_device, m_format, this);
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError)
            return QCoreApplication::translate("MicrophoneInput", "The microphone could not be started.");
        connect(m_io, &QIODevice::readyRead, this, [this] { read(); });
        return std::nullopt;
    }

    void close()
    {
        if (m_source)
            m_source->stop();
    }

private:
    // Arrivals rarely match the tap's size, so the rest waits: with 8192-byte buffers, 10000 bytes
    // give one call and leave 1808 for the next.
    void read()
    {
        m_pending += m_io->readAll();
        while (m_pending.size() >= m_bufferBytes) {
            if (m_tap)
                m_tap(AudioBuffer { m_format, m_pending.left(m_bufferBytes) });
            m_pending.remove(0, m_bufferBytes);
        }
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    qsizetype m_bufferBytes;
    AudioInput::TapHandler m_tap;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    QByteArray m_pending;
};

MicrophoneInput::MicrophoneInput()
    : m_device(QMediaDevices::defaultAudioInput())
{ }

MicrophoneInput::~MicrophoneInput()
{
    stop();
}

QAudioFormat MicrophoneInput::format() const
{
    if (m_device.isNull())
        return {};
    return m_device.preferredFormat();
}

void MicrophoneInput::installTap(int bufferFrames, TapHandler handler)
{
    // At least one frame, as a buffer size of zero would keep the loop in read() from ending.
    m_bufferFrames = std::max(1, bufferFrames);
    m_tap = std::move(handler);
}

void MicrophoneInput::removeTap()
{
    m_tap = nullptr;
}

std::optional<QString> MicrophoneInput::start()
{
    if (m_thread)
        return std::nullopt;
    const QAudioFormat audioFormat = format();
    if (!audioFormat.isValid())
        return QCoreApplication::translate("MicrophoneInput", "No microphone is connected.");
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("microphone"));
    m_reader = new MicrophoneReader(m_device, audioFormat, m_bufferFrames, m_tap);
    m_reader->moveToThread(m_thread);
    // The reader and its source are thus deleted on their own thread as it finishes.
    QObject::connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    m_thread->start();
    std::optional<QString> error;
    // Blocks until open() has run, which keeps the reference to the local `error` valid.
    QMetaObject::invokeMethod(m_reader, [this, &error] { error = m_reader->open(); }, Qt::BlockingQueuedConnection);
    if (error)
        stop();
    return error;
}

void MicrophoneInput::stop()
{
    if (!m_thread)
        return;
    // The source is closed on its own thread first; after wait() no tap call can be running.
    QMetaObject::invokeMethod(m_reader, [reader = m_reader] { reader->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_reader = nullptr;
}

} // namespace kelvo
