/*
 * Has espeak-ng speak a sentence into a WAV file, feeds it through the recorder into the real
 * Sphinx engine and checks the phases, the interim text and the final transcript. The set-up check
 * runs first, and when it fails QtTest does not go on to the test itself. The recogniser's output
 * varies, so one matching word out of four is enough.
 */
#include "KelvoFeatures/Voice/SphinxSpeechEngine.h"
#include "KelvoFeatures/Voice/VoiceRecorder.h"
#include "KelvoFeatures/Voice/WavFileInput.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace kelvo;

// Synthetic speech from espeak-ng (22.05 kHz, converted on the way in)
// through the real recogniser. The model hears synthetic voices poorly, so
// the check is loose: some of the words come through.
class TestSphinxRecognition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fails rather than skips, so a machine without the model cannot pass unnoticed.
        if (!SphinxSpeechEngine().isModelInstalled())
            QFAIL("the pocketsphinx-en-us model is not installed (scripts/setup.sh installs it)");
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            QFAIL("espeak-ng is not installed (scripts/setup.sh installs it)");
    }

    void transcribesSpokenWav()
    {
        QTemporaryDir folder;
        const QString wav = folder.filePath(QStringLiteral("speech.wav"));
        // execute() blocks until the program ends and returns its exit code, or a negative number
        // when it crashed or could not start, so 0 means that the file has been written.
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"),
                     { QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("110"),
                         QStringLiteral("-w"), wav, QStringLiteral("call the dentist tomorrow morning") }),
            0);

        auto input = std::make_unique<WavFileInput>(wav);
        // The recorder takes over the input below; this plain pointer stays behind to ask when the
        // file has run out, and is good only while the recorder keeps the input.
        WavFileInput *file = input.get();
        QCOMPARE(file->format().sampleRate(), 22050);
        VoiceRecorder recorder(std::make_shared<SphinxSpeechEngine>(), std::move(input));
        recorder.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Stays true once set, since the interim text may be empty again by the time it is
        // checked.
        bool sawVolatile = false;
        connect(&recorder, &VoiceRecorder::transcriptChanged, this,
            [&] { sawVolatile = sawVolatile || !recorder.volatileTranscript().isEmpty(); });

        const std::optional<VoiceCaptureError> error = QCoro::waitFor(recorder.start());
        QVERIFY2(!error, error ? qPrintable(error->errorDescription()) : "");
        QCOMPARE(recorder.phase(), VoiceRecorder::Phase::recording);
        // Stopping before the file has run out could cut off the last words.
        QTRY_VERIFY(file->hasPlayedToEnd());
        const QString transcript = QCoro::waitFor(recorder.stop());
        QCOMPARE(recorder.phase(), VoiceRecorder::Phase::idle);
        QCOMPARE(transcript, recorder.transcript());
        qInfo("heard: %s", qPrintable(transcript));
        QVERIFY(!transcript.isEmpty());
        QVERIFY(sawVolatile);
        const QStringList expected { "call", "dentist", "tomorrow", "morning" };
        const QStringList words = transcript.split(QLatin1Char(' '));
        // Compares whole words with their case: "dentist" counts, "Dentist" or "dentists" would
        // not.
        QVERIFY2(std::any_of(expected.begin(), expected.end(), [&](const QString &w) { return words.contains(w); }),
            qPrintable(transcript));
    }
};

QTEST_GUILESS_MAIN(TestSphinxRecognition)
#include "tst_sphinxrecognition.moc"
