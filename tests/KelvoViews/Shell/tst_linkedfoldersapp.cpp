/*
 * Runs the program twice over one on-disk store and checks that a Markdown checkbox in a linked
 * folder stays in step with a single stored task. The first run links the folder, waits for the
 * task to appear, then ticks the box by rewriting the file. After that run is torn down the file
 * changes again, and the second run must pick this up without linking anew. The fixture outlives
 * both runs, since its temporary folder holds the notes and the store.
 */
#include "ShellFixture.h"

#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

// Replaces the whole file; closing on return flushes the text. A failed QVERIFY2 returns from this
// helper only, so the caller carries on with the test already marked as failed.
void write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(text);
}

// Gives null for duplicates as well as for no match, so waiting on it means waiting for exactly
// one task with that title.
TodoTask *taskTitled(ModelContext &context, const QString &title)
{
    const QList<TodoTask *> found
        = context.fetch<TodoTask>({ [&title](const TodoTask &task) { return task.title() == title; }, {}, {} });
    return found.size() == 1 ? found.first() : nullptr;
}

// The program started over a store on disk, kept between runs.
std::unique_ptr<KelvoMacApp> start(ShellFixture &fixture)
{
    KelvoMacApp::Environment environment = fixture.environment();
    // The lambda holds the fixture by reference, and the fixed subfolder lets a second start
    // reopen what the first one saved.
    environment.openStore = [&fixture] {
        KelvoStore::Environment store = KelvoStore::Environment::standard();
        store.directory = fixture.folder.filePath(QStringLiteral("store"));
        return KelvoStore::open(false, store);
    };
    auto started = KelvoMacApp::start(environment);
    if (!started)
        qFatal("Cannot start: %s", qUtf8Printable(started.error().message));
    return started.take();
}

} // namespace

// The linked folders as the started program wires them: a folder linked
// through the workspace's link-folder request, the watcher, the mirror's
// passes, and a folder linked in an earlier run loaded at the next start.
class TestLinkedFoldersApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void linkedFolderAcrossRuns()
    {
        ShellFixture fixture;
        // Canonical because rootPath is compared as text below, and a temporary folder may be
        // reached through a symbolic link.
        const QString root = QDir(fixture.folder.path()).canonicalPath() + QStringLiteral("/Linked");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Sub")));
        write(root + QStringLiteral("/Sub/plan.md"), "# Plan\n- [ ] Call Bob <!-- kelvo:task:abcd1234 -->\n");

        {
            const std::unique_ptr<KelvoMacApp> started = start(fixture);
            KelvoMacApp &app = *started;
            app.linkedFolders().setWatchLatency(50ms);
            app.externalTaskMirror().setPassDelay(20ms);
            app.workspace().requestLinkFolder(QUrl::fromLocalFile(root));
            QCOMPARE(app.linkedFolders().folders().size(), 1);
            QCOMPARE(app.linkedFolders().folders().first().rootPath, root);
            QCOMPARE(app.linkedFolders().folders().first().items.size(), 1); // Sub

            QTRY_VERIFY(taskTitled(app.context(), QStringLiteral("Call Bob")));
            TodoTask *task = taskTitled(app.context(), QStringLiteral("Call Bob"));
            QVERIFY(!task->isCompleted());
            const TaskNoteLink *link = app.externalTaskMirror().linkForTask(task->id());
            QVERIFY(link);
            QCOMPARE(link->filePath(), root + QStringLiteral("/Sub/plan.md"));

            // Ticked in another program: the watcher brings a pass.
            write(root + QStringLiteral("/Sub/plan.md"), "# Plan\n- [x] Call Bob <!-- kelvo:task:abcd1234 -->\n");
            // The pointer fetched before the edit is reused, so the pass must update that same
            // object.
            QTRY_VERIFY(task->isCompleted());
            QVERIFY(task->completedAt());
            // Nothing may be left unsaved, as the next run sees only the store.
            QVERIFY(!app.context().hasChanges());
        }

        // Changed while the program was not running: the first pass after
        // the next start finds it.
        write(root + QStringLiteral("/Sub/plan.md"), "# Plan\n- [ ] Call Bob again <!-- kelvo:task:abcd1234 -->\n");
        const std::unique_ptr<KelvoMacApp> started = start(fixture);
        KelvoMacApp &app = *started;
        QCOMPARE(app.linkedFolders().folders().size(), 1);
        QCOMPARE(app.linkedFolders().folders().first().rootPath, root);
        QTRY_VERIFY(taskTitled(app.context(), QStringLiteral("Call Bob again")));
        TodoTask *task = taskTitled(app.context(), QStringLiteral("Call Bob again"));
        QVERIFY(!task->isCompleted());
        QCOMPARE(task->completedAt(), std::nullopt);
        // The marker abcd1234 stayed the same through the retitling, so the count is still one,
        // not two.
        QCOMPARE(app.context().fetchCount<TodoTask>(), 1);
    }
};

QTEST_MAIN(TestLinkedFoldersApp)
#include "tst_linkedfoldersapp.moc"
