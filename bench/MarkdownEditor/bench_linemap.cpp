// The line map of a 5,000-line note that uses every construct, against the
// bare cmark-gfm parse of the same text measured in the same iterations.
//
// ratio_total: (our parse + source map + line map) / bare parse   goal <= 1.5
// ratio_parse: our parse alone (arena-allocated, with its source map and
//              flattened nodes) / bare parse
// ratio_map:   the line map's own work (ours less our parse) / bare parse
// The bare parse allocates with malloc and frees the tree node by node, as
// cmark-gfm does by default; ours parses into an arena (ParseArena).

#include "BareParse.h"
#include "BenchSupport.h"
#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "NoteGenerator.h"

#include <benchmark/benchmark.h>

using namespace kelvo;
using bench::Clock;
using bench::seconds;

namespace {

void BM_LineMap(benchmark::State &state)
{
    const QString text = bench::generateNote(5000);
    const QByteArray bytes = text.toUtf8();
    double floor = 0;
    double parse = 0;
    double ours = 0;
    std::size_t lines = 0;
    int round = 0;
    for (auto _ : state) {
        // The three measurements take turns going first.
        for (int step = 0; step < 3; ++step) {
            const auto t0 = Clock::now();
            switch ((round + step) % 3) {
            case 0:
                bench::bareParse(bytes);
                floor += seconds(t0, Clock::now());
                break;
            case 1: {
                const MarkdownSyntaxTree tree(text);
                benchmark::DoNotOptimize(tree.nodeCount());
            }
                parse += seconds(t0, Clock::now());
                break;
            default: {
                {
                    const MarkdownSyntaxTree tree(text);
                    const LineMap map = LineMapBuilder::build(text, tree);
                    lines = map.lines.size();
                }
                const double elapsed = seconds(t0, Clock::now());
                ours += elapsed;
                state.SetIterationTime(elapsed);
            }
            }
        }
        ++round;
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["ratio_total"] = ours / floor;
    state.counters["ratio_parse"] = parse / floor;
    state.counters["ratio_map"] = (ours - parse) / floor;
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_LineMap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The scanner over the same note, against splitting it into lines.
void BM_TaskScan(benchmark::State &state)
{
    const QString text = bench::generateNote(5000);
    double floor = 0;
    double ours = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(text.split(u'\n'));
        floor += seconds(t0, Clock::now());
        t0 = Clock::now();
        benchmark::DoNotOptimize(MarkdownTaskScanner::scan(text));
        const double elapsed = seconds(t0, Clock::now());
        ours += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["ratio_to_split"] = ours / floor;
}
BENCHMARK(BM_TaskScan)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
