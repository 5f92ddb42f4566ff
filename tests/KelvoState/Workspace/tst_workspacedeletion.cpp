/*
 * These Qt Test cases run deletions through WorkspaceState and SoftDeletePurge against a fixture's
 * store and check what is left behind. Trashed tasks and notes stay as records with a deletedAt
 * stamp, while lists and notebooks leave the store together with what they hold. A test inserts
 * records, usually commits them, and deletes either by a direct call or by setPendingDeletion
 * followed by confirmPendingDeletion. It then compares the records, the selection, the open
 * document and the outbox. Where the stored result matters, as in deleteList and purge, the test
 * swaps in a fixture on files and reopens it before fetching.
 */
#include "KelvoState/Workspace/SoftDeletePurge.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "WorkspaceFixture.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::WorkspaceFixture;

namespace {

using Selection = WorkspaceState::Selection;
using PendingDeletion = WorkspaceState::PendingDeletion;
using MakeDeletion = std::function<PendingDeletion(WorkspaceFixture &)>;

// Seven days before the fixture's fixed time, so a stamp left alone can be told from one the
// deletion sets to now().
const QDateTime lastWeek = WorkspaceFixture::fixedNow().addDays(-7);

// The callback ignores its text and returns an empty optional, so the document gets no error back
// and nothing is written through it.
std::unique_ptr<MarkdownDocument> documentFor(const Note &note)
{
    return std::make_unique<MarkdownDocument>(
        note.content(), QUrl(), [](const QString &) { return std::optional<DocumentError>(); });
}

} // namespace

// Lets QFETCH and addColumn carry the std::function alias through QVariant. The macro specializes
// a Qt template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(MakeDeletion)

class TestWorkspaceDeletion : public QObject
{
    Q_OBJECT

private:
    // Some tests replace this fixture midway. The two accessors below look it up on every call, so
    // they follow the swap, but a reference or record pointer taken earlier does not.
    std::unique_ptr<WorkspaceFixture> m_fixture;
    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    ModelContext &context() const { return m_fixture->context(); }

    // Backdates modifiedAt so that a test can see whether a deletion stamped it again. The record
    // is inserted but not committed; that is left to the caller.
    TodoTask *task(const QString &title, TaskList *list = nullptr)
    {
        TodoTask *created = m_fixture->insert<TodoTask>(title);
        created->setList(list);
        created->setModifiedAt(lastWeek);
        return created;
    }

    // Ties the task to the note by id alone, so a deletion has to find mirrored tasks through
    // noteID.
    TodoTask *mirrored(const QString &title, const Note *note)
    {
        TodoTask *created = task(title);
        created->setNoteID(note->id());
        return created;
    }

    // The content holds a checkbox line, but the tests make their mirrored tasks by hand with
    // mirrored().
    Note *note(const QString &title, Notebook *notebook = nullptr)
    {
        Note *created = m_fixture->insert<Note>(u"- [ ] line"_qs, title);
        created->setNotebook(notebook);
        return created;
    }

    Notebook *notebook(const QString &name, Notebook *parent = nullptr)
    {
        return context().insert(Notebook::create(name, parent));
    }

    // Selection, document and open note id are three separate pieces of state. Setting them
    // together here lets the tests check that a deletion clears all three, or leaves them alone.
    void openNote(const Note *shown)
    {
        workspace().setSelection(Selection::note(shown->id()));
        workspace().setDocument(documentFor(*shown));
        workspace().setOpenNoteID(shown->id());
    }

    QList<GraphOutboxOp *> outbox() const { return context().fetch<GraphOutboxOp>(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so no row sees the
    // records of another.
    void init() { m_fixture = std::make_unique<WorkspaceFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // Qt Test runs a data function before init(), when there is no fixture to insert into. The
    // rows therefore carry factories, which texts() calls with the fixture of its own row.
    void texts_data()
    {
        QTest::addColumn<MakeDeletion>("make");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        // The id is parsed from lower case and expected in upper case, after a prefix that names
        // the kind of record. A fixed id lets the whole string be compared.
        const QUuid id = QUuid::fromString(u"0a1b2c3d-4e5f-4061-8273-849506a7b8c9");
        const QString upper = u"0A1B2C3D-4E5F-4061-8273-849506A7B8C9"_qs;
        auto withID = [id](auto *record) {
            record->setId(id);
            return PendingDeletion(record);
        };
        QTest::newRow("local task") << MakeDeletion([withID](WorkspaceFixture &f) {
            return withID(f.insert<TodoTask>(u"Pay rent"_qs));
        }) << u"task-"_qs + upper << u"Delete “Pay rent”?"_qs
                                    << u"This task will be moved to the Trash."_qs;
        QTest::newRow("Microsoft task") << MakeDeletion([withID](WorkspaceFixture &f) {
            TodoTask *task = f.insert<TodoTask>(QString());
            task->setSource(TaskSourceKind::microsoft);
            return withID(task);
        }) << u"task-"_qs + upper << u"Delete “”?"_qs
                                        << u"The task will also be deleted from Microsoft To Do."_qs;
        QTest::newRow("local list") << MakeDeletion([withID](WorkspaceFixture &f) {
            return withID(f.insert<TaskList>(u"Errands"_qs));
        }) << u"list-"_qs + upper << u"Delete “Errands”?"_qs
                                    << u"The list and all of its tasks will be deleted."_qs;
        QTest::newRow("Microsoft list")
            << MakeDeletion([withID](WorkspaceFixture &f) {
                   TaskList *list = f.insert<TaskList>(u"Work"_qs);
                   list->setSource(TaskSourceKind::microsoft);
                   return withID(list);
               })
            << u"list-"_qs + upper << u"Delete “Work”?"_qs
            << u"The list and all of its tasks will also be deleted from Microsoft To Do."_qs;
        QTest::newRow("note") << MakeDeletion(
            [withID](WorkspaceFixture &f) { return withID(f.insert<Note>(u"text"_qs, u"Ideas"_qs)); })
                              << u"note-"_qs + upper << u"Delete “Ideas”?"_qs
                              << u"This note and any tasks mirrored from it will be moved to the Trash."_qs;
        // A note without a title is shown as “Untitled”, whereas the task row with an empty title
        // expects empty quotes.
        QTest::newRow("untitled note")
            << MakeDeletion(
                   [withID](WorkspaceFixture &f) { return withID(f.insert<Note>(u"text"_qs, QString())); })
            << u"note-"_qs + upper << u"Delete “Untitled”?"_qs
            << u"This note and any tasks mirrored from it will be moved to the Trash."_qs;
        QTest::newRow("notebook") << MakeDeletion(
            [withID](WorkspaceFixture &f) { return withID(f.insert<Notebook>(u"Archive"_qs)); })
                                  << u"notebook-"_qs + upper << u"Delete “Archive”?"_qs
                                  << u"All folders and notes inside will be deleted."_qs;
    }

    void texts()
    {
        QFETCH(MakeDeletion, make);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const PendingDeletion deletion = make(*m_fixture);
        QCOMPARE(deletion.id(), id);
        QCOMPARE(deletion.title(), title);
        QCOMPARE(deletion.message(), message);
    }

    // Covers the direct call and the confirmed one. Trashing another task must keep the selected
    // one selected; trashing the selected task must clear the selection.
    void trashTask()
    {
        TaskList *list = m_fixture->insert<TaskList>(u"Home"_qs);
        TodoTask *shown = task(u"Shown"_qs, list);
        shown->setGraphID(u"g-task"_qs);
        m_fixture->insert<TaskStep>(u"step"_qs, 0)->setTask(shown);
        TodoTask *other = task(u"Other"_qs);
        m_fixture->commit();

        workspace().setSelectedTaskID(shown->id());
        workspace().taskCommands().trashTask(*other);
        QCOMPARE(workspace().selectedTaskID(), shown->id());
        QCOMPARE(other->deletedAt(), m_fixture->now());

        workspace().setPendingDeletion(PendingDeletion(shown));
        workspace().confirmPendingDeletion();
        QVERIFY(!workspace().pendingDeletion());
        QCOMPARE(workspace().selectedTaskID(), std::nullopt);
        QCOMPARE(shown->deletedAt(), m_fixture->now());
        QCOMPARE(shown->modifiedAt(), m_fixture->now());
        // Nothing else is touched.
        QCOMPARE(shown->list(), list);
        // A trashed task keeps its step, list and Graph id, so trashing does not set off the
        // cascade that a real removal does.
        QCOMPARE(shown->steps().size(), 1);
        QCOMPARE(shown->graphID(), u"g-task"_qs);
        // Even with a Graph id on the task nothing is queued here, unlike the deletion of a
        // Microsoft list.
        QVERIFY(outbox().isEmpty());
        // No commit follows the confirmation in this test, so a context without changes shows that
        // the deletion saved by itself.
        QVERIFY(!context().hasChanges());
    }

    // An operation is expected in the outbox when the list is from Microsoft and has a Graph id.
    // The last row has the source but no id, so there is nothing to delete remotely and the outbox
    // stays empty.
    void deleteList_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("graphID");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("queued");
        QTest::newRow("local, shown") << u"local"_qs << QString() << true << false;
        QTest::newRow("local, not shown") << u"local"_qs << QString() << false << false;
        QTest::newRow("Microsoft with a Graph id") << u"microsoft"_qs << u"g-list"_qs << true << true;
        QTest::newRow("Microsoft never sent") << u"microsoft"_qs << QString() << false << false;
    }

    void deleteList()
    {
        QFETCH(QString, source);
        QFETCH(QString, graphID);
        QFETCH(bool, shown);
        QFETCH(bool, queued);

        // On files, so that what the cascade removed is seen gone after a
        // reopen.
        m_fixture = std::make_unique<WorkspaceFixture>(false);
        TaskList *list = m_fixture->insert<TaskList>(u"Errands"_qs);
        list->setSourceRaw(source);
        list->setGraphAccountID(u"account"_qs);
        // Rows without an id leave the property as insert made it instead of storing an empty
        // string in it.
        if (!graphID.isEmpty())
            list->setGraphID(graphID);
        TaskList *kept = m_fixture->insert<TaskList>(u"Kept"_qs);
        for (const QString &title : { u"one"_qs, u"two"_qs, u"three"_qs })
            task(title, list);
        task(u"elsewhere"_qs, kept);
        m_fixture->commit();
        // Copied before the deletion, because the record must not be read once it is gone.
        const QUuid listID = list->id();

        const Selection other = Selection::tasks(TaskScope::list(kept->id()));
        // With the deleted list on screen the selection falls back to the inbox. With the other
        // list on screen it must not move.
        workspace().setSelection(shown ? Selection::tasks(TaskScope::list(listID)) : other);
        workspace().deleteList(*list);
        QCOMPARE(workspace().selection(), shown ? Selection::tasks(TaskScope::inbox()) : other);
        QVERIFY(!context().hasChanges());

        m_fixture->reopen();
        QCOMPARE(workspace().fetchList(listID), nullptr);
        // The tasks are gone, not in the Trash.
        const QList<TodoTask *> left = context().fetch<TodoTask>();
        // Four tasks were committed, three of them in the deleted list, so one is left.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first()->title(), u"elsewhere"_qs);
        QCOMPARE(outbox().size(), queued ? 1 : 0);
        if (queued) {
            const GraphOutboxOp *op = outbox().first();
            QCOMPARE(op->kindRaw(), u"deleteList"_qs);
            QCOMPARE(op->accountID(), u"account"_qs);
            QCOMPARE(op->graphListID(), graphID);
            // The local ids are empty; the operation identifies its target by account and Graph
            // list id, which still mean something after the local record is gone.
            QCOMPARE(op->taskID(), std::nullopt);
            QCOMPARE(op->listID(), std::nullopt);
            QCOMPARE(op->graphTaskID(), std::nullopt);
            QCOMPARE(op->attempts(), 0);
            // The list goes at once: what waits names it by this.
            QCOMPARE(op->listName(), u"Errands"_qs);
        }
    }

    // The task is selected while Today is shown, not its list. Deleting the list must clear the
    // selected task and yet leave Today in place.
    void deleteListClosesItsTaskPanel()
    {
        TaskList *list = m_fixture->insert<TaskList>(u"Errands"_qs);
        TodoTask *inList = task(u"in list"_qs, list);
        workspace().setSelection(Selection::tasks(TaskScope::today()));
        workspace().setSelectedTaskID(inList->id());
        workspace().deleteList(*list);
        QCOMPARE(workspace().selectedTaskID(), std::nullopt);
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::today()));
    }

    void trashNote()
    {
        Note *trashed = note(u"Plan"_qs);
        TodoTask *open = mirrored(u"open"_qs, trashed);
        TodoTask *done = mirrored(u"done"_qs, trashed);
        done->setIsCompleted(true);
        // Already in the Trash for a week before its note is trashed. It is stamped again with the
        // new time, so it ends up with the same deletedAt as the note.
        TodoTask *earlier = mirrored(u"earlier"_qs, trashed);
        earlier->setDeletedAt(lastWeek);
        Note *other = note(u"Other"_qs);
        TodoTask *unrelated = mirrored(u"unrelated"_qs, other);
        m_fixture->commit();
        openNote(trashed);

        QList<PersistentIdentifier> updated;
        // Connected after the setup commit, so the ids come from the deletion. Each save
        // overwrites the list, so the checks below need all three tasks in the last save.
        connect(&context(), &ModelContext::didSave, this,
            [&updated](const SaveNotification &saved) { updated = saved.updatedIdentifiers; });
        workspace().setPendingDeletion(PendingDeletion(trashed));
        workspace().confirmPendingDeletion();

        QCOMPARE(trashed->deletedAt(), m_fixture->now());
        QCOMPARE(trashed->modifiedAt(), m_fixture->now());
        for (const TodoTask *each : { open, done, earlier }) {
            QCOMPARE(each->deletedAt(), m_fixture->now());
            // The mirrored tasks keep their old modifiedAt, although the note's own moves to now.
            QCOMPARE(each->modifiedAt(), lastWeek);
            // The save lists each of them as updated: what the Microsoft sync
            // reads to send the deletions.
            QVERIFY(updated.contains(each->persistentModelID()));
        }
        QCOMPARE(unrelated->deletedAt(), std::nullopt);
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::today()));
        QCOMPARE(workspace().document(), nullptr);
        QCOMPARE(workspace().openNoteID(), std::nullopt);
        QVERIFY(!context().hasChanges());
    }

    // Counterpart to trashNote: when a different note is open, its selection, document and id must
    // all survive.
    void trashNoteNotShown()
    {
        Note *trashed = note(u"Plan"_qs);
        Note *shown = note(u"Shown"_qs);
        openNote(shown);
        workspace().trashNote(*trashed);
        QCOMPARE(workspace().selection(), Selection::note(shown->id()));
        QVERIFY(workspace().document());
        QCOMPARE(workspace().openNoteID(), shown->id());
    }

    // Top holds Child, which holds Grandchild, with a note at each level. The notebooks and notes
    // are removed from the store, while the tasks mirrored from those notes stay as trashed
    // records.
    void deleteNotebook()
    {
        Notebook *top = notebook(u"Top"_qs);
        Notebook *child = notebook(u"Child"_qs, top);
        Notebook *grandchild = notebook(u"Grandchild"_qs, child);
        Notebook *kept = notebook(u"Kept"_qs);
        Note *inTop = note(u"In top"_qs, top);
        Note *inChild = note(u"In child"_qs, child);
        Note *deep = note(u"Deep"_qs, grandchild);
        Note *keptNote = note(u"Kept note"_qs, kept);
        // Hangs two steps below the deleted notebook's child, so the later fetch shows that the
        // cascade goes on from notes to their assets.
        m_fixture->insert<Asset>(u"a.png"_qs)->setNote(inChild);
        TodoTask *open = mirrored(u"open"_qs, inTop);
        TodoTask *deepTask = mirrored(u"deep"_qs, deep);
        TodoTask *alreadyTrashed = mirrored(u"trashed"_qs, inChild);
        alreadyTrashed->setDeletedAt(lastWeek);
        TodoTask *unrelated = mirrored(u"unrelated"_qs, keptNote);
        m_fixture->commit();

        // The comparison is ordered: the notebook's own note comes first, then those of the
        // folders below it, level by level.
        QCOMPARE(
            workspace().noteIDsInNotebook(*top), (QList<QUuid> { inTop->id(), inChild->id(), deep->id() }));
        // Opens the deepest note, so matching Top means relating a note to a notebook two levels
        // above its own.
        openNote(deep);
        QVERIFY(workspace().selectionIsInNotebook(*top));
        QVERIFY(workspace().selectionIsInNotebook(*grandchild));
        QVERIFY(!workspace().selectionIsInNotebook(*kept));

        workspace().setPendingDeletion(PendingDeletion(top));
        workspace().confirmPendingDeletion();

        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::today()));
        QCOMPARE(workspace().document(), nullptr);
        QCOMPARE(workspace().openNoteID(), std::nullopt);
        QCOMPARE(context().fetch<Notebook>(), QList<Notebook *> { kept });
        QCOMPARE(context().fetch<Note>(), QList<Note *> { keptNote });
        QVERIFY(context().fetch<Asset>().isEmpty());
        // Unlike in trashNote, these tasks get a new modifiedAt along with deletedAt.
        for (const TodoTask *each : { open, deepTask }) {
            QCOMPARE(each->deletedAt(), m_fixture->now());
            QCOMPARE(each->modifiedAt(), m_fixture->now());
        }
        // A task trashed earlier keeps its first stamp here, whereas trashing a single note stamps
        // such a task again.
        QCOMPARE(alreadyTrashed->deletedAt(), lastWeek);
        QCOMPARE(alreadyTrashed->modifiedAt(), lastWeek);
        QCOMPARE(unrelated->deletedAt(), std::nullopt);
        QVERIFY(!context().hasChanges());
    }

    void notebookCycleEnds()
    {
        // The records do not keep the tree free of cycles; the walks end.
        Notebook *a = notebook(u"A"_qs);
        Notebook *b = notebook(u"B"_qs, a);
        // Closes the loop: A is the parent of B and B the parent of A.
        a->setParent(b);
        Note *inB = note(u"In B"_qs, b);
        Notebook *elsewhere = notebook(u"Elsewhere"_qs);
        workspace().setSelection(Selection::note(inB->id()));
        QVERIFY(workspace().selectionIsInNotebook(*a));
        // Nothing in the loop matches Elsewhere, so no hit can end the search. A walk that kept
        // going round would hang the test here.
        QVERIFY(!workspace().selectionIsInNotebook(*elsewhere));
        // The note is listed once, even though the loop leads back to its notebook.
        QCOMPARE(workspace().noteIDsInNotebook(*a), QList<QUuid> { inB->id() });
    }

    void confirmWithNothingOrGone()
    {
        QSignalSpy pending(&workspace(), &WorkspaceState::pendingDeletionChanged);
        workspace().confirmPendingDeletion();
        // The change signal is emitted even though nothing was pending before or after.
        QCOMPARE(pending.size(), 1);
        QVERIFY(!workspace().pendingDeletion());

        // A list deleted meanwhile with its tasks: the pending task is left
        // alone.
        TaskList *list = m_fixture->insert<TaskList>(u"Errands"_qs);
        TodoTask *inList = task(u"in list"_qs, list);
        m_fixture->commit();
        workspace().setPendingDeletion(PendingDeletion(inList));
        // Deleted through the context and not through the workspace, so the workspace still holds
        // the pending task when it is asked to confirm.
        context().deleteRecord(list);
        workspace().confirmPendingDeletion();
        QVERIFY(!workspace().pendingDeletion());
        QCOMPARE(inList->deletedAt(), std::nullopt);
    }

    // The limit is strict. 30 days are 30 * 86'400 = 2'592'000 seconds: a record of exactly that
    // age stays, and one of 2'592'001 seconds goes.
    void purge_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<bool>("removed");
        QTest::newRow("29 days") << qint64(29 * 86'400) << false;
        QTest::newRow("exactly 30 days") << qint64(30 * 86'400) << false;
        QTest::newRow("30 days and a second") << qint64(30 * 86'400 + 1) << true;
        QTest::newRow("a year") << qint64(365 * 86'400) << true;
    }

    void purge()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(bool, removed);

        m_fixture = std::make_unique<WorkspaceFixture>(false);
        const QDateTime now = m_fixture->now();
        TodoTask *trashedTask = task(u"trashed"_qs);
        trashedTask->setDeletedAt(now.addSecs(-secondsAgo));
        m_fixture->insert<TaskStep>(u"step"_qs, 0)->setTask(trashedTask);
        Note *trashedNote = note(u"trashed"_qs);
        trashedNote->setDeletedAt(now.addSecs(-secondsAgo));
        m_fixture->insert<Asset>(u"a.png"_qs)->setNote(trashedNote);
        TodoTask *live = task(u"live"_qs);
        // Untouched for three years but not trashed, so it must survive in every row: age counts
        // from deletedAt, not from modifiedAt.
        live->setModifiedAt(now.addYears(-3));
        m_fixture->commit();

        // Created after the setup commit, so it counts the saves of the purge: one when something
        // was old enough, none otherwise.
        QSignalSpy saves(&context(), &ModelContext::didSave);
        SoftDeletePurge::purge(context(), now);
        QCOMPARE(saves.size(), removed ? 1 : 0);

        m_fixture->reopen();
        // The live task is always left. In a row that removes, the trashed task goes and takes its
        // step along, and the note takes its asset.
        QCOMPARE(context().fetch<TodoTask>().size(), removed ? 1 : 2);
        QCOMPARE(context().fetch<Note>().size(), removed ? 0 : 1);
        QCOMPARE(context().fetch<TaskStep>().size(), removed ? 0 : 1);
        QCOMPARE(context().fetch<Asset>().size(), removed ? 0 : 1);
    }

    void purgeSavesNothingWhenNothingIsOld()
    {
        TodoTask *recent = task(u"recent"_qs);
        recent->setDeletedAt(m_fixture->now().addDays(-1));
        m_fixture->commit();
        // A change of someone else stays pending: the purge does not save it.
        task(u"unsaved"_qs);
        SoftDeletePurge::purge(context(), m_fixture->now());
        // The unsaved task is still pending, which shows that no save took place. A purge that
        // saved regardless would have written it too.
        QVERIFY(context().hasChanges());
    }

    void purgeSaveFailureIsLogged()
    {
        TodoTask *old = task(u"old"_qs);
        old->setDeletedAt(m_fixture->now().addDays(-40));
        m_fixture->commit();
        // Set after the commit, so that the setup is stored and the save inside the purge is the
        // one that fails.
        m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        // Has to be registered before the purge. Qt Test also fails the test if the expected
        // message does not arrive, so this line checks the logging itself.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Soft-delete purge save failed: .+"_qs));
        SoftDeletePurge::purge(context(), m_fixture->now());
        // After the failed save the removal is still pending in the context; it is not rolled
        // back.
        QVERIFY(context().hasChanges());
    }
};

// Supplies main() for this test. The include after it is needed because the Q_OBJECT class is
// defined in a source file, so its moc output has to be compiled in here.
QTEST_MAIN(TestWorkspaceDeletion)
#include "tst_workspacedeletion.moc"
