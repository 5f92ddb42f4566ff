// The editor widget on a 5,000-line note that uses every construct.
//
// BM_OpenToFirstPaint: from making the editor view over the note's document
//   to the first painted picture of its window. Floor: a plain QTextEdit with
//   Qt's own document layout, given the same text and painted the same way.
//   Goal: ours_ms <= 200.
// BM_KeystrokeRepaint: one typed character in the middle of the note, from
//   the key event until the event loop is idle and the window repainted (see
//   typeAndShow), in the median. Floor: the same
//   keystroke in the plain QTextEdit. Goal: median ours_ms <= 16.
// BM_OpenLargeFile: a 20 MB note (the same constructs, repeated), opened as
//   a linked file is: from reading the file to the first painted picture
//   (the editor puts a long text into its view in parts, the first screen
//   first; loaded_ms and loaded_peak_MB: once all of it is in and styled;
//   loading_stall_ms: the longest the event loop was kept busy meanwhile,
//   i.e. the longest the window did not answer; on one core, as the
//   benchmark runs, a parse on another thread shares that core).
//   Each side runs in a process of its own (this program, started again), so
//   that its peak resident memory is its own; the peak counts from just
//   before the file is read. Floor: the plain QTextEdit reading and painting
//   the same file. Goals: ours_ms <= 1000; ours_peak_MB at most a few times
//   file_MB. settled_ms and settled_peak_MB: the same once the editor's idle
//   layout has finished (a text this long is laid out only where shown, so
//   that is once it is all in; for the plain QTextEdit, once it has laid
//   out the whole text). jump_ms and jump_peak_MB: Ctrl+End right after the text
//   is all in (for the plain QTextEdit, right after its first paint), from
//   the key to the painted window at the end of the text, and the peak
//   resident size after it; floor_jump_ms and floor_jump_peak_MB: the plain
//   QTextEdit doing the same. Goal: jump_ms of the order of one screen's
//   layout, not of the whole text's. type_ms: then a character typed there
//   (a key event to the editor widget), from the key until the event loop
//   is idle and the window repainted, the median of five; type_middle_ms: the same in the middle of
//   the text (the caret put on a prose line there and the window painted
//   first); floor_type_ms and floor_type_middle_ms: the plain QTextEdit
//   doing the same; type_ratio and type_middle_ratio: ours over the floor.
//   Goal: type_ms and type_middle_ms <= 16, that is work in proportion to
//   the change and to what is shown, not to the length of the text.

#include "BenchSupport.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/RestyleEngine.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "NoteGenerator.h"
#include "ShapeGenerator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace kelvo;
using kelvo::bench::Clock;

namespace {

constexpr QSize kWindow(800, 900);

double milliseconds(Clock::time_point from, Clock::time_point to)
{
    return kelvo::bench::seconds(from, to) * 1e3;
}

void paint(QWidget *viewport)
{
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    viewport->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void type(QWidget *widget, QChar character)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString(character));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QString(character));
    QApplication::sendEvent(widget, &release);
}

// Counts the events the application delivers: a turn of the event loop that
// delivers none found nothing left to do.
class DeliveredEvents final : public QObject
{
public:
    qint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

// A character typed into the text view, from the key event until the event
// loop is idle (the work the key posted, a restyle, a layout, a menu, is
// done: a turn delivers no event) and the window is painted, in ms. A
// timer not yet due (a poll for work on another thread, the delayed save)
// is no work the window waits on.
double typeAndShow(QTextEdit *edit, QChar character = u'x')
{
    DeliveredEvents events;
    const auto t0 = Clock::now();
    type(edit, character);
    QCoreApplication::instance()->installEventFilter(&events);
    const auto limit = t0 + std::chrono::minutes(2);
    for (qint64 before = -1; events.count != before && Clock::now() < limit;) {
        before = events.count;
        QCoreApplication::processEvents();
    }
    QCoreApplication::instance()->removeEventFilter(&events);
    paint(edit->viewport());
    return milliseconds(t0, Clock::now());
}

void BM_OpenToFirstPaint(benchmark::State &state)
{
    const QString text = bench::generateNote(5000);
    double floor = 0;
    double ours = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            QTextEdit plain;
            plain.resize(kWindow);
            plain.setPlainText(text);
            paint(plain.viewport());
            floor += milliseconds(t0, Clock::now());
        }
        QCoreApplication::processEvents();

        MarkdownDocument document(text, QUrl(), {});
        t0 = Clock::now();
        {
            MarkdownEditorView view(&document, nullptr, nullptr, {});
            view.resize(kWindow);
            paint(view.textView()->viewport());
            const double elapsed = milliseconds(t0, Clock::now());
            ours += elapsed;
            state.SetIterationTime(elapsed / 1e3);
        }
        QCoreApplication::processEvents();
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floor / n;
    state.counters["ours_ms"] = ours / n;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_OpenToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_KeystrokeRepaint(benchmark::State &state)
{
    const QString text = bench::generateNote(5000);
    const int middle = int(text.indexOf(QStringLiteral("Plain prose"), text.size() / 2));

    QTextEdit plain;
    plain.resize(kWindow);
    plain.setPlainText(text);
    MarkdownDocument document(text, QUrl(), {});
    MarkdownEditorView view(&document, nullptr, nullptr, {});
    view.resize(kWindow);
    view.textView()->documentLayout()->ensureLaidOut();
    for (QTextEdit *edit : { &plain, static_cast<QTextEdit *>(view.textView()) }) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(middle);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
        paint(edit->viewport());
    }

    double floor = 0;
    double ours = 0;
    for (auto _ : state) {
        floor += typeAndShow(&plain);
        const double elapsed = typeAndShow(view.textView());
        ours += elapsed;
        state.SetIterationTime(elapsed / 1e3);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floor / n;
    state.counters["ours_ms"] = ours / n;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_KeystrokeRepaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The large file, written once per run.
constexpr qsizetype kLargeFileBytes = 20 * 1024 * 1024;

QString largeFilePath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString sample = bench::generateNote(5000);
        const qsizetype lines = 5000 * kLargeFileBytes / sample.toUtf8().size() + 1;
        QString text = bench::generateNote(int(lines));
        const QString file = folder.filePath(QStringLiteral("large.md"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            qFatal("Cannot write %s", qUtf8Printable(file));
        return file;
    }();
    return path;
}

long statusKB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Ctrl+End in a text view and the painted window after it, in ms.
double jumpToEnd(QTextEdit *edit)
{
    const auto t0 = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(edit, &release);
    paint(edit->viewport());
    const double elapsed = milliseconds(t0, Clock::now());
    if (!edit->textCursor().atEnd())
        qFatal("Ctrl+End did not reach the end of the text");
    return elapsed;
}

// Characters typed where the caret is, each until the event loop is idle
// and the window repainted: the median ms of five.
double typeAtCaret(QTextEdit *edit)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(typeAndShow(edit));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The caret put on a prose line in the middle of the text, and the window
// painted there.
void caretToMiddle(QTextEdit *edit)
{
    // A prose line of the generated texts; in any other file (a real note
    // given on the command line), the end of the line at the middle of the
    // text. Found in the text document, not in a copy of its megabytes.
    QTextDocument *document = edit->document();
    const QTextCursor found = document->find(QStringLiteral("Plain prose"), document->characterCount() / 2);
    QTextCursor cursor = edit->textCursor();
    if (found.isNull()) {
        cursor.setPosition(document->characterCount() / 2);
        cursor.movePosition(QTextCursor::EndOfBlock);
    } else {
        cursor.setPosition(found.selectionStart() + 5);
    }
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    paint(edit->viewport());
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qUtf8Printable(path));
    return file.readAll();
}

// The floor: the file's text in a plain text edit of the window's size,
// read, laid out and painted in one go (its bytes let go of once read).
void showPlain(QTextEdit &edit, QByteArray &bytes)
{
    edit.resize(kWindow);
    edit.setPlainText(QString::fromUtf8(bytes));
    bytes.clear();
    paint(edit.viewport());
}

// Loads fonts, styles and the editor's theme, as they are before any file is
// opened in the program; then the peak resident size starts again at the
// resident size, which it returns (KB): peaks count from here.
long warmUpAndResetPeak()
{
    {
        QTextEdit warm;
        warm.resize(kWindow);
        warm.setPlainText(QStringLiteral("# Warm\n\nup"));
        paint(warm.viewport());
        MarkdownDocument document(QStringLiteral("# Warm\n\n- [ ] up `x` [l](y)"), QUrl(), {});
        MarkdownEditorView view(&document, nullptr, nullptr, {});
        view.resize(kWindow);
        paint(view.textView()->viewport());
    }
    QCoreApplication::processEvents();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("Cannot reset the peak resident size");
    clear.close();
    const long base = statusKB("VmRSS");
    return base;
}

// The child's part of BM_OpenLargeFile: opens the file the one way or the
// other and prints "<first paint ms> <peak KB> <settled ms> <settled peak KB>
// <loaded ms> <loaded peak KB> <longest stall ms> <jump ms> <jump peak KB>
// <type ms> <type in the middle ms>"
// (the plain QTextEdit is loaded, and stalled for, at its first paint),
// the peaks above the resident size just before the file was read.
int openLargeFile(const QString &path, bool plain)
{
    const long base = warmUpAndResetPeak();

    const auto t0 = Clock::now();
    QByteArray bytes = readWhole(path);
    double firstPaint = 0;
    long firstPeak = 0;
    double settled = 0;
    if (plain) {
        QTextEdit edit;
        showPlain(edit, bytes);
        firstPaint = milliseconds(t0, Clock::now());
        firstPeak = statusKB("VmHWM") - base;
        const double jump = jumpToEnd(&edit);
        const long jumpPeak = statusKB("VmHWM") - base;
        benchmark::DoNotOptimize(edit.document()->size());
        settled = milliseconds(t0, Clock::now());
        const long settledPeak = statusKB("VmHWM") - base;
        const double typed = typeAtCaret(&edit);
        caretToMiddle(&edit);
        const double typedInMiddle = typeAtCaret(&edit);
        std::printf("%f %ld %f %ld %f %ld %f %f %ld %f %f\n", firstPaint, firstPeak, settled, settledPeak,
            firstPaint, firstPeak, firstPaint, jump, jumpPeak, typed, typedInMiddle);
        return 0;
    }
    auto document = MarkdownDocument::fromBytes(bytes, QUrl::fromLocalFile(QFileInfo(path).path()), {});
    bytes.clear();
    MarkdownEditorView view(document.get(), nullptr, nullptr, {});
    view.resize(kWindow);
    paint(view.textView()->viewport());
    firstPaint = milliseconds(t0, Clock::now());
    firstPeak = statusKB("VmHWM") - base;
    const MarkdownDocumentLayout *layout = view.textView()->documentLayout();
    const auto limit = t0 + std::chrono::minutes(5);
    // The longest the event loop is kept from the user while the text comes
    // in: the longest single pass.
    double stall = 0;
    while (view.coordinator()->isLoading() && Clock::now() < limit)
        stall = std::max(stall, bench::busyTurn());
    const double loaded = milliseconds(t0, Clock::now());
    const long loadedPeak = statusKB("VmHWM") - base;
    const double jump = jumpToEnd(view.textView());
    const long jumpPeak = statusKB("VmHWM") - base;
    while (layout->laysOutAhead() && Clock::now() < limit)
        bench::busyTurn();
    settled = milliseconds(t0, Clock::now());
    const long settledPeak = statusKB("VmHWM") - base;
    const double typed = typeAtCaret(view.textView());
    caretToMiddle(view.textView());
    const double typedInMiddle = typeAtCaret(view.textView());
    std::printf("%f %ld %f %ld %f %ld %f %f %ld %f %f\n", firstPaint, firstPeak, settled, settledPeak, loaded,
        loadedPeak, stall, jump, jumpPeak, typed, typedInMiddle);
    return 0;
}

// The child's part of a run of keys typed in and beside the last link
// reference definition of a file (one that the file's paragraphs use):
// for each place (after it, in its address, in its label, before it), five
// characters typed, each followed by the repainted window, in a plain
// QTextEdit and in the editor. Prints a line per place: "<place> <floor
// median ms> <floor longest ms> <median ms> <longest ms> <longest turn ms>
// <settled ms>", the last two the longest single turn of the editor's event
// loop while the definition's uses are parsed again and styled after the
// keys, and how long that took in all.
int typeInDefinition(const QString &path)
{
    QByteArray bytes = readWhole(path);
    const QString text = QString::fromUtf8(bytes);
    const int definition = int(text.lastIndexOf(QStringLiteral("\n[")) + 1);
    const int colon = int(text.indexOf(QStringLiteral("]:"), definition));
    const int lineEnd = text.indexOf(u'\n', colon) < 0 ? int(text.size()) : int(text.indexOf(u'\n', colon));
    if (definition <= 0 || colon < 0)
        qFatal("No link reference definition in %s", qUtf8Printable(path));
    // From the last place to the first, so that each stands where it was.
    const std::pair<const char *, int> places[] { { "after", lineEnd }, { "address", std::min(lineEnd, colon + 10) },
        { "label", definition + 2 }, { "before", definition } };
    const auto placeCaret = [](QTextEdit *edit, int position) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(position);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
        paint(edit->viewport());
    };
    const auto keys = [](QTextEdit *edit, const std::function<void()> &between) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            type(edit, u'x');
            paint(edit->viewport());
            times.push_back(milliseconds(t0, Clock::now()));
            if (qEnvironmentVariableIsSet("KELVO_BENCH_VERBOSE"))
                std::fprintf(stderr, "key %f\n", times.back());
            between();
        }
        std::sort(times.begin(), times.end());
        return std::pair(times[times.size() / 2], times.back());
    };

    QTextEdit plain;
    showPlain(plain, bytes);
    std::vector<std::pair<double, double>> floor;
    for (const auto &[name, offset] : places) {
        placeCaret(&plain, offset);
        floor.push_back(keys(&plain, [] { QCoreApplication::processEvents(); }));
    }

    auto document = MarkdownDocument::fromBytes(text.toUtf8(), QUrl::fromLocalFile(QFileInfo(path).path()), {});
    MarkdownEditorView view(document.get(), nullptr, nullptr, {});
    view.resize(kWindow);
    paint(view.textView()->viewport());
    const auto limit = Clock::now() + std::chrono::minutes(5);
    while (view.coordinator()->isLoading() && Clock::now() < limit)
        QCoreApplication::processEvents();
    while (view.textView()->documentLayout()->laysOutAhead() && Clock::now() < limit)
        QCoreApplication::processEvents();
    RestyleEngine &restyler = view.coordinator()->model().restyler();
    for (std::size_t k = 0; k < std::size(places); ++k) {
        const auto &[name, offset] = places[k];
        placeCaret(view.textView(), offset);
        double longestTurn = 0;
        double settling = 0;
        const auto [median, longest] = keys(view.textView(), [&] {
            const auto t0 = Clock::now();
            do {
                const auto turn = Clock::now();
                QCoreApplication::processEvents();
                paint(view.textView()->viewport());
                longestTurn = std::max(longestTurn, milliseconds(turn, Clock::now()));
                if (qEnvironmentVariableIsSet("KELVO_BENCH_VERBOSE") && milliseconds(turn, Clock::now()) > 10)
                    std::fprintf(stderr, "turn %f\n", milliseconds(turn, Clock::now()));
            } while (restyler.hasPendingUses() && Clock::now() < limit);
            settling += milliseconds(t0, Clock::now());
        });
        std::printf("%s %f %f %f %f %f %f\n", name, floor[k].first, floor[k].second, median, longest, longestTurn,
            settling);
    }
    return 0;
}

void BM_OpenLargeFile(benchmark::State &state)
{
    const QString path = largeFilePath();
    struct Figures
    {
        double firstPaintMs = 0;
        double peakMB = 0;
        double settledMs = 0;
        double settledPeakMB = 0;
        double loadedMs = 0;
        double loadedPeakMB = 0;
        double stallMs = 0;
        double jumpMs = 0;
        double jumpPeakMB = 0;
        double typeMs = 0;
        double typeMiddleMs = 0;
    };
    const auto run = [&path](const char *mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(mode), path });
        child.waitForFinished(10 * 60 * 1000);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 11)
            return std::optional<Figures>();
        return std::optional(Figures { fields[0].toDouble(), fields[1].toDouble() / 1024,
            fields[2].toDouble(), fields[3].toDouble() / 1024, fields[4].toDouble(),
            fields[5].toDouble() / 1024, fields[6].toDouble(), fields[7].toDouble(),
            fields[8].toDouble() / 1024, fields[9].toDouble(), fields[10].toDouble() });
    };
    Figures floor;
    Figures ours;
    for (auto _ : state) {
        const std::optional<Figures> plain = run("--open-large-plain");
        const std::optional<Figures> editor = run("--open-large-editor");
        if (!plain || !editor) {
            state.SkipWithError("a child process failed");
            return;
        }
        floor = *plain;
        ours = *editor;
        state.SetIterationTime(ours.firstPaintMs / 1e3);
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.counters["floor_ms"] = floor.firstPaintMs;
    state.counters["ours_ms"] = ours.firstPaintMs;
    state.counters["ratio"] = ours.firstPaintMs / floor.firstPaintMs;
    state.counters["floor_peak_MB"] = floor.peakMB;
    state.counters["ours_peak_MB"] = ours.peakMB;
    state.counters["peak_ratio"] = ours.peakMB / floor.peakMB;
    state.counters["loaded_ms"] = ours.loadedMs;
    state.counters["loaded_peak_MB"] = ours.loadedPeakMB;
    state.counters["loading_stall_ms"] = ours.stallMs;
    state.counters["floor_settled_ms"] = floor.settledMs;
    state.counters["settled_ms"] = ours.settledMs;
    state.counters["floor_settled_peak_MB"] = floor.settledPeakMB;
    state.counters["settled_peak_MB"] = ours.settledPeakMB;
    state.counters["settled_peak_ratio"] = ours.settledPeakMB / floor.settledPeakMB;
    state.counters["floor_jump_ms"] = floor.jumpMs;
    state.counters["jump_ms"] = ours.jumpMs;
    state.counters["jump_ratio"] = ours.jumpMs / floor.jumpMs;
    state.counters["floor_jump_peak_MB"] = floor.jumpPeakMB;
    state.counters["jump_peak_MB"] = ours.jumpPeakMB;
    state.counters["floor_type_ms"] = floor.typeMs;
    state.counters["type_ms"] = ours.typeMs;
    state.counters["type_ratio"] = ours.typeMs / floor.typeMs;
    state.counters["floor_type_middle_ms"] = floor.typeMiddleMs;
    state.counters["type_middle_ms"] = ours.typeMiddleMs;
    state.counters["type_middle_ratio"] = ours.typeMiddleMs / floor.typeMiddleMs;
}
BENCHMARK(BM_OpenLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// BM_OpenLargeShape/<shape>/<KB>: a file of one of the shapes of
// ShapeGenerator.h (at the sizes of shapeSizes(), in KB) opened as
// BM_OpenLargeFile opens one, each side in a process of its own.
// first_paint_ms: from the read of the file to the first painted picture
// (as BM_OpenLargeFile's ours_ms). open_turn_ms: the longest the event loop
// was kept busy after that, until the text was all in and laid out ahead
// (for the plain QTextEdit, its one turn of reading, laying out and painting
// the text, its first paint); settled_ms: from the read of the file until
// then. Then keys typed at the end of the text (after Ctrl+End)
// and in the middle (on a prose line there), each from the key until the
// event loop is idle and the window repainted (typeAndShow): end_ms and
// middle_ms are their medians, end_max_ms and
// middle_max_ms their slowest; floor_* the same in the plain QTextEdit.
// peak_MB: the peak resident size above the one before the file was read,
// once every key is typed. Goals: end_ms and middle_ms <= 16, end_max_ms and
// middle_max_ms <= 50, open_turn_ms <= 100, peak_MB <= floor_peak_MB, and
// the settled_ms of every shape at 5 MB at most twice the bullet list's.
// follow_turn_ms: once the keys are typed, the longest turn of the event loop
// until a parse the keys left to another thread is taken and styled (goal
// <= 50), followed_ms how long that took.
// KELVO_BENCH_KEYS sets the keys typed at each place (21).
// KELVO_BENCH_TURNS prints every turn over 50 ms while the file opens.
// KELVO_BENCH_REPLACE prints, once the file is in, what taking the file as
// another program rewrote it costs the window.
// KELVO_BENCH_AT_START=TEXT types TEXT at the start of the text before the
// other keys (a fence opened over the whole text, say: "```"), or of its
// line KELVO_BENCH_AT_LINE (0-based), and prints each of its keys' times.

int benchKeys()
{
    const int keys = qEnvironmentVariableIntValue("KELVO_BENCH_KEYS");
    return keys > 0 ? keys : 21;
}

// Characters typed where the caret is, each until the event loop is idle
// and the window repainted: their times in ms, in order.
std::vector<double> typeKeys(QTextEdit *edit, int keys)
{
    std::vector<double> times;
    for (int i = 0; i < keys; ++i)
        times.push_back(typeAndShow(edit));
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double largest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The child's part of BM_OpenLargeShape: prints "<first paint ms> <longest
// turn ms> <end median ms> <end max ms> <middle median ms> <middle max ms>
// <peak KB> <settled ms> <follow turn ms> <followed ms>": the last two, once
// the keys are typed, the longest turn until the styles of a parse made aside
// are in and how long until then.
int openShape(const QString &path, bool plain)
{
    const long base = warmUpAndResetPeak();
    const int keys = benchKeys();

    const auto t0 = Clock::now();
    QByteArray bytes = readWhole(path);
    // Once the keys are typed: the longest turn of the event loop until the
    // styles a parse made aside brings are in, and how long that took.
    const auto follow = [](const std::function<bool()> &waits) {
        double longest = 0;
        const auto t0 = Clock::now();
        const auto limit = t0 + std::chrono::minutes(10);
        while (waits() && Clock::now() < limit) {
            longest = std::max(longest, bench::busyTurn());
        }
        return std::pair { longest, milliseconds(t0, Clock::now()) };
    };
    const auto report = [&](double firstPaint, double turn, double settled, QTextEdit *edit,
                            const std::function<bool()> &waits) {
        if (const QString atStart = qEnvironmentVariable("KELVO_BENCH_AT_START"); !atStart.isEmpty()) {
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(edit->document()
                                   ->findBlockByNumber(qEnvironmentVariableIntValue("KELVO_BENCH_AT_LINE"))
                                   .position());
            edit->setTextCursor(cursor);
            for (const QChar character : atStart)
                std::fprintf(stderr, "at start '%c': %.1f ms\n", char(character.unicode()),
                    typeAndShow(edit, character));
            const auto [followTurn, followed] = follow(waits);
            std::fprintf(
                stderr, "then turns of at most %.1f ms, styled after %.0f ms\n", followTurn, followed);
        }
        jumpToEnd(edit);
        const std::vector<double> end = typeKeys(edit, keys);
        caretToMiddle(edit);
        const std::vector<double> middle = typeKeys(edit, keys);
        const auto [followTurn, followed] = follow(waits);
        std::printf("%f %f %f %f %f %f %ld %f %f %f\n", firstPaint, turn, median(end), largest(end),
            median(middle), largest(middle), statusKB("VmHWM") - base, settled, followTurn, followed);
    };
    if (plain) {
        // Read, shown and laid out in one turn.
        QTextEdit edit;
        showPlain(edit, bytes);
        const double firstPaint = milliseconds(t0, Clock::now());
        report(firstPaint, firstPaint, firstPaint, &edit, [] { return false; });
        return 0;
    }
    auto document = MarkdownDocument::fromBytes(bytes, QUrl::fromLocalFile(QFileInfo(path).path()), {});
    bytes.clear();
    MarkdownEditorView view(document.get(), nullptr, nullptr, {});
    view.resize(kWindow);
    paint(view.textView()->viewport());
    const double firstPaint = milliseconds(t0, Clock::now());
    double turn = 0;
    const MarkdownDocumentLayout *layout = view.textView()->documentLayout();
    const auto limit = Clock::now() + std::chrono::minutes(10);
    while ((view.coordinator()->isLoading() || layout->laysOutAhead()) && Clock::now() < limit) {
        const bool loading = view.coordinator()->isLoading();
        const double pass = bench::busyTurn();
        turn = std::max(turn, pass);
        if (qEnvironmentVariableIsSet("KELVO_BENCH_TURNS") && pass > 50)
            std::fprintf(stderr, "turn %.1f ms %s\n", pass, loading ? "loading" : "laying out");
    }
    const double settled = milliseconds(t0, Clock::now());
    if (qEnvironmentVariableIsSet("KELVO_BENCH_REPLACE")) {
        // The file rewritten by another program: the text set from outside
        // (a line added at its top), the turn that takes it and the longest
        // turn after it until the new text is in and laid out ahead.
        const QString changed = QStringLiteral("Changed elsewhere.\n\n") + document->text();
        const auto r0 = Clock::now();
        document->setText(changed);
        const double taken = milliseconds(r0, Clock::now());
        double longest = 0;
        while ((view.coordinator()->isLoading() || layout->laysOutAhead()) && Clock::now() < limit)
            longest = std::max(longest, bench::busyTurn());
        std::fprintf(stderr, "replaced: turn %.1f ms, then turns of at most %.1f ms, in after %.0f ms\n",
            taken, longest, milliseconds(r0, Clock::now()));
    }
    report(firstPaint, turn, settled, view.textView(),
        [&view] { return view.coordinator()->model().restyler().isParsingAside(); });
    return 0;
}

QString shapeFilePath(bench::Shape shape, int kilobytes)
{
    static QTemporaryDir temporary;
    // KELVO_BENCH_SHAPE_DIR keeps the files (made once) in a folder of the
    // caller's, to open them again.
    const QString kept = qEnvironmentVariable("KELVO_BENCH_SHAPE_DIR");
    const QDir folder(kept.isEmpty() ? temporary.path() : kept);
    const QString file = folder.filePath(
        QStringLiteral("%1-%2KB.md").arg(QLatin1StringView(bench::shapeName(shape))).arg(kilobytes));
    if (QFileInfo::exists(file))
        return file;
    const qsizetype bytes = qsizetype(kilobytes) * 1024;
    QString text;
    if (shape == bench::Shape::ShortBlocks) {
        const QString sample = bench::generateNote(5000);
        text = bench::generateNote(int(5000 * bytes / sample.toUtf8().size() + 1));
    } else {
        text = bench::generateShape(shape, bytes);
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        qFatal("Cannot write %s", qUtf8Printable(file));
    return file;
}

void BM_OpenLargeShape(benchmark::State &state)
{
    const auto shape = bench::kShapes[std::size_t(state.range(0))];
    const QString path = shapeFilePath(shape, int(state.range(1)));
    state.SetLabel(bench::shapeName(shape));
    const auto run = [&path](const char *mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(mode), path });
        child.waitForFinished(60 * 60 * 1000);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        std::vector<double> figures;
        for (const QByteArray &field : fields)
            figures.push_back(field.toDouble());
        return figures.size() == 10 ? std::optional(figures) : std::nullopt;
    };
    std::vector<double> floor;
    std::vector<double> ours;
    for (auto _ : state) {
        const auto plain = run("--open-shape-plain");
        const auto editor = run("--open-shape-editor");
        if (!plain || !editor) {
            state.SkipWithError("a child process failed");
            return;
        }
        floor = *plain;
        ours = *editor;
        state.SetIterationTime(ours[2] / 1e3);
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    const char *names[] = { "first_paint_ms", "open_turn_ms", "end_ms", "end_max_ms", "middle_ms",
        "middle_max_ms", "peak_MB", "settled_ms", "follow_turn_ms", "followed_ms" };
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const double scale = i == 6 ? 1.0 / 1024 : 1.0;
        state.counters[names[i]] = ours[i] * scale;
        state.counters[std::string("floor_") + names[i]] = floor[i] * scale;
    }
}
// The sizes each shape is opened at, in KB: 1 and 20 MB, and the sizes at
// which users meet the shapes that cost a key most (5 MB to compare how each
// settles with the bullet list's).
std::vector<int> shapeSizes(bench::Shape shape)
{
    using enum bench::Shape;
    switch (shape) {
    case BulletList:
        return { 1024, 5 * 1024, 20 * 1024 };
    case NoteParagraph:
        return { 100, 300, 5 * 1024, 20 * 1024 };
    case WrappedParagraph:
    case BlockQuote:
        return { 200, 1024, 5 * 1024, 20 * 1024 };
    case QuotedList:
        return { 1024, 5 * 1024 };
    case Table:
        return { 200, 1024, 2 * 1024, 5 * 1024, 20 * 1024 };
    case OpenRun:
        return { 300, 5 * 1024 };
    case FencedItems:
    case IndentedCodeItems:
    case HeadingItems:
        return { 2 * 1024 };
    case AlternatingBullets:
        return { 2 * 1024, 20 * 1024 };
    case LinkParagraph:
        return { 452 };
    default:
        return { 1024, 20 * 1024 };
    }
}

void allShapeSizes(benchmark::internal::Benchmark *benchmark)
{
    for (std::size_t i = 0; i < bench::kShapes.size(); ++i) {
        for (const int kilobytes : shapeSizes(bench::kShapes[i]))
            benchmark->Args({ int(i), kilobytes });
    }
}

BENCHMARK(BM_OpenLargeShape)
    ->Apply(allShapeSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3
        && (qstrcmp(argv[1], "--open-large-plain") == 0 || qstrcmp(argv[1], "--open-large-editor") == 0)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return openLargeFile(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[1], "--open-large-plain") == 0);
    }
    if (argc == 3
        && (qstrcmp(argv[1], "--open-shape-plain") == 0 || qstrcmp(argv[1], "--open-shape-editor") == 0)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return openShape(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[1], "--open-shape-plain") == 0);
    }
    if (argc == 3 && qstrcmp(argv[1], "--type-in-definition") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return typeInDefinition(QString::fromLocal8Bit(argv[2]));
    }
    return kelvo::bench::runBenchmarks<QApplication>(argc, argv);
}
