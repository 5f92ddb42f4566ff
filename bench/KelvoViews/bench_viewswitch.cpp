// Switching the main window's content from one view to another as the user
// does it: the program runs as it does for a user (KelvoMacApp, the main
// window of AppScenes), a mouse click lands on the sidebar's row of the view,
// the sidebar's presenter changes the workspace's selection, the content view
// makes the new screen, and the window paints. Every frame the window paints
// from the click on is grabbed from its backing store; once the program has
// nothing left to do, the frames are compared with the last one over the
// board's list: the first frame that shows what the settled window shows
// there is the frame of the rows. A frame that shows neither the previous view
// nor that is a blank frame (the view without its rows, or with rows that then
// move).
//
// The library: 20,000 open tasks with 3 steps each filed under no list (so
// that the Tasks view lists every one of them), half of them due on one of 60
// days around today and every eleventh one important, 100 of them with an
// attachment of 1 MB; a list of 5,000 tasks and 29 lists of 100 tasks.
//
//   BM_FloorBareList       a plain QListView showing the same 20,000 titles
//                          in place of the previous content of a shown
//                          window, from its creation to its first paint
//   BM_SwitchTo/<view>     from the click on the view's row (after a switch
//                          to My Day) to the end of the frame of its rows
//                          ms         (target <= 100)
//                          x_floor    ms / the bare list's
//                          blank      blank frames over all iterations
//                                     (target 0)
//                          frames     frames painted until the rows showed
//                          loaded_ms  until nothing is left to do
//                          stall_ms   the longest turn of the event loop from
//                                     the click (the click's own handling
//                                     included) until then: how long a click
//                                     or a paint waits at most
//   BM_FirstSwitch/<view>  the same for the first switch after the program's
//                          start, in a new process each iteration
//   BM_StartInto/<view>    a new process started with the view saved as the
//                          last one: ms from its main() to the frame of the
//                          rows; blank the frames the window painted before
//                          it (target 0: rows in its first frame)
//
// The library's generation is outside every timing. To look at it in the
// running program: `bench_viewswitch --write-library DATA_FOLDER` writes it
// into a data folder (e.g. ~/.local/share/Kelvo of a fresh home).

#include "../../tests/support/FrameRecorder.h"

#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Sidebar/SidebarDropRow.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "HomeOfItsOwn.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace kelvo;
using kelvo::test::FrameRecorder;

namespace {

constexpr int inboxTasks = 20000;
constexpr int stepsPerTask = 3;
constexpr int attachments = 100;
constexpr int bigListTasks = 5000;
constexpr int smallLists = 29;
constexpr int tasksPerList = 100;
const QString bigListName = QStringLiteral("Big list");

QElapsedTimer g_sinceMain;
QString g_folder;
// A copy of the library for the child processes: the program's store is
// open in this process, and a store is opened by one process at a time.
QString g_childFolder;
QStringList g_titles;

void generate(const QString &folder)
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    auto opened = KelvoStore::open(false, environment);
    if (!opened)
        qFatal("cannot open the store: %s", qUtf8Printable(opened.error().message));
    ModelContext &context = opened.value()->mainContext();
    context.setAutosaveEnabled(false);
    const QDateTime base = QDateTime::currentDateTime().addDays(-5);
    int order = 0;
    TaskList *big = context.insert(std::make_shared<TaskList>(bigListName, 0));
    for (int t = 0; t < bigListTasks; ++t) {
        TodoTask *task = context.insert(std::make_shared<TodoTask>(QStringLiteral("Task of the big list %1").arg(t)));
        task->setList(big);
        task->setManualOrder(order++);
    }
    for (int l = 0; l < smallLists; ++l) {
        TaskList *list = context.insert(std::make_shared<TaskList>(QStringLiteral("List %1").arg(l + 1), l + 1));
        for (int t = 0; t < tasksPerList; ++t) {
            TodoTask *task = context.insert(std::make_shared<TodoTask>(QStringLiteral("Listed task %1.%2").arg(l).arg(t)));
            task->setList(list);
            task->setManualOrder(order++);
        }
    }
    const QByteArray attachment(1024 * 1024, 'x');
    for (int i = 0; i < inboxTasks; ++i) {
        const QString title = (i % 7 == 0)
            ? QStringLiteral("Prepare the quarterly report #work and send it to the whole team before Friday %1").arg(i)
            : QStringLiteral("Task %1 #home").arg(i);
        auto task = std::make_shared<TodoTask>(title);
        task->setManualOrder(order++);
        if (i % 2 == 0)
            task->setDueDate(base.addDays((i / 2) % 60));
        task->setIsImportant(i % 11 == 0);
        // Into the store first: linking steps and attachments to a task of
        // the store inserts them.
        context.insert(task);
        for (int s = 0; s < stepsPerTask; ++s)
            std::make_shared<TaskStep>(QStringLiteral("Step %1 of task %2").arg(s).arg(i), s)->setTask(task.get());
        if (i < attachments)
            std::make_shared<TaskAttachment>(QStringLiteral("scan-%1.pdf").arg(i), AssetKind::file, attachment)
                ->setTask(task.get());
        g_titles << title;
    }
    if (auto error = context.save())
        qFatal("cannot save the library: %s", qUtf8Printable(error->message));
}

// Runs the event loop until it has nothing left to do, or `limitMs` passed
// (the program keeps timers of its own). Returns the longest turn in ms.
double settle(int limitMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    double longest = 0;
    while (timer.elapsed() < limitMs) {
        QElapsedTimer turn;
        turn.start();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    return longest;
}

// Whether a settled list shows task rows in its viewport.
bool showsTaskRows(const TaskBoardListView &list)
{
    const TaskBoardModel &model = list.boardModel();
    for (int row = 0; row < std::min(model.rowCount(), 200); ++row) {
        if (model.row(row).isTask() && list.visualRect(model.index(row)).intersects(list.viewport()->rect()))
            return true;
    }
    return false;
}

struct Outcome
{
    double ms = -1; // to the frame of the rows; -1: none
    int blank = 0;
    int frames = 0; // up to and with the frame of the rows
};

// Sorts the frames `recorder` grabbed since its restart: the first that shows
// over the board's list what the settled window shows, and the blank ones
// before it (neither that nor what `before` showed there).
Outcome judge(const FrameRecorder &recorder, const MainWindow &window, const QImage &before)
{
    auto *board = qobject_cast<TaskBoardView *>(window.contentView()->screen());
    if (!board || !showsTaskRows(*board->list()))
        qFatal("the settled window shows no task rows");
    const QWidget *viewport = board->list()->viewport();
    const QRect area = QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size()) & window.rect();
    const QImage settled = recorder.current().copy(area);
    const QImage previous = before.isNull() ? QImage() : before.copy(area);
    Outcome outcome;
    for (const FrameRecorder::Frame &frame : recorder.frames()) {
        ++outcome.frames;
        const QImage shown = frame.image.copy(area);
        if (shown == settled) {
            outcome.ms = double(frame.ns) / 1e6;
            return outcome;
        }
        if (shown != previous)
            ++outcome.blank;
    }
    qFatal("no frame showed the settled rows");
}

struct Program
{
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<KelvoMacApp> app;
    std::unique_ptr<AppScenes> scenes;
    std::unique_ptr<FrameRecorder> recorder;

    explicit Program(const QString &settings)
    {
        QApplication::setApplicationName(QStringLiteral("Kelvo"));
        QApplication::setOrganizationDomain(QStringLiteral("kelvo.app"));
        defaults = std::make_unique<UserDefaults>(settings);
        KelvoMacApp::Environment environment = KelvoMacApp::Environment::standard();
        environment.openStore = [] {
            KelvoStore::Environment store = KelvoStore::Environment::standard();
            store.directory = g_folder;
            return KelvoStore::open(false, store);
        };
        environment.defaults = defaults.get();
        auto started = KelvoMacApp::start(std::move(environment));
        if (!started)
            qFatal("cannot start: %s", qUtf8Printable(started.error().message));
        app = started.take();
        scenes = std::make_unique<AppScenes>(*app);
        recorder = std::make_unique<FrameRecorder>(*scenes->mainWindow());
    }

    MainWindow &window() const { return *scenes->mainWindow(); }

    void show()
    {
        scenes->showMainWindow();
    }

    // A mouse click on the sidebar's row labelled `label`.
    void click(const QString &label) const
    {
        for (SidebarDropRow *row : window().findChildren<SidebarDropRow *>()) {
            if (row->isVisible() && row->entry().isItemRow() && row->entry().row.label == label) {
                auto *button = row->findChild<QAbstractButton *>();
                QTest::mouseClick(button ? static_cast<QWidget *>(button) : row, Qt::LeftButton);
                return;
            }
        }
        qFatal("no sidebar row %s", qPrintable(label));
    }
};

// The sidebar's label of a view, by the name the benchmarks give it.
QString labelOf(const QString &name)
{
    static const QHash<QString, QString> labels { { QStringLiteral("tasks"), QStringLiteral("Tasks") },
        { QStringLiteral("upcoming"), QStringLiteral("Upcoming") }, { QStringLiteral("myday"), QStringLiteral("My Day") },
        { QStringLiteral("important"), QStringLiteral("Important") }, { QStringLiteral("biglist"), bigListName } };
    if (!labels.contains(name))
        qFatal("no view %s", qPrintable(name));
    return labels.value(name);
}

struct Switch
{
    Outcome outcome;
    double loadedMs = 0;
    double stallMs = 0;
};

// To the view named `name`, by a click.
Switch switchTo(Program &program, const QString &name)
{
    const QString label = labelOf(name);
    // From My Day, or to My Day from Important.
    program.click(name == u"myday" ? labelOf(QStringLiteral("important")) : labelOf(QStringLiteral("myday")));
    settle();
    const QImage before = program.recorder->current();
    program.recorder->restart();
    QElapsedTimer turn;
    turn.start();
    program.click(label);
    Switch result;
    result.stallMs = double(turn.nsecsElapsed()) / 1e6;
    result.stallMs = std::max(result.stallMs, settle());
    result.loadedMs = double(program.recorder->clock().nsecsElapsed()) / 1e6;
    result.outcome = judge(*program.recorder, program.window(), before);
    return result;
}

Program &program()
{
    static Program *made = [] {
        auto *started = new Program(g_folder + QStringLiteral("/settings.json"));
        started->show();
        settle();
        return started;
    }(); // the store's files stay open to the end
    return *made;
}

double g_floorMs = 0;

// The floor: in a window that is shown already, a plain QListView of the
// same 20,000 titles takes the place of the previous content, as the board
// takes the place of the previous screen; timed to the end of its first
// paint.
void BM_FloorBareList(benchmark::State &state)
{
    QWidget window;
    window.resize(MainWindow::defaultSize);
    auto *previous = new QWidget(&window);
    window.show();
    settle(500);
    struct Watch final : QObject
    {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *model = new QStringListModel(g_titles);
        auto *view = new QListView(&window);
        model->setParent(view);
        watch.painted = false;
        view->viewport()->installEventFilter(&watch);
        view->setModel(model);
        view->setGeometry(window.rect());
        delete previous;
        view->show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        total += double(timer.nsecsElapsed()) / 1e6;
        previous = view;
        state.PauseTiming();
        settle(500);
        state.ResumeTiming();
    }
    g_floorMs = total / double(state.iterations());
    state.counters["ms"] = g_floorMs;
}

void report(benchmark::State &state, double ms, int blank, int frames, double loaded, double stall)
{
    const double n = double(state.iterations());
    state.counters["ms"] = ms / n;
    if (g_floorMs > 0)
        state.counters["x_floor"] = ms / n / g_floorMs;
    state.counters["blank"] = blank;
    state.counters["frames"] = frames;
    if (loaded >= 0)
        state.counters["loaded_ms"] = loaded / n;
    state.counters["stall_ms"] = stall;
}

void BM_SwitchTo(benchmark::State &state, const char *name)
{
    Program &p = program();
    double total = 0, loaded = 0, stall = 0;
    int blank = 0, frames = 0;
    for (auto _ : state) {
        const Switch made = switchTo(p, QString::fromLatin1(name));
        state.SetIterationTime(made.outcome.ms / 1000.0);
        total += made.outcome.ms;
        loaded += made.loadedMs;
        stall = std::max(stall, made.stallMs);
        blank += made.outcome.blank;
        frames += made.outcome.frames;
    }
    report(state, total, blank, frames, loaded, stall);
}

// Runs this program again as `arguments` and reads the line it prints:
// "<ms> <blank> <frames> <stall ms>".
QList<double> runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        qFatal("%s failed", qPrintable(arguments.join(u' ')));
    QList<double> fields;
    for (const QByteArray &field : child.readAllStandardOutput().trimmed().split(' '))
        fields << field.toDouble();
    if (fields.size() != 4)
        qFatal("%s printed no figures", qPrintable(arguments.join(u' ')));
    return fields;
}

void measureChildren(benchmark::State &state, const QStringList &arguments)
{
    double total = 0, stall = 0;
    int blank = 0, frames = 0;
    for (auto _ : state) {
        const QList<double> figures = runChild(arguments);
        state.SetIterationTime(figures[0] / 1000.0);
        total += figures[0];
        blank += int(figures[1]);
        frames += int(figures[2]);
        stall = std::max(stall, figures[3]);
    }
    report(state, total, blank, frames, -1, stall);
}

void BM_FirstSwitch(benchmark::State &state, const char *name)
{
    measureChildren(state, { QStringLiteral("--first-switch"), g_childFolder, QString::fromLatin1(name) });
}

void BM_StartInto(benchmark::State &state, const char *name)
{
    measureChildren(state, { QStringLiteral("--start-into"), g_childFolder, QString::fromLatin1(name) });
}

// A child: the program's first switch after its start.
int childFirstSwitch(const QString &name)
{
    QTemporaryDir settings;
    Program program(settings.filePath(QStringLiteral("settings.json")));
    program.show();
    settle();
    const Switch made = switchTo(program, name);
    std::printf("%f %d %d %f\n", made.outcome.ms, made.outcome.blank, made.outcome.frames, made.stallMs);
    return 0;
}

// A child: the program started into the saved view `name`, from main() to
// the frame of its rows.
int childStartInto(const QString &name)
{
    QTemporaryDir settings;
    const QString path = settings.filePath(QStringLiteral("settings.json"));
    {
        // The view to start into: the program saves the last view it showed.
        Program first(path);
        first.show();
        settle();
        first.click(labelOf(name));
        settle();
    }
    // The start measured is that of a new process.
    QStringList arguments { QStringLiteral("--started-into"), g_folder, name, path };
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        qFatal("the start failed");
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    return 0;
}

int childStartedInto(const QString &settingsPath)
{
    Program program(settingsPath);
    // Every frame from the window's first.
    program.recorder->restart();
    const qint64 offset = g_sinceMain.nsecsElapsed();
    QElapsedTimer turn;
    turn.start();
    program.show();
    double stall = double(turn.nsecsElapsed()) / 1e6;
    stall = std::max(stall, settle());
    Outcome outcome = judge(*program.recorder, program.window(), QImage());
    outcome.ms += double(offset) / 1e6;
    // Every frame before the rows' is blank: the window had shown nothing.
    outcome.blank = outcome.frames - 1;
    std::printf("%f %d %d %f\n", outcome.ms, outcome.blank, outcome.frames, stall);
    return 0;
}

} // namespace

BENCHMARK(BM_FloorBareList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SwitchTo, tasks, "tasks")->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_SwitchTo, upcoming, "upcoming")->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_SwitchTo, myday, "myday")->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_SwitchTo, important, "important")->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_SwitchTo, biglist, "biglist")->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_FirstSwitch, tasks, "tasks")->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_FirstSwitch, upcoming, "upcoming")->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_StartInto, tasks, "tasks")->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char **argv)
{
    g_sinceMain.start();
    bench::useHomeOfItsOwn();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--write-library") == 0) {
        generate(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc >= 4 && argv[1][0] == '-') {
        g_folder = QString::fromLocal8Bit(argv[2]);
        const QString name = QString::fromLocal8Bit(argv[3]);
        if (qstrcmp(argv[1], "--first-switch") == 0)
            return childFirstSwitch(name);
        if (qstrcmp(argv[1], "--start-into") == 0)
            return childStartInto(name);
        if (qstrcmp(argv[1], "--started-into") == 0 && argc == 5)
            return childStartedInto(QString::fromLocal8Bit(argv[4]));
    }
    QTemporaryDir folder;
    g_folder = folder.path();
    generate(g_folder);
    QTemporaryDir childFolder;
    g_childFolder = childFolder.path();
    for (const QFileInfo &file : QDir(g_folder).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::copy(file.filePath(), g_childFolder + u'/' + file.fileName());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
