/*
 * Runs one voice capture at a time, from set-up to transcript. start() has prepareCapture() obtain
 * permission, model and format, start an analyzer and only then the audio. Audio flows from the
 * input's tap through the converter into the stream the analyzer reads; results return through
 * consumeResult() into a finalized and a volatile text. stop() drains that path and keeps the
 * transcript, while cancel() abandons it and clears the text. Both start() and cancel() raise the
 * generation, which is how a set-up resuming from a wait learns that it has been overtaken.
 */
#include "KelvoState/Voice/VoiceRecorder.h"

#include "KelvoState/Voice/AudioConverter.h"
#include "KelvoState/Voice/AudioInput.h"
#include "KelvoState/Voice/SpeechEngine.h"
#include "KelvoState/Voice/SpeechInputStream.h"

#include <QPointer>

namespace kelvo {

namespace {

// stop() can let go of the analyzer while resuming from its finished() signal, where an immediate
// delete could destroy an object still on the call stack.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
using AnalyzerHandle = std::unique_ptr<SpeechAnalyzer, DeleteLater>;

// Abandons an analyzer that no capture holds any more and releases it once it
// has finished.
QCoro::Task<void> abandon(AnalyzerHandle analyzer)
{
    // The coroutine's parameter owns the analyzer, so it stays alive through the wait although
    // tearDown() drops the returned task.
    co_await analyzer->cancelAndFinishNow();
}

// `a` and `b` with a space between them unless either is empty or the
// boundary already has white space.
QString joinSpoken(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // "hello" and "world" give "hello world", while "hello " and "world" are joined as they are.
    // back() and front() need the empty cases handled first.
    if (a.back().isSpace() || b.front().isSpace())
        return a + b;
    return a + QLatin1Char(' ') + b;
}

} // namespace

// What one capture owns. It is shared between m_capture and the running coroutines, so it survives
// a cancel() that happens during one of their waits.
struct VoiceRecorder::Capture
{
    explicit Capture(qint64 generation)
        : generation(generation)
    { }

    const qint64 generation;
    AnalyzerHandle analyzer;
    std::shared_ptr<SpeechInputStream> input;
    // Shared with the tap, which uses it on the input's delivery thread
    // while the input runs.
    std::shared_ptr<AudioConverter> converter;
    QList<QMetaObject::Connection> connections;
};

VoiceRecorder::VoiceRecorder(std::shared_ptr<SpeechEngine> engine, std::unique_ptr<AudioInput> input, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_input(std::move(input))
{ }

VoiceRecorder::~VoiceRecorder()
{
    // The analyzer is deleted later, by the event loop, so its results are cut off before the
    // members that consumeResult() uses go away.
    if (m_capture) {
        for (const QMetaObject::Connection &connection : std::as_const(m_capture->connections))
            disconnect(connection);
    }
}

QString VoiceRecorder::localeTag(const QLocale &locale)
{
    // The C locale names no language to look up. Other names only change their separator: "de_DE"
    // becomes "de-DE", the form the engine lists.
    if (locale.language() == QLocale::C)
        return QStringLiteral("en-US");
    QString tag = locale.name();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    return tag;
}

// German for Germany gives "Deutsch (Deutschland)"; without a native language name the plain
// locale name is used.
QString VoiceRecorder::displayName(const QLocale &locale)
{
    const QString language = locale.nativeLanguageName();
    if (language.isEmpty())
        return locale.name();
    const QString territory = locale.nativeTerritoryName();
    if (territory.isEmpty())
        return language;
    return language + QStringLiteral(" (") + territory + QLatin1Char(')');
}

QString VoiceRecorder::transcript() const
{
    return joinSpoken(m_finalized, m_volatile).trimmed();
}

QCoro::Task<std::optional<VoiceCaptureError>> VoiceRecorder::start(std::stop_token callerStop)
{
    if (m_phase != Phase::idle)
        co_return std::nullopt;
    const QPointer<VoiceRecorder> self(this);
    // The new number is stored locally before phaseChanged() goes out, so a handler that calls
    // cancel() at once is noticed as well.
    setGeneration(m_generation + 1);
    const qint64 generation = m_generation;
    setPhase(Phase::preparing);

    auto capture = std::make_shared<Capture>(generation);
    const SetUpOutcome outcome = co_await prepareCapture(capture, std::move(callerStop));
    if (!self)
        co_return outcome.error;
    // If start() raised the generation to 5 and cancel() then made it 6, this set-up is no longer
    // current. It then releases its own capture but leaves the phase and the transcripts, which
    // may belong to a newer one.
    const bool current = m_generation == generation;
    switch (outcome.state) {
    case SetUp::ready:
        if (current)
            setPhase(Phase::recording);
        else
            tearDown(capture, false);
        co_return std::nullopt;
    case SetUp::cancelled:
        tearDown(capture, current);
        // A caller that gave up leaves nothing half-prepared behind.
        if (current)
            setPhase(Phase::idle);
        co_return std::nullopt;
    case SetUp::failed:
        tearDown(capture, current);
        if (current)
            setPhase(Phase::idle);
        co_return outcome.error;
    }
    co_return outcome.error;
}

QCoro::Task<VoiceRecorder::SetUpOutcome> VoiceRecorder::prepareCapture(
    std::shared_ptr<Capture> capture, std::stop_token callerStop)
{
    // The recorder may be destroyed or overtaken during each wait below, so `self` is checked
    // before a member is touched. The engine is held locally for the same reason.
    const QPointer<VoiceRecorder> self(this);
    const std::shared_ptr<SpeechEngine> engine = m_engine;
    const qint64 generation = capture->generation;
    const auto overtaken = [&] { return !self || m_generation != generation; };
    const auto failed = [](VoiceCaptureError error) { return SetUpOutcome { SetUp::failed, std::move(error) }; };
    const SetUpOutcome cancelled { SetUp::cancelled, std::nullopt };

    const bool granted = co_await m_input->requestPermission();
    if (!self)
        co_return cancelled;
    if (!granted)
        co_return failed(VoiceCaptureError::microphoneDenied());
    if (callerStop.stop_requested() || overtaken())
        co_return cancelled;

    // Copied once, so the tag and the name in the error agree even if m_locale changes during the
    // wait.
    const QLocale locale = m_locale;
    const QString tag = localeTag(locale);
    const QStringList supported = co_await engine->supportedLocales();
    if (overtaken())
        co_return cancelled;
    // The exact tag: another region of the same language is another model.
    if (!supported.contains(tag))
        co_return failed(VoiceCaptureError::localeNotSupported(displayName(locale)));

    SpeechEngine::InstallationRequest request = co_await engine->installationRequest(tag);
    if (!self)
        co_return cancelled;
    if (!request.ok())
        co_return failed(request.error());
    if (const std::shared_ptr<SpeechModelInstallation> installation = request.value()) {
        // A cancelled set-up sees its installation through, so a newer one can overlap it. The
        // count then goes 1, 2, 1, 0, and the signal is sent only on reaching 1 from 0 and on
        // returning to 0.
        if (++m_downloads == 1)
            Q_EMIT downloadingModelChanged();
        const std::optional<VoiceCaptureError> error = co_await installation->downloadAndInstall();
        if (!self)
            co_return cancelled;
        endDownload();
        if (error)
            co_return failed(*error);
    }
    if (overtaken())
        co_return cancelled;

    const std::optional<QAudioFormat> format = co_await engine->bestAudioFormat(tag);
    if (!self)
        co_return cancelled;
    if (!format)
        co_return failed(VoiceCaptureError::audioFormatUnavailable());
    if (overtaken())
        co_return cancelled;

    setTranscripts({}, {});
    // Until this point cancel() finds no capture to tear down; it raises the generation, and the
    // set-up ends itself at its next check.
    m_capture = capture;
    capture->analyzer = AnalyzerHandle(engine->makeAnalyzer(tag).release());
    SpeechAnalyzer *analyzer = capture->analyzer.get();
    // A plain pointer, because a shared one in the connection would form a cycle: the capture owns
    // the analyzer that the connection belongs to. consumeResult() only compares the address.
    const Capture *owner = capture.get();
    capture->connections << connect(analyzer, &SpeechAnalyzer::result, this,
        [this, owner](const QString &text, bool isFinal) { consumeResult(*owner, text, isFinal); });
    capture->input = std::make_shared<SpeechInputStream>();

    const std::optional<VoiceCaptureError> startError = co_await analyzer->start(capture->input);
    if (!self)
        co_return cancelled;
    if (startError)
        co_return failed(*startError);
    if (overtaken())
        co_return cancelled;

    // No waits from here on: a set-up that gets this far is complete.
    std::shared_ptr<AudioConverter> converter = AudioConverter::make(m_input->format(), *format);
    if (!converter)
        co_return failed(VoiceCaptureError::audioFormatUnavailable());
    capture->converter = converter;
    // Runs on the delivery thread, so it holds its own references to the converter and the stream
    // and touches no member of the recorder.
    m_input->installTap(tapBufferFrames, [converter, stream = capture->input](const AudioBuffer &buffer) {
        // A buffer that cannot be converted is dropped; the capture goes on.
        if (std::optional<AudioBuffer> converted = converter->convert(buffer))
            stream->yield(std::move(*converted));
    });
    // Set before the input starts, so that a failed start also has its tap removed by stopAudio().
    m_tapOwner = generation;
    if (const std::optional<QString> error = m_input->start())
        co_return failed(VoiceCaptureError::platform(*error));
    co_return SetUpOutcome {};
}

void VoiceRecorder::consumeResult(const Capture &capture, const QString &text, bool isFinal)
{
    // Volatile results "hel" and "hello" replace each other; a final "hello world" is then
    // appended to the finalized text and clears the volatile one. Results of a capture that is no
    // longer the current one are dropped.
    if (m_capture.get() != &capture)
        return;
    if (isFinal)
        setTranscripts(joinSpoken(m_finalized, text), {});
    else
        setTranscripts(m_finalized, text);
}

QCoro::Task<QString> VoiceRecorder::stop()
{
    if (m_phase != Phase::recording)
        co_return transcript();
    const QPointer<VoiceRecorder> self(this);
    setPhase(Phase::stopping);
    const std::shared_ptr<Capture> capture = m_capture;
    if (capture) {
        // Finishes the stream, which finalizeAndFinish() requires. The result connection stays up
        // during the wait, so the last words still reach the transcript.
        stopAudio(*capture);
        if (SpeechAnalyzer *analyzer = capture->analyzer.get())
            co_await analyzer->finalizeAndFinish();
        if (!self)
            co_return QString();
        // finished() comes after the last result: everything is applied.
        for (const QMetaObject::Connection &connection : std::as_const(capture->connections))
            disconnect(connection);
        capture->connections.clear();
        capture->analyzer.reset();
        if (m_capture == capture)
            m_capture.reset();
    }
    setPhase(Phase::idle);
    co_return transcript();
}

void VoiceRecorder::cancel()
{
    if (m_phase != Phase::preparing && m_phase != Phase::recording)
        return;
    // Raised before the signals below go out, so a waiting set-up counts as overtaken whatever
    // their handlers do.
    setGeneration(m_generation + 1);
    tearDown(m_capture, true);
    setPhase(Phase::idle);
}

void VoiceRecorder::stopAudio(Capture &capture)
{
    // The input is shared by successive captures, and this check keeps an overtaken one from
    // stopping its successor's audio. The order matters: the converter is flushed only after the
    // input has stopped using it, and before finish(), after which the stream ignores new buffers.
    if (m_tapOwner == capture.generation) {
        m_input->stop();
        m_input->removeTap();
        m_tapOwner = 0;
        // The tap is done with the converter; the last words are still in
        // its rate conversion, which runs some milliseconds behind.
        if (capture.converter && capture.input) {
            if (std::optional<AudioBuffer> rest = capture.converter->finish(); rest && !rest->data.isEmpty())
                capture.input->yield(std::move(*rest));
        }
    }
    capture.converter.reset();
    if (capture.input) {
        capture.input->finish();
        capture.input.reset();
    }
}

// Takes the pointer by value, since cancel() passes m_capture, which is reset here. An overtaken
// start() may tear down the same capture again and then finds its parts already released.
void VoiceRecorder::tearDown(std::shared_ptr<Capture> capture, bool clearTranscripts)
{
    if (capture) {
        stopAudio(*capture);
        for (const QMetaObject::Connection &connection : std::as_const(capture->connections))
            disconnect(connection);
        capture->connections.clear();
        if (capture->analyzer)
            abandon(std::move(capture->analyzer));
        if (m_capture == capture)
            m_capture.reset();
    }
    if (clearTranscripts)
        setTranscripts({}, {});
}

void VoiceRecorder::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    // Stored before the signal, so handlers read the new phase.
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void VoiceRecorder::setGeneration(qint64 generation)
{
    m_generation = generation;
}

void VoiceRecorder::setTranscripts(const QString &finalized, const QString &volatileText)
{
    const QString before = transcript();
    // Compares the parts as well as the joined text: when a volatile "hello" becomes final, the
    // transcript reads the same but the signal is still sent.
    const bool changed = finalized != m_finalized || volatileText != m_volatile;
    m_finalized = finalized;
    m_volatile = volatileText;
    if (changed || transcript() != before)
        Q_EMIT transcriptChanged();
}

void VoiceRecorder::endDownload()
{
    // Pairs with the increment in prepareCapture(), after a failed installation too.
    if (--m_downloads == 0)
        Q_EMIT downloadingModelChanged();
}

} // namespace kelvo
