/*
 * Runs the AI workspace bridge against a workspace built by a fixture, covering both what it reads
 * out for an assistant (tasks, tags, lists, notes, the My Day briefing) and what it writes back as
 * tasks, notes and text in the open note. A test inserts its records, commits them, calls the
 * bridge, then looks at the same record pointers or at a new fetch. The fixture's clock stands at
 * 15 May, 10:30, and the dates made by at() are chosen around it. The hasChanges() checks after a
 * write prove that the bridge has saved its work itself, with no commit by the test.
 */
#include "AIKit/ParsedTask.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Workspace/MyDayGroups.h"
#include "KelvoState/Workspace/TaskCaptureDraft.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "KelvoState/Common/TaskScope.h"
#include "../Workspace/WorkspaceFixture.h"

#include <QTest>

using namespace kelvo;
using kelvo::test::WorkspaceFixture;

namespace {

// Dates are compared exactly, so a value that stands for a whole day has to be written with hour
// 0: a due date handed over as at(20, 15) is expected back as at(20, 0).
QDateTime at(int day, int hour = 9)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, 0), QTimeZone::utc());
}

} // namespace

class TestWorkspaceAI : public QObject
{
    Q_OBJECT

private:
    // Qt Test calls init() before each test function and each data row, so every run starts with a
    // new workspace. The references from workspace() and bridge() lead into this object and must
    // not be kept beyond cleanup().
    std::unique_ptr<WorkspaceFixture> m_fixture;

    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    AIWorkspaceBridge &bridge() const { return workspace().ai()->workspaceBridge(); }
    // The modification time is put back to 1 May so that a test can tell a task the bridge
    // touched, whose time becomes the fixture's now, from one it left alone. Committing is left to
    // the caller.
    TodoTask *task(const QString &title)
    {
        TodoTask *task = m_fixture->insert<TodoTask>(title);
        task->setModifiedAt(at(1));
        return task;
    }
    // Source and account mark the list as a remote one, which local tasks may not be moved into.
    // Tests that need the flagged e-mail list add its well-known name on top.
    TaskList *microsoftList(const QString &name)
    {
        TaskList *list = m_fixture->insert<TaskList>(name);
        list->setSource(TaskSourceKind::microsoft);
        list->setGraphAccountID(u"account"_qs);
        return list;
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WorkspaceFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void snapshotLimitsAndOrder()
    {
        // Open task i is modified i seconds after 09:00 on 1 May, so "open 249" is the newest and
        // must come first.
        for (int i = 0; i < 250; ++i)
            task(u"open %1"_qs.arg(i))->setModifiedAt(at(1).addSecs(i));
        // The completed tasks are all newer than the open ones, so a plain newest-first order
        // would put them in front. The expected result has the 250 open tasks first, then the 50
        // newest completed ones: index 250 is "done 99" and index 299 is "done 50".
        for (int i = 0; i < 100; ++i) {
            TodoTask *done = task(u"done %1"_qs.arg(i));
            done->setModifiedAt(at(2).addSecs(i));
            done->setIsCompleted(true);
        }
        task(u"trashed"_qs)->setDeletedAt(at(3));
        m_fixture->commit();

        const QList<TodoTask *> tasks = bridge().assistantTaskSnapshots();
        QCOMPARE(tasks.size(), 300);
        QCOMPARE(tasks.at(0)->title(), u"open 249"_qs);
        QCOMPARE(tasks.at(249)->title(), u"open 0"_qs);
        QCOMPARE(tasks.at(250)->title(), u"done 99"_qs);
        QCOMPARE(tasks.at(299)->title(), u"done 50"_qs);
    }

    void notesListsAndTags()
    {
        Notebook *notebook = m_fixture->insert<Notebook>(u"Work"_qs);
        // The note constructor takes the text first and the title second, so the tag here stands
        // in the text and "Plan" is the title.
        Note *recent = m_fixture->insert<Note>(u"Plan #Launch"_qs, u"Plan"_qs);
        recent->setNotebook(notebook);
        recent->setModifiedAt(at(5));
        // This note has an empty title and no notebook. The snapshot hands both on as they are, an
        // empty title and no notebook name, whereas the My Day snapshot replaces an empty title
        // with "Untitled".
        Note *older = m_fixture->insert<Note>(u"text"_qs, u""_qs);
        older->setModifiedAt(at(4));
        Note *trashed = m_fixture->insert<Note>(u"#gone"_qs, u"Gone"_qs);
        trashed->setDeletedAt(at(6));
        // The two spellings of the tag, one on an open and one on a completed task, must fold into
        // a single "work". The tag of the trashed note must not show up at all.
        task(u"Report #Work"_qs);
        task(u"Review #work"_qs)->setIsCompleted(true);
        m_fixture->insert<TaskList>(u"Home"_qs);
        m_fixture->insert<TaskList>(u"home"_qs);
        m_fixture->commit();

        QCOMPARE(bridge().knownTags(), (QStringList { u"launch"_qs, u"work"_qs }));
        QCOMPARE(bridge().listNames(), (QStringList { u"Home"_qs, u"home"_qs }));
        QCOMPARE(bridge().recentNoteTitles(),
            (QList<NoteSnapshot> { { u"Plan"_qs, u"Work"_qs }, { QString(), std::nullopt } }));
        // The lookup by name ignores case, so both lists fit "HOME" and the first one inserted is
        // returned. It wants the whole name, though: "Hom" finds nothing.
        QCOMPARE(bridge().listNamed(u"HOME"_qs)->name(), u"Home"_qs);
        QCOMPARE(bridge().listNamed(u"Hom"_qs), nullptr);
        // No note is open.
        QCOMPARE(bridge().openNoteText(), std::nullopt);
    }

    void myDayGroups()
    {
        const QDateTime now = m_fixture->now(); // 15 May, 10:30
        // Several tasks below fit two groups at once, which pins the precedence. A due date
        // already past wins over a plan for today.
        TodoTask *overdue = task(u"due yesterday, planned today"_qs);
        overdue->setDueDate(at(14, 0));
        overdue->setPlannedFor(at(15, 0));
        // Being planned for today is enough for the due-today group, even with a due date three
        // days away.
        TodoTask *today = task(u"due in three days, planned today"_qs);
        today->setDueDate(at(18, 0));
        today->setPlannedFor(at(15, 0));
        // A due date of tomorrow wins over an old plan, so this task is not counted as carried
        // over.
        TodoTask *tomorrow = task(u"due tomorrow, planned last week"_qs);
        tomorrow->setDueDate(at(16, 0));
        tomorrow->setPlannedFor(at(8, 0));
        TodoTask *carried = task(u"planned yesterday"_qs);
        carried->setPlannedFor(at(14, 0));
        // With no due date and a plan that lies ahead, this task belongs to none of the groups.
        TodoTask *later = task(u"planned tomorrow"_qs);
        later->setPlannedFor(at(16, 0));
        TodoTask *doneYesterday = task(u"done yesterday"_qs);
        doneYesterday->setIsCompleted(true);
        // The limit for recent completions is the start of yesterday, not 24 hours back: 14 May,
        // 08:00 is 26.5 hours before now and still counts, while 13 May, 23:00 is one hour too
        // early.
        doneYesterday->setCompletedAt(at(14, 8));
        TodoTask *doneBefore = task(u"done before"_qs);
        doneBefore->setIsCompleted(true);
        doneBefore->setCompletedAt(at(13, 23));
        TodoTask *trashed = task(u"trashed"_qs);
        // By its due date this task would be overdue; being in the Trash keeps it out of the
        // groups and the counts.
        trashed->setDueDate(at(14, 0));
        trashed->setDeletedAt(at(15));

        const QList<TodoTask *> all
            = { overdue, today, tomorrow, carried, later, doneYesterday, doneBefore, trashed };
        // The calendar is given UTC explicitly so that its day boundaries agree with at(),
        // whatever the time zone of the machine running the test.
        const Calendar calendar(QTimeZone::utc(), QLocale::c());
        const MyDayTaskGroups groups
            = groupMyDayTasks(all, now, calendar);
        QCOMPARE(groups.overdue, QList<TodoTask *> { overdue });
        QCOMPARE(groups.dueToday, QList<TodoTask *> { today });
        QCOMPARE(groups.dueTomorrow, QList<TodoTask *> { tomorrow });
        QCOMPARE(groups.carriedOver, QList<TodoTask *> { carried });
        QCOMPARE(groups.completedRecently, QList<TodoTask *> { doneYesterday });

        // The counts are worked out by a separate function and have to follow the same precedence
        // as the groups above.
        QCOMPARE(myDayCounts(all, now, calendar),
            (MyDayCounts { .overdue = 1, .dueToday = 1, .carriedOver = 1, .completedRecently = 1, .dueTomorrow = 1 }));
    }

    void applyingChanges()
    {
        TaskList *remote = microsoftList(u"Remote"_qs);
        TaskList *home = m_fixture->insert<TaskList>(u"Home"_qs);
        TodoTask *local = task(u"Local"_qs);
        local->setDueDate(at(20, 0));
        local->setReminderDate(at(20, 9));
        local->setPlannedFor(at(15, 0));
        local->setList(home);
        TodoTask *trashed = task(u"Trashed"_qs);
        trashed->setDeletedAt(at(2));
        TodoTask *remoteTask = task(u"Remote task"_qs);
        remoteTask->setSource(TaskSourceKind::microsoft);
        remoteTask->setList(remote);
        TodoTask *repeating = task(u"Water plants"_qs);
        repeating->setDueDate(at(15, 0));
        repeating->setRepeatRule(RepeatRule::weekly);
        m_fixture->commit();
        // No record has this ID. Its change is put first in the batch, so a bridge that stopped at
        // an unknown task would fail all the checks that follow.
        const QUuid deletedID = QUuid::createUuid();

        // An update can be left unset, set to a value or set to clear. Only the fields filled in
        // here may change, which is why the reminder must outlive the cleared due date. A
        // plannedToday of false removes the plan.
        TaskActionChange clearAndMove;
        clearAndMove.dueDate = TaskActionUpdate<QDateTime>::clear();
        clearAndMove.plannedToday = false;
        clearAndMove.important = true;
        clearAndMove.listName = TaskActionUpdate<QString>::set(u"remote"_qs); // crosses sources: dropped
        TaskActionChange anything;
        anything.important = true;
        TaskActionChange toInbox;
        toInbox.listName = TaskActionUpdate<QString>::clear(); // a Microsoft task stays where it is
        // The time of day is there to be dropped: 21 May, 15:00 is stored as the start of 21 May.
        toInbox.dueDate = TaskActionUpdate<QDateTime>::set(at(21, 15));
        TaskActionChange complete;
        complete.completed = true;

        bridge().applyTaskChanges({ { deletedID, anything }, { local->id(), clearAndMove },
            { trashed->id(), anything }, { remoteTask->id(), toInbox }, { repeating->id(), complete } });

        QCOMPARE(local->dueDate(), std::nullopt);
        QCOMPARE(local->reminderDate(), at(20, 9));
        QCOMPARE(local->plannedFor(), std::nullopt);
        QVERIFY(local->isImportant());
        // A refused list move does not cancel the rest of the change: the due date, the plan and
        // the importance flag of the same task have been updated.
        QCOMPARE(local->list(), home);
        QCOMPARE(local->modifiedAt(), m_fixture->now());
        QVERIFY(!trashed->isImportant());
        // The change to a trashed task is skipped altogether, so even its modification time stays
        // at 1 May.
        QCOMPARE(trashed->modifiedAt(), at(1));
        QCOMPARE(remoteTask->list(), remote);
        QCOMPARE(remoteTask->dueDate(), at(21, 0));
        QVERIFY(repeating->isCompleted());
        // Completing a repeating task keeps the finished one and adds an open copy for the next
        // date. With a weekly rule and a due date of 15 May, the copy is due on 22 May.
        const QList<TodoTask *> next = m_fixture->context().fetch<TodoTask>(
            { [](const TodoTask &t) { return t.title() == u"Water plants" && !t.isCompleted(); } });
        QCOMPARE(next.size(), 1);
        QCOMPARE(next.first()->dueDate(), at(22, 0));
        QVERIFY(!m_fixture->context().hasChanges());

        // Clearing the list of a local task moves it to the Inbox.
        bridge().applyTaskChanges({ { local->id(), toInbox } });
        QCOMPARE(local->list(), nullptr);
    }

    void creatingPlannedTasks()
    {
        TaskList *flagged = microsoftList(u"Flagged email"_qs);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        TaskList *home = m_fixture->insert<TaskList>(u"Home"_qs);
        m_fixture->commit();

        // A title that is empty once trimmed makes no task, and the other two entries of the call
        // are still carried out.
        TaskActionCreate blank;
        blank.title = u" \t "_qs;
        TaskActionCreate rent;
        rent.title = u"\tPay rent "_qs;
        rent.dueDate = at(20, 15);
        rent.plannedToday = true;
        rent.important = true;
        rent.listName = u"HOME"_qs;
        TaskActionCreate mail;
        // The list name fits exactly, but the flagged e-mail list accepts no new tasks. The task
        // is still created and ends up without a list.
        mail.title = u"Answer mail"_qs;
        mail.listName = u"Flagged email"_qs;
        bridge().createPlannedTasks({ blank, rent, mail });

        // The checks by index depend on the fetch returning the tasks in the order in which they
        // were created.
        const QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks.at(0)->title(), u"Pay rent"_qs);
        QCOMPARE(tasks.at(0)->dueDate(), at(20, 0));
        QCOMPARE(tasks.at(0)->plannedFor(), at(15, 0));
        QVERIFY(tasks.at(0)->isImportant());
        QCOMPARE(tasks.at(0)->list(), home);
        QCOMPARE(tasks.at(1)->list(), nullptr);
        // Manual order rises within one call, so the planned tasks keep the sequence in which they
        // were passed in.
        QVERIFY(tasks.at(1)->manualOrder() > tasks.at(0)->manualOrder());
        QVERIFY(!m_fixture->context().hasChanges());
    }

    void theBriefingCarriesFourNotes()
    {
        // Six overdue tasks, each named in a different note; one too short
        // to look for and one bound to its note; a task due tomorrow names a
        // note too.
        QList<Note *> notes;
        for (int i = 0; i < 6; ++i) {
            // The comment in the text must be gone from the snapshot, while the blank before it
            // stays, giving "projekt 0 " and then the line break. Note 0 has an empty title to
            // bring out the "Untitled" replacement.
            Note *note = m_fixture->insert<Note>(u"Notes: Übersicht projekt %1 <!-- x -->\nmore"_qs.arg(i),
                i == 0 ? QString() : u"Note %1"_qs.arg(i));
            note->setModifiedAt(at(10, i));
            notes.append(note);
            // Note and task differ in accent, case and the trailing tag. They are matched all the
            // same, so the search has to ignore the first two and leave the tag out of the title.
            TodoTask *overdue = task(u"Ubersicht Projekt %1 #work"_qs.arg(i));
            overdue->setDueDate(at(14, 0));
        }
        TodoTask *tomorrow = task(u"übersicht projekt 5"_qs);
        tomorrow->setDueDate(at(16, 0));
        // Without its tag the title is just "Proj", which occurs in all six notes. It must get no
        // note, because so short a text would match almost anything.
        TodoTask *shortTitle = task(u"Proj #x"_qs);
        shortTitle->setDueDate(at(14, 0));
        // No note contains the word "Bound", so its note title can come only from the stored note
        // ID. It is inserted last and is read back as the last overdue task.
        TodoTask *bound = task(u"Bound"_qs);
        bound->setDueDate(at(14, 0));
        bound->setNoteID(notes.at(5)->id());
        m_fixture->commit();

        const Calendar calendar(QTimeZone::utc(), QLocale::c());
        const MyDaySnapshot snapshot = bridge().makeMyDaySnapshot(m_fixture->now(), calendar);
        QCOMPARE(snapshot.overdue.size(), 8);
        QCOMPARE(snapshot.overdue.last().noteTitle, std::optional(u"Note 5"_qs));
        // Tasks may name more notes than are carried along: the limit of four applies to the note
        // texts, not to the note titles on the tasks.
        QCOMPARE(snapshot.notes.size(), 4);
        QCOMPARE(snapshot.notes.first().title, u"Untitled"_qs);
        QCOMPARE(snapshot.notes.first().text, u"Notes: Übersicht projekt 0 \nmore"_qs);
        for (const MyDayTask &overdue : snapshot.overdue) {
            if (overdue.title == u"Proj #x")
                QCOMPARE(overdue.noteTitle, std::nullopt);
            else
                QVERIFY(overdue.noteTitle);
        }
        QCOMPARE(snapshot.dueTomorrow.size(), 1);
        QCOMPARE(snapshot.dueTomorrow.first().noteTitle, std::optional(u"Note 5"_qs));
    }

    void captureTarget()
    {
        TaskList *home = m_fixture->insert<TaskList>(u"Home"_qs);
        TaskList *work = m_fixture->insert<TaskList>(u"Work"_qs);
        TaskList *flagged = microsoftList(u"Flagged email"_qs);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        m_fixture->commit();

        QCOMPARE(bridge().captureTargetList(u"home"_qs), home);
        // No list is selected yet and no name is given, so there is nothing to fall back on and
        // the task would have no list.
        QCOMPARE(bridge().captureTargetList(std::nullopt), nullptr);
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::list(work->id())));
        // A name that matches no list falls back to the list selected in the workspace.
        QCOMPARE(bridge().captureTargetList(u"Elsewhere"_qs), work);
        // The flagged e-mail list is refused as a target even when it is named, and the selected
        // list takes its place. Being the selected list does not help it either, as the last check
        // shows.
        QCOMPARE(bridge().captureTargetList(u"Flagged email"_qs), work);
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::list(flagged->id())));
        QCOMPARE(bridge().captureTargetList(std::nullopt), nullptr);
    }

    void voiceNotes()
    {
        // A transcript of nothing but white space must leave no empty note behind.
        QCOMPARE(bridge().createVoiceNote(u" \n\t "_qs), nullptr);
        QVERIFY(m_fixture->context().fetch<Note>().isEmpty());

        Note *plain = bridge().createVoiceNote(u"\n Buy milk \n"_qs);
        QVERIFY(plain);
        QCOMPARE(plain->content(), u"Buy milk"_qs);
        QVERIFY(plain->title().startsWith(u"Voice note — "));
        // The test names no notebook, yet the new note must have been filed in one.
        QVERIFY(plain->notebook());
        // A plain voice note leaves the selection where it was. The variant with tasks below
        // selects the note it made, which is how the test finds it.
        QCOMPARE(workspace().selection().kind(), WorkspaceSelection::Kind::tasks);

        // A blank title is replaced by "Voice note", and the line breaks around the body are
        // trimmed before the tasks are added.
        bridge().createVoiceNoteWithTasks(u" \t"_qs, u"\n# Plan\n\nText\n"_qs,
            { ExtractedTask(u"Call Anna"_qs, u"2024-05-20"_qs), ExtractedTask(u"Book"_qs, std::nullopt) });
        QCOMPARE(workspace().selection().kind(), WorkspaceSelection::Kind::note);
        Note *structured = workspace().fetchNote(workspace().selection().noteID());
        QVERIFY(structured);
        QCOMPARE(structured->title(), u"Voice note"_qs);
        const QStringList lines = structured->content().split(u'\n');
        QCOMPARE(lines.mid(0, 4), (QStringList { u"# Plan"_qs, QString(), u"Text"_qs, QString() }));
        QCOMPARE(lines.size(), 6);
        const QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const TodoTask *created = tasks.at(i);
            QCOMPARE(created->noteID(), structured->id());
            // A task and its line are tied from both sides: the task stores the note's ID and a
            // marker, and the line carries the same marker in a comment. Both must agree for later
            // changes to find the line.
            QCOMPARE(lines.at(4 + i),
                u"- [ ] "_qs + created->title() + u" <!-- kelvo:task:"_qs + *created->noteMarkerID() + u" -->"_qs);
            QCOMPARE(*created->noteMarkerID(), created->noteMarkerID()->toUpper());
        }
        // The extracted date is plain text; "2024-05-20" becomes the start of 20 May, and a task
        // extracted without a date gets none.
        QCOMPARE(tasks.at(0)->dueDate(), at(20, 0));
        QCOMPARE(tasks.at(1)->dueDate(), std::nullopt);
        QVERIFY(!m_fixture->context().hasChanges());
    }

    void capturedTaskLeavesWhatWasTypedAfter_data()
    {
        QTest::addColumn<QString>("bar"); // the new-task field when the card is confirmed
        QTest::addColumn<QString>("expected");
        QTest::newRow("as sent") << u"Book the venue"_qs << QString();
        // The field begins with the 14 characters the card was made from; these are cut off and
        // "Flour" is left.
        QTest::newRow("the next task typed on") << u"Book the venueFlour"_qs << u"Flour"_qs;
        // The blanks between the two texts go as well, but the one at the end belongs to what the
        // user is typing and must stay.
        QTest::newRow("after a blank, one left at the end") << u"Book the venue  Flour "_qs << u"Flour "_qs;
        // The field no longer begins with the sent text, so nothing may be taken out of it.
        QTest::newRow("changed otherwise") << u"Book the hall"_qs << u"Book the hall"_qs;
        QTest::newRow("emptied meanwhile") << QString() << QString();
    }

    // Confirming the capture card takes out of the new-task field only the
    // text the card was made from: what the user typed on after it (the
    // next task) stays where it was typed, and a field they changed
    // otherwise is left as it is.
    void capturedTaskLeavesWhatWasTypedAfter()
    {
        QFETCH(QString, bar);
        QFETCH(QString, expected);
        TaskCaptureDraft draft;
        draft.title = u"Book the venue"_qs;
        workspace().setNewTaskTitle(bar);
        // The second argument is the field's text at the time the card was made. The task is built
        // from the draft, so exactly one is created in each row, whatever the field holds by now.
        bridge().createCapturedTask(draft, u"Book the venue"_qs);
        QCOMPARE(m_fixture->context().fetch<TodoTask>().size(), 1);
        QCOMPARE(workspace().newTaskTitle(), expected);
    }

    void capturedTasks()
    {
        TaskList *home = m_fixture->insert<TaskList>(u"Home"_qs);
        TaskList *flagged = microsoftList(u"Flagged email"_qs);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        m_fixture->commit();

        ParsedTask parsed;
        parsed.title = u" Pay rent #home\t"_qs;
        parsed.dueDate = u"2024-05-20"_qs;
        parsed.reminder = u"2024-05-20T08:30"_qs;
        // The tags are chosen to overlap: "Home" is already in the title as "#home" and "bills"
        // comes twice.
        parsed.tags = { u"Home"_qs, u"bills"_qs, u"bills"_qs };
        parsed.important = true;
        const Calendar calendar(QTimeZone::utc(), QLocale::c());
        // The third argument holds the tags already in use, and the draft reports the ones outside
        // that set as new.
        TaskCaptureDraft draft
            = TaskCaptureDraft::make(parsed, u"home"_qs, QSet<QString> { u"home"_qs }, calendar);
        QCOMPARE(draft.title, u"Pay rent #home"_qs);
        QCOMPARE(draft.dueDate, at(20, 0));
        // New tags compare as exact texts: "Home" is not "home".
        QCOMPARE(draft.newTags, (QSet<QString> { u"Home"_qs, u"bills"_qs }));

        workspace().setNewTaskTitle(u"pay rent monday"_qs);
        bridge().createCapturedTask(draft, u"pay rent monday"_qs);
        QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 1);
        // Only "#bills" is added, and only once. Here the comparison ignores case, so "Home"
        // counts as present in the title although the draft lists it as a new tag.
        QCOMPARE(tasks.first()->title(), u"Pay rent #home #bills"_qs);
        QCOMPARE(tasks.first()->dueDate(), at(20, 0));
        QCOMPARE(tasks.first()->reminderDate(), draft.reminderDate);
        QVERIFY(tasks.first()->isImportant());
        QCOMPARE(tasks.first()->list(), home);
        // The field still held exactly the text the card was made from, so nothing is left over.
        QCOMPARE(workspace().newTaskTitle(), QString());
        QVERIFY(!m_fixture->context().hasChanges());

        // The flagged-e-mail list takes no task; a blank title makes none and
        // leaves the new-task field alone.
        draft.title = u"Answer"_qs;
        draft.tags.clear();
        draft.listName = u"Flagged email"_qs;
        bridge().createCapturedTask(draft, QString());
        tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 2);
        QCOMPARE(tasks.last()->list(), nullptr);
        workspace().setNewTaskTitle(u"typed"_qs);
        draft.title = u" \t"_qs;
        bridge().createCapturedTask(draft, u"typed"_qs);
        QCOMPARE(m_fixture->context().fetch<TodoTask>().size(), 2);
        QCOMPARE(workspace().newTaskTitle(), u"typed"_qs);
    }

    void tagsAndCompletionReachTheTaskLine()
    {
        // A task bound to a line of a note that is not open.
        Note *note = m_fixture->insert<Note>(
            u"# Plan\n- [ ] Quarterly report #work <!-- kelvo:task:E621E1F8-C36C-495A-93FC-0C247A3E6E5F -->\n"_qs, u"Plan"_qs);
        TodoTask *bound = task(u"Quarterly report #work"_qs);
        bound->setNoteID(note->id());
        bound->setNoteMarkerID(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_qs);
        m_fixture->commit();

        // The title already has this tag in another case. The call must then change nothing, not
        // even the modification time, or the task would look edited.
        workspace().taskCommands().addTag(u"Work"_qs, *bound);
        QCOMPARE(bound->title(), u"Quarterly report #work"_qs);
        QCOMPARE(bound->modifiedAt(), at(1));

        // A new tag is written at the end of the title in the case it was given, "Q3" and not
        // "q3".
        workspace().taskCommands().addTag(u"Q3"_qs, *bound);
        QCOMPARE(bound->title(), u"Quarterly report #work #Q3"_qs);
        QCOMPARE(bound->modifiedAt(), m_fixture->now());
        // The note's line follows the title, with the new tag placed before the marker comment.
        // The marker has to stay intact, because the next change finds the line by it.
        QCOMPARE(note->content(), u"# Plan\n- [ ] Quarterly report #work #Q3 <!-- kelvo:task:E621E1F8-C36C-495A-93FC-0C247A3E6E5F -->\n"_qs);

        TaskActionChange complete;
        complete.completed = true;
        bridge().applyTaskChanges({ { bound->id(), complete } });
        QVERIFY(bound->isCompleted());
        QCOMPARE(note->content(), u"# Plan\n- [x] Quarterly report #work #Q3 <!-- kelvo:task:E621E1F8-C36C-495A-93FC-0C247A3E6E5F -->\n"_qs);
        QVERIFY(!m_fixture->context().hasChanges());
    }

    // The results written into the open note, without an editor on it: the
    // text goes into the document, which is stored at once.
    void resultsWrittenIntoTheOpenNote()
    {
        Note *note = m_fixture->insert<Note>(u"Plan"_qs, u"Plan"_qs);
        Note *other = m_fixture->insert<Note>(u"Other"_qs, u"Other"_qs);
        m_fixture->commit();
        MarkdownDocument *document = workspace().openNote(*note);
        QVERIFY(document);
        const QList<ExtractedTask> found
            = { ExtractedTask(u"Call Anna"_qs, u"2024-05-20"_qs), ExtractedTask(u"Book hall"_qs, std::nullopt) };

        // A result for another note is refused with the message.
        bridge().insertExtractedTasks(found, other->id());
        // The target is a note other than the open one, so neither the document nor the task store
        // may be touched.
        QCOMPARE(workspace().lastErrorMessage(), AIWorkspaceBridge::switchedNotesMessage());
        QCOMPARE(document->text(), u"Plan"_qs);
        QVERIFY(m_fixture->context().fetch<TodoTask>().isEmpty());
        // The message is reset so that the last check of this test can show that no new one was
        // set.
        workspace().setLastErrorMessage(std::nullopt);

        bridge().insertExtractedTasks(found, note->id());
        // The tasks are appended below the text: "Plan", two task lines and the empty piece after
        // the final line break make four.
        QStringList lines = note->content().split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), u"Plan"_qs);
        QCOMPARE(lines.last(), QString());
        QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 2);
        // The lines are searched for rather than compared by index, so their order is not part of
        // this check.
        for (const TodoTask *created : std::as_const(tasks)) {
            QCOMPARE(created->noteID(), note->id());
            QVERIFY(lines.contains(
                u"- [ ] "_qs + created->title() + u" <!-- kelvo:task:"_qs + *created->noteMarkerID() + u" -->"_qs));
            QCOMPARE(created->dueDate(),
                created->title() == u"Call Anna" ? std::optional(at(20, 0)) : std::nullopt);
        }
        // The inserted text has been stored in the note, so the document must not report it as
        // still to be saved.
        QVERIFY(!document->hasUnsavedChanges());

        // With no target note the tags go into whatever is open.
        bridge().insertSuggestedTags({ u"a"_qs, u"b"_qs }, std::nullopt);
        QVERIFY(note->content().endsWith(u"-->\n#a #b\n"));
        // An empty list of tags must add nothing, not even a line break.
        bridge().insertSuggestedTags({}, std::nullopt);
        QVERIFY(note->content().endsWith(u"-->\n#a #b\n"));

        // A drawing with no text and no tasks still adds its blank line.
        const QString before = document->text();
        bridge().appendDrawingConversion(QString(), {}, note->id());
        QCOMPARE(document->text(), before + u"\n\n"_qs);
        bridge().appendDrawingConversion(u"\n## Sketch\n"_qs, { ExtractedTask(u"Buy paint"_qs, u"2024-05-21"_qs) },
            std::nullopt);
        // Each of the two conversions puts one blank line in front, which makes the four line
        // breaks after the earlier text. The heading's own line breaks are trimmed, and a single
        // blank line separates it from the task.
        QVERIFY(note->content().startsWith(before + u"\n\n\n\n## Sketch\n\n- [ ] Buy paint <!-- kelvo:task:"_qs));
        tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 3);
        QCOMPARE(tasks.last()->title(), u"Buy paint"_qs);
        QCOMPARE(tasks.last()->dueDate(), at(21, 0));
        QVERIFY(!tasks.last()->deletedAt());
        QVERIFY(!m_fixture->context().hasChanges());

        // Nothing open: nothing happens, not even the message.
        workspace().setDocument(nullptr);
        // Document and open note ID are held separately, so both are cleared to reach the state in
        // which nothing is open.
        workspace().setOpenNoteID(std::nullopt);
        bridge().insertExtractedTasks(found, note->id());
        QCOMPARE(workspace().lastErrorMessage(), std::nullopt);
        // No tasks may be created when there is no text to hold their lines, so the count stays at
        // three.
        QCOMPARE(m_fixture->context().fetch<TodoTask>().size(), 3);
    }
};

// The test class is declared in a source file, so its generated moc code has to be included after
// it; without that include the Q_OBJECT class would not link.
QTEST_MAIN(TestWorkspaceAI)
#include "tst_workspaceai.moc"
