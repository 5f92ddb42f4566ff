// One keystroke in the middle of a 5,000-line note that uses every
// construct: from the change of the text to updated attributes (the restyle
// engine parses once, builds the line map and style runs, finds the changed
// lines and restyles them, and the reveal is brought up to date), against
// the bare cmark-gfm parse of the edited text measured in the same
// iterations. Keystrokes alternate between typing a letter and deleting it.
//
// ratio: ours / bare parse, goal <= 1.3; ours_ms: our median, goal <= 8 ms.

#include "BareParse.h"
#include "BenchSupport.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/RestyleEngine.h"
#include "NoteGenerator.h"

#include <benchmark/benchmark.h>

using namespace kelvo;
using bench::Clock;
using bench::seconds;

namespace {

void BM_Keystroke(benchmark::State &state)
{
    const QString note = bench::generateNote(5000);
    EditorTextModel model;
    model.setText(note);
    // A prose line in the middle of the note.
    const QString prose = QStringLiteral("Plain prose follows here");
    const int at = int(note.indexOf(prose, note.size() / 2)) + 6;
    model.selectionDidChange({ at, 0 });

    double floor = 0;
    double ours = 0;
    bool typing = true;
    bool floorFirst = true;
    for (auto _ : state) {
        const auto keystroke = [&] {
            const auto t0 = Clock::now();
            model.willChangeText();
            if (typing)
                model.replaceText({ at, 0 }, QStringLiteral("x"));
            else
                model.replaceText({ at, 1 }, QString());
            model.textDidChange();
            const double elapsed = seconds(t0, Clock::now());
            ours += elapsed;
            state.SetIterationTime(elapsed);
        };
        const auto parse = [&] {
            // The floor parses the text as it is after the keystroke.
            QString after = model.text();
            typing ? after.insert(at, u'x') : after.remove(at, 1);
            const QByteArray bytes = after.toUtf8();
            const auto t0 = Clock::now();
            bench::bareParse(bytes);
            floor += seconds(t0, Clock::now());
        };
        if (floorFirst) {
            parse();
            keystroke();
        } else {
            keystroke();
            parse();
        }
        floorFirst = !floorFirst;
        typing = !typing;
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["ratio"] = ours / floor;
    state.counters["restyled_chars"] = double(model.restyler().lastRestyledRanges().empty()
            ? 0
            : model.restyler().lastRestyledRanges().front().length);
}
BENCHMARK(BM_Keystroke)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
