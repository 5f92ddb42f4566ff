/*
 * Lets a test drive a voice capture step by step without a microphone or a speech model. The
 * engine hands out installations and analyzers set up from its public fields, and the input writes
 * what the recorder does to it into a state owned by the test. A test sets errors and holds gates
 * before the capture reaches the step concerned, then opens the gate, speaks through an analyzer
 * or calls the stored tap.
 */
#pragma once

// Scripted stand-ins for the recogniser and the audio input: every
// asynchronous step resolves at once unless the test holds its gate.

#include "KelvoState/Voice/AudioInput.h"
#include "KelvoState/Voice/SpeechEngine.h"
#include "KelvoState/Voice/SpeechInputStream.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>

namespace kelvo::testing {

// Holds the next call that passes it until open(); later calls pass.
class Gate final : public QObject
{
    Q_OBJECT

public:
    // Call this before the step reaches pass(). Opening is not remembered: open() with nobody
    // waiting is lost, and a hold set earlier still stops the next call.
    void hold() { m_holdNext = true; }
    void open() { Q_EMIT opened(); }

    QCoro::Task<void> pass()
    {
        if (!m_holdNext)
            co_return;
        // Cleared before the wait and not after it, so a second call can pass while the first is
        // still held.
        m_holdNext = false;
        co_await qCoro(this, &Gate::opened);
    }

Q_SIGNALS:
    void opened();

private:
    bool m_holdNext = false;
};

inline QAudioFormat speechFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

class FakeAnalyzer final : public SpeechAnalyzer
{
public:
    Gate startGate;
    std::optional<VoiceCaptureError> startError;
    // Spoken by finalizeAndFinish() before it finishes.
    std::optional<QString> finalOnFinish;
    std::shared_ptr<SpeechInputStream> input;
    bool cancelled = false;
    bool finalized = false;
    // Outlives the analyzer: a recorder deletes an abandoned one later.
    std::shared_ptr<bool> cancelRecord = std::make_shared<bool>(false);

    QCoro::Task<std::optional<VoiceCaptureError>> start(std::shared_ptr<SpeechInputStream> stream) override
    {
        input = stream;
        // The analyzer may be deleted while the gate holds this coroutine, so startError is read
        // only once the pointer is known to be alive.
        const QPointer<FakeAnalyzer> self(this);
        co_await startGate.pass();
        if (!self)
            co_return std::nullopt;
        co_return std::optional<VoiceCaptureError>(startError); // a copy: co_return moves
    }
    QCoro::Task<void> finalizeAndFinish() override
    {
        // The last text goes out before markFinished(), so listeners receive it while the analysis
        // is not yet over.
        finalized = true;
        if (finalOnFinish)
            Q_EMIT result(*finalOnFinish, true);
        markFinished();
        co_await untilFinished();
    }
    QCoro::Task<void> cancelAndFinishNow() override
    {
        // Unlike finalizeAndFinish(), this drops finalOnFinish: a cancelled analysis ends without
        // a last result.
        cancelled = true;
        *cancelRecord = true;
        markFinished();
        co_await untilFinished();
    }

    void say(const QString &text, bool isFinal) { Q_EMIT result(text, isFinal); }
};

class FakeInstallation final : public SpeechModelInstallation
{
public:
    FakeInstallation(Gate &gate, std::optional<VoiceCaptureError> error)
        : m_gate(gate)
        , m_error(std::move(error))
    { }
    QCoro::Task<std::optional<VoiceCaptureError>> downloadAndInstall() override
    {
        co_await m_gate.pass();
        co_return std::optional<VoiceCaptureError>(m_error);
    }

private:
    // Belongs to the engine that made the installation, so the engine has to outlive it.
    Gate &m_gate;
    std::optional<VoiceCaptureError> m_error;
};

class FakeEngine final : public SpeechEngine
{
public:
    // With the defaults each step succeeds: one locale, nothing to install, a usable format and no
    // errors. A test changes only the step it is about.
    QStringList locales { QStringLiteral("en-US") };
    Gate localesGate;
    std::optional<VoiceCaptureError> requestError;
    bool needsInstall = false;
    Gate installGate;
    std::optional<VoiceCaptureError> installError;
    Gate formatGate;
    std::optional<QAudioFormat> format = speechFormat();
    // Set on every analyzer made, in order.
    std::optional<VoiceCaptureError> analyzerStartError;
    // An analyzer's own gate does not exist until makeAnalyzer() runs, so the wish to hold it is
    // noted here and applied there.
    bool holdAnalyzerStart = false;
    // Weak pointers, as the analyzers belong to the caller of makeAnalyzer(). An entry turns null
    // when its analyzer is deleted.
    QList<QPointer<FakeAnalyzer>> analyzers;

    QCoro::Task<QStringList> supportedLocales() override
    {
        co_await localesGate.pass();
        co_return QStringList(locales);
    }
    QCoro::Task<InstallationRequest> installationRequest(QString) override
    {
        // An error wins over needsInstall. Without either, the null pointer stands for nothing to
        // install.
        if (requestError)
            co_return *requestError;
        if (!needsInstall)
            co_return std::shared_ptr<SpeechModelInstallation>();
        co_return std::shared_ptr<SpeechModelInstallation>(
            std::make_shared<FakeInstallation>(installGate, installError));
    }
    QCoro::Task<std::optional<QAudioFormat>> bestAudioFormat(QString) override
    {
        co_await formatGate.pass();
        co_return std::optional<QAudioFormat>(format);
    }
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString &) override
    {
        auto analyzer = std::make_unique<FakeAnalyzer>();
        analyzer->startError = analyzerStartError;
        if (holdAnalyzerStart)
            analyzer->startGate.hold();
        analyzers << analyzer.get();
        return analyzer;
    }
};

// The input's state is kept outside it, so the test can read it after the
// recorder (which owns the input) is gone.
struct FakeInputState
{
    Gate permissionGate;
    bool granted = true;
    QAudioFormat format = speechFormat();
    std::optional<QString> startError;
    AudioInput::TapHandler tap;
    bool running = false;
    int starts = 0;
};

class FakeInput final : public AudioInput
{
public:
    explicit FakeInput(FakeInputState &state)
        : m_state(state)
    { }

    QCoro::Task<bool> requestPermission() override
    {
        co_await m_state.permissionGate.pass();
        co_return bool(m_state.granted);
    }
    QAudioFormat format() const override { return m_state.format; }
    // The test plays the microphone by calling the stored handler, which is empty before this call
    // and after removeTap().
    void installTap(int, TapHandler handler) override { m_state.tap = std::move(handler); }
    void removeTap() override { m_state.tap = nullptr; }
    std::optional<QString> start() override
    {
        // Counts attempts, so a start that fails is included although running is not set.
        ++m_state.starts;
        if (m_state.startError)
            return m_state.startError;
        m_state.running = true;
        return std::nullopt;
    }
    void stop() override { m_state.running = false; }

private:
    FakeInputState &m_state;
};

// Runs a task without waiting for it; `out` receives its value.
template<typename T>
QCoro::Task<void> launch(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

} // namespace kelvo::testing

namespace QTest {
// The description, in failure messages.
inline char *toString(const std::optional<kelvo::VoiceCaptureError> &error)
{
    // QTest frees the returned text with delete[], so it must be a copy made by qstrdup. The copy
    // is taken while the temporary behind qPrintable still exists.
    return qstrdup(error ? qPrintable(error->errorDescription()) : "no error");
}
} // namespace QTest
