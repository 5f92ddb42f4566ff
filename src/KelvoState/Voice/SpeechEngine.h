#pragma once

#include "KelvoState/Voice/VoiceCaptureError.h"
#include "PersistenceKit/Result.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kelvo {

class SpeechInputStream;

// A pending installation of a speech model.
class SpeechModelInstallation
{
public:
    virtual ~SpeechModelInstallation() = default;
    // Installs the model; an error when it could not be installed.
    virtual QCoro::Task<std::optional<VoiceCaptureError>> downloadAndInstall() = 0;
};

// One recognition run over the audio of one capture. Results arrive on the
// main thread through result(): volatile ones (the recogniser's current
// guess for the words being spoken, replaced by the next) and final ones (an
// utterance that has ended, by a pause or by the end of the input). After the
// last result comes finished(), exactly once, whether the run finished, was
// abandoned or failed.
//
// Main thread only. Owned by its recorder; destroy it with deleteLater()
// (a handler of its own signal may release it).
class SpeechAnalyzer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeechAnalyzer)

public:
    SpeechAnalyzer() = default;

    // Starts analysing `input`; resolves once the recogniser takes audio,
    // with an error when it cannot run. Called at most once.
    virtual QCoro::Task<std::optional<VoiceCaptureError>> start(std::shared_ptr<SpeechInputStream> input) = 0;
    // Delivers the results for all input written before the stream was
    // finished, then ends; resolves after finished(). The caller finishes
    // the stream first.
    virtual QCoro::Task<void> finalizeAndFinish() = 0;
    // Abandons the analysis (no further results); resolves after finished().
    virtual QCoro::Task<void> cancelAndFinishNow() = 0;

    bool hasFinished() const { return m_finished; }

Q_SIGNALS:
    void result(const QString &text, bool isFinal);
    void finished();

protected:
    // Emits finished() the first time.
    void markFinished();
    // Resolves once finished() has been emitted.
    QCoro::Task<void> untilFinished();

private:
    bool m_finished = false;
};

// The on-device recogniser: which locales it can transcribe, the model it
// needs for one, the audio it wants, and the analyzers that do the work.
// Locales are BCP-47 tags ("en-US"). Main thread only.
class SpeechEngine
{
public:
    using InstallationRequest = Result<std::shared_ptr<SpeechModelInstallation>, VoiceCaptureError>;

    virtual ~SpeechEngine() = default;

    virtual QCoro::Task<QStringList> supportedLocales() = 0;
    // A null installation when the model for `locale` is on the device.
    virtual QCoro::Task<InstallationRequest> installationRequest(QString locale) = 0;
    // The format the analyzers of `locale` want their input in, or none.
    virtual QCoro::Task<std::optional<QAudioFormat>> bestAudioFormat(QString locale) = 0;
    virtual std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString &locale) = 0;
};

} // namespace kelvo
