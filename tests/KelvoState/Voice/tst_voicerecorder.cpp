/*
 * Drives a real VoiceRecorder against a scripted speech engine and audio input, and checks its
 * phases, transcript, generation counter and clean-up. A Rig joins the three: a test sets faults
 * or closes gates on the fakes, starts the recorder, then reads back what reached the fakes. With
 * a gate held, the start runs as a launched coroutine, so the test can cancel, stop or start again
 * while the first set-up is suspended, and then open the gate. Gates and faults must be in place
 * before the start they are meant to affect.
 */
#include "FakeSpeech.h"
#include "KelvoState/Voice/VoiceRecorder.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace kelvo;
using namespace kelvo::testing;
using Phase = VoiceRecorder::Phase;
using StartOutcome = std::optional<VoiceCaptureError>;

// Where a set-up can be held open.
enum class HoldPoint { permission, locales, install, format, analyzerStart };
// Makes the enum usable as a column type in the test tables. The macro has to stand at global
// scope, which is why the enum is declared ahead of the unnamed namespace.
Q_DECLARE_METATYPE(HoldPoint)

namespace {

// One recorder with its fakes. The recorder is declared last and so destroyed first, while the
// input state its FakeInput works on still exists.
struct Rig
{
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    FakeInputState input;
    std::unique_ptr<VoiceRecorder> recorder;

    Rig()
    {
        recorder = std::make_unique<VoiceRecorder>(engine, std::make_unique<FakeInput>(input));
        // A fixed locale keeps the tests independent of the machine's own language settings.
        recorder->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Blocks until the coroutine has finished, with the event loop running meanwhile. Behind a
    // held gate it would not return, so those tests use launch() instead.
    StartOutcome start() { return QCoro::waitFor(recorder->start()); }
    QString stop() { return QCoro::waitFor(recorder->stop()); }
    FakeAnalyzer *analyzer(int index = -1) const
    {
        // A negative index picks the newest analyzer. With none made yet the index becomes 0 - 1 =
        // -1, and value() answers an out-of-range index with a null pointer rather than asserting.
        return engine->analyzers.value(index < 0 ? engine->analyzers.size() - 1 : index);
    }
};

// Closes one gate before the start under test. The cases stand in the order in which the set-up
// reaches them.
void hold(Rig &rig, HoldPoint point)
{
    switch (point) {
    case HoldPoint::permission:
        rig.input.permissionGate.hold();
        break;
    case HoldPoint::locales:
        rig.engine->localesGate.hold();
        break;
    case HoldPoint::install:
        // The install gate is reached only when the engine reports a missing model, so holding it
        // needs this flag as well.
        rig.engine->needsInstall = true;
        rig.engine->installGate.hold();
        break;
    case HoldPoint::format:
        rig.engine->formatGate.hold();
        break;
    case HoldPoint::analyzerStart:
        // The analyzer does not exist yet, so the wish to hold is left with the engine. The gate
        // itself belongs to the analyzer, which is why release() has to be given that object.
        rig.engine->holdAnalyzerStart = true;
        break;
    }
}

// Opens the gate a held set-up waits at, and stops holding there.
void release(Rig &rig, HoldPoint point, FakeAnalyzer *heldAnalyzer)
{
    switch (point) {
    case HoldPoint::permission:
        rig.input.permissionGate.open();
        break;
    case HoldPoint::locales:
        rig.engine->localesGate.open();
        break;
    case HoldPoint::install:
        rig.engine->installGate.open();
        break;
    case HoldPoint::format:
        rig.engine->formatGate.open();
        break;
    case HoldPoint::analyzerStart:
        // On a null analyzer this records a failure and returns from release() only; the calling
        // test goes on to its next check.
        QVERIFY(heldAnalyzer);
        heldAnalyzer->startGate.open();
        break;
    }
}

} // namespace

// Each private slot is a test, and a slot with the same name plus _data fills its table of rows.
// Tests that need a recorder build their own Rig, so no capture or gate carries over from one to
// the next.
class TestVoiceRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A second start while recording gives the same empty outcome as a successful one. That it did
    // nothing shows only in the counters: still one generation, one analyzer, one input start and
    // two phase changes.
    void startRecordsAndIgnoresSecondStart()
    {
        Rig rig;
        QSignalSpy phases(rig.recorder.get(), &VoiceRecorder::phaseChanged);
        QCOMPARE(rig.start(), StartOutcome());
        QCOMPARE(rig.recorder->phase(), Phase::recording);
        QCOMPARE(phases.count(), 2); // preparing, recording
        QCOMPARE(rig.recorder->generation(), 1);
        QVERIFY(rig.input.running);
        QVERIFY(rig.input.tap);

        QCOMPARE(rig.start(), StartOutcome());
        QCOMPARE(rig.recorder->generation(), 1);
        QCOMPARE(rig.engine->analyzers.size(), 1);
        QCOMPARE(rig.input.starts, 1);
        QCOMPARE(phases.count(), 2);
    }

    void stopOutsideRecordingReturnsTranscript()
    {
        Rig rig;
        QCOMPARE(rig.stop(), QString());
        QCOMPARE(rig.recorder->phase(), Phase::idle);

        // In preparing, stop neither ends the set-up nor changes the phase.
        rig.input.permissionGate.hold();
        // Two layers of optional: the outer one is empty while the coroutine is still suspended,
        // the inner one is empty when start() ended without an error. QTRY_VERIFY(started)
        // therefore waits for the end, whatever the outcome was.
        std::optional<StartOutcome> started;
        launch(rig.recorder->start(), &started);
        QCOMPARE(rig.recorder->phase(), Phase::preparing);
        QCOMPARE(rig.stop(), QString());
        QCOMPARE(rig.recorder->phase(), Phase::preparing);
        rig.input.permissionGate.open();
        QTRY_VERIFY(started);
        QCOMPARE(rig.recorder->phase(), Phase::recording);
    }

    void stopFinishesTheLastWords()
    {
        Rig rig;
        // The outcome holds an error or nothing, so the negation reads as "started without error".
        QVERIFY(!rig.start());
        FakeAnalyzer *analyzer = rig.analyzer();
        // Sharing ownership of the stream lets the test look at it after the recorder has let go
        // of its capture.
        const std::shared_ptr<SpeechInputStream> stream = analyzer->input;
        analyzer->say(QStringLiteral("buy mil"), false);
        QCOMPARE(rig.recorder->transcript(), QStringLiteral("buy mil"));
        // The last final result arrives only while stop() is finishing the analyzer. It must
        // replace the volatile "buy mil", giving "buy milk" and not "buy mil buy milk", and stop()
        // has to wait for it before returning.
        analyzer->finalOnFinish = QStringLiteral("buy milk");

        QCOMPARE(rig.stop(), QStringLiteral("buy milk"));
        QCOMPARE(rig.recorder->phase(), Phase::idle);
        // Stopping finalizes the analyzer and cancelling abandons it; the two flags tell which way
        // the capture ended.
        QVERIFY(analyzer->finalized);
        QVERIFY(!analyzer->cancelled);
        QVERIFY(!rig.input.running);
        QVERIFY(!rig.input.tap);
        QVERIFY(stream->isFinished());
        // The text stays until the next capture.
        QCOMPARE(rig.recorder->finalizedTranscript(), QStringLiteral("buy milk"));
        QCOMPARE(rig.recorder->volatileTranscript(), QString());

        QVERIFY(!rig.start());
        QCOMPARE(rig.recorder->transcript(), QString());
        // Only the two starts have counted here: stop() leaves the generation as it is, unlike
        // cancel() during a capture.
        QCOMPARE(rig.recorder->generation(), 2);
    }

    void tapHandsConvertedAudioToTheRecogniser()
    {
        Rig rig;
        rig.input.format.setSampleRate(48000);
        rig.input.format.setChannelCount(2);
        rig.input.format.setSampleFormat(QAudioFormat::Float);
        QVERIFY(!rig.start());
        const std::shared_ptr<SpeechInputStream> stream = rig.analyzer()->input;
        // A frame is two channels of 4-byte floats, 8 bytes, so this buffer holds exactly
        // tapBufferFrames frames. The 3 bytes of the next buffer do not make up even one.
        AudioBuffer captured { rig.input.format, QByteArray(VoiceRecorder::tapBufferFrames * 8, '\0') };
        rig.input.tap(captured);
        rig.input.tap(AudioBuffer { rig.input.format, QByteArray(3, '\0') }); // a partial frame is dropped
        // Stopping hands over what the rate conversion still holds.
        rig.stop();
        QVERIFY(stream->isFinished());
        qint64 frames = 0;
        // Drained only after stop(), so that the tail released by the rate conversion is counted
        // too.
        while (const std::optional<AudioBuffer> converted = stream->take()) {
            QCOMPARE(converted->format, speechFormat());
            frames += converted->frameCount();
        }
        // The recogniser's rate is a third of 48 kHz, so 4800 captured frames, for example, would
        // have to come out as 1600. One frame either way is allowed for rounding in the
        // conversion.
        QVERIFY2(qAbs(frames - VoiceRecorder::tapBufferFrames / 3) <= 1, qPrintable(QString::number(frames)));
    }

    void cancelAbandonsTheCapture()
    {
        Rig rig;
        QVERIFY(!rig.start());
        FakeAnalyzer *analyzer = rig.analyzer();
        const std::shared_ptr<SpeechInputStream> stream = analyzer->input;
        analyzer->say(QStringLiteral("hello"), true);
        rig.recorder->cancel();
        QCOMPARE(rig.recorder->phase(), Phase::idle);
        // The start made it 1 and the cancel 2. In idle a further cancel must leave it at 2, as
        // the end of this test checks.
        QCOMPARE(rig.recorder->generation(), 2);
        QCOMPARE(rig.recorder->transcript(), QString());
        QVERIFY(!rig.input.running);
        QVERIFY(!rig.input.tap);
        QVERIFY(stream->isFinished());
        QVERIFY(analyzer->cancelled);
        // Late results of the abandoned analyzer are not applied.
        analyzer->say(QStringLiteral("late"), true);
        QCOMPARE(rig.recorder->transcript(), QString());

        // In idle, cancel does nothing.
        rig.recorder->cancel();
        QCOMPARE(rig.recorder->generation(), 2);
    }

    void cancelDuringPermission_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("then granted") << true;
        QTest::newRow("then refused") << false;
    }
    // The cancel takes effect at once, while the permission request is still pending. The answer
    // then arrives at a start that has been given up, which must not go on to make an analyzer or
    // open the input.
    void cancelDuringPermission()
    {
        QFETCH(bool, granted);
        Rig rig;
        rig.input.permissionGate.hold();
        rig.input.granted = granted;
        std::optional<StartOutcome> started;
        launch(rig.recorder->start(), &started);
        QCOMPARE(rig.recorder->phase(), Phase::preparing);
        rig.recorder->cancel();
        QCOMPARE(rig.recorder->phase(), Phase::idle);
        QCOMPARE(rig.recorder->transcript(), QString());

        rig.input.permissionGate.open();
        QTRY_VERIFY(started);
        // A refusal is still reported to the caller after the cancel, whereas a grant ends the
        // abandoned start with no error.
        if (granted)
            QCOMPARE(*started, StartOutcome());
        else
            QCOMPARE(*started, StartOutcome(VoiceCaptureError::microphoneDenied()));
        QCOMPARE(rig.recorder->phase(), Phase::idle);
        QVERIFY(rig.engine->analyzers.isEmpty());
        QCOMPARE(rig.input.starts, 0);
    }

    // Cancelling ends the capture but not the installation under way, so the phase returns to idle
    // while the flag stays up until the install gate opens.
    void cancelDuringModelInstallKeepsTheDownloadFlag()
    {
        Rig rig;
        hold(rig, HoldPoint::install);
        QSignalSpy flag(rig.recorder.get(), &VoiceRecorder::downloadingModelChanged);
        std::optional<StartOutcome> started;
        launch(rig.recorder->start(), &started);
        QVERIFY(rig.recorder->isDownloadingModel());
        rig.recorder->cancel();
        QCOMPARE(rig.recorder->phase(), Phase::idle);
        QVERIFY(rig.recorder->isDownloadingModel());

        rig.engine->installGate.open();
        QTRY_VERIFY(started);
        QCOMPARE(*started, StartOutcome());
        QVERIFY(!rig.recorder->isDownloadingModel());
        // Up once and down once: the cancel in between must not send a change of its own.
        QCOMPARE(flag.count(), 2);
        QVERIFY(rig.engine->analyzers.isEmpty());
    }

    void modelOnTheDeviceIsNotDownloaded()
    {
        Rig rig;
        QSignalSpy flag(rig.recorder.get(), &VoiceRecorder::downloadingModelChanged);
        QVERIFY(!rig.start());
        // The spy would also catch a flag that rose and fell again within start(), which reading
        // the flag afterwards would miss.
        QCOMPARE(flag.count(), 0);

        // With a download, the flag is up exactly while it runs.
        Rig installing;
        hold(installing, HoldPoint::install);
        std::optional<StartOutcome> started;
        launch(installing.recorder->start(), &started);
        QVERIFY(installing.recorder->isDownloadingModel());
        QCOMPARE(installing.recorder->phase(), Phase::preparing);
        installing.engine->installGate.open();
        QTRY_VERIFY(started);
        QVERIFY(!installing.recorder->isDownloadingModel());
        QCOMPARE(installing.recorder->phase(), Phase::recording);
    }

    // The rows follow the order of the set-up. analyzerMade says whether the failure comes after
    // an analyzer was created, in which case there is one to clean up.
    void setUpFailures_data()
    {
        // The lambdas below capture this by value because they run in the test function, after
        // this one has returned.
        const VoiceCaptureError platform = VoiceCaptureError::platform(QStringLiteral("device busy"));
        QTest::addColumn<std::function<void(Rig &)>>("script");
        QTest::addColumn<VoiceCaptureError>("expected");
        QTest::addColumn<bool>("analyzerMade");

        QTest::newRow("microphone refused") << std::function<void(Rig &)>([](Rig &rig) { rig.input.granted = false; })
                                            << VoiceCaptureError::microphoneDenied() << false;
        // The language alone is not enough: the region has to match as well, and the error names
        // the locale in its own language.
        QTest::newRow("other region of a supported language")
            << std::function<void(Rig &)>(
                   [](Rig &rig) { rig.recorder->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)); })
            << VoiceCaptureError::localeNotSupported(QStringLiteral("British English (United Kingdom)")) << false;
        QTest::newRow("installation request fails")
            << std::function<void(Rig &)>([platform](Rig &rig) { rig.engine->requestError = platform; }) << platform
            << false;
        QTest::newRow("download fails") << std::function<void(Rig &)>([platform](Rig &rig) {
            rig.engine->needsInstall = true;
            rig.engine->installError = platform;
        }) << platform << false;
        QTest::newRow("no recogniser format")
            << std::function<void(Rig &)>([](Rig &rig) { rig.engine->format.reset(); })
            << VoiceCaptureError::audioFormatUnavailable() << false;
        QTest::newRow("analyzer does not start")
            << std::function<void(Rig &)>([platform](Rig &rig) { rig.engine->analyzerStartError = platform; })
            << platform << true;
        // A default-constructed format is invalid and plays the part of a missing device. The
        // error equals that of the "no recogniser format" row, but here an analyzer already
        // exists, because the input format matters only after it.
        QTest::newRow("no input device")
            << std::function<void(Rig &)>([](Rig &rig) { rig.input.format = QAudioFormat(); })
            << VoiceCaptureError::audioFormatUnavailable() << true;
        QTest::newRow("input does not start")
            << std::function<void(Rig &)>([](Rig &rig) { rig.input.startError = QStringLiteral("device busy"); })
            << platform << true;
    }
    void setUpFailures()
    {
        QFETCH(std::function<void(Rig &)>, script);
        QFETCH(VoiceCaptureError, expected);
        QFETCH(bool, analyzerMade);
        Rig rig;
        // Runs before start(), and after the Rig has set American English, so a row can override
        // the locale.
        script(rig);
        QSignalSpy transcripts(rig.recorder.get(), &VoiceRecorder::transcriptChanged);

        QCOMPARE(rig.start(), StartOutcome(expected));
        QCOMPARE(rig.recorder->phase(), Phase::idle);
        QVERIFY(!rig.recorder->isDownloadingModel());
        QVERIFY(!rig.input.running);
        QVERIFY(!rig.input.tap);
        QCOMPARE(rig.recorder->transcript(), QString());
        QCOMPARE(rig.engine->analyzers.size(), analyzerMade ? 1 : 0);
        // A failure this late must leave neither a running analyzer nor an open stream behind.
        if (analyzerMade) {
            QVERIFY(rig.analyzer()->cancelled);
            QVERIFY(rig.analyzer()->input->isFinished());
        }
        // Start tries again.
        rig.input.granted = true;
        rig.recorder->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Faults of all rows are cleared, whichever one was set. needsInstall is not, so after
        // "download fails" the retry has the installation to go through again.
        rig.engine->requestError.reset();
        rig.engine->installError.reset();
        rig.engine->format = speechFormat();
        rig.engine->analyzerStartError.reset();
        rig.input.format = speechFormat();
        rig.input.startError.reset();
        QCOMPARE(rig.start(), StartOutcome());
        QCOMPARE(rig.recorder->phase(), Phase::recording);
    }

    void localeDescriptions_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("description");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("en-US")
                               << QStringLiteral("On-device transcription isn't available for American English "
                                                 "(United States) on this device.");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("de-DE")
                               << QStringLiteral(
                                      "On-device transcription isn't available for Deutsch (Deutschland) on this device.");
        // The empty description makes the test skip the message check; this row is about the tag
        // only.
        QTest::newRow("C counts as American English") << QLocale::c() << QStringLiteral("en-US") << QString();
    }
    void localeDescriptions()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, tag);
        QFETCH(QString, description);
        QCOMPARE(VoiceRecorder::localeTag(locale), tag);
        if (!description.isEmpty())
            QCOMPARE(
                VoiceCaptureError::localeNotSupported(VoiceRecorder::displayName(locale)).errorDescription(), description);
    }

    void transcriptJoining_data()
    {
        QTest::addColumn<QStringList>("results"); // "F:" final, "V:" volatile
        QTest::addColumn<QString>("finalized");
        QTest::addColumn<QString>("transcript");
        QTest::newRow("finals get a space") << QStringList { "F:call the", "F:dentist" } << "call the dentist"
                                            << "call the dentist";
        QTest::newRow("volatile after finals") << QStringList { "F:call", "V:the dent" } << "call"
                                               << "call the dent";
        QTest::newRow("newer volatile replaces") << QStringList { "V:the", "V:the dentist" } << ""
                                                 << "the dentist";
        // An empty final result adds no text but still clears the guess.
        QTest::newRow("final empties volatile") << QStringList { "V:guess", "F:" } << "" << "";
        // A space is added only where neither side brings one: "one " + "two" gives "one two", and
        // " three" then follows with its own space.
        QTest::newRow("existing spaces are kept") << QStringList { "F:one ", "F:two", "F: three" }
                                                  << "one two three" << "one two three";
        // Trimming applies to the joined transcript only; the finalized text keeps its leading
        // line break and space.
        QTest::newRow("trimmed at both ends") << QStringList { "F:\n hello", "V:world \n" } << "\n hello"
                                              << "hello world";
    }
    void transcriptJoining()
    {
        QFETCH(QStringList, results);
        QFETCH(QString, finalized);
        QFETCH(QString, transcript);
        Rig rig;
        QVERIFY(!rig.start());
        // The first two characters are the marker: "F:dentist" is said as the final result
        // "dentist", and a bare "F:" as an empty one.
        for (const QString &result : std::as_const(results))
            rig.analyzer()->say(result.mid(2), result.startsWith(QLatin1String("F:")));
        QCOMPARE(rig.recorder->finalizedTranscript(), finalized);
        QCOMPARE(rig.recorder->transcript(), transcript);
    }

    // A start overtaken by cancel and a newer start wakes up later: it
    // gives up without touching the newer capture.
    void overtakenStartLeavesNewerCaptureAlone_data()
    {
        QTest::addColumn<HoldPoint>("point");
        QTest::newRow("permission") << HoldPoint::permission;
        QTest::newRow("locales") << HoldPoint::locales;
        QTest::newRow("install") << HoldPoint::install;
        QTest::newRow("format") << HoldPoint::format;
        QTest::newRow("analyzer start") << HoldPoint::analyzerStart;
    }
    void overtakenStartLeavesNewerCaptureAlone()
    {
        QFETCH(HoldPoint, point);
        Rig rig;
        hold(rig, point);
        std::optional<StartOutcome> first;
        launch(rig.recorder->start(), &first);
        QCOMPARE(rig.recorder->phase(), Phase::preparing);
        // Only at this hold point does an analyzer exist already. At the earlier ones there is
        // nothing to hold or to check for cancellation.
        FakeAnalyzer *heldAnalyzer = point == HoldPoint::analyzerStart ? rig.analyzer() : nullptr;
        // The recorder deletes the abandoned analyzer; its cancellation is read from here.
        const std::shared_ptr<bool> heldCancelled = heldAnalyzer ? heldAnalyzer->cancelRecord : nullptr;
        rig.recorder->cancel();

        // The newer capture runs through.
        rig.engine->holdAnalyzerStart = false;
        // Clearing both settings keeps the second start from being held at its own installation or
        // its own analyzer.
        rig.engine->needsInstall = false;
        std::optional<StartOutcome> second;
        launch(rig.recorder->start(), &second);
        QTRY_VERIFY(second);
        QCOMPARE(*second, StartOutcome());
        QCOMPARE(rig.recorder->phase(), Phase::recording);
        // Shows that the first start is still suspended, so what follows really tests a late
        // wake-up.
        QVERIFY(!first);
        release(rig, point, heldAnalyzer);
        QTRY_VERIFY(first);
        QCOMPARE(*first, StartOutcome());

        QCOMPARE(rig.recorder->phase(), Phase::recording);
        // First start 1, cancel 2, second start 3. The late wake-up of the first start must not
        // add to it.
        QCOMPARE(rig.recorder->generation(), 3);
        FakeAnalyzer *newer = rig.analyzer();
        QVERIFY(newer && newer != heldAnalyzer);
        QVERIFY(!newer->cancelled);
        QVERIFY(rig.input.running);
        QVERIFY(rig.input.tap);
        QVERIFY(!newer->input->isFinished());
        // The final proof that the newer capture is intact: its results still reach the
        // transcript.
        newer->say(QStringLiteral("still listening"), false);
        QCOMPARE(rig.recorder->transcript(), QStringLiteral("still listening"));
        if (heldCancelled)
            QVERIFY(*heldCancelled);
    }

    // The caller gives up through its stop token instead of cancel(). The start ends without an
    // error once the permission gate opens, and the generation stays at 1, since no cancel() took
    // part.
    void cancelledCallerReturnsToIdle()
    {
        Rig rig;
        rig.input.permissionGate.hold();
        std::stop_source caller;
        std::optional<StartOutcome> started;
        launch(rig.recorder->start(caller.get_token()), &started);
        caller.request_stop();
        rig.input.permissionGate.open();
        QTRY_VERIFY(started);
        QCOMPARE(*started, StartOutcome());
        QCOMPARE(rig.recorder->phase(), Phase::idle);
        QCOMPARE(rig.recorder->generation(), 1);
        QVERIFY(rig.engine->analyzers.isEmpty());
        // Not stuck: the next start records.
        QCOMPARE(rig.start(), StartOutcome());
        QCOMPARE(rig.recorder->phase(), Phase::recording);
    }

    void destroyedDuringSetUp()
    {
        auto rig = std::make_unique<Rig>();
        hold(*rig, HoldPoint::analyzerStart);
        std::optional<StartOutcome> started;
        launch(rig->recorder->start(), &started);
        QPointer<FakeAnalyzer> analyzer = rig->analyzer();
        QVERIFY(analyzer);
        // Only the recorder goes; the engine stays alive in the Rig. The suspended start then
        // resumes without its recorder and must still finish, with an empty outcome.
        rig->recorder.reset();
        analyzer->startGate.open();
        QTRY_VERIFY(started);
        QCOMPARE(*started, StartOutcome());
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop the coroutines need
// without requiring a display.
QTEST_GUILESS_MAIN(TestVoiceRecorder)
#include "tst_voicerecorder.moc"
