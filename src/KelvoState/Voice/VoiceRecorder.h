#pragma once

#include "KelvoState/Voice/VoiceCaptureError.h"

#include <QAudioFormat>
#include <QLocale>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

namespace kelvo {

class AudioInput;
class SpeechAnalyzer;
class SpeechEngine;
class SpeechInputStream;

// Turns speech at the audio input into text on this computer: checks that the
// current locale can be transcribed, has the speech model installed, feeds the
// input's audio through a converter into a SpeechAnalyzer and publishes the
// recognised text while the user speaks, the final part and the latest
// volatile guess apart. stop() lets the recogniser finish the last words and
// returns the whole transcript.
//
// One recorder serves any number of captures one after another. Every start()
// and cancel() raises `generation`; a set-up step that finds it changed gives
// up. Everything a capture makes (the tap, the input stream, the analyzer and
// its result connections) belongs to that capture, so a start() that wakes up
// after being overtaken releases only its own and never a newer capture's.
//
// Main thread only. The tap handler runs on the input's thread and touches
// nothing of the recorder. Destroying the recorder during a start() or stop()
// is safe: the pending call gives up without touching it.
class VoiceRecorder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoiceRecorder)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isDownloadingModel READ isDownloadingModel NOTIFY downloadingModelChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)

public:
    enum class Phase { idle, preparing, recording, stopping };
    Q_ENUM(Phase)

    // The buffer size of the tap, in frames of the input's format.
    static constexpr int tapBufferFrames = 4096;

    VoiceRecorder(std::shared_ptr<SpeechEngine> engine, std::unique_ptr<AudioInput> input,
        QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // The locale to transcribe; the system's unless set. The C locale counts
    // as American English ("en-US"), as it does for formatting.
    void setLocale(const QLocale &locale) { m_locale = locale; }
    const QLocale &locale() const { return m_locale; }
    // "en-US" for en_US: QLocale::name() with a hyphen (bcp47Name() drops
    // the territory of a locale's default one and would give "en").
    static QString localeTag(const QLocale &locale);
    // The locale's name in its own language, "Deutsch (Deutschland)".
    static QString displayName(const QLocale &locale);

    Phase phase() const { return m_phase; }
    bool isDownloadingModel() const { return m_downloads > 0; }
    const QString &finalizedTranscript() const { return m_finalized; }
    const QString &volatileTranscript() const { return m_volatile; }
    // Both transcripts joined, trimmed at both ends. Recognisers hand out
    // words without the space before them, so a space goes between two
    // pieces that neither ends nor starts with one.
    QString transcript() const;
    qint64 generation() const { return m_generation; }

    // Begins a capture. Resolves with no error once the input is being
    // transcribed (phase recording), or quietly when the capture was
    // cancelled during its set-up (by cancel(), or by `callerStop`, after
    // which the phase returns to idle); with the error when the set-up fails
    // (the phase returns to idle unless a newer capture has begun). Outside
    // idle it resolves at once and changes nothing.
    QCoro::Task<std::optional<VoiceCaptureError>> start(std::stop_token callerStop = {});
    // Ends a recording, waits for the last results and returns the
    // transcript, which both transcripts keep until the next capture or
    // cancel(). Outside recording it returns the transcript at once.
    QCoro::Task<QString> stop();
    // Abandons a capture that is being prepared or recorded and clears the
    // transcript; in idle and stopping it does nothing.
    void cancel();

Q_SIGNALS:
    void phaseChanged();
    void downloadingModelChanged();
    void transcriptChanged();

private:
    struct Capture;
    enum class SetUp { ready, cancelled, failed };
    struct SetUpOutcome
    {
        SetUp state = SetUp::ready;
        std::optional<VoiceCaptureError> error;
    };

    QCoro::Task<SetUpOutcome> prepareCapture(std::shared_ptr<Capture> capture, std::stop_token callerStop);
    void consumeResult(const Capture &capture, const QString &text, bool isFinal);
    void stopAudio(Capture &capture);
    void tearDown(std::shared_ptr<Capture> capture, bool clearTranscripts);

    void setPhase(Phase phase);
    void setGeneration(qint64 generation);
    void setTranscripts(const QString &finalized, const QString &volatileText);
    void endDownload();

    std::shared_ptr<SpeechEngine> m_engine;
    std::unique_ptr<AudioInput> m_input; // constant for the recorder's life
    QLocale m_locale;
    Phase m_phase = Phase::idle;
    int m_downloads = 0;
    QString m_finalized;
    QString m_volatile;
    qint64 m_generation = 0;
    // The capture whose resources the recorder holds, and the capture that
    // owns the input's tap.
    std::shared_ptr<Capture> m_capture;
    qint64 m_tapOwner = 0;
};

} // namespace kelvo
