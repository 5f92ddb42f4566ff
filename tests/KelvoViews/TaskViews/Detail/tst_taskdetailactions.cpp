/*
 * Tests what the rows of the task detail panel compute and what they change in the store: steps,
 * reminder and due dates, the list picker, attachments, the linked note and the file link. Each
 * test starts on a new DetailFixture with a store, a linked folder and a clock that it can set.
 * Objects are inserted and committed, then the functions of TaskDetailActions, the task commands
 * or the mirror act on them. Results are read back from the objects, from the files on disk and
 * from spies that count saves and changes.
 */
#include "DetailFixture.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"

using namespace kelvo;
using kelvo::test::DetailFixture;
namespace A = kelvo::TaskDetailActions;

namespace {

// In the US locale a week starts on Sunday, and the day and month names in the labels are English.
Calendar usCalendar()
{
    return Calendar(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates));
}

// Without a time this is midnight, the form in which a due date is stored.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Reads the steps through sortedSteps(), so one comparison covers both the numbers and the
// sorting.
QList<qint64> orders(const TodoTask &task)
{
    QList<qint64> orders;
    for (const TaskStep *step : A::sortedSteps(task))
        orders.append(step->manualOrder());
    return orders;
}

} // namespace

// What the panel's rows compute and do, over a real store (no widgets).
class TestTaskDetailActions : public QObject
{
    Q_OBJECT

private:
    // Made anew by init(), so no task, file or clock setting passes from one test to the next.
    std::unique_ptr<DetailFixture> m_fixture;
    DetailFixture &f() { return *m_fixture; }
    WorkspaceState &workspace() { return f().workspace(); }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<DetailFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // Adding: blanks and tabs trimmed, a blank title refused; the
    // placeholder and the progress follow; new steps go after the largest
    // order, gaps stay.
    void steps()
    {
        TodoTask *task = f().insert<TodoTask>(u"Trip"_qs);
        f().commit();
        QCOMPARE(A::newStepPlaceholder(*task), u"Add step"_qs);
        // Made after the commit, so it counts the saves of the calls below and not the set-up.
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        // A refused title returns false, adds no step and saves nothing.
        QVERIFY(!A::submitNewStep(workspace(), *task, u" \t "_qs));
        QVERIFY(task->steps().isEmpty());
        QCOMPARE(saves.size(), 0);
        QVERIFY(A::submitNewStep(workspace(), *task, u"  Buy film\t"_qs));
        QCOMPARE(saves.size(), 1);
        QCOMPARE(task->steps().size(), 1);
        QCOMPARE(task->steps().first()->title(), u"Buy film"_qs);
        QCOMPARE(A::newStepPlaceholder(*task), u"Next step"_qs);
        QCOMPARE(A::progressText(*task), u"0 of 1"_qs);

        // Orders 0, 1, 5: the next is 6; deleting 1 leaves the gaps.
        task->steps().first()->setManualOrder(5);
        // Put in after the step with 5, and 1 before 0, so the sorted result cannot come from the
        // order of insertion.
        for (const qint64 order : { 1, 0 }) {
            TaskStep *step = f().insert<TaskStep>(u"Step %1"_qs.arg(order), order);
            step->setTask(task);
        }
        f().commit();
        QCOMPARE(orders(*task), (QList<qint64> { 0, 1, 5 }));
        // The new order is the largest plus one, 5 + 1 = 6. The number of steps, 3, plays no part.
        QVERIFY(A::submitNewStep(workspace(), *task, u"Pack"_qs));
        QCOMPARE(orders(*task), (QList<qint64> { 0, 1, 5, 6 }));
        // 1 is the position in the sorted list here, and the step found there also has the order
        // 1.
        workspace().taskCommands().deleteStep(*task, *A::sortedSteps(*task).at(1));
        QCOMPARE(orders(*task), (QList<qint64> { 0, 5, 6 }));
        // Three steps are left and the largest order is 6, so this one gets 7; the gap between 0
        // and 5 is not filled.
        QVERIFY(A::submitNewStep(workspace(), *task, u"Go"_qs));
        QCOMPARE(orders(*task), (QList<qint64> { 0, 5, 6, 7 }));

        // Toggling stamps the task and saves once.
        f().setNow(f().now().addSecs(90));
        // The spy has also counted the commit and the added and deleted steps by now, so just the
        // difference is compared. The clock was moved on before, so that a new stamp can be told
        // from an old one.
        const qsizetype before = saves.size();
        // Positions 0 and 2 are the steps with the orders 0 and 6. Each call saves on its own,
        // hence two saves, and two of the four steps are done.
        workspace().taskCommands().toggleStep(*task, *A::sortedSteps(*task).at(0));
        workspace().taskCommands().toggleStep(*task, *A::sortedSteps(*task).at(2));
        QCOMPARE(saves.size(), before + 2);
        QCOMPARE(task->modifiedAt(), f().now());
        QCOMPARE(A::completedStepCount(*task), 2);
        QCOMPARE(A::progressText(*task), u"2 of 4"_qs);
    }

    // Equal orders keep the order in which the relationship holds them.
    void equalStepOrdersKeepTheirOrder()
    {
        TodoTask *task = f().insert<TodoTask>(u"Trip"_qs);
        for (const QString &title : { u"b"_qs, u"a"_qs, u"c"_qs }) {
            // The orders are 3, 3 and 0: "c" has to come first, and the numbers do not decide
            // between "b" and "a".
            TaskStep *step = f().insert<TaskStep>(title, title == u"c" ? 0 : 3);
            step->setTask(task);
        }
        QStringList titles;
        for (const TaskStep *step : A::sortedSteps(*task))
            titles.append(step->title());
        QStringList expected { u"c"_qs };
        // The relationship need not hold the steps in the order of insertion, so the expected
        // titles are read from it and not written down here.
        for (const TaskStep *step : task->steps()) {
            if (step->manualOrder() == 3)
                expected.append(step->title());
        }
        QCOMPARE(titles, expected);
    }

    void defaultReminderDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        // Minutes after midnight: 540 is 9 * 60, so 09:00, and 1439 is 23 * 60 + 59, the last
        // minute of the day.
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("540 in the morning") << at(2024, 5, 15, 8) << qint64(540) << at(2024, 5, 15, 9);
        QTest::newRow("540 in the afternoon, past: tomorrow") << at(2024, 5, 15, 15) << qint64(540)
                                                            << at(2024, 5, 16, 9);
        // The reminder has to lie after now. At 09:00 sharp today's time no longer counts, and the
        // date moves on to the 16th.
        QTest::newRow("540 at 09:00 sharp: tomorrow") << at(2024, 5, 15, 9) << qint64(540) << at(2024, 5, 16, 9);
        // Midnight of the 15th is past at 15:00, so 0 gives the start of the 16th.
        QTest::newRow("0 is the coming midnight") << at(2024, 5, 15, 15) << qint64(0) << at(2024, 5, 16);
        QTest::newRow("1439") << at(2024, 5, 15, 1) << qint64(1439) << at(2024, 5, 15, 23, 59);
    }
    void defaultReminderDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, minutes);
        QFETCH(QDateTime, expected);
        QCOMPARE(A::defaultReminderDate(now, minutes, usCalendar()), expected);
    }

    // The next Monday after today: a week on, from a Monday.
    void nextWeekDueDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected");
        // The Monday itself does not count: from the 13th it is seven days to the 20th, from
        // Sunday the 19th just one.
        QTest::newRow("Monday") << at(2024, 5, 13, 10) << at(2024, 5, 20);
        QTest::newRow("Wednesday") << at(2024, 5, 15, 10) << at(2024, 5, 20);
        // The time of day is dropped, so 23:59 still gives midnight of the Monday.
        QTest::newRow("Saturday") << at(2024, 5, 18, 23, 59) << at(2024, 5, 20);
        QTest::newRow("Sunday") << at(2024, 5, 19, 0) << at(2024, 5, 20);
        // 31 December 2024 is a Tuesday, so the next Monday is six days on, in the new year.
        QTest::newRow("across a year") << at(2024, 12, 31, 12) << at(2025, 1, 6);
    }
    void nextWeekDueDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        // A week that starts on Monday changes nothing.
        const Calendar mondayFirst(QTimeZone::utc(), QLocale(QLocale::German, QLocale::Germany), Qt::Monday);
        // Sunday the 19th opens a week in one calendar and closes it in the other, and still both
        // have to give Monday the 20th.
        QCOMPARE(A::nextWeekDueDate(now, usCalendar()), expected);
        QCOMPARE(A::nextWeekDueDate(now, mondayFirst), expected);
    }

    // "Today" late at night and "Tomorrow" on the last day of a month, as
    // the due-date menu sets them.
    void dueDateMenuDays()
    {
        TodoTask *task = f().insert<TodoTask>(u"Rent"_qs);
        f().commit();
        f().setNow(at(2024, 1, 31, 23, 59));
        // The command drops the time: 23:59 on 31 January is stored as midnight of that same day.
        workspace().taskCommands().setDueDate(*task, f().now());
        QCOMPARE(task->dueDate(), std::optional(at(2024, 1, 31)));
        // Counts in calendar days: one minute before midnight, tomorrow is already 1 February.
        workspace().taskCommands().setDueDate(*task, A::tomorrow(f().now(), usCalendar()));
        QCOMPARE(task->dueDate(), std::optional(at(2024, 2, 1)));
        // 2024 is a leap year, so February ends on the 29th and the next day is 1 March.
        f().setNow(at(2024, 2, 29, 12));
        workspace().taskCommands().setDueDate(*task, A::tomorrow(f().now(), usCalendar()));
        QCOMPARE(task->dueDate(), std::optional(at(2024, 3, 1)));
    }

    void dueDateLabel_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("due");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << std::optional<QDateTime>() << u"Add due date"_qs;
        QTest::newRow("today") << std::optional(at(2024, 5, 15)) << u"Due today"_qs;
        QTest::newRow("tomorrow") << std::optional(at(2024, 5, 16)) << u"Due tomorrow"_qs;
        // Today and tomorrow have words of their own; yesterday is written with weekday and date
        // like the days further off.
        QTest::newRow("yesterday") << std::optional(at(2024, 5, 14)) << u"Due Tue, May 14"_qs;
        QTest::newRow("next week") << std::optional(at(2024, 5, 20)) << u"Due Mon, May 20"_qs;
        // Day and month are those of today and only the year differs, so a comparison without the
        // year would wrongly say "Due today".
        QTest::newRow("next year, no year") << std::optional(at(2025, 5, 15)) << u"Due Thu, May 15"_qs;
    }
    void dueDateLabel()
    {
        QFETCH(std::optional<QDateTime>, due);
        QFETCH(QString, label);
        // Never put into the store: the label needs the due date and nothing else.
        TodoTask task(u"Rent"_qs);
        task.setDueDate(due);
        // Now is 10:30 and the due dates are midnights, so the label has to compare days and not
        // instants.
        QCOMPARE(A::dueDateLabel(task, at(2024, 5, 15, 10, 30), usCalendar()), label);
    }

    // The flagged-e-mail list is offered only to a task in it; choosing
    // "Tasks" or a list that is gone takes the task out of its list; a move
    // into a Microsoft list waits for the window's confirmation.
    void listPicker()
    {
        TaskList *home = f().insert<TaskList>(u"Home"_qs, 0);
        TaskList *work = f().insert<TaskList>(u"Work"_qs, 1);
        TaskList *flagged = f().insert<TaskList>(u"Flagged email"_qs, 2);
        flagged->setSource(TaskSourceKind::microsoft);
        // Of the two Microsoft lists this one has the well-known name and the other an account id.
        // An ordinary task can be moved into the other but not into this one.
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        TaskList *remote = f().insert<TaskList>(u"Remote"_qs, 3);
        remote->setSource(TaskSourceKind::microsoft);
        remote->setGraphAccountID(u"acc"_qs);
        TodoTask *task = f().insert<TodoTask>(u"Call"_qs);
        task->setList(home);
        TodoTask *mail = f().insert<TodoTask>(u"Reply"_qs);
        mail->setSource(TaskSourceKind::microsoft);
        mail->setList(flagged);
        f().commit();
        const QList<TaskList *> all { home, work, flagged, remote };
        QCOMPARE(A::offeredLists(all, *task), (QList<TaskList *> { home, work, remote }));
        // The mail is in the flagged list; without that entry the picker would lack the task's
        // present list.
        QCOMPARE(A::offeredLists(all, *mail), all);

        A::chooseList(workspace(), *task, work->id());
        QCOMPARE(task->list(), work);
        A::chooseList(workspace(), *task, std::nullopt);
        QCOMPARE(task->list(), nullptr);
        task->setList(home);
        // No list has this new id, as when a list was deleted while the picker was open.
        A::chooseList(workspace(), *task, QUuid::createUuid());
        QCOMPARE(task->list(), nullptr);

        // The task has no list at this point and keeps none: the move is just noted in
        // pendingSourceMove until it is confirmed.
        A::chooseList(workspace(), *task, remote->id());
        QCOMPARE(task->list(), nullptr);
        QVERIFY(workspace().pendingSourceMove());
        QCOMPARE(workspace().pendingSourceMove()->target, remote);
        // Cleared so that the next choice can show that it leaves no move behind.
        workspace().setPendingSourceMove(std::nullopt);
        // The picker did not offer this list to the task, and its id has no more effect than that
        // of a missing list: no list is set and no confirmation is asked for.
        A::chooseList(workspace(), *task, flagged->id());
        QCOMPARE(task->list(), nullptr);
        QVERIFY(!workspace().pendingSourceMove());
    }

    // Oldest first (equal instants in relationship order), names and sizes;
    // removing stamps the task and saves.
    void attachments()
    {
        TodoTask *task = f().insert<TodoTask>(u"Report"_qs);
        // Sets the creation time by hand, because the sorting goes by it. Inside, `at` is the
        // parameter and hides the function of that name.
        auto attach = [&](const QString &name, AssetKind kind, std::optional<QByteArray> data, const QDateTime &at) {
            TaskAttachment *attachment = f().insert<TaskAttachment>(name, kind, data);
            attachment->setCreatedAt(at);
            attachment->setTask(task);
            return attachment;
        };
        TaskAttachment *late = attach(u"b.png"_qs, AssetKind::image, QByteArray(1500, 'x'), at(2024, 5, 2));
        TaskAttachment *early = attach(QString(), AssetKind::drawing, std::nullopt, at(2024, 5, 1));
        TaskAttachment *same = attach(u"c.pdf"_qs, AssetKind::file, QByteArray(12, 'x'), at(2024, 5, 2));
        f().commit();
        // "early" was attached second and comes first by its date; the other two share 2 May and
        // keep their places in the relationship.
        QCOMPARE(A::sortedAttachments(*task), (QList<TaskAttachment *> { early, late, same }));
        // An empty name is replaced for display; the attachment itself keeps it.
        QCOMPARE(A::attachmentName(*early), u"Attachment"_qs);
        QCOMPARE(A::attachmentName(*late), u"b.png"_qs);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // No data counts as no bytes, and zero is written as a word.
        QCOMPARE(A::attachmentSize(*early, english), u"Zero bytes"_qs);
        QCOMPARE(A::attachmentSize(*same, english), u"12 bytes"_qs);
        // Units are decimal: 1500 / 1000 is 1.5, where 1024 would give about 1.46.
        QCOMPARE(A::attachmentSize(*late, english), u"1.5 kB"_qs);

        // Moves the clock on, so that the stamp of the removal differs from the earlier one.
        f().setNow(f().now().addSecs(30));
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        workspace().taskCommands().removeAttachment(*task, *late);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(task->modifiedAt(), f().now());
        QCOMPARE(A::sortedAttachments(*task), (QList<TaskAttachment *> { early, same }));
    }

    // The linked note: none without a note id, for a note in the Trash, or
    // a missing note; "Untitled" for an empty title; opening selects it.
    void linkedNote()
    {
        Note *note = f().note(u"text"_qs, QString());
        TodoTask *task = f().insert<TodoTask>(u"Call"_qs);
        QCOMPARE(A::linkedNote(workspace(), *task), nullptr);
        QVERIFY(!A::openLinkedNote(workspace(), *task));
        // An id that belongs to no note must give the same result as no id.
        task->setNoteID(QUuid::createUuid());
        QCOMPARE(A::linkedNote(workspace(), *task), nullptr);
        task->setNoteID(note->id());
        QCOMPARE(A::linkedNote(workspace(), *task), note);
        QCOMPARE(A::noteTitle(*note), u"Untitled"_qs);
        QVERIFY(A::openLinkedNote(workspace(), *task));
        QCOMPARE(workspace().selection(), WorkspaceSelection::note(note->id()));
        // The task still holds the note's id; the deletion date alone hides the note.
        note->setDeletedAt(f().now());
        QCOMPARE(A::linkedNote(workspace(), *task), nullptr);
    }

    // A file link's texts; Recreate appends exactly the task's line; Remove
    // Link deletes only the record and leaves the file as it was.
    void fileLink()
    {
        const QByteArray before = "# Project\n\nSome text\n";
        const QString file = f().writeLinked(u"Project Notes.md"_qs, before);
        TodoTask *task = f().insert<TodoTask>(u"Ship it"_qs);
        // The marker is given in lower case, and the appended line below has it in upper case:
        // abcd1234 becomes ABCD1234.
        TaskNoteLink *link = f().insert<TaskNoteLink>(task->id(), u"abcd1234"_qs, file);
        // Fits the file, which has no line for this task yet.
        link->setState(TaskNoteLinkState::broken);
        f().commit();
        QCOMPARE(f().mirror().linkForTask(task->id()), link);
        // The title leaves out the extension, while the message names the file in full.
        QCOMPARE(A::linkFileTitle(*link), u"Project Notes"_qs);
        QCOMPARE(A::recreateMessage(*link), u"A task line will be appended to “Project Notes.md”."_qs);

        QVERIFY(f().mirror().appendTaskLine(*link));
        // The old bytes have to stay in front unchanged, and the new line ends with its own line
        // break.
        QCOMPARE(kelvo::test::readFile(file), before + "- [ ] Ship it <!-- kelvo:task:ABCD1234 -->\n");
        QCOMPARE(link->state(), TaskNoteLinkState::resolved);

        QSignalSpy changes(&f().mirror(), &ExternalTaskMirror::changed);
        // Read after the line was added, so the last comparison expects that line to stay in the
        // file.
        const QByteArray withLine = kelvo::test::readFile(file);
        A::removeLink(f().mirror(), *link);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(f().mirror().linkForTask(task->id()), nullptr);
        // removeLink() saves by itself, so no change is left waiting.
        QVERIFY(!f().context().hasChanges());
        // The task outlives its link and does not go to the Trash with it.
        QVERIFY(!task->deletedAt());
        QCOMPARE(kelvo::test::readFile(file), withLine);
    }

    // Relink asks the window's picker for a Markdown file; a file outside the
    // linked folders is refused with a message and the link stays.
    void relink()
    {
        const QString inside = f().writeLinked(u"moved.md"_qs, "- [ ] Ship it <!-- kelvo:task:ABCD1234 -->\n");
        const QString outside = f().path(u"outside.md"_qs);
        // This file has the task's line as well, so its place outside the linked folders is what
        // the refusal has to rest on.
        QVERIFY(kelvo::test::writeFile(outside, "- [ ] Ship it <!-- kelvo:task:ABCD1234 -->\n"));
        TodoTask *task = f().insert<TodoTask>(u"Ship it"_qs);
        // The link names a file that is never written here, so a refused pick can be told by this
        // path still being there.
        TaskNoteLink *link = f().insert<TaskNoteLink>(task->id(), u"ABCD1234"_qs, f().linkedFile(u"gone.md"_qs));
        link->setState(TaskNoteLinkState::broken);
        f().commit();

        A::requestRelink(workspace(), f().mirror(), *link);
        QVERIFY(workspace().isFilePickerPresented());
        // Copied out, so that the same callback can be called for two picks, whatever the
        // workspace does with its own request after the first.
        const std::optional<WorkspaceState::FilePickerRequest> request = workspace().filePickerRequest();
        QVERIFY(request);
        QCOMPARE(request->contentTypes, QStringList { u"text/markdown"_qs });
        // Calling the callback takes the place of the user's choice; no file dialog opens.
        request->onPick(QUrl::fromLocalFile(outside));
        QCOMPARE(link->filePath(), f().linkedFile(u"gone.md"_qs));
        QCOMPARE(link->state(), TaskNoteLinkState::broken);
        QVERIFY(workspace().lastErrorMessage());

        // The marker is found whatever its case in the file's line.
        QVERIFY(kelvo::test::writeFile(inside, "- [ ] Ship it <!-- kelvo:task:abcd1234 -->\n"));
        request->onPick(QUrl::fromLocalFile(inside));
        QCOMPARE(link->filePath(), inside);
        QCOMPARE(link->state(), TaskNoteLinkState::resolved);
        // Relinking leaves the file's bytes alone; the marker is not rewritten in upper case.
        QCOMPARE(kelvo::test::readFile(inside), QByteArray("- [ ] Ship it <!-- kelvo:task:abcd1234 -->\n"));
    }
};

QTEST_MAIN(TestTaskDetailActions)
#include "tst_taskdetailactions.moc"
