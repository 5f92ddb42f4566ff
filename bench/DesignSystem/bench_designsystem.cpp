// Painting one task card row into an image, against a floor measured in the
// same run: the same image filled with a plain rectangle and the title drawn
// as text, the least any card row paints. A list of 1,000 rows scrolls
// smoothly while one row stays well under 0.2 ms.

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/SidebarItemRow.h"
#include "DesignSystem/TaskCardCompact.h"
#include "DesignSystem/TaskCardRow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace kelvo;

namespace {
// Each benchmark hands measure() a lambda that paints one frame, while measure() owns the image,
// the painter and the clock. The floor benchmark leaves its time per paint in floorNs, and the
// others divide their own time by it for the x_floor counter. The floor therefore has to run
// before them, in the same process. main() creates the QApplication before the benchmarks run,
// since painting text needs its fonts.
constexpr int rowWidth = 640;
constexpr int rowHeight = 56;
// Zero means the floor has not run, as when a benchmark filter leaves it out; x_floor is then not
// reported.
double floorNs = 0; // per paint, from BM_FloorRectAndText

TaskCardData sampleRow(int i)
{
    TaskCardData d;
    d.title = QStringLiteral("Prepare the quarterly report #work and send it to the team %1").arg(i);
    QTextLayout::FormatRange tag;
    // The '#' stands at index 29, so with length 5 the range covers characters 29 to 33, "#work".
    tag.start = int(d.title.indexOf(u'#'));
    tag.length = 5;
    tag.format.setForeground(QColor(0x08, 0x74, 0x5C));
    d.titleRuns << tag;
    d.detail = QStringLiteral("Fri 14 Mar");
    d.hasReminder = true;
    d.listName = QStringLiteral("Work");
    d.stepsText = QStringLiteral("2 of 5");
    d.hasNote = d.hasRepeat = true;
    d.isImportant = i % 2;
    return d;
}

template<typename Paint>
void measure(benchmark::State &state, Paint paint, bool isFloor)
{
    // Created once per call, outside the timed loop; the pen and font one paint leaves on the
    // painter carry over to the next.
    QImage image(rowWidth, rowHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    int i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        paint(painter, i++);
        benchmark::DoNotOptimize(image.constBits());
    }
    // For example, 2,000,000 ns over 1,000 iterations is 2,000 ns per paint. qMax keeps the
    // divisor from being zero.
    const double ns
        = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count()
        / double(qMax<int64_t>(1, state.iterations()));
    // The library may call a benchmark several times while it settles the iteration count, so the
    // last floor call's value stays. With a floor of 4,000 ns, a paint of 20,000 ns reports 5.
    if (isFloor)
        floorNs = ns;
    else if (floorNs > 0)
        state.counters["x_floor"] = ns / floorNs;
}

void BM_FloorRectAndText(benchmark::State &state)
{
    const QFont font = DSFont::body();
    measure(
        state,
        [&](QPainter &p, int i) {
            p.fillRect(QRect(0, 0, rowWidth, rowHeight), QColor(0xF5, 0xF4, 0xF1));
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(40, 8, rowWidth - 80, rowHeight - 16), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Prepare the quarterly report #work and send it to the team %1").arg(i));
        },
        true);
}

void BM_TaskCardRowPaint(benchmark::State &state)
{
    const DSAppearance appearance;
    measure(
        state,
        [&](QPainter &p, int i) {
            p.fillRect(QRect(0, 0, rowWidth, rowHeight), QColor(0xF5, 0xF4, 0xF1));
            // The sample data is built inside the timed paint, so its strings and format range
            // count towards the figure.
            TaskCardRow(sampleRow(i))
                .paint(&p, QRectF(0, 0, rowWidth, rowHeight), appearance, DSAccent::green());
        },
        false);
}

void BM_TaskCardCompactPaint(benchmark::State &state)
{
    const DSAppearance appearance(DSAppearance::Scheme::Dark);
    measure(
        state,
        [&](QPainter &p, int i) {
            p.fillRect(QRect(0, 0, rowWidth, rowHeight), QColor(0x1F, 0x1F, 0x21));
            // The card is 220 wide, but the fill above covers the whole image, the same area as
            // the floor's.
            TaskCardCompact(sampleRow(i))
                .paint(&p, QRectF(0, 0, 220, rowHeight), appearance, DSAccent::green());
        },
        false);
}

void BM_SidebarItemRowPaint(benchmark::State &state)
{
    const DSAppearance appearance;
    SidebarItemRow row;
    row.icon = QStringLiteral("doc.text");
    row.label = QStringLiteral("Groceries");
    row.count = 12;
    row.showsMicrosoftBadge = true;
    measure(
        state,
        [&](QPainter &p, int i) {
            // Only the hover flag changes between paints; the row itself is built once, outside
            // the timing.
            row.isHovering = i % 2;
            p.fillRect(QRect(0, 0, rowWidth, rowHeight), DSColor::sidebarBackground().resolve(appearance));
            row.paint(&p, QRectF(0, 0, 220, rowHeight), appearance, DSAccent::green());
        },
        false);
}
} // namespace

// Benchmarks run in the order they are registered, so the floor must stay first.
BENCHMARK(BM_FloorRectAndText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TaskCardRowPaint)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TaskCardCompactPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SidebarItemRowPaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come before it.
    // A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
