// A 21 MB Markdown file of a linked folder in the whole program, as the user
// meets it: the program started on a fresh library with the file's folder
// linked, its main window shown, the file selected in the workspace (the
// document the workspace opens for it, in the page and editor the window
// shows for it), keys typed through the window system's path and the
// editor's delayed save writing the file 1 s after each burst of keys.
// The file: 655,002 lines, every 25 of them a heading, prose, a list, two
// task lines, a fenced code block, a table of four rows and a quote
// (NoteGenerator.h).
//
// The floor, measured in the same run: a plain QTextEdit in a window of the
// same size, given the same text, typed into the same way, and saving the
// same way a plain editor does (its whole text written on the main thread
// after each burst of keys).
//
// Each side runs in a process of its own, so that its peak resident memory
// is its own. Figures (ours, and floor_* for the plain editor):
//   key_ms             a key typed at the end of the text, from the key
//                      event to the window painted with it: the median over
//                      every key typed there (keys typed while a save runs
//                      included)                                  (<= 16)
//   key_max_ms         the slowest of them
//   key_middle_ms      the same in the middle of the text         (<= 16)
//   key_middle_max_ms  the slowest of them
//   open_stall_ms      the longest the window did not answer (the longest
//                      gap between the ticks of a 5 ms timer) from the
//                      selection of the file until it is in, styled and
//                      laid out, no key typed meanwhile (for the floor:
//                      setPlainText)                              (<= 100)
//   typing_stall_ms    the same while keys are typed and the saves run,
//                      the program's reaction to its own writes included
//                      (the folder watcher, the page's look at the disk, the
//                      task mirror)                               (<= 50)
//   peak_MB            peak resident memory from just before the file is
//                      opened to the end              (<= floor_peak_MB)
//   open_ms            from the selection to the first painted frame that
//                      shows the file's text
//   keys_lost_while_loading   in a run of its own (the file opened in a
//                      fresh program the same way): of keys typed through
//                      the window system from that frame on, after a click
//                      into the text, while the rest of the text comes in
//                      (one every 40 ms), those the text does not hold once
//                      it is in           (= 0; the floor's text is all in
//                      at its first frame)
//   keys_open_stall_ms open_stall_ms of that run, the keys typed included
//   quit_ms            then, the file still open with those keys in it, from
//                      Ctrl+Q to the end of the process; the file must hold
//                      the keys after it (for the floor: from its last
//                      figure to the end of its process, its text shown)
//   leave_stall_ms     the longest turn from leaving the file's page (a
//                      view of tasks selected) until the next screen is
//                      painted, and 0.5 s after (for the floor: its text
//                      cleared)                                   (<= 100)
//
// `bench_linkedfile --write-file FOLDER` writes the file into FOLDER, for
// looking at it in the running program.

#include "../../tests/support/FrameRecorder.h"
#include "../MarkdownEditor/NoteGenerator.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "KelvoState/Common/TaskScope.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "HomeOfItsOwn.h"
#include "LibraryGenerator.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/UserDefaults.h"
#include "ProgramOnLibrary.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

constexpr int kSections = 26200; // 655,002 lines, 21 MB
constexpr QSize kWindowSize(1180, 780);
// Keys come in bursts, as when someone writes a sentence and stops to
// think: kBurst keys kKeyGap apart, then a pause in which the delayed save
// (1 s after the last key) runs, with kKeysWhileSaving more keys typed into
// it, kKeyGap apart from kSaveDelay on.
constexpr int kBursts = 4;
constexpr int kBurst = 6;
constexpr int kKeysWhileSaving = 4;
constexpr auto kKeyGap = 90ms;
constexpr auto kSaveDelay = 1000ms;
constexpr auto kAfterBurst = 2600ms;

void writeLargeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bench::generateSectionedFile(kSections).toUtf8()) < 0)
        qFatal("Cannot write %s", qUtf8Printable(path));
}

// The longest the event loop did not answer: the longest gap between two
// ticks of a 5 ms timer, since the last restart().
class Ping final : public QObject
{
public:
    Ping()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            // KELVO_BENCH_STALLS=1: every stall of more than 50 ms on the
            // error channel, on the monotonic clock (see phase()).
            if (now - m_last > 50'000'000 && qEnvironmentVariableIsSet("KELVO_BENCH_STALLS")) {
                timespec at;
                clock_gettime(CLOCK_MONOTONIC, &at);
                std::fprintf(stderr, "stall of %.1f ms ending at %ld.%06ld\n", double(now - m_last) / 1e6,
                    long(at.tv_sec), at.tv_nsec / 1000);
            }
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void restart()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// A phase of the run on the error channel, on the monotonic clock (that of
// `perf record -k CLOCK_MONOTONIC`, for a profile of one phase).
void phase(const char *name)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "phase %s at %ld.%06ld (resident %ld MB, peak %ld MB)\n", name, long(now.tv_sec),
        now.tv_nsec / 1000, bench::residentKB("VmRSS") / 1024, bench::residentKB("VmHWM") / 1024);
}

// The CPU time the whole process has used, every thread.
double processCpuSeconds()
{
    timespec used;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Runs the event loop for `duration`, or until `done` says so (asked every
// 2 ms; the loop sleeps between events, as the program's does).
void runFor(std::chrono::milliseconds duration, const std::function<bool()> &done = {})
{
    if (duration.count() <= 0 || (done && done()))
        return;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    if (done)
        check.start();
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Typing into a window: each key goes through the window system's path to
// the window; its time is from the key to the end of the first frame the
// window paints after it.
class Typist
{
public:
    Typist(QWidget &window, kelvo::test::FrameRecorder &frames)
        : m_window(window)
        , m_frames(frames)
    { }

    double key(char character)
    {
        const qsizetype framesBefore = m_frames.frames().size();
        const qint64 start = m_frames.clock().nsecsElapsed();
        QTest::keyClick(m_window.windowHandle(), character);
        runFor(5s, [&] { return m_frames.frames().size() > framesBefore; });
        if (m_frames.frames().size() == framesBefore)
            qFatal("The window painted nothing after a key");
        return double(m_frames.frames().at(framesBefore).ns - start) / 1e6;
    }

    // Bursts of keys with the pauses and the saves between them (see the
    // constants above); `save` is the floor's own save after each burst. The
    // key times, and the longest stall.
    std::pair<std::vector<double>, double> bursts(Ping &ping, const std::function<void()> &save = {})
    {
        std::vector<double> times;
        ping.restart();
        for (int burst = 0; burst < kBursts; ++burst) {
            QElapsedTimer clock;
            for (int i = 0; i < kBurst; ++i) {
                clock.start();
                times.push_back(key(char('a' + i)));
                runFor(kKeyGap - std::chrono::milliseconds(clock.elapsed()));
            }
            clock.start();
            if (save) {
                runFor(kSaveDelay);
                save();
            }
            runFor(kSaveDelay - std::chrono::milliseconds(clock.elapsed()));
            for (int i = 0; i < kKeysWhileSaving; ++i) {
                const qint64 at = clock.elapsed();
                times.push_back(key(char('k' + i)));
                runFor(kKeyGap - std::chrono::milliseconds(clock.elapsed() - at));
            }
            runFor(kAfterBurst - std::chrono::milliseconds(clock.elapsed()));
        }
        return { times, ping.longestMs() };
    }

private:
    QWidget &m_window;
    kelvo::test::FrameRecorder &m_frames;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double largest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct Figures
{
    double keyMs = 0;
    double keyMaxMs = 0;
    double keyMiddleMs = 0;
    double keyMiddleMaxMs = 0;
    double openStallMs = 0;
    double typingStallMs = 0;
    double peakMB = 0;
    double openMs = 0;
    double keysLostWhileLoading = 0;
    double leaveStallMs = 0;
    // Filled in by the benchmark from the run with keys typed while loading.
    double keysOpenStallMs = 0;
    double quitMs = 0;

    void print() const
    {
        std::printf("figures %f %f %f %f %f %f %f %f %f %f\n", keyMs, keyMaxMs, keyMiddleMs, keyMiddleMaxMs,
            openStallMs, typingStallMs, peakMB, openMs, keysLostWhileLoading, leaveStallMs);
        std::fflush(stdout);
    }
    static std::optional<Figures> parse(const QByteArray &line)
    {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 11 || fields[0] != "figures")
            return std::nullopt;
        return Figures { fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble(),
            fields[4].toDouble(), fields[5].toDouble(), fields[6].toDouble(), fields[7].toDouble(),
            fields[8].toDouble(), fields[9].toDouble(), fields[10].toDouble() };
    }
};

// Now on the monotonic clock, in ms (the same in every process).
double monotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Said on standard output by a child as it begins to quit: the time, and
// the SHA-1 of the text the file must hold once it has ended, if any.
void announceQuit(const std::optional<QByteArray> &text)
{
    const QByteArray digest
        = text ? QCryptographicHash::hash(*text, QCryptographicHash::Sha1).toHex() : QByteArray("-");
    std::printf("quitting %f %s\n", monotonicMs(), digest.constData());
    std::fflush(stdout);
}

// How many of `typed` (in order) `found` lacks: the length of typed less
// that of the longest sequence of them found in order.
int lostKeys(const QString &typed, const QString &found)
{
    std::vector<std::vector<int>> common(typed.size() + 1, std::vector<int>(found.size() + 1, 0));
    for (qsizetype i = 1; i <= typed.size(); ++i) {
        for (qsizetype j = 1; j <= found.size(); ++j) {
            common[i][j] = typed[i - 1] == found[j - 1] ? common[i - 1][j - 1] + 1
                                                        : std::max(common[i - 1][j], common[i][j - 1]);
        }
    }
    return int(typed.size()) - common[typed.size()][found.size()];
}

// The key times and stalls into the figures, and each key's time on the
// error channel.
void report(const std::vector<double> &atEnd, double endStall, const std::vector<double> &inMiddle,
    double middleStall, Figures &figures)
{
    for (const auto &[name, times, stall] :
        { std::tuple { "end", &atEnd, endStall }, std::tuple { "middle", &inMiddle, middleStall } }) {
        QString line;
        for (double time : *times)
            line += QStringLiteral(" %1").arg(time, 0, 'f', 1);
        std::fprintf(
            stderr, "keys at the %s (ms):%s; longest stall %.1f ms\n", name, qPrintable(line), stall);
    }
    figures.keyMs = median(atEnd);
    figures.keyMaxMs = largest(atEnd);
    figures.keyMiddleMs = median(inMiddle);
    figures.keyMiddleMaxMs = largest(inMiddle);
    figures.typingStallMs = std::max(endStall, middleStall);
}

// Peaks count from here: the peak resident size starts again at the
// resident size now, which it returns.
long resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("Cannot reset the peak resident size");
    clear.close();
    return bench::residentKB("VmRSS");
}

// The caret on a prose line in the middle of the text, shown. Found a
// block at a time: a copy of the whole text would count in the peaks.
void caretToMiddle(QTextEdit &edit)
{
    QTextDocument &document = *edit.document();
    // The prose line of the generated file, or of the shapes of
    // bench_markdown_editor (KELVO_BENCH_SHAPE_DIR) when one of those is given.
    QTextCursor found = document.find(QStringLiteral("The prose goes on"), document.characterCount() / 2);
    if (found.isNull())
        found = document.find(QStringLiteral("Plain prose"), document.characterCount() / 2);
    if (found.isNull())
        qFatal("No prose line in the middle of the text");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(found.selectionStart() + 8);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
}

// What a run of the program measures: the open, the keys and the leave (its
// figures), or keys typed while the file loads and the quit after them.
enum class Run { open, keysWhileLoading };

int runProgram(const QString &folder, const QString &file, Run run)
{
    QTemporaryDir home;
    const QString library = home.filePath(QStringLiteral("library"));
    QDir().mkpath(library);
    UserDefaults defaults(library + QStringLiteral("/settings.json"));
    const std::unique_ptr<KelvoMacApp> app = bench::startProgramOn(library, defaults);
    AppScenes scenes(*app);
    MainWindow *window = scenes.mainWindow();
    scenes.showMainWindow();
    window->resize(kWindowSize);
    if (!QTest::qWaitForWindowExposed(window))
        qFatal("The window did not show");
    WorkspaceState &workspace = app->workspace();
    workspace.requestLinkFolder(QUrl::fromLocalFile(folder));
    if (app->linkedFolders().folders().size() != 1)
        qFatal("The folder was not linked");
    // What linking the folder starts (its scan, the task mirror's first
    // pass, the search index on its thread) is done before the file is
    // opened: for 3 s the event loop has answered within 20 ms and the
    // process used less than a tenth of a core.
    {
        Ping quiet;
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer calm;
        calm.start();
        double cpu = processCpuSeconds();
        while (calm.elapsed() < 3000 && clock.elapsed() < 600000) {
            quiet.restart();
            runFor(500ms);
            const double now = processCpuSeconds();
            if (quiet.longestMs() > 20 || now - cpu > 0.05)
                calm.restart();
            cpu = now;
        }
        std::fprintf(stderr, "linked and settled after %lld ms\n", clock.elapsed());
    }

    kelvo::test::FrameRecorder frames(*window, kelvo::test::FrameRecorder::Images::None);
    Ping ping;
    const long base = resetPeak();

    // The click on the file in the sidebar selects it.
    phase("open");
    frames.restart();
    ping.restart();
    // A long file is read away from the window's thread, the page showing
    // its header meanwhile: the frames painted before its document is in do
    // not show its text.
    qsizetype framesWithoutText = -1;
    const QMetaObject::Connection documentIn
        = QObject::connect(&workspace, &WorkspaceState::documentChanged, &workspace, [&] {
              if (workspace.document() && framesWithoutText < 0)
                  framesWithoutText = frames.frames().size();
          });
    QTimer::singleShot(
        0, &workspace, [&workspace, file] { workspace.setSelection(WorkspaceSelection::file(file)); });
    FileEditorScreen *page = nullptr;
    runFor(10s, [&] {
        page = window->findChild<FileEditorScreen *>();
        return page && page->editor() && framesWithoutText >= 0 && frames.frames().size() > framesWithoutText;
    });
    QObject::disconnect(documentIn);
    if (!page || !page->editor())
        qFatal("The file did not open");
    Figures figures;
    figures.openMs = double(frames.frames().at(framesWithoutText).ns) / 1e6;
    MarkdownEditorView *editor = page->editor();
    // From that frame on, a click into the text and keys, through the window
    // system, while the rest of the text comes in.
    int typedAt = 0;
    QString typedWhileLoading;
    if (run == Run::keysWhileLoading) {
        EditorTextView *textView = editor->textView();
        QTextCursor second(textView->document()->findBlockByNumber(2));
        const QPoint click = textView->viewport()->mapTo(window, textView->cursorRect(second).center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, click);
        typedAt = textView->textCursor().position();
        for (const char key : QByteArrayView("typedwhileloading")) {
            if (!editor->coordinator()->isLoading())
                break;
            QTest::keyClick(window->windowHandle(), key);
            typedWhileLoading += QLatin1Char(key);
            runFor(40ms);
        }
    }
    runFor(120s, [editor] {
        return !editor->coordinator()->isLoading() && !editor->textView()->documentLayout()->laysOutAhead();
    });
    runFor(1s);
    figures.openStallMs = ping.longestMs();
    phase("opened");

    if (run == Run::keysWhileLoading) {
        figures.keysLostWhileLoading
            = lostKeys(typedWhileLoading, page->document()->text().mid(typedAt, typedWhileLoading.size()));
        std::fprintf(stderr, "%lld keys typed while loading, %d lost\n", qlonglong(typedWhileLoading.size()),
            int(figures.keysLostWhileLoading));
        figures.print();
        // Ctrl+Q, with the keys in the text, as the program quits: the
        // edits are stored as the event loop ends, the windows go, then the
        // program tears down (main.cpp).
        announceQuit(page->document()->text().toUtf8());
        QTimer::singleShot(
            0, window, [window] { QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier); });
        QTimer::singleShot(60s, [] { qFatal("Ctrl+Q did not quit"); });
        QApplication::exec();
        for (QWidget *shown : QApplication::topLevelWidgets())
            shown->hide();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        defaults.release();
        phase("quitting");
        return 0;
    }

    editor->textView()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    runFor(500ms);
    Typist typist(*window, frames);
    phase("typing at the end");
    auto [atEnd, endStall] = typist.bursts(ping);
    caretToMiddle(*editor->textView());
    runFor(500ms);
    phase("typing in the middle");
    auto [inMiddle, middleStall] = typist.bursts(ping);
    phase("typed");

    runFor(10s, [&] { return !page->document()->hasUnsavedChanges(); });
    report(atEnd, endStall, inMiddle, middleStall, figures);
    figures.peakMB = double(bench::residentKB("VmHWM") - base) / 1024;

    // The keys are in the file.
    if (page->document()->hasUnsavedChanges())
        qFatal("The edits were not saved");
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != page->document()->text().toUtf8())
        qFatal("The file does not hold the edited text");
    written.close();

    // Leaving the page for a view of tasks, as a click in the sidebar does.
    phase("leaving");
    runFor(500ms);
    const qsizetype framesBeforeLeaving = frames.frames().size();
    ping.restart();
    QTimer::singleShot(0, &workspace,
        [&workspace] { workspace.setSelection(WorkspaceSelection::tasks(TaskScope::today())); });
    runFor(10s, [&] {
        return !window->findChild<FileEditorScreen *>() && frames.frames().size() > framesBeforeLeaving;
    });
    // And what the page leaves to the turns after.
    runFor(500ms);
    figures.leaveStallMs = ping.longestMs();
    phase("left");
    figures.print();
    return 0;
}

int runPlain(const QString &file)
{
    QTextEdit edit;
    edit.resize(kWindowSize);
    edit.setPlainText(QStringLiteral("# Warm\n\nup"));
    edit.show();
    if (!QTest::qWaitForWindowExposed(&edit))
        qFatal("The window did not show");
    runFor(300ms);
    kelvo::test::FrameRecorder frames(edit, kelvo::test::FrameRecorder::Images::None);
    Ping ping;
    const long base = resetPeak();

    phase("open");
    frames.restart();
    ping.restart();
    QTimer::singleShot(0, &edit, [&edit, file] {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            qFatal("Cannot read %s", qUtf8Printable(file));
        edit.setPlainText(QString::fromUtf8(in.readAll()));
    });
    runFor(10s, [&] { return !frames.frames().isEmpty() && edit.document()->characterCount() > 1000; });
    Figures figures;
    figures.openMs = double(frames.frames().constFirst().ns) / 1e6;
    figures.openStallMs = ping.longestMs();
    phase("opened");

    const auto save = [&edit, file] {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(edit.toPlainText().toUtf8()) < 0 || !out.commit())
            qFatal("Cannot write %s", qUtf8Printable(file));
    };
    edit.setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit.windowHandle(), Qt::Key_End, Qt::ControlModifier);
    runFor(500ms);
    Typist typist(edit, frames);
    phase("typing at the end");
    auto [atEnd, endStall] = typist.bursts(ping, save);
    caretToMiddle(edit);
    runFor(500ms);
    phase("typing in the middle");
    auto [inMiddle, middleStall] = typist.bursts(ping, save);
    phase("typed");

    report(atEnd, endStall, inMiddle, middleStall, figures);
    figures.peakMB = double(bench::residentKB("VmHWM") - base) / 1024;
    runFor(500ms);
    ping.restart();
    QTimer::singleShot(0, &edit, [&edit] { edit.clear(); });
    runFor(200ms);
    figures.leaveStallMs = ping.longestMs();
    figures.print();
    return 0;
}

// The floor's quit: a plain QTextEdit showing the text, closed, and its
// process ended.
int runPlainQuit(const QString &file)
{
    QTextEdit edit;
    edit.resize(kWindowSize);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qUtf8Printable(file));
    edit.setPlainText(QString::fromUtf8(in.readAll()));
    in.close();
    edit.show();
    if (!QTest::qWaitForWindowExposed(&edit))
        qFatal("The window did not show");
    runFor(1s);
    announceQuit({});
    edit.close();
    return 0;
}

// What a child said: its figures and, when it quit, from its announcement
// to its end.
struct ChildRun
{
    Figures figures;
    double quitMs = 0;
};

std::optional<ChildRun> runChild(const QStringList &arguments, const QString &file = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    const bool finished = child.waitForFinished(15 * 60 * 1000);
    const double endedAt = monotonicMs();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    ChildRun result;
    bool said = false;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (auto figures = Figures::parse(line)) {
            result.figures = *figures;
            said = true;
        } else if (const QList<QByteArray> fields = line.split(' '); fields.size() == 3 && fields[0] == "quitting") {
            result.quitMs = endedAt - fields[1].toDouble();
            said = true;
            QFile written(file);
            if (fields[2] != "-"
                && (!written.open(QIODevice::ReadOnly)
                    || QCryptographicHash::hash(written.readAll(), QCryptographicHash::Sha1).toHex()
                        != fields[2])) {
                std::fprintf(stderr, "The file does not hold the text it had at the quit\n");
                return std::nullopt;
            }
        }
    }
    return said ? std::optional(result) : std::nullopt;
}

void BM_LargeLinkedFile(benchmark::State &state)
{
    Figures ours;
    Figures floor;
    for (auto _ : state) {
        // A fresh copy of the file for each run: each writes to it.
        QTemporaryDir folder;
        const QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/Linked");
        QDir().mkpath(root);
        const QString file = root + QStringLiteral("/Project log.md");
        writeLargeFile(file);
        const std::optional<ChildRun> plain = runChild({ QStringLiteral("--plain"), file });
        const std::optional<ChildRun> plainQuit = runChild({ QStringLiteral("--plain-quit"), file });
        writeLargeFile(file);
        const std::optional<ChildRun> program = runChild({ QStringLiteral("--program"), root, file });
        writeLargeFile(file);
        const std::optional<ChildRun> keys
            = runChild({ QStringLiteral("--program-keys"), root, file }, file);
        if (!plain || !plainQuit || !program || !keys) {
            state.SkipWithError("a child process failed");
            return;
        }
        floor = plain->figures;
        floor.quitMs = plainQuit->quitMs;
        ours = program->figures;
        ours.keysLostWhileLoading = keys->figures.keysLostWhileLoading;
        ours.keysOpenStallMs = keys->figures.openStallMs;
        ours.quitMs = keys->quitMs;
        state.SetIterationTime(ours.keyMs / 1e3);
    }
    const std::pair<const char *, double Figures::*> figures[]
        = { { "key_ms", &Figures::keyMs }, { "key_max_ms", &Figures::keyMaxMs },
              { "key_middle_ms", &Figures::keyMiddleMs }, { "key_middle_max_ms", &Figures::keyMiddleMaxMs },
              { "open_stall_ms", &Figures::openStallMs }, { "typing_stall_ms", &Figures::typingStallMs },
              { "peak_MB", &Figures::peakMB }, { "open_ms", &Figures::openMs },
              { "keys_lost_while_loading", &Figures::keysLostWhileLoading },
              { "keys_open_stall_ms", &Figures::keysOpenStallMs }, { "leave_stall_ms", &Figures::leaveStallMs },
              { "quit_ms", &Figures::quitMs } };
    for (const auto &[name, figure] : figures) {
        state.counters[name] = ours.*figure;
        state.counters[std::string("floor_") + name] = floor.*figure;
    }
    state.counters["peak_ratio"] = ours.peakMB / floor.peakMB;
}
BENCHMARK(BM_LargeLinkedFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    bench::useHomeOfItsOwn();
    if (argc == 3 && qstrcmp(argv[1], "--write-file") == 0) {
        QCoreApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(folder);
        writeLargeFile(folder + QStringLiteral("/Project log.md"));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No caret blinks: every frame after a key is the key's.
    QApplication::setCursorFlashTime(0);
    if (argc == 3 && qstrcmp(argv[1], "--plain") == 0)
        return runPlain(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--plain-quit") == 0)
        return runPlainQuit(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), Run::open);
    if (argc == 4 && qstrcmp(argv[1], "--program-keys") == 0)
        return runProgram(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), Run::keysWhileLoading);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
