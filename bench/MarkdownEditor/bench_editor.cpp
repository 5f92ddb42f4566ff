// The editor widget on a 5,000-line note that uses every construct.
//
// BM_OpenToFirstPaint: from making the editor view over the note's document
//   to the first painted picture of its window. Floor: a plain QTextEdit with
//   Qt's own document layout, given the same text and painted the same way.
//   Goal: ours_ms <= 200.
// BM_KeystrokeRepaint: one typed character in the middle of the note, from
//   the key event to the repainted window, in the median. Floor: the same
//   keystroke in the plain QTextEdit. Goal: median ours_ms <= 16.

#include "BenchSupport.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "NoteGenerator.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <chrono>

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
        auto t0 = Clock::now();
        type(&plain, u'x');
        paint(plain.viewport());
        floor += milliseconds(t0, Clock::now());

        t0 = Clock::now();
        type(view.textView(), u'x');
        paint(view.textView()->viewport());
        const double elapsed = milliseconds(t0, Clock::now());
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

} // namespace

int main(int argc, char **argv)
{
    return kelvo::bench::runBenchmarks<QApplication>(argc, argv);
}
