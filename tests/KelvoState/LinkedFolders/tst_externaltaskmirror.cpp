#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "LinkedFoldersFixture.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"

#include <QTest>
#include <QTimeZone>

using namespace kelvo;
using kelvo::test::LinkedFoldersFixture;

namespace {

constexpr std::chrono::milliseconds passDelay { 40 };
const QDateTime now(QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc());

// Linked folders and a mirror wired as at start-up: a change of the folders
// schedules a pass. Each pass reads the clock once, which counts the passes.
class Mirrored : public LinkedFoldersFixture
{
public:
    Mirrored()
    {
        mirror->setPassDelay(passDelay);
        mirror->setClock([this] {
            ++passes;
            return now;
        });
        QObject::connect(mirror.get(), &ExternalTaskMirror::changed, mirror.get(), [this] { ++mirrorChanges; });
        mirror->setLinkedFolders(&state());
        QObject::connect(
            &state(), &LinkedFoldersState::changed, mirror.get(), &ExternalTaskMirror::schedulePass);
    }

    TodoTask *taskTitled(const QString &title) const
    {
        const QList<TodoTask *> found
            = context().fetch<TodoTask>({ [&title](const TodoTask &task) { return task.title() == title; }, {}, {} });
        return found.size() == 1 ? found.first() : nullptr;
    }

    // The titles of the tasks in the Trash, sorted.
    QStringList trashed() const
    {
        QStringList titles;
        for (const TodoTask *task : context().fetch<TodoTask>()) {
            if (task->deletedAt())
                titles.append(task->title());
        }
        titles.sort();
        return titles;
    }

    // A task bound to a task line in the file at `relative`.
    void bind(const QString &title, const QString &relative)
    {
        TodoTask *task = store.insert<TodoTask>(title);
        store.insert<TaskNoteLink>(task->id(), title.toUpper(), path(relative));
    }

    std::unique_ptr<ExternalTaskMirror> mirror = std::make_unique<ExternalTaskMirror>(context());
    int passes = 0;
    int mirrorChanges = 0;
};

} // namespace

class TestExternalTaskMirror : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void burstOfTriggersGivesOnePass()
    {
        Mirrored fixture;
        fixture.state().loadFolders();
        for (int i = 0; i < 5; ++i)
            fixture.mirror->schedulePass();
        QVERIFY(fixture.mirror->isPassScheduled());
        QCOMPARE(fixture.passes, 0);
        QTRY_COMPARE(fixture.passes, 1);
        QTest::qWait(int(passDelay.count()) * 3);
        QCOMPARE(fixture.passes, 1);
        QCOMPARE(fixture.mirrorChanges, 0); // nothing to change, nothing saved
    }

    void noPassWithoutLinkedFolders()
    {
        Mirrored fixture;
        fixture.mirror->setLinkedFolders(nullptr);
        fixture.mirror->runPass();
        QCOMPARE(fixture.passes, 0);

        // The folders are held weakly.
        fixture.mirror->setLinkedFolders(&fixture.state());
        fixture.dropState();
        QCOMPARE(fixture.mirror->linkedFolders(), nullptr);
        fixture.mirror->runPass();
        QCOMPARE(fixture.passes, 0);
    }

    void pendingPassDiesWithTheMirror()
    {
        Mirrored fixture;
        fixture.state().loadFolders();
        fixture.mirror->schedulePass();
        fixture.mirror.reset();
        QTest::qWait(int(passDelay.count()) * 3);
        QCOMPARE(fixture.passes, 0);
    }

    // Before the folders are loaded, the empty list is not the user's: a
    // pass keeps every link and task.
    void passBeforeLoadingKeepsLinks()
    {
        Mirrored fixture;
        TodoTask *task = fixture.store.insert<TodoTask>(QStringLiteral("Bound"));
        fixture.store.insert<TaskNoteLink>(task->id(), QStringLiteral("ABCD1234"), fixture.path(QStringLiteral("N/a.md")));
        fixture.store.commit();
        fixture.mirror->runPass();
        QCOMPARE(fixture.context().fetchCount<TaskNoteLink>(), 1);
        QCOMPARE(task->deletedAt(), std::nullopt);

        fixture.state().loadFolders();
        fixture.mirror->runPass();
        QCOMPARE(fixture.context().fetchCount<TaskNoteLink>(), 0);
        QCOMPARE(task->deletedAt(), now);
        QCOMPARE(fixture.mirrorChanges, 2); // the link broke, then went
    }

    // The whole road: a line typed into a linked file in another program
    // becomes a task; ticking it there completes the task.
    void linesWrittenElsewhereReachTheirTasks()
    {
        Mirrored fixture;
        fixture.add({ "Notes/plan.md" }, QStringLiteral("# Plan\n"));
        fixture.state().loadFolders();
        fixture.link(QStringLiteral("Notes"));
        QTRY_COMPARE(fixture.passes, 1);

        fixture.add({ "Notes/plan.md" }, QStringLiteral("# Plan\n- [ ] Call Bob <!-- kelvo:task:abcd1234-0000 -->\n"));
        QTRY_VERIFY(fixture.taskTitled(QStringLiteral("Call Bob")));
        TodoTask *task = fixture.taskTitled(QStringLiteral("Call Bob"));
        QVERIFY(!task->isCompleted());
        const TaskNoteLink *link = fixture.mirror->linkForTask(task->id());
        QVERIFY(link);
        QCOMPARE(link->markerID(), QStringLiteral("ABCD1234-0000"));
        QCOMPARE(link->filePath(), fixture.path(QStringLiteral("Notes/plan.md")));
        QCOMPARE(fixture.mirrorChanges, 1);

        fixture.add({ "Notes/plan.md" }, QStringLiteral("# Plan\n- [x] Call Bob <!-- kelvo:task:abcd1234-0000 -->\n"));
        QTRY_VERIFY(task->isCompleted());
        QCOMPARE(task->completedAt(), now);
        QVERIFY(!fixture.context().hasChanges());
        QCOMPARE(fixture.mirrorChanges, 2);
    }

    void unlinkingTrashesWhatItAsked_data()
    {
        QTest::addColumn<QString>("unlinked");
        QTest::addColumn<QString>("other"); // what the other folder is: "missing", "unreadable" or "inside"
        QTest::addColumn<QStringList>("trashed");

        QTest::newRow("beside a missing folder") << "A" << "missing" << QStringList { "A1" };
        QTest::newRow("the missing folder") << "C" << "missing" << QStringList { "C1", "C2" };
        QTest::newRow("beside a folder whose link cannot be read") << "A" << "unreadable" << QStringList {};
        QTest::newRow("around a folder linked inside it") << "A" << "inside" << QStringList { "A1" };
        QTest::newRow("the folder linked inside another") << "C" << "inside" << QStringList {};
    }

    // Two linked folders, A with one task line bound to a task and C with
    // two; C was missing at the start, or its link cannot be read, or it
    // lies inside A. Unlinking one asks first with the tasks it moves to the
    // Trash: those bound in its own files, none of the other's; the answer
    // moves exactly those, and the mirror's next pass no more.
    void unlinkingTrashesWhatItAsked()
    {
        QFETCH(QString, unlinked);
        QFETCH(QString, other);
        QFETCH(QStringList, trashed);
        Mirrored fixture;
        const QString c = other == u"inside" ? QStringLiteral("A/C") : QStringLiteral("C");
        fixture.add({ "A/a.md", c + QStringLiteral("/c.md") });
        fixture.record(QStringLiteral("A"), QStringLiteral("A"), 0);
        LinkedFolderRef *record = fixture.record(QStringLiteral("C"), c, 1);
        fixture.bind(QStringLiteral("A1"), QStringLiteral("A/a.md"));
        fixture.bind(QStringLiteral("C1"), c + QStringLiteral("/c.md"));
        fixture.bind(QStringLiteral("C2"), c + QStringLiteral("/c.md"));
        if (other == u"unreadable")
            record->setBookmarkData(QByteArray("{}"));
        fixture.store.commit();
        if (other == u"missing")
            QVERIFY(QDir(fixture.path(c)).removeRecursively());
        LinkedFoldersState &state = fixture.state();
        state.loadFolders();
        QCOMPARE(state.folders().at(1).isMissing(), other != u"inside");

        const LinkedFolder &folder = state.folders().at(unlinked == u"A" ? 0 : 1);
        const QUuid id = folder.refID;
        const LinkedFoldersState::UnlinkConfirmation asked = state.unlinkConfirmation(folder);
        QCOMPARE(asked.trashedTaskCount(), trashed.size());
        QCOMPARE(state.unlinkFolder(id, asked), std::nullopt);
        QVERIFY(!state.folder(id));
        QCOMPARE(fixture.trashed(), trashed);
        fixture.mirror->runPass();
        QCOMPARE(fixture.trashed(), trashed);
        QVERIFY(!fixture.context().hasChanges());
    }

    // The question counts the task bound in the folder; while it waits,
    // another program adds a task line to a file of the folder and the
    // mirror binds it to a new task. The answer then unlinks nothing and
    // asks again with the new count; answered again, the folder goes with
    // exactly the tasks named.
    void answerCountsAgain()
    {
        Mirrored fixture;
        const QString one = QStringLiteral("- [ ] One <!-- kelvo:task:AAAA0001 -->\n");
        fixture.add({ "Notes/plan.md" }, one);
        LinkedFoldersState &state = fixture.state();
        state.loadFolders();
        const QUuid id = fixture.link(QStringLiteral("Notes")).refID;
        QTRY_VERIFY(fixture.taskTitled(QStringLiteral("One")));
        const LinkedFoldersState::UnlinkConfirmation asked = state.unlinkConfirmation(*state.folder(id));
        QCOMPARE(asked.trashedTaskCount(), 1);

        fixture.add({ "Notes/plan.md" }, one + QStringLiteral("- [ ] Two <!-- kelvo:task:AAAA0002 -->\n"));
        QTRY_VERIFY(fixture.taskTitled(QStringLiteral("Two")));
        const std::optional<LinkedFoldersState::UnlinkConfirmation> again = state.unlinkFolder(id, asked);
        QVERIFY(again);
        QCOMPARE(again->trashedTaskCount(), 2);
        QCOMPARE(again->message,
            QStringLiteral("The tasks bound to its files changed meanwhile. The folder and its files stay where they "
                           "are. 2 tasks bound to task lines in its files move to the Trash."));
        QVERIFY(state.folder(id));
        QCOMPARE(fixture.trashed(), QStringList {});

        QCOMPARE(state.unlinkFolder(id, *again), std::nullopt);
        QVERIFY(!state.folder(id));
        QCOMPARE(fixture.trashed(), (QStringList { "One", "Two" }));
        QCOMPARE(fixture.context().fetchCount<TaskNoteLink>(), 0);
        QVERIFY(!fixture.context().hasChanges());
    }

    // Writing a task line back reports the change; a refused one does not.
    void writesReportChanges()
    {
        Mirrored fixture;
        fixture.add({ "Notes/a.md", "Elsewhere/b.md" });
        fixture.state().loadFolders();
        fixture.link(QStringLiteral("Notes"));
        TodoTask *task = fixture.store.insert<TodoTask>(QStringLiteral("Bound"));
        TaskNoteLink *link = fixture.store.insert<TaskNoteLink>(
            task->id(), QStringLiteral("ABCD1234"), fixture.path(QStringLiteral("Notes/a.md")));
        link->setState(TaskNoteLinkState::broken);
        fixture.store.commit();

        QVERIFY(fixture.mirror->appendTaskLine(*link));
        QCOMPARE(fixture.text(QStringLiteral("Notes/a.md")), QStringLiteral("\n- [ ] Bound <!-- kelvo:task:ABCD1234 -->\n"));
        QCOMPARE(fixture.mirrorChanges, 1);
        QVERIFY(!fixture.mirror->relink(*link, fixture.path(QStringLiteral("Elsewhere/b.md"))));
        QCOMPARE(fixture.mirrorChanges, 1);
        fixture.add({ "Notes/c.md" });
        QVERIFY(fixture.mirror->relink(*link, fixture.path(QStringLiteral("Notes/c.md"))));
        QCOMPARE(fixture.text(QStringLiteral("Notes/c.md")), QStringLiteral("\n- [ ] Bound <!-- kelvo:task:ABCD1234 -->\n"));
        QCOMPARE(fixture.mirrorChanges, 2);
    }
};

QTEST_GUILESS_MAIN(TestExternalTaskMirror)
#include "tst_externaltaskmirror.moc"
