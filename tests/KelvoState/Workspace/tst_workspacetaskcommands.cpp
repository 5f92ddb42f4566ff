/*
 * Runs the workspace's task commands on records held by a fixture and checks what they leave
 * behind, from quick add and ordering to drag and drop and moves between local and Microsoft
 * lists. The fixture is rebuilt for each test function and each data row, so no records carry
 * over. A typical test inserts records, commits them where a later hasChanges() check needs a
 * saved starting point, calls a command through workspace(), then reads back record fields and
 * workspace state. Moves that cross sources take two steps: moveTask() or dropTaskOnList() parks a
 * request in pendingSourceMove(), and confirmPendingSourceMove() carries it out.
 */
#include "PersistenceKit/GraphOutboxOp.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"
#include "WorkspaceFixture.h"

#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::WorkspaceFixture;

namespace {

using Selection = WorkspaceState::Selection;

// Fixed ids are needed because Qt Test calls quickAdd_data() before init(), when no fixture or
// list exists yet. quickAdd() later gives these same ids to the lists it inserts.
const QUuid listID = QUuid::fromString(u"0A1B2C3D-4E5F-4061-8273-849506A7B8C9");
const QUuid flaggedID = QUuid::fromString(u"1A1B2C3D-4E5F-4061-8273-849506A7B8C9");

// What a new task got from a quick add.
struct Expected
{
    // The data rows fill this struct by position, so the order of the fields matters: { "Call",
    // false, true } means not in a list, but planned for today. Fields left out stay false, which
    // describes a plain Inbox task.
    QString title;
    bool inList = false;
    bool plannedToday = false;
    bool dueToday = false;
    bool important = false;
};

// Midnight UTC of the fixture's fixed day. It reads fixedNow() and not the movable now(), so it
// stays the same in tests that push the clock forward by a minute.
QDateTime startOfToday()
{
    return QDateTime(WorkspaceFixture::fixedNow().date(), QTime(0, 0), QTimeZone::utc());
}

} // namespace

// QTest::addColumn and QFETCH pass values through Qt's meta-type system, which has to know these
// custom types.
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(std::optional<Expected>)

class TestWorkspaceTaskCommands : public QObject
{
    Q_OBJECT

private:
    // Made in init() and destroyed in cleanup(). The accessors below look through this pointer on
    // each call, so a test may put another fixture here, as confirmedMoveIsStored() does, and
    // later calls reach the new one. Record pointers from the earlier fixture must not be used
    // after that.
    std::unique_ptr<WorkspaceFixture> m_fixture;
    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    ModelContext &context() const { return m_fixture->context(); }

    // Inserts without committing. Tests that need a saved starting point call commit() themselves;
    // others leave the record pending so that the command under test has to save it.
    TodoTask *task(const QString &title, qint64 order = 0)
    {
        TodoTask *task = m_fixture->insert<TodoTask>(title);
        task->setManualOrder(order);
        return task;
    }

    // An empty graphID leaves the list's Graph id unset instead of storing an empty string.
    TaskList *microsoftList(const QString &name, const QString &account, const QString &graphID = QString())
    {
        TaskList *list = m_fixture->insert<TaskList>(name);
        list->setSource(TaskSourceKind::microsoft);
        list->setGraphAccountID(account);
        if (!graphID.isEmpty())
            list->setGraphID(graphID);
        return list;
    }

    // Puts the task in the list directly, past the task commands, so no source move is asked for.
    // Without a graphID the task's Graph id stays unset.
    TodoTask *microsoftTask(const QString &title, TaskList *list, const QString &graphID = QString())
    {
        TodoTask *created = task(title);
        created->setSource(TaskSourceKind::microsoft);
        created->setList(list);
        if (!graphID.isEmpty())
            created->setGraphID(graphID);
        return created;
    }

    QList<GraphOutboxOp *> outbox() const { return context().fetch<GraphOutboxOp>(); }
    // quickAdd() and dayDropAndAdd() take last() of this as the task just created, so they depend
    // on the fetch returning the newest record at the end.
    QList<TodoTask *> allTasks() const { return context().fetch<TodoTask>(); }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WorkspaceFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // The focus request is a counter that goes up by one per command, so a second request is
    // noticeable even when the selection stays the same. From a note, "New Task" has to switch to
    // the Inbox first. The last check shows that these commands only move the selection and ask
    // for focus; they create no record.
    void newTaskAndQuickCapture()
    {
        workspace().setSelection(Selection::note(QUuid::createUuid()));
        workspace().newTask();
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::inbox()));
        QCOMPARE(workspace().newTaskFocusRequest(), 1);

        // A task view stays as it is for "New Task"; quick capture always
        // goes to the Inbox.
        workspace().setSelection(Selection::tasks(TaskScope::important()));
        workspace().newTask();
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::important()));
        QCOMPARE(workspace().newTaskFocusRequest(), 2);
        workspace().quickCaptureToInbox();
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::inbox()));
        QCOMPARE(workspace().newTaskFocusRequest(), 3);
        QVERIFY(allTasks().isEmpty());
    }

    // Each row pairs the current selection and the typed text with the task that should result. An
    // empty optional means that the add must be refused.
    void quickAdd_data()
    {
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<Expected>>("expected");

        // Spaces and tabs are trimmed at both ends: "  Buy milk\t" is stored as "Buy milk".
        QTest::newRow("inbox") << Selection::tasks(TaskScope::inbox()) << u"  Buy milk\t"_qs
                               << std::optional(Expected { u"Buy milk"_qs });
        QTest::newRow("my day") << Selection::tasks(TaskScope::today()) << u"Call"_qs
                                << std::optional(Expected { u"Call"_qs, false, true });
        // My Week and Upcoming set a due date of today, whereas My Day sets only the planned day
        // and leaves the due date empty.
        QTest::newRow("my week") << Selection::tasks(TaskScope::week()) << u"Plan"_qs
                                 << std::optional(Expected { u"Plan"_qs, false, false, true });
        QTest::newRow("upcoming") << Selection::tasks(TaskScope::upcoming()) << u"Plan"_qs
                                  << std::optional(Expected { u"Plan"_qs, false, false, true });
        QTest::newRow("important") << Selection::tasks(TaskScope::important()) << u"Pay"_qs
                                   << std::optional(Expected { u"Pay"_qs, false, false, false, true });
        QTest::newRow("list") << Selection::tasks(TaskScope::list(listID)) << u"Pack"_qs
                              << std::optional(Expected { u"Pack"_qs, true });
        // A tag scope adds its tag to a title that lacks it, so the new task belongs to the view
        // it was typed in: "Report" becomes "Report #work".
        QTest::newRow("tag added") << Selection::tasks(TaskScope::tag(u"work"_qs)) << u"Report"_qs
                                   << std::optional(Expected { u"Report #work"_qs });
        // The check for an existing tag ignores case, so "#Work" satisfies the scope "work" and no
        // second tag is added.
        QTest::newRow("tag in another case")
            << Selection::tasks(TaskScope::tag(u"work"_qs)) << u"Report #Work"_qs
            << std::optional(Expected { u"Report #Work"_qs });
        // The added tag keeps the scope's own spelling, here with a capital W.
        QTest::newRow("tag as the scope holds it")
            << Selection::tasks(TaskScope::tag(u"Work"_qs)) << u"Report"_qs
            << std::optional(Expected { u"Report #Work"_qs });
        // Trimming stops at spaces and tabs; a line break is part of the title and survives.
        QTest::newRow("line break kept")
            << Selection::tasks(TaskScope::inbox()) << u"Two\n"_qs << std::optional(Expected { u"Two\n"_qs });
        // Nothing is left after trimming, so no task is made.
        QTest::newRow("blank title") << Selection::tasks(TaskScope::inbox()) << u" \t "_qs
                                     << std::optional<Expected>();
        QTest::newRow("flagged e-mail list")
            << Selection::tasks(TaskScope::list(flaggedID)) << u"Mail"_qs << std::optional<Expected>();
        // A random id matches no list. The add is refused here, unlike a sidebar drop with an
        // unknown list id, which takes the task out of its list.
        QTest::newRow("unknown list") << Selection::tasks(TaskScope::list(QUuid::createUuid())) << u"Lost"_qs
                                      << std::optional<Expected>();
        QTest::newRow("note shown") << Selection::note(QUuid::createUuid()) << u"Note"_qs
                                    << std::optional<Expected>();
    }

    // The one existing task serves two checks: it makes the count 1 when an add is refused and 2
    // when it succeeds, and its order of 41 means that the new task must get 42.
    void quickAdd()
    {
        QFETCH(Selection, selection);
        QFETCH(QString, typed);
        QFETCH(std::optional<Expected>, expected);

        m_fixture->insert<TaskList>(u"Errands"_qs)->setId(listID);
        TaskList *flagged = microsoftList(u"Flagged email"_qs, u"account"_qs);
        flagged->setId(flaggedID);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        task(u"Existing"_qs, 41);
        // Saved here so that hasChanges() below reports only what the command itself left unsaved.
        m_fixture->commit();

        workspace().setSelection(selection);
        workspace().setNewTaskTitle(typed);
        workspace().taskCommands().addTaskFromNewTaskTitle();

        const QList<TodoTask *> tasks = allTasks();
        // A refused add leaves the typed text in the field, untrimmed, so the user doesn't lose
        // it.
        if (!expected) {
            QCOMPARE(tasks.size(), 1);
            QCOMPARE(workspace().newTaskTitle(), typed);
            QVERIFY(!context().hasChanges());
            return;
        }
        QCOMPARE(tasks.size(), 2);
        const TodoTask *created = tasks.last();
        QCOMPARE(created->title(), expected->title);
        QCOMPARE(created->manualOrder(), 42);
        // A null id stands for "no list" on both sides, so one comparison covers tasks with and
        // without a list.
        QCOMPARE(created->list() ? created->list()->id() : QUuid(), expected->inList ? listID : QUuid());
        QCOMPARE(
            created->plannedFor(), expected->plannedToday ? std::optional(startOfToday()) : std::nullopt);
        QCOMPARE(created->dueDate(), expected->dueToday ? std::optional(startOfToday()) : std::nullopt);
        QCOMPARE(created->isImportant(), expected->important);
        QCOMPARE(created->source(), TaskSourceKind::local);
        // A successful add empties the field, ready for the next title.
        QCOMPARE(workspace().newTaskTitle(), QString());
        QVERIFY(!context().hasChanges());
    }

    // The next order is one more than the highest in the store, and 1 when there are no tasks.
    // With 3, 9, 12 and -5 the highest is 12, held by the trashed task, so the result is 13.
    // Leaving out trashed or completed tasks would give 10 or 13 and 4 only with both left out.
    void nextTaskOrder()
    {
        QCOMPARE(workspace().taskCommands().nextTaskOrder(), 1);
        task(u"a"_qs, 3);
        TodoTask *done = task(u"done"_qs, 9);
        done->setIsCompleted(true);
        TodoTask *trashed = task(u"trashed"_qs, 12);
        trashed->setDeletedAt(m_fixture->now());
        task(u"negative"_qs, -5);
        // Completed tasks and tasks in the Trash count too.
        QCOMPARE(workspace().taskCommands().nextTaskOrder(), 13);
    }

    // The task is never committed by this test, so the closing hasChanges() check also shows that
    // the commands save the context themselves.
    void myDayAndDueDate()
    {
        TodoTask *item = task(u"Task"_qs);
        item->setReminderDate(m_fixture->now());
        // Moved on by a minute so that the modifiedAt check below needs a stamp taken by the
        // command. The reminder was set before this, so it must still equal fixedNow() at the end.
        m_fixture->setNow(m_fixture->now().addSecs(60));

        workspace().taskCommands().setMyDay(*item, true);
        QCOMPARE(item->plannedFor(), startOfToday());
        QCOMPARE(item->modifiedAt(), m_fixture->now());
        workspace().taskCommands().setMyDay(*item, false);
        QCOMPARE(item->plannedFor(), std::nullopt);

        // Due dates are kept as the start of their day: 17:45 on 1 June becomes 00:00 on 1 June.
        workspace().taskCommands().setDueDate(*item, QDateTime(QDate(2024, 6, 1), QTime(17, 45), QTimeZone::utc()));
        QCOMPARE(item->dueDate(), QDateTime(QDate(2024, 6, 1), QTime(0, 0), QTimeZone::utc()));
        workspace().taskCommands().setDueDate(*item, std::nullopt);
        QCOMPARE(item->dueDate(), std::nullopt);
        // The reminder is left alone.
        QCOMPARE(item->reminderDate(), WorkspaceFixture::fixedNow());
        QVERIFY(!context().hasChanges());
    }

    // Step orders start at 0, while task orders start at 1. Titles are stored as given, with no
    // trimming, so " second " keeps its spaces.
    void steps()
    {
        TodoTask *item = task(u"Task"_qs);
        workspace().taskCommands().addStep(u"first"_qs, *item);
        workspace().taskCommands().addStep(u" second "_qs, *item);
        QList<TaskStep *> steps = item->steps();
        // Sorted by order so that the index checks don't depend on how the relation lists its
        // steps.
        std::sort(steps.begin(), steps.end(),
            [](const TaskStep *a, const TaskStep *b) { return a->manualOrder() < b->manualOrder(); });
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps[0]->manualOrder(), 0);
        QCOMPARE(steps[1]->manualOrder(), 1);
        QCOMPARE(steps[1]->title(), u" second "_qs);

        // Leaves orders 7 and 1. The third step must get 8, the highest plus one; counting the
        // steps would give 2.
        steps[0]->setManualOrder(7);
        workspace().taskCommands().addStep(u"third"_qs, *item);
        QCOMPARE(item->steps().last()->manualOrder(), 8);
        QVERIFY(!context().hasChanges());
    }

    // The dragged task is taken out of the shown order and put back just before the target. For A
    // onto C, removing A leaves B, C, and inserting before C gives B, A, C. Rows with handled set
    // to false must change nothing, so their expected order is empty.
    void reorderDrop_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QStringList>("expected");

        const QStringList abc { u"A"_qs, u"B"_qs, u"C"_qs };
        QTest::newRow("C onto A") << u"C"_qs << u"A"_qs << abc << true
                                  << QStringList { u"C"_qs, u"A"_qs, u"B"_qs };
        QTest::newRow("A onto C") << u"A"_qs << u"C"_qs << abc << true
                                  << QStringList { u"B"_qs, u"A"_qs, u"C"_qs };
        QTest::newRow("B onto A") << u"B"_qs << u"A"_qs << abc << true
                                  << QStringList { u"B"_qs, u"A"_qs, u"C"_qs };
        // With no target position among the shown tasks, the dragged one goes to the end: B, C, A.
        QTest::newRow("target not shown")
            << u"A"_qs << u"D"_qs << abc << true << QStringList { u"B"_qs, u"C"_qs, u"A"_qs };
        QTest::newRow("onto itself") << u"B"_qs << u"B"_qs << abc << false << QStringList();
        QTest::newRow("dragged not shown") << u"D"_qs << u"A"_qs << abc << false << QStringList();
        QTest::newRow("nothing shown") << u"A"_qs << u"B"_qs << QStringList() << false << QStringList();
        // This text is no task title, so reorderDrop() passes it on unchanged as the payload. The
        // word "unknown" in the next row is instead replaced by a new, valid UUID that no task
        // has.
        QTest::newRow("not a UUID") << u"garbage"_qs << u"A"_qs << abc << false << QStringList();
        QTest::newRow("no such task") << u"unknown"_qs << u"A"_qs << abc << false << QStringList();
    }

    void reorderDrop()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(QStringList, shown);
        QFETCH(bool, handled);
        QFETCH(QStringList, expected);

        QHash<QString, TodoTask *> byTitle;
        // Gives A to D the orders 10 to 13. Starting at 10 keeps untouched orders apart from the
        // renumbered ones, which start at 0.
        for (const QString &title : { u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs })
            byTitle.insert(title, task(title, 10 + byTitle.size()));
        m_fixture->commit();
        const QDateTime modified = byTitle.value(u"A"_qs)->modifiedAt();
        // Ten minutes later, so that a modifiedAt stamp made by the drop would differ from the one
        // saved above.
        m_fixture->setNow(m_fixture->now().addSecs(600));

        QList<TodoTask *> shownTasks;
        for (const QString &title : shown)
            shownTasks.append(byTitle.value(title));
        QString payload = dragged;
        if (byTitle.contains(dragged))
            payload = uuidString(byTitle.value(dragged)->id());
        else if (dragged == u"unknown")
            payload = uuidString(QUuid::createUuid());

        QCOMPARE(workspace().taskCommands().dropTaskOnTask(payload, *byTitle.value(target), shownTasks), handled);
        // Holds for both outcomes: a handled drop has been saved, and a refused one has touched
        // nothing.
        QVERIFY(!context().hasChanges());
        if (!handled) {
            // A refused drop leaves the starting orders in place, 10 for A up to 13 for D.
            for (const QString &title : byTitle.keys())
                QCOMPARE(byTitle.value(title)->manualOrder(),
                    10 + QStringList({ u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs }).indexOf(title));
            return;
        }
        // A handled drop renumbers all the shown tasks from 0 by their new position, not just the
        // one that was dragged.
        for (qsizetype index = 0; index < expected.size(); ++index)
            QCOMPARE(byTitle.value(expected[index])->manualOrder(), index);
        // Tasks outside the shown ones keep their order; no one is stamped.
        QCOMPARE(byTitle.value(u"D"_qs)->manualOrder(), 13);
        QCOMPARE(byTitle.value(u"A"_qs)->modifiedAt(), modified);
    }

    void dayDropAndAdd()
    {
        const QDateTime wednesday = QDateTime(QDate(2024, 5, 15), QTime(0, 0), QTimeZone::utc());
        const QDateTime thursdayNoon = QDateTime(QDate(2024, 5, 16), QTime(12, 0), QTimeZone::utc());
        TodoTask *item = task(u"Task"_qs);
        // Due at 09:00, not at midnight, so that a drop which rewrote the date on the same day
        // would show up.
        item->setDueDate(wednesday.addSecs(3600 * 9));
        const QString payload = uuidString(item->id());
        m_fixture->commit();

        // Dropping on the day the task is already due on is not handled, whatever the time: 20:00
        // and 09:00 fall on the same Wednesday. The stored time of 09:00 stays as it was.
        QVERIFY(!workspace().taskCommands().dropTaskOnDay(payload, wednesday.addSecs(3600 * 20)));
        QCOMPARE(item->dueDate(), wednesday.addSecs(3600 * 9));
        QVERIFY(!context().hasChanges());

        // Another day is accepted, and noon is cut back to the start of that Thursday.
        QVERIFY(workspace().taskCommands().dropTaskOnDay(payload, thursdayNoon));
        QCOMPARE(item->dueDate(), QDateTime(QDate(2024, 5, 16), QTime(0, 0), QTimeZone::utc()));
        QCOMPARE(item->modifiedAt(), m_fixture->now());
        QVERIFY(!workspace().taskCommands().dropTaskOnDay(uuidString(QUuid::createUuid()), thursdayNoon));
        QVERIFY(!workspace().taskCommands().dropTaskOnDay(u"not a task"_qs, thursdayNoon));

        // A title of spaces and tabs adds nothing, so the count stays at one.
        workspace().taskCommands().addTaskOnDay(u"  \t"_qs, thursdayNoon);
        QCOMPARE(allTasks().size(), 1);
        // Left uncommitted on purpose of the check below: the added task must get 5, and its save
        // also has to cover this change for the context to end up without changes.
        item->setManualOrder(4);
        workspace().taskCommands().addTaskOnDay(u" Thursday thing "_qs, thursdayNoon);
        const TodoTask *added = allTasks().last();
        QCOMPARE(added->title(), u"Thursday thing"_qs);
        QCOMPARE(added->dueDate(), QDateTime(QDate(2024, 5, 16), QTime(0, 0), QTimeZone::utc()));
        QCOMPARE(added->manualOrder(), 5);
        QCOMPARE(added->list(), nullptr);
        QVERIFY(!context().hasChanges());
    }

    void sidebarDrops()
    {
        TaskList *home = m_fixture->insert<TaskList>(u"Home"_qs);
        TaskList *work = m_fixture->insert<TaskList>(u"Work"_qs);
        TaskList *remote = microsoftList(u"Remote"_qs, u"account"_qs);
        TaskList *flagged = microsoftList(u"Flagged"_qs, u"account"_qs);
        // The well-known name is set on this list but not on "Remote", which otherwise has the
        // same source and account. That is what separates a refused drop from one that waits for
        // confirmation.
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        TodoTask *item = task(u"Task"_qs);
        item->setList(home);
        // The drops take the UUID text without braces. It also works in lower case, but is refused
        // when wrapped in braces.
        const QString payload = uuidString(item->id());
        m_fixture->commit();

        QVERIFY(workspace().taskCommands().dropTaskOnList(payload, work->id()));
        QCOMPARE(item->list(), work);
        QCOMPARE(item->modifiedAt(), m_fixture->now());

        // The "Tasks" row, or a list id that names no list: no list.
        QVERIFY(workspace().taskCommands().dropTaskOnList(payload.toLower(), std::nullopt));
        QCOMPARE(item->list(), nullptr);
        // Puts the task back in a list so that the next drop has something to clear.
        item->setList(work);
        QVERIFY(workspace().taskCommands().dropTaskOnList(payload, QUuid::createUuid()));
        QCOMPARE(item->list(), nullptr);

        // The target is checked as well as the payload: a valid task is still refused by the
        // flagged e-mail list.
        QVERIFY(!workspace().taskCommands().dropTaskOnList(payload, flagged->id()));
        QVERIFY(!workspace().taskCommands().dropTaskOnList(u"{" + payload + u"}", work->id()));
        QVERIFY(!workspace().taskCommands().dropTaskOnList(uuidString(QUuid::createUuid()), work->id()));
        QVERIFY(!context().hasChanges());

        // A Microsoft list waits for confirmation; the drop counts as handled.
        QSignalSpy pending(&workspace(), &WorkspaceState::pendingSourceMoveChanged);
        QVERIFY(workspace().taskCommands().dropTaskOnList(payload, remote->id()));
        QCOMPARE(item->list(), nullptr);
        QCOMPARE(pending.size(), 1);
        QVERIFY(workspace().pendingSourceMove());
        QCOMPARE(workspace().pendingSourceMove()->task, item);
        QCOMPARE(workspace().pendingSourceMove()->target, remote);
        // Repeating the same drop must replace the request with a new id, even though the task and
        // target are the same.
        const QUuid firstRequest = workspace().pendingSourceMove()->id;
        QVERIFY(workspace().taskCommands().dropTaskOnList(payload, remote->id()));
        QVERIFY(workspace().pendingSourceMove()->id != firstRequest);
        // The request lives in the workspace state and not in the store, so waiting for
        // confirmation leaves nothing to save.
        QVERIFY(!context().hasChanges());

        QVERIFY(workspace().taskCommands().dropTaskOnMyDay(payload));
        QCOMPARE(item->plannedFor(), startOfToday());
        QVERIFY(!workspace().taskCommands().dropTaskOnMyDay(u"nope"_qs));
    }

    // Confirmation is needed when the task's source differs from the target's, where no target
    // counts as local, or when both are Microsoft and their two accounts are known and differ. If
    // either account is missing, the move goes ahead without asking.
    void needsSourceMove_data()
    {
        QTest::addColumn<QString>("taskSource");
        QTest::addColumn<QString>("currentAccount"); // "" no list, "-" a list without account
        QTest::addColumn<QString>("targetSource"); // "" no target
        QTest::addColumn<QString>("targetAccount");
        QTest::addColumn<bool>("needed");

        QTest::newRow("local to Inbox") << u"local"_qs << u""_qs << u""_qs << u""_qs << false;
        QTest::newRow("local to local") << u"local"_qs << u""_qs << u"local"_qs << u""_qs << false;
        QTest::newRow("unknown raw value counts as local")
            << u"exchange"_qs << u""_qs << u"local"_qs << u""_qs << false;
        QTest::newRow("local to Microsoft") << u"local"_qs << u""_qs << u"microsoft"_qs << u"a"_qs << true;
        QTest::newRow("Microsoft to Inbox") << u"microsoft"_qs << u"a"_qs << u""_qs << u""_qs << true;
        QTest::newRow("Microsoft to local") << u"microsoft"_qs << u"a"_qs << u"local"_qs << u""_qs << true;
        QTest::newRow("same account") << u"microsoft"_qs << u"a"_qs << u"microsoft"_qs << u"a"_qs << false;
        QTest::newRow("other account") << u"microsoft"_qs << u"a"_qs << u"microsoft"_qs << u"b"_qs << true;
        QTest::newRow("no current list") << u"microsoft"_qs << u""_qs << u"microsoft"_qs << u"b"_qs << false;
        QTest::newRow("current list without account")
            << u"microsoft"_qs << u"-"_qs << u"microsoft"_qs << u"b"_qs << false;
        QTest::newRow("target without account")
            << u"microsoft"_qs << u"a"_qs << u"microsoft"_qs << u""_qs << false;
    }

    void needsSourceMove()
    {
        QFETCH(QString, taskSource);
        QFETCH(QString, currentAccount);
        QFETCH(QString, targetSource);
        QFETCH(QString, targetAccount);
        QFETCH(bool, needed);

        TodoTask *item = task(u"Task"_qs);
        // The raw setter is used so that a row can store a value such as "exchange", which must be
        // treated as local.
        item->setSourceRaw(taskSource);
        if (!currentAccount.isEmpty()) {
            TaskList *current = m_fixture->insert<TaskList>(u"Current"_qs);
            current->setSource(TaskSourceKind::microsoft);
            // For "-" the list exists but its account stays unset, which is a different case from
            // having no list at all.
            if (currentAccount != u"-")
                current->setGraphAccountID(currentAccount);
            item->setList(current);
        }
        TaskList *target = nullptr;
        if (!targetSource.isEmpty()) {
            target = m_fixture->insert<TaskList>(u"Target"_qs);
            target->setSourceRaw(targetSource);
            if (!targetAccount.isEmpty())
                target->setGraphAccountID(targetAccount);
        }
        QCOMPARE(workspace().taskCommands().needsSourceMove(*item, target), needed);

        // moveTask asks exactly when a move crosses sources.
        TaskList *before = item->list();
        // A move that needs confirmation leaves the task in its old list and only records the
        // request. Any other move takes effect at once and leaves no request.
        workspace().taskCommands().moveTask(*item, target);
        QCOMPARE(workspace().pendingSourceMove().has_value(), needed);
        QCOMPARE(item->list(), needed ? before : target);
    }

    // The dialog text follows the target: a Microsoft list gives the "moves into" message, while a
    // local list or none gives the "becomes local" one. The last column is the Graph list id that
    // the queued delete must carry.
    void confirmSourceMove_data()
    {
        QTest::addColumn<bool>("fromMicrosoft");
        QTest::addColumn<QString>("taskGraphID");
        QTest::addColumn<QString>("taskGraphListID");
        QTest::addColumn<QString>("target"); // "none", "local", "same-account", "other-account"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("queuedGraphListID"); // empty: nothing queued

        const QString intoRemote
            = u"The task moves into the Microsoft To Do list “Remote” and leaves its current source."_qs;
        const QString becomesLocal = u"The task becomes a local task and is removed from Microsoft To Do."_qs;
        QTest::newRow("local into Microsoft") << false << u""_qs << u""_qs << u"other-account"_qs
                                              << u"Move “Write” to “Remote”?"_qs << intoRemote << u""_qs;
        // The list id recorded on the task wins over that of its current list, so the delete names
        // "g-list-recorded" and not "g-list".
        QTest::newRow("Microsoft to Tasks")
            << true << u"g-task"_qs << u"g-list-recorded"_qs << u"none"_qs << u"Move “Write” to “Tasks”?"_qs
            << becomesLocal << u"g-list-recorded"_qs;
        // The task has no list id of its own here, so the delete falls back to the current list's
        // "g-list".
        QTest::newRow("Microsoft to a local list")
            << true << u"g-task"_qs << u""_qs << u"local"_qs << u"Move “Write” to “Home”?"_qs << becomesLocal
            << u"g-list"_qs;
        // Changing accounts also queues a delete for the old copy, just as a move to a local list
        // does.
        QTest::newRow("Microsoft to another account")
            << true << u"g-task"_qs << u""_qs << u"other-account"_qs << u"Move “Write” to “Remote”?"_qs
            << intoRemote << u"g-list"_qs;
        // Without a Graph task id there is nothing to delete remotely, so the queue stays empty.
        QTest::newRow("Microsoft task never sent")
            << true << u""_qs << u""_qs << u"none"_qs << u"Move “Write” to “Tasks”?"_qs << becomesLocal
            << u""_qs;
    }

    void confirmSourceMove()
    {
        QFETCH(bool, fromMicrosoft);
        QFETCH(QString, taskGraphID);
        QFETCH(QString, taskGraphListID);
        QFETCH(QString, target);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, queuedGraphListID);

        TaskList *current = fromMicrosoft ? microsoftList(u"Old"_qs, u"account-a"_qs, u"g-list"_qs)
                                          : m_fixture->insert<TaskList>(u"Old"_qs);
        TaskList *targetList = nullptr;
        if (target == u"local")
            targetList = m_fixture->insert<TaskList>(u"Home"_qs);
        else if (target == u"other-account")
            targetList = microsoftList(u"Remote"_qs, u"account-b"_qs, u"g-remote"_qs);

        TodoTask *item = task(u"Write"_qs);
        item->setList(current);
        // The repeat rule must survive the move, while the Graph recurrence data set below must be
        // cleared.
        item->setRepeatRule(RepeatRule::weekly);
        if (fromMicrosoft) {
            item->setSource(TaskSourceKind::microsoft);
            item->setGraphRecurrenceData(QByteArray("{}"));
        }
        if (!taskGraphID.isEmpty())
            item->setGraphID(taskGraphID);
        if (!taskGraphListID.isEmpty())
            item->setGraphListID(taskGraphListID);
        // The step and the attachment carry Graph ids in every row, the local one included, so
        // clearing them is checked for each kind of move.
        TaskStep *step = m_fixture->insert<TaskStep>(u"Step"_qs, 0);
        step->setTask(item);
        step->setGraphID(u"g-step"_qs);
        TaskAttachment *attachment = m_fixture->insert<TaskAttachment>(u"a.txt"_qs);
        attachment->setTask(item);
        attachment->setGraphID(u"g-attachment"_qs);
        m_fixture->commit();
        // Moved on so that modifiedAt can match now() only if the move stamps the task.
        m_fixture->setNow(m_fixture->now().addSecs(90));

        workspace().taskCommands().moveTask(*item, targetList);
        QVERIFY(workspace().pendingSourceMove());
        QCOMPARE(WorkspaceState::pendingSourceMoveTitle(*workspace().pendingSourceMove()), title);
        QCOMPARE(WorkspaceState::pendingSourceMoveMessage(*workspace().pendingSourceMove()), message);

        workspace().taskCommands().confirmPendingSourceMove();
        QVERIFY(!workspace().pendingSourceMove());
        QVERIFY(!context().hasChanges());

        const QList<GraphOutboxOp *> queued = outbox();
        if (queuedGraphListID.isEmpty()) {
            QVERIFY(queued.isEmpty());
        } else {
            // Only one operation is expected, the delete for the old copy. It has to hold the old
            // account, list and task ids itself, because the move clears the ids on the task.
            QCOMPARE(queued.size(), 1);
            const GraphOutboxOp *op = queued.first();
            QCOMPARE(op->kind(), GraphOutboxOp::Kind::deleteTask);
            QCOMPARE(op->kindRaw(), u"deleteTask"_qs);
            QCOMPARE(op->accountID(), u"account-a"_qs);
            QCOMPARE(op->graphListID(), queuedGraphListID);
            QCOMPARE(op->graphTaskID(), taskGraphID);
            // The operation doesn't refer to the local task, which lives on after the move.
            QCOMPARE(op->taskID(), std::nullopt);
            QCOMPARE(op->listID(), std::nullopt);
            QCOMPARE(op->attempts(), 0);
        }
        QCOMPARE(item->list(), targetList);
        QCOMPARE(item->source(),
            targetList && targetList->source() == TaskSourceKind::microsoft ? TaskSourceKind::microsoft
                                                                            : TaskSourceKind::local);
        // The old Graph ids would point to the copy in the former source, so none may remain on
        // the task, its steps or its attachments.
        QCOMPARE(item->graphID(), std::nullopt);
        QCOMPARE(item->graphListID(), std::nullopt);
        QCOMPARE(item->graphRecurrenceData(), std::nullopt);
        QCOMPARE(step->graphID(), std::nullopt);
        QCOMPARE(attachment->graphID(), std::nullopt);
        QCOMPARE(item->repeatRule(), RepeatRule::weekly);
        QCOMPARE(item->steps().size(), 1);
        QCOMPARE(item->attachments().size(), 1);
        QCOMPARE(item->modifiedAt(), m_fixture->now());
    }

    void confirmedMoveIsStored()
    {
        // On files: the operation lands in the device-local part, the task's
        // new state in the synced part.
        m_fixture = std::make_unique<WorkspaceFixture>(false);
        TaskList *old = microsoftList(u"Old"_qs, u"account-a"_qs, u"g-list"_qs);
        TodoTask *item = microsoftTask(u"Write"_qs, old, u"g-task"_qs);
        // Kept because the item pointer belongs to the store as it was before reopen(); afterwards
        // the task is fetched again by id.
        const QUuid taskID = item->id();
        m_fixture->commit();
        workspace().taskCommands().moveTask(*item, nullptr);
        workspace().taskCommands().confirmPendingSourceMove();

        // Reopening makes the checks below read what was stored, not the objects changed in
        // memory.
        m_fixture->reopen();
        QCOMPARE(outbox().size(), 1);
        QCOMPARE(outbox().first()->graphTaskID(), u"g-task"_qs);
        // microsoftTask() records no list id on the task, so this one comes from the old list.
        QCOMPARE(outbox().first()->graphListID(), u"g-list"_qs);
        const TodoTask *stored = workspace().fetchTask(taskID);
        QVERIFY(stored);
        QCOMPARE(stored->source(), TaskSourceKind::local);
        QCOMPARE(stored->list(), nullptr);
        QCOMPARE(stored->graphID(), std::nullopt);
    }

    // Confirming must do nothing when there is no request, and must drop the request when its
    // target no longer exists.
    void sourceMoveDismissedOrStale()
    {
        TaskList *remote = microsoftList(u"Remote"_qs, u"account"_qs, u"g-list"_qs);
        TodoTask *item = task(u"Write"_qs);
        m_fixture->commit();

        // Dismissing clears the request and changes nothing.
        workspace().taskCommands().moveTask(*item, remote);
        workspace().setPendingSourceMove(std::nullopt);
        workspace().taskCommands().confirmPendingSourceMove();
        QCOMPARE(item->list(), nullptr);
        QCOMPARE(item->source(), TaskSourceKind::local);

        // A target deleted while the dialog was up: nothing is moved.
        workspace().taskCommands().moveTask(*item, remote);
        // The pointer to the list must not be used after this. The confirm call has to notice that
        // the target is gone, clear the request and leave the task local.
        context().deleteRecord(remote);
        workspace().taskCommands().confirmPendingSourceMove();
        QVERIFY(!workspace().pendingSourceMove());
        QCOMPARE(item->list(), nullptr);
        QCOMPARE(item->source(), TaskSourceKind::local);
    }

    // Revealing a task switches to its list, or to the Inbox if it has none, and then selects it.
    void revealTask()
    {
        TaskList *home = m_fixture->insert<TaskList>(u"Home"_qs);
        TodoTask *listed = task(u"Listed"_qs);
        listed->setList(home);
        TodoTask *inbox = task(u"Inbox"_qs);

        workspace().revealTask(listed->id());
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::list(home->id())));
        QCOMPARE(workspace().selectedTaskID(), listed->id());

        workspace().revealTask(inbox->id());
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::inbox()));
        QCOMPARE(workspace().selectedTaskID(), inbox->id());

        // The Inbox is already selected at this point, so another view is chosen first to make the
        // switch back visible. An unknown id leads to the Inbox too, and is still stored as the
        // selected task.
        workspace().setSelection(Selection::tasks(TaskScope::important()));
        const QUuid unknown = QUuid::createUuid();
        workspace().revealTask(unknown);
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::inbox()));
        QCOMPARE(workspace().selectedTaskID(), unknown);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestWorkspaceTaskCommands)
#include "tst_workspacetaskcommands.moc"
