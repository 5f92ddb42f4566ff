#pragma once

// Recordings of human speech with known texts, for the recogniser's tests and
// its word error rate benchmark: Debian's pocketsphinx-testdata package holds
// read sentences (five from an audiobook), spoken card names and a robot
// command, 16 kHz mono 16-bit like the recogniser's input. Synthetic speech is
// no fair measure for an acoustic model trained on human voices.

#include "KelvoState/Voice/SphinxSpeechEngine.h"
#include "KelvoState/Voice/VoiceRecorder.h"
#include "KelvoState/Voice/WavFileInput.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace kelvo::test {

inline QString sphinxTestDataFolder()
{
    return QStringLiteral("/usr/share/pocketsphinx/test/data");
}

struct SpokenRecording
{
    QString name;
    QString path; // a WAV file, or raw 16 kHz mono 16-bit samples (".raw")
    QString text; // what is said, lower case, words separated by spaces
};

// The package's transcription file lines "<s> words </s> (id)", each
// recording `folder`/id.wav.
inline QList<SpokenRecording> transcribedRecordings(const QString &folder, const QString &transcription)
{
    QList<SpokenRecording> recordings;
    QFile file(QDir(folder).filePath(transcription));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return recordings;
    static const QRegularExpression line(QStringLiteral(R"(^\s*<s>(.*)</s>\s*\(([^)]+)\)\s*$)"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readLine()));
        if (!match.hasMatch())
            continue;
        const QString id = match.captured(2).trimmed();
        recordings.append({ id, QDir(folder).filePath(id + u".wav"), match.captured(1).simplified() });
    }
    return recordings;
}

// Every recording of the package with a known text; empty when the package
// is not installed.
inline QList<SpokenRecording> spokenRecordings()
{
    const QDir data(sphinxTestDataFolder());
    if (!data.exists(QStringLiteral("goforward.raw")))
        return {};
    QList<SpokenRecording> recordings { { QStringLiteral("goforward"), data.filePath(QStringLiteral("goforward.raw")),
        QStringLiteral("go forward ten meters") } };
    recordings += transcribedRecordings(data.filePath(QStringLiteral("librivox")), QStringLiteral("transcription"));
    recordings += transcribedRecordings(data.filePath(QStringLiteral("cards")), QStringLiteral("cards.transcription"));
    return recordings;
}

// A WAV file's bytes around raw 16-bit little-endian samples (16 kHz mono
// unless said otherwise).
inline QByteArray wavFromRaw(const QByteArray &samples, quint32 rate = 16000, quint16 channels = 1)
{
    QByteArray wav;
    const auto put32 = [&wav](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    const auto put16 = [&wav](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    wav.append("RIFF");
    put32(quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    put16(quint16(channels * 2));
    put16(16);
    wav.append("data");
    put32(quint32(samples.size()));
    wav.append(samples);
    return wav;
}

// The recording as a WAV file in `folder` (a WAV recording is used as it is).
inline QString wavFileFor(const SpokenRecording &recording, const QDir &folder)
{
    if (!recording.path.endsWith(QLatin1String(".raw")))
        return recording.path;
    QFile raw(recording.path);
    if (!raw.open(QIODevice::ReadOnly))
        return {};
    const QString path = folder.filePath(recording.name + u".wav");
    QFile wav(path);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(wavFromRaw(raw.readAll())) < 0)
        return {};
    return path;
}

// The words of a text as the recogniser writes them: lower case, split at
// spaces, noise markers ("[breath]", "<sil>") left out.
inline QStringList spokenWords(const QString &text)
{
    QStringList words;
    for (const QString &word : text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.startsWith(u'[') && !word.startsWith(u'<'))
            words.append(word);
    }
    return words;
}

// The least number of substituted, deleted and inserted words that turn
// `reference` into `heard` (the numerator of the word error rate).
inline qsizetype wordErrors(const QStringList &reference, const QStringList &heard)
{
    std::vector<qsizetype> row(size_t(heard.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = qsizetype(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            const qsizetype substitution = diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1);
            row[size_t(j)] = std::min({ above + 1, row[size_t(j - 1)] + 1, substitution });
            diagonal = above;
        }
    }
    return row.back();
}

// What the recogniser hears in a WAV file, through the voice recorder as a
// capture would: the file played into the recorder's input, then stop().
// Empty when the capture cannot start or the file does not play to its end
// within a minute. `guessed`, when given, tells whether a volatile guess was
// published while the audio played. Needs a QCoreApplication.
inline QString transcribe(const std::shared_ptr<SpeechEngine> &engine, const QString &wav, bool *guessed = nullptr)
{
    auto input = std::make_unique<WavFileInput>(wav);
    const WavFileInput *file = input.get();
    VoiceRecorder recorder(engine, std::move(input));
    recorder.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    if (guessed) {
        *guessed = false;
        QObject::connect(&recorder, &VoiceRecorder::transcriptChanged, &recorder,
            [&recorder, guessed] { *guessed = *guessed || !recorder.volatileTranscript().isEmpty(); });
    }
    if (QCoro::waitFor(recorder.start()))
        return {};
    const QDeadlineTimer deadline(60 * 1000);
    while (!file->hasPlayedToEnd() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString transcript = QCoro::waitFor(recorder.stop());
    return file->hasPlayedToEnd() ? transcript : QString();
}

} // namespace kelvo::test
