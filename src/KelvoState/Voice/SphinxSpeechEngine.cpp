/*
 * Turns queued audio into text with pocketsphinx, on one thread per analyzer. start() launches
 * that thread, which takes a decoder from the shared cache, reports whether that worked, and
 * decodes buffers until the stream ends or is abandoned. Results and the closing finished() are
 * queued to the thread the analyzer lives on, in the order they were produced. The engine itself
 * describes the model, checks its files and hands the same cache to each analyzer it makes.
 */
#include "KelvoState/Voice/SphinxSpeechEngine.h"

#include "KelvoState/Voice/SpeechInputStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <atomic>
#include <mutex>
#include <pocketsphinx.h>
#include <qcoro/qcorofuture.h>
#include <thread>

namespace kelvo {

// The loaded decoder, kept for the next capture; loaded on the thread that
// asks for it. One analyzer uses a decoder at a time.
class SphinxDecoderCache
{
public:
    explicit SphinxDecoderCache(SphinxSpeechEngine::Model model)
        : m_model(std::move(model))
    { }
    ~SphinxDecoderCache()
    {
        if (m_idle)
            ps_free(m_idle);
    }
    Q_DISABLE_COPY_MOVE(SphinxDecoderCache)

    // The cached decoder, or a newly loaded one; null when loading failed.
    ps_decoder_t *acquire()
    {
        // The lock is held through loading, so another thread that asks meanwhile waits. Taking
        // the idle decoder empties the slot, which keeps two analyzers from getting the same one.
        const std::lock_guard lock(m_mutex);
        if (ps_decoder_t *decoder = std::exchange(m_idle, nullptr))
            return decoder;
        const QByteArray hmm = QFile::encodeName(m_model.acousticModel);
        const QByteArray lm = QFile::encodeName(m_model.languageModel);
        const QByteArray dict = QFile::encodeName(m_model.dictionary);
        cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
            "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
        if (!config)
            return nullptr;
        ps_decoder_t *decoder = ps_init(config);
        cmd_ln_free_r(config); // the decoder holds its own reference
        return decoder;
    }

    void release(ps_decoder_t *decoder)
    {
        const std::lock_guard lock(m_mutex);
        // The slot holds one decoder. If an abandoned analyzer still uses A while the next one
        // loads B, whichever comes back first is kept and the other is freed.
        if (!m_idle)
            m_idle = decoder;
        else
            ps_free(decoder);
    }

private:
    const SphinxSpeechEngine::Model m_model;
    std::mutex m_mutex;
    ps_decoder_t *m_idle = nullptr;
};

namespace {

// One second is 16000 frames of one 2-byte sample, or 32000 bytes. decode() reads buffers as int16
// and passes the frame count as the sample count, so it depends on this format.
QAudioFormat sphinxFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

class MissingModelInstallation final : public SpeechModelInstallation
{
    Q_DECLARE_TR_FUNCTIONS(SphinxSpeechEngine)

public:
    explicit MissingModelInstallation(QString package)
        : m_package(std::move(package))
    { }

    QCoro::Task<std::optional<VoiceCaptureError>> downloadAndInstall() override
    {
        co_return VoiceCaptureError::platform(
            tr("The on-device speech model is not installed. Install the package %1 and try again.").arg(m_package));
    }

private:
    QString m_package;
};

class SphinxAnalyzer final : public SpeechAnalyzer
{
    Q_DECLARE_TR_FUNCTIONS(SphinxSpeechEngine)

public:
    explicit SphinxAnalyzer(std::shared_ptr<SphinxDecoderCache> decoders)
        : m_decoders(std::move(decoders))
    { }

    ~SphinxAnalyzer() override
    {
        // Wakes the thread if it is blocked in take(); without this the join could wait forever.
        // The join still lasts as long as a model load or a buffer in progress.
        abandonInput();
        if (m_thread.joinable())
            m_thread.join();
    }

    QCoro::Task<std::optional<VoiceCaptureError>> start(std::shared_ptr<SpeechInputStream> input) override
    {
        const QPointer<SphinxAnalyzer> self(this);
        m_input = std::move(input);
        auto loaded = std::make_shared<QPromise<bool>>();
        QFuture<bool> future = loaded->future();
        loaded->start();
        // The thread holds its own references to the promise, the cache and the stream. It also
        // uses `this`, which stays valid because the destructor joins it.
        m_thread = std::thread([this, loaded, decoders = m_decoders, input = m_input] {
            run(*loaded, *decoders, *input);
        });
        const bool ok = co_await future;
        if (ok || !self)
            co_return std::nullopt;
        co_return VoiceCaptureError::platform(tr("The on-device speech model could not be loaded."));
    }

    QCoro::Task<void> finalizeAndFinish() override
    {
        if (m_input)
            m_input->finish();
        // Without a started thread there is no run() to post the end, and the wait below would
        // never resolve. After a failed load the thread still counts as joinable and run() posts
        // the end itself.
        if (!m_thread.joinable())
            markFinished();
        co_await untilFinished();
    }

    QCoro::Task<void> cancelAndFinishNow() override
    {
        abandonInput();
        if (!m_thread.joinable())
            markFinished();
        co_await untilFinished();
    }

private:
    void abandonInput()
    {
        // The flag goes up before the stream wakes the thread. In the other order decode() could
        // leave its loop, find the flag still false and post a final result.
        m_abandoned = true;
        if (m_input)
            m_input->abandon();
    }

    // Hands a result to the main thread (dropped when the analyzer is gone).
    void post(const QString &text, bool isFinal)
    {
        QMetaObject::invokeMethod(
            this, [this, text, isFinal] { Q_EMIT result(text, isFinal); }, Qt::QueuedConnection);
    }

    static QString hypothesis(ps_decoder_t *decoder)
    {
        qint32 score = 0;
        const char *text = ps_get_hyp(decoder, &score);
        return text ? QString::fromUtf8(text).trimmed() : QString();
    }

    // The decoding thread.
    void run(QPromise<bool> &loaded, SphinxDecoderCache &decoders, SpeechInputStream &input)
    {
        ps_decoder_t *decoder = decoders.acquire();
        // Reported before decoding begins, so start() resolves once the decoder is ready and does
        // not wait for the audio to end.
        loaded.addResult(decoder != nullptr);
        loaded.finish();
        if (decoder) {
            decode(decoder, input);
            decoders.release(decoder);
        }
        // Posted from the same thread to the same object as the results, so it is handled after
        // the last of them. The decoder is back in the cache by then.
        QMetaObject::invokeMethod(this, [this] { markFinished(); }, Qt::QueuedConnection);
    }

    void decode(ps_decoder_t *decoder, SpeechInputStream &input)
    {
        if (ps_start_utt(decoder) < 0)
            return;
        bool inUtterance = false;
        QString shown;
        while (std::optional<AudioBuffer> buffer = input.take()) {
            // take() may have handed out this buffer just before the stream was abandoned.
            if (m_abandoned)
                break;
            const auto *samples = reinterpret_cast<const int16 *>(buffer->data.constData());
            ps_process_raw(decoder, samples, static_cast<size_t>(buffer->frameCount()), FALSE, FALSE);
            const bool inSpeech = ps_get_in_speech(decoder);
            if (inSpeech)
                inUtterance = true;
            // inUtterance remembers that speech was heard. For in-speech readings of no, yes, yes,
            // no, the first buffer posts nothing, the next two post a hypothesis if it changed,
            // and the last posts the final text. Silence before speech therefore yields no
            // results.
            if (inUtterance && !inSpeech) {
                // A pause ends the utterance.
                ps_end_utt(decoder);
                post(hypothesis(decoder), true);
                ps_start_utt(decoder);
                inUtterance = false;
                shown.clear();
            } else if (inUtterance) {
                const QString text = hypothesis(decoder);
                if (text != shown) {
                    shown = text;
                    post(text, false);
                }
            }
        }
        // The input can end in the middle of speech, so the open utterance is closed and its text
        // posted as final. This also happens when nothing was said since the last pause.
        ps_end_utt(decoder);
        if (!m_abandoned)
            post(hypothesis(decoder), true);
    }

    std::shared_ptr<SphinxDecoderCache> m_decoders;
    std::shared_ptr<SpeechInputStream> m_input;
    std::atomic<bool> m_abandoned = false;
    std::thread m_thread;
};

} // namespace

SphinxSpeechEngine::Model SphinxSpeechEngine::systemModel()
{
    const QString root = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    return Model { QStringLiteral("en-US"), root + QStringLiteral("/en-us"), root + QStringLiteral("/en-us.lm.bin"),
        root + QStringLiteral("/cmudict-en-us.dict"), QStringLiteral("pocketsphinx-en-us") };
}

// The cache copies m_model, not the parameter, which has been moved from by then; m_model must
// stay declared before m_decoders.
SphinxSpeechEngine::SphinxSpeechEngine(Model model)
    : m_model(std::move(model))
    , m_decoders(std::make_shared<SphinxDecoderCache>(m_model))
{ }

SphinxSpeechEngine::~SphinxSpeechEngine() = default;

bool SphinxSpeechEngine::isModelInstalled() const
{
    // The disk is looked at on each call, so a package installed while the program runs is
    // noticed.
    return QFileInfo(m_model.acousticModel).isDir() && QFileInfo(m_model.languageModel).isFile()
        && QFileInfo(m_model.dictionary).isFile();
}

QCoro::Task<QStringList> SphinxSpeechEngine::supportedLocales()
{
    co_return QStringList { m_model.locale };
}

QCoro::Task<SpeechEngine::InstallationRequest> SphinxSpeechEngine::installationRequest(QString)
{
    if (isModelInstalled())
        co_return std::shared_ptr<SpeechModelInstallation>();
    co_return std::shared_ptr<SpeechModelInstallation>(std::make_shared<MissingModelInstallation>(m_model.package));
}

QCoro::Task<std::optional<QAudioFormat>> SphinxSpeechEngine::bestAudioFormat(QString)
{
    co_return sphinxFormat();
}

std::unique_ptr<SpeechAnalyzer> SphinxSpeechEngine::makeAnalyzer(const QString &)
{
    // Analyzers share ownership of the cache, so it outlives the engine while one of them still
    // decodes.
    return std::make_unique<SphinxAnalyzer>(m_decoders);
}

} // namespace kelvo
