// The note-to-task pass over a note of 5,000 lines with 500 bound task
// lines, after one edit, against the task scanner alone on the same text
// (the floor: the pass must read every line anyway). The store holds 5,000
// further tasks, so the pass's candidate fetch walks a store of realistic
// size. Two edits: a retitled task line (the pass updates one task and
// saves) and a typed word in prose (the pass finds everything in step and
// saves nothing).

#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/UuidString.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace kelvo;

namespace {

constexpr int lineCount = 5000;
constexpr int taskLineEvery = 10;
constexpr int otherTaskCount = 5000;

QString taskLine(int n, const QString &id, const QString &suffix)
{
    return u"- [ ] Task " + QString::number(n) + suffix + u" <!-- kelvo:task:" + id + u" -->";
}

class Library
{
public:
    Library()
    {
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = m_dir.filePath(QStringLiteral("store"));
        auto opened = KelvoStore::open(true, environment);
        if (!opened)
            qFatal("Cannot open the store: %s", qUtf8Printable(opened.error().message));
        m_store = opened.take();
        context().setAutosaveEnabled(false);
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.json")));
        m_workspace = std::make_unique<WorkspaceState>(context(), *m_defaults);
        m_workspace->setNoteAssetCacheRoot(m_dir.filePath(QStringLiteral("cache")));

        for (int i = 0; i < otherTaskCount; ++i)
            context().insert(std::make_shared<TodoTask>(QStringLiteral("Other task %1").arg(i)));
        QStringList lines;
        for (int i = 0; i < lineCount; ++i) {
            if (i % taskLineEvery == 0) {
                m_ids.append(uuidString(QUuid::createUuid()));
                lines.append(taskLine(i, m_ids.last(), QString()));
            } else {
                lines.append(
                    QStringLiteral("Line %1 of prose, with **bold** and a [link](https://example.com).")
                        .arg(i));
            }
        }
        m_lines = lines;
        auto note = std::make_shared<Note>(lines.join(u'\n'), QStringLiteral("Big"));
        context().insert(note);
        m_workspace->openNote(*note);
        m_workspace->syncTasksFromOpenNote();
        if (context().hasChanges())
            qFatal("The first pass was not saved");
    }

    ModelContext &context() const { return m_store->mainContext(); }
    WorkspaceState &workspace() const { return *m_workspace; }

    // One edit of the open note: a task line in the middle retitled back and
    // forth, or a word typed into (and taken out of) a line of prose.
    void edit(bool taskLineEdit)
    {
        m_edited = !m_edited;
        const int index = lineCount / 2;
        const int task = index / taskLineEvery;
        QStringList lines = m_lines;
        if (taskLineEdit)
            lines[index] = taskLine(index, m_ids[task], m_edited ? QStringLiteral(" edited") : QString());
        else if (m_edited)
            lines[index + 1] += QStringLiteral(" word");
        m_workspace->document()->setText(lines.join(u'\n'));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<WorkspaceState> m_workspace;
    QStringList m_lines;
    QStringList m_ids;
    bool m_edited = false;
};

Library &library()
{
    static Library instance;
    return instance;
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void measurePass(benchmark::State &state, bool taskLineEdit)
{
    Library &lib = library();
    double scanMs = 0;
    double passMs = 0;
    double worstPassMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lib.edit(taskLineEdit);
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(MarkdownTaskScanner::scan(lib.workspace().document()->text()));
        scanMs += elapsedMs(timer);

        timer.restart();
        lib.workspace().syncTasksFromOpenNote();
        const double ms = elapsedMs(timer);
        passMs += ms;
        worstPassMs = std::max(worstPassMs, ms);
        if (lib.context().hasChanges())
            state.SkipWithError("the pass left changes unsaved");
    }
    const double n = double(state.iterations());
    state.counters["floor_scan_ms"] = scanMs / n;
    state.counters["pass_ms"] = passMs / n;
    state.counters["worst_pass_ms"] = worstPassMs;
    state.counters["ratio"] = passMs / scanMs;
}

void BM_PassAfterRetitle(benchmark::State &state)
{
    measurePass(state, true);
}
BENCHMARK(BM_PassAfterRetitle)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_PassAfterProseEdit(benchmark::State &state)
{
    measurePass(state, false);
}
BENCHMARK(BM_PassAfterProseEdit)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char **argv)
{
    // Freed memory stays in the process, so that page faults of memory handed
    // back and mapped again do not land on whichever measurement comes next.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
