// The recogniser's word error rate over recordings of human speech with
// known texts (Debian's pocketsphinx-testdata: read sentences from an
// audiobook, spoken card names, a robot command), each played through the
// voice recorder as a capture would. Counters: the word error rate over all
// recordings (substituted, dropped and added words per word said) and per
// group of recordings; and the time the recogniser took against the length
// of the audio it heard (the floor: a capture cannot end before its audio
// has been spoken), the real-time factor.

#include "KelvoState/Voice/SphinxSpeechEngine.h"
#include "../../tests/KelvoState/Voice/SphinxRecordings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// The seconds of audio in a 16 kHz mono 16-bit WAV file (its data after
// the 44-byte header).
double audioSeconds(const QString &wav)
{
    return double(QFileInfo(wav).size() - 44) / (16000.0 * 2);
}

QString group(const SpokenRecording &recording)
{
    return QFileInfo(recording.path).dir().dirName() == u"data" ? recording.name
                                                              : QFileInfo(recording.path).dir().dirName();
}

void BM_WordErrorRate(benchmark::State &state)
{
    const QList<SpokenRecording> recordings = spokenRecordings();
    if (recordings.isEmpty()) {
        state.SkipWithError("pocketsphinx-testdata is not installed (scripts/setup.sh installs it)");
        return;
    }
    const auto engine = std::make_shared<SphinxSpeechEngine>();
    QTemporaryDir folder;
    QList<QString> wavs;
    for (const SpokenRecording &recording : recordings)
        wavs.append(wavFileFor(recording, QDir(folder.path())));
    // The model loads once, before the measured captures.
    transcribe(engine, wavs.first());

    qsizetype errors = 0;
    qsizetype words = 0;
    QHash<QString, std::pair<qsizetype, qsizetype>> byGroup; // errors, words
    double decodeSeconds = 0;
    double spokenSeconds = 0;
    for (auto _ : state) {
        for (qsizetype i = 0; i < recordings.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString heard = transcribe(engine, wavs[i]);
            decodeSeconds += double(timer.nsecsElapsed()) / 1e9;
            spokenSeconds += audioSeconds(wavs[i]);
            const QStringList said = spokenWords(recordings[i].text);
            const qsizetype wrong = wordErrors(said, spokenWords(heard));
            errors += wrong;
            words += said.size();
            auto &[groupErrors, groupWords] = byGroup[group(recordings[i])];
            groupErrors += wrong;
            groupWords += said.size();
        }
    }
    state.counters["wer"] = double(errors) / double(words);
    for (auto it = byGroup.cbegin(); it != byGroup.cend(); ++it)
        state.counters["wer_" + it.key().toStdString()] = double(it->first) / double(it->second);
    state.counters["words"] = double(words) / double(state.iterations());
    state.counters["floor_audio_s"] = spokenSeconds / double(state.iterations());
    state.counters["decode_s"] = decodeSeconds / double(state.iterations());
    state.counters["ratio"] = decodeSeconds / spokenSeconds;
}
BENCHMARK(BM_WordErrorRate)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
