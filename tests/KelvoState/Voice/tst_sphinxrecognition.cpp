#include "KelvoState/Voice/SphinxSpeechEngine.h"
#include "KelvoState/Voice/VoiceRecorder.h"
#include "KelvoState/Voice/WavFileInput.h"
#include "SphinxRecordings.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <qcoro/qcorotask.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// 16 kHz mono samples as 48 kHz stereo: each new sample on the straight
// line between two old ones, on both channels. A microphone's usual format,
// which the recorder converts back for the recogniser.
QByteArray upsampledStereo(const QByteArray &mono)
{
    const auto *samples = reinterpret_cast<const qint16 *>(mono.constData());
    const qsizetype count = mono.size() / qsizetype(sizeof(qint16));
    QByteArray out;
    out.reserve(count * 3 * 2 * qsizetype(sizeof(qint16)));
    for (qsizetype i = 0; i < count; ++i) {
        const int from = samples[i];
        const int to = i + 1 < count ? samples[i + 1] : from;
        for (int step = 0; step < 3; ++step) {
            const auto value = qint16(from + (to - from) * step / 3);
            char bytes[2];
            qToLittleEndian(value, bytes);
            out.append(bytes, 2).append(bytes, 2);
        }
    }
    return out;
}

} // namespace

// Recordings of human speech with known texts (Debian's
// pocketsphinx-testdata) through the voice recorder and the real
// recogniser: what it hears must be the words that were said.
class TestSphinxRecognition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SphinxSpeechEngine().isModelInstalled())
            QFAIL("the pocketsphinx-en-us model is not installed (scripts/setup.sh installs it)");
        if (spokenRecordings().isEmpty())
            QFAIL("the pocketsphinx-testdata recordings are not installed (scripts/setup.sh installs them)");
        m_engine = std::make_shared<SphinxSpeechEngine>();
    }

    void wordErrorsCount_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<int>("errors");
        QTest::newRow("same") << u"go forward ten meters"_qs << u"go forward ten meters"_qs << 0;
        QTest::newRow("one substituted") << u"go forward ten meters"_qs << u"go forward two meters"_qs << 1;
        QTest::newRow("one dropped, one added") << u"go forward ten meters"_qs << u"so go forward ten"_qs << 2;
        QTest::newRow("nothing heard") << u"go forward ten meters"_qs << QString() << 4;
        QTest::newRow("noise markers") << u"five five"_qs << u"[breath] five <sil> five"_qs << 0;
    }
    void wordErrorsCount()
    {
        QFETCH(QString, reference);
        QFETCH(QString, heard);
        QFETCH(int, errors);
        QCOMPARE(int(wordErrors(spokenWords(reference), spokenWords(heard))), errors);
    }

    // Each recording: the words heard against the words said. The short
    // robot command comes through word for word; of every other recording
    // at least half the words said are heard in their place (a recogniser
    // that is fed the wrong audio, or none, hears next to nothing right).
    void hearsWhatWasSaid_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        for (const SpokenRecording &recording : spokenRecordings())
            QTest::newRow(qPrintable(recording.name)) << recording.path << recording.text;
    }
    void hearsWhatWasSaid()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        const QString name = QString::fromUtf8(QTest::currentDataTag());
        QTemporaryDir folder;
        const QString wav = wavFileFor({ name, path, text }, QDir(folder.path()));
        QVERIFY(!wav.isEmpty());
        const QString heard = transcribe(m_engine, wav);
        qInfo("said:  %s\nheard: %s", qPrintable(text), qPrintable(heard));
        const QStringList said = spokenWords(text);
        const qsizetype errors = wordErrors(said, spokenWords(heard));
        m_errors += errors;
        m_words += said.size();
        if (name == u"goforward")
            QCOMPARE(spokenWords(heard), said);
        QVERIFY2(errors * 2 <= said.size(), qPrintable(heard));
    }

    // Over all recordings (those of hearsWhatWasSaid, which runs first), at
    // most one word in three is wrong. bench_sphinxwer reports the rate.
    void wordErrorRateOverAll()
    {
        if (m_words == 0)
            QSKIP("runs after hearsWhatWasSaid");
        qInfo("word error rate: %lld of %lld words", qlonglong(m_errors), qlonglong(m_words));
        QVERIFY(m_errors * 3 <= m_words);
    }

    // The same speech in a microphone's usual format, 48 kHz stereo: the
    // recorder converts it to what the recogniser takes, and the words
    // come through as they do from the recording itself.
    void hearsConvertedAudio()
    {
        QFile raw(QDir(sphinxTestDataFolder()).filePath(u"goforward.raw"_qs));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QTemporaryDir folder;
        QFile wav(folder.filePath(u"goforward-48k-stereo.wav"_qs));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        QVERIFY(wav.write(wavFromRaw(upsampledStereo(raw.readAll()), 48000, 2)) > 0);
        wav.close();
        QCOMPARE(WavFileInput(wav.fileName()).format().sampleRate(), 48000);
        bool guessed = false;
        const QString heard = transcribe(m_engine, wav.fileName(), &guessed);
        qInfo("heard: %s", qPrintable(heard));
        QVERIFY(guessed); // the words show while they are spoken
        QCOMPARE(spokenWords(heard), spokenWords(u"go forward ten meters"_qs));
    }

private:
    std::shared_ptr<SphinxSpeechEngine> m_engine;
    qsizetype m_errors = 0; // over the recordings heard so far
    qsizetype m_words = 0;
};

QTEST_GUILESS_MAIN(TestSphinxRecognition)
#include "tst_sphinxrecognition.moc"
