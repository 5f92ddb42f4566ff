/*
 * Checks the rules that work on tasks: the next date of a repeating task, what completing a task
 * does, the grouping of tasks into day sections, and the week board with its suggestions. The
 * current time and the calendar are handed to the rules as fixed values, so the results don't
 * depend on the machine's clock or time zone. The grouping and board tests fill a Tasks object,
 * pass its plain pointers to the rule, and compare the titles that come back, which checks both
 * the selection and the order.
 */
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskCompletion.h"
#include "PersistenceKit/TaskDaySections.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TaskWeekBoard.h"
#include "PersistenceKit/TodoTask.h"

#include <QTest>

using namespace kelvo;

namespace {

// Berlin changes its clocks on 28 March and 31 October 2027, and the tests around those days rely
// on it.
const QTimeZone berlin("Europe/Berlin");

// The time defaults to midnight, so at(2027, 3, 10) is the start of that day in Berlin.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, const QTimeZone &zone = berlin)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone);
}

Calendar usCalendar()
{
    return Calendar(berlin, QLocale(QLocale::English, QLocale::UnitedStates));
}

// The explicit first day takes the place of the one from the US locale, so a test can use weeks
// that start on Monday.
Calendar calendarStartingOn(Qt::DayOfWeek first)
{
    return Calendar(berlin, QLocale(QLocale::English, QLocale::UnitedStates), first);
}

// Owns the tasks of one test and hands out the plain pointers the rules take.
struct Tasks
{
    // Growing the vector moves the shared pointers but not the tasks, so a pointer returned by
    // add() stays valid as long as this object lives.
    std::vector<std::shared_ptr<TodoTask>> owned;

    // Returns the new task so that one setter can be chained onto the call. A second setter
    // reaches the same task through owned.back(), which works only until the next add().
    TodoTask *add(const QString &title, std::optional<QDateTime> due = std::nullopt)
    {
        owned.push_back(std::make_shared<TodoTask>(title));
        owned.back()->setDueDate(due);
        return owned.back().get();
    }
    // Gives the tasks in the order they were added. The day section tests depend on that order.
    QList<TodoTask *> all() const
    {
        QList<TodoTask *> result;
        for (const auto &task : owned)
            result.append(task.get());
        return result;
    }
};

QStringList titles(const QList<TodoTask *> &tasks)
{
    QStringList result;
    for (const TodoTask *task : tasks)
        result.append(task->title());
    return result;
}

} // namespace

class TestTaskRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextDate_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("expected");

        // An invalid date in the last column stands for "no next date"; nextDate() compares its
        // validity with has_value().
        QTest::newRow("never") << "Never" << at(2027, 3, 10) << QDateTime();
        QTest::newRow("daily over year end") << "Daily" << at(2026, 12, 31, 9) << at(2027, 1, 1, 9);
        QTest::newRow("weekly is seven days") << "Weekly" << at(2027, 2, 25) << at(2027, 3, 4);
        // February 2027 has no 31st, so the date is clamped to the 28th. The next row goes on from
        // there and gets 28 March, not 31 March: a step knows only the date it starts from, not
        // the day the series began on.
        QTest::newRow("monthly from 31 Jan") << "Monthly" << at(2027, 1, 31) << at(2027, 2, 28);
        QTest::newRow("monthly from clamped 28 Feb") << "Monthly" << at(2027, 2, 28) << at(2027, 3, 28);
        QTest::newRow("yearly from 29 Feb") << "Yearly" << at(2028, 2, 29) << at(2029, 2, 28);
        // The clocks go forward on 28 March, so these two times are 23 hours apart. Adding 24
        // hours would give 09:30.
        QTest::newRow("daily over spring DST keeps 08:30")
            << "Daily" << at(2027, 3, 27, 8, 30) << at(2027, 3, 28, 8, 30);
        // The week contains the 25-hour day of 31 October and lasts 169 hours. Adding 7 × 24 hours
        // would give 07:30.
        QTest::newRow("weekly over autumn DST keeps 08:30")
            << "Weekly" << at(2027, 10, 27, 8, 30) << at(2027, 11, 3, 8, 30);
    }

    void nextDate()
    {
        QFETCH(QString, rule);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, expected);
        // The result of repeatRuleFromRaw() is dereferenced unchecked, so each rule in the table
        // has to be a text that it knows.
        const std::optional<QDateTime> next = kelvo::nextDate(*repeatRuleFromRaw(rule), from, usCalendar());
        QCOMPARE(next.has_value(), expected.isValid());
        // Comparing in UTC checks the instant, whatever time zone the result is expressed in.
        if (next)
            QCOMPARE(next->toUTC(), expected.toUTC());
    }

    // The fields that must not carry over, such as the plan, the step, the Graph data and the note
    // link, are given values first. Their absence on the next task then shows that they were left
    // out, not that there was nothing to copy.
    void completingARepeatingTaskCopiesOnlyWhatTheNextOccurrenceNeeds()
    {
        auto list = std::make_shared<TaskList>(u"Home"_qs);
        auto step = std::make_shared<TaskStep>(u"Buy soap"_qs);
        TodoTask task(u"Clean #home"_qs);
        task.setNoteText(u"bathroom too"_qs);
        task.setIsImportant(true);
        task.setRepeatRule(RepeatRule::daily);
        task.setDueDate(at(2027, 3, 10));
        task.setReminderDate(at(2027, 3, 10, 8, 30));
        task.setPlannedFor(at(2027, 3, 10));
        task.setManualOrder(41);
        task.setSourceRaw(u"microsoft"_qs);
        task.setGraphID(u"g-1"_qs);
        task.setGraphListID(u"gl-1"_qs);
        task.setGraphRecurrenceData(QByteArray("{}"));
        task.setNoteMarkerID(u"ABC"_qs);
        task.setNoteID(QUuid::createUuid());
        task.setList(list.get());
        step->setTask(&task);

        // Two days after the due date, so that stepping from the time of completion would give 13
        // March instead of the expected 11 March.
        const QDateTime now = at(2027, 3, 12, 14);
        const std::shared_ptr<TodoTask> next = setCompleted(task, true, now, usCalendar());

        QVERIFY(task.isCompleted());
        QCOMPARE(task.completedAt(), std::optional<QDateTime>(now));
        QCOMPARE(task.modifiedAt(), now);
        // The completed task keeps its rule and its Graph ID; only the new task starts without the
        // ID.
        QCOMPARE(task.repeatRule(), RepeatRule::daily);
        QCOMPARE(task.graphID(), std::optional<QString>(u"g-1"_qs));

        QVERIFY(next);
        QVERIFY(next->id() != task.id());
        QCOMPARE(next->title(), task.title());
        QCOMPARE(next->noteText(), task.noteText());
        QVERIFY(next->isImportant());
        QCOMPARE(next->repeatRule(), RepeatRule::daily);
        // Both dates move by one day, and the reminder keeps its 08:30.
        QCOMPARE(next->dueDate(), std::optional<QDateTime>(at(2027, 3, 11)));
        QCOMPARE(next->reminderDate(), std::optional<QDateTime>(at(2027, 3, 11, 8, 30)));
        QCOMPARE(next->list(), list.get());
        // The completed task has 41 and is the only one in its list; the new task gets 42.
        QCOMPARE(next->manualOrder(), 42);
        QCOMPARE(next->sourceRaw(), u"microsoft"_qs);
        QVERIFY(!next->isCompleted());
        QVERIFY(!next->completedAt());
        QVERIFY(!next->plannedFor());
        QVERIFY(!next->deletedAt());
        QVERIFY(next->steps().isEmpty());
        QVERIFY(next->attachments().isEmpty());
        QVERIFY(!next->graphID() && !next->graphListID() && !next->graphRecurrenceData());
        QVERIFY(!next->noteMarkerID() && !next->noteID());
        // The completed task stays in the list and the new one joins it.
        QCOMPARE(list->tasks().size(), 2);
    }

    // Rows for which setCompleted() returns no new task: either the rule is Never, or it repeats
    // but there is no due date to step from. A reminder alone is not enough.
    void completionWithoutNextOccurrence_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("hasDue");
        QTest::addColumn<bool>("hasReminder");
        QTest::newRow("not repeating") << "Never" << true << true;
        QTest::newRow("repeating, reminder but no due date") << "Weekly" << false << true;
        QTest::newRow("repeating, no dates") << "Monthly" << false << false;
    }

    void completionWithoutNextOccurrence()
    {
        QFETCH(QString, rule);
        QFETCH(bool, hasDue);
        QFETCH(bool, hasReminder);
        TodoTask task(u"t"_qs);
        task.setRepeatRule(*repeatRuleFromRaw(rule));
        if (hasDue)
            task.setDueDate(at(2027, 3, 10));
        if (hasReminder)
            task.setReminderDate(at(2027, 3, 10, 9));
        const QDateTime now = at(2027, 3, 12, 14);
        QVERIFY(!setCompleted(task, true, now, usCalendar()));
        QVERIFY(task.isCompleted());
        QCOMPARE(task.completedAt(), std::optional<QDateTime>(now));

        // Reopening clears completedAt and stamps modifiedAt with the time handed in, here 60
        // seconds later, so a modifiedAt left over from the completion would fail.
        const QDateTime later = now.addSecs(60);
        QVERIFY(!setCompleted(task, false, later, usCalendar()));
        QVERIFY(!task.isCompleted());
        QVERIFY(!task.completedAt());
        QCOMPARE(task.modifiedAt(), later);
    }

    void nextOccurrenceStepsFromTheDueDate()
    {
        TodoTask task(u"report"_qs);
        task.setRepeatRule(RepeatRule::weekly);
        task.setDueDate(at(2027, 3, 1));
        // Due on 1 March and completed on 22 March, the weekly task comes back for 8 March, a date
        // already past. The weeks missed in between are not skipped.
        const auto next = setCompleted(task, true, at(2027, 3, 22, 10), usCalendar());
        QCOMPARE(next->dueDate(), std::optional<QDateTime>(at(2027, 3, 8)));
        QVERIFY(!next->reminderDate());

        // Complete, reopen, complete: one new task per completion.
        QVERIFY(!setCompleted(task, false, at(2027, 3, 22, 11), usCalendar()));
        const auto again = setCompleted(task, true, at(2027, 3, 22, 12), usCalendar());
        QVERIFY(again && again != next);
        // Reopening leaves the task's own due date at 1 March, so the second completion steps to 8
        // March again.
        QCOMPARE(again->dueDate(), next->dueDate());
    }

    void daySections()
    {
        Tasks tasks;
        const QDateTime now = at(2027, 3, 10, 15);
        tasks.add(u"due yesterday 23:59"_qs, at(2027, 3, 9, 23, 59));
        tasks.add(u"today 18:00"_qs, at(2027, 3, 10, 18));
        // Overdue goes by day and not by time: 09:00 has passed at 15:00, but the task still
        // belongs to today.
        tasks.add(u"today 09:00, passed"_qs, at(2027, 3, 10, 9));
        tasks.add(u"in three days"_qs, at(2027, 3, 13, 12));
        // With neither a due date nor a reminder there is no day to file it under, so it appears
        // in no section. The completed task and the one in the Trash are left out as well.
        tasks.add(u"undated"_qs);
        tasks.add(u"completed overdue"_qs, at(2027, 3, 1))->setIsCompleted(true);
        tasks.add(u"in the Trash"_qs, at(2027, 3, 10))->setDeletedAt(now);
        // With both dates set, the due date decides. If the reminder did, there would be a section
        // for 11 March.
        auto *dueTodayRemindTomorrow = tasks.add(u"due today, reminder tomorrow"_qs, at(2027, 3, 10, 20));
        dueTodayRemindTomorrow->setReminderDate(at(2027, 3, 11, 8));
        // Without a due date the reminder places the task, in a later day or among the overdue
        // ones.
        tasks.add(u"reminder only, in three days"_qs)->setReminderDate(at(2027, 3, 13, 7));
        tasks.add(u"reminder only, yesterday"_qs)->setReminderDate(at(2027, 3, 9, 7));
        tasks.add(u"far future"_qs, at(2031, 1, 1));

        const auto sections = TaskDaySections::sections(tasks.all(), now, usCalendar());
        // Overdue, 10 March, 13 March and 1 January 2031: days without tasks get no section, and a
        // far date is not cut off.
        QCOMPARE(sections.size(), 4);
        QVERIFY(!sections[0].day);
        // The overdue section has no day, so distantPast() serves as its ID and keeps it distinct
        // from the IDs of the dated sections.
        QCOMPARE(sections[0].id(), TaskDaySections::distantPast());
        QCOMPARE(titles(sections[0].tasks),
            (QStringList { u"due yesterday 23:59"_qs, u"reminder only, yesterday"_qs }));
        QCOMPARE(*sections[1].day, at(2027, 3, 10));
        // Within a section the tasks keep the order they came in; 18:00 stands before 09:00
        // because it was added first.
        QCOMPARE(titles(sections[1].tasks),
            (QStringList {
                u"today 18:00"_qs, u"today 09:00, passed"_qs, u"due today, reminder tomorrow"_qs }));
        QCOMPARE(*sections[2].day, at(2027, 3, 13));
        QCOMPARE(titles(sections[2].tasks),
            (QStringList { u"in three days"_qs, u"reminder only, in three days"_qs }));
        QCOMPARE(*sections[3].day, at(2031, 1, 1));
        QVERIFY(sections[0].id() != sections[1].id());

        QVERIFY(TaskDaySections::sections({}, now, usCalendar()).isEmpty());
    }

    // Many tasks share a day, and the days around a change of clock are 23 and
    // 25 hours long: every task lands on its own local day, whichever task of
    // that day or of the day next to it came first.
    void daySectionsOverClockChanges()
    {
        Tasks tasks;
        // The day before the clocks go forward, which makes 27 March today and leaves the task of
        // 26 March 23:59 as the one overdue.
        const QDateTime now = at(2027, 3, 27, 12);
        // Out of order, so that each day is met first by a task in its
        // middle, at its first or at its last minute.
        tasks.add(u"Mar 28 23:59 (23-hour day)"_qs, at(2027, 3, 28, 23, 59));
        tasks.add(u"Mar 29 00:00"_qs, at(2027, 3, 29));
        tasks.add(u"Mar 28 00:00"_qs, at(2027, 3, 28));
        // The clocks jump from 02:00 to 03:00, so this is two hours after midnight, not three.
        tasks.add(u"Mar 28 03:00, after the gap"_qs, at(2027, 3, 28, 3));
        tasks.add(u"Mar 27 23:59"_qs, at(2027, 3, 27, 23, 59));
        tasks.add(u"Mar 26 23:59, overdue"_qs, at(2027, 3, 26, 23, 59));
        tasks.add(u"Mar 27 00:00"_qs, at(2027, 3, 27));
        // The local time 02:30 occurs twice on this day, so the task is given as 01:30 UTC, which
        // is the second one. It also makes the grouping convert a due date from another zone
        // before it picks the local day.
        tasks.add(u"Oct 31 02:30 UTC+1, the second time (25-hour day)"_qs,
            QDateTime(QDate(2027, 10, 31), QTime(1, 30), QTimeZone::utc()));
        tasks.add(u"Nov 1 00:00"_qs, at(2027, 11, 1));
        tasks.add(u"Oct 31 23:59"_qs, at(2027, 10, 31, 23, 59));
        tasks.add(u"Oct 30 23:59"_qs, at(2027, 10, 30, 23, 59));
        tasks.add(u"Oct 31 00:00"_qs, at(2027, 10, 31));

        const Calendar calendar = usCalendar();
        const auto sections = TaskDaySections::sections(tasks.all(), now, calendar);
        // One expected section; a missing day stands for the overdue one.
        struct Expected
        {
            std::optional<QDateTime> day;
            QStringList titles;
        };
        const QList<Expected> expected {
            { std::nullopt, { u"Mar 26 23:59, overdue"_qs } },
            { at(2027, 3, 27), { u"Mar 27 23:59"_qs, u"Mar 27 00:00"_qs } },
            { at(2027, 3, 28),
                { u"Mar 28 23:59 (23-hour day)"_qs, u"Mar 28 00:00"_qs, u"Mar 28 03:00, after the gap"_qs } },
            { at(2027, 3, 29), { u"Mar 29 00:00"_qs } },
            { at(2027, 10, 30), { u"Oct 30 23:59"_qs } },
            { at(2027, 10, 31),
                { u"Oct 31 02:30 UTC+1, the second time (25-hour day)"_qs, u"Oct 31 23:59"_qs,
                    u"Oct 31 00:00"_qs } },
            { at(2027, 11, 1), { u"Nov 1 00:00"_qs } },
        };
        // A failed comparison leaves the test here, so the loop below never indexes past the end
        // of sections.
        QCOMPARE(sections.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Sections come in the order of their days even though the tasks were added out of
            // order, while the tasks inside a section keep the order they were added in.
            QCOMPARE(sections[i].day, expected[i].day);
            QCOMPARE(titles(sections[i].tasks), expected[i].titles);
        }
    }

    void sectionTitles_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("day");
        QTest::addColumn<QString>("expected");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale ja(QLocale::Japanese, QLocale::Japan);
        QTest::newRow("today") << us << at(2026, 12, 13) << u"Today"_qs;
        // The title is asked for at 22:00 on 13 December. 14 December begins two hours later and
        // is already tomorrow, since calendar days count and not spans of 24 hours.
        QTest::newRow("tomorrow") << us << at(2026, 12, 14) << u"Tomorrow"_qs;
        QTest::newRow("en_US") << us << at(2026, 12, 15) << u"Tuesday — Dec 15"_qs;
        // The title leaves out the year, even for a day in the next one.
        QTest::newRow("en_US into the new year") << us << at(2027, 1, 4) << u"Monday — Jan 4"_qs;
        QTest::newRow("de_DE") << de << at(2026, 12, 15) << u"Dienstag — 15. Dez."_qs;
        QTest::newRow("ja_JP") << ja << at(2026, 12, 15) << u"火曜日 — 12月15日"_qs;
    }

    void sectionTitles()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, day);
        QFETCH(QString, expected);
        const Calendar calendar(berlin, locale);
        const TaskDaySection section { day, {} };
        QCOMPARE(section.title(at(2026, 12, 13, 22), calendar), expected);
        // A section without a day is titled "Overdue" in each row, the German and Japanese ones
        // included.
        const TaskDaySection overdue { std::nullopt, {} };
        QCOMPARE(overdue.title(at(2026, 12, 13), calendar), u"Overdue"_qs);
    }

    void weekStart_data()
    {
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<QDateTime>("date");
        // Counts whole weeks from the one that contains the date: 0 is that week, -1 the one
        // before.
        QTest::addColumn<int>("offset");
        QTest::addColumn<QDateTime>("expected");
        // 13 Dec 2026 is a Sunday.
        QTest::newRow("sunday, monday-first")
            << int(Qt::Monday) << at(2026, 12, 13, 10) << 0 << at(2026, 12, 7);
        // The same Sunday closes a week that starts on Monday (7 December) but opens one that
        // starts on Sunday (13 December).
        QTest::newRow("sunday, sunday-first")
            << int(Qt::Sunday) << at(2026, 12, 13, 10) << 0 << at(2026, 12, 13);
        // 23 December 2026 is a Wednesday in the week of 21 December. One week on starts on the
        // 28th, and two weeks on, in the next row, on 4 January.
        QTest::newRow("next week across the year end")
            << int(Qt::Monday) << at(2026, 12, 23) << 1 << at(2026, 12, 28);
        QTest::newRow("two weeks on into January")
            << int(Qt::Monday) << at(2026, 12, 23) << 2 << at(2027, 1, 4);
        // 2 January 2027 is a Saturday, so its Sunday-first week began on 27 December and the week
        // before it on the 20th.
        QTest::newRow("previous week from January")
            << int(Qt::Sunday) << at(2027, 1, 2) << -1 << at(2026, 12, 20);
    }

    void weekStart()
    {
        QFETCH(int, firstDay);
        QFETCH(QDateTime, date);
        QFETCH(int, offset);
        QFETCH(QDateTime, expected);
        const Calendar calendar = calendarStartingOn(Qt::DayOfWeek(firstDay));
        const QDateTime start = TaskWeekBoard::weekStart(date, offset, calendar);
        QCOMPARE(start, expected);

        const QList<QDateTime> days = TaskWeekBoard::days(start, calendar);
        QCOMPARE(days.size(), 7);
        // Each day is worked out from its calendar date, not by adding hours to the start, so the
        // expected values are local midnights.
        for (int n = 0; n < 7; ++n)
            QCOMPARE(days[n], calendar.startOfDay(expected.date().addDays(n)));
    }

    void daysStayAtMidnightOverDST()
    {
        const Calendar calendar = calendarStartingOn(Qt::Monday);
        const QList<QDateTime> days = TaskWeekBoard::days(at(2027, 3, 22), calendar);
        QCOMPARE(days.last(), at(2027, 3, 28));
        QCOMPARE(days.last().time(), QTime(0, 0));
    }

    void columns()
    {
        Tasks tasks;
        const Calendar calendar = calendarStartingOn(Qt::Monday);
        const QDateTime monday = at(2027, 3, 8);
        // The four open tasks of this Monday are added out of order. The board has to put
        // important ones first and sort by manual order within each group: 2, 9, then 1, 5.
        tasks.add(u"plain 5"_qs, at(2027, 3, 8, 10))->setManualOrder(5);
        tasks.add(u"important 9"_qs, at(2027, 3, 8, 23, 30))->setIsImportant(true);
        tasks.owned.back()->setManualOrder(9);
        tasks.add(u"plain 1"_qs, at(2027, 3, 8, 8))->setManualOrder(1);
        tasks.add(u"important 2"_qs, at(2027, 3, 8, 7))->setIsImportant(true);
        tasks.owned.back()->setManualOrder(2);
        // Midnight belongs to the day it begins, so this task goes into Tuesday's column and not
        // Monday's.
        tasks.add(u"next day midnight"_qs, at(2027, 3, 9));
        tasks.add(u"trashed"_qs, at(2027, 3, 8))->setDeletedAt(monday);
        // Columns go by the due date. A task that is only planned for Monday is not shown there.
        tasks.add(u"planned only"_qs)->setPlannedFor(monday);
        tasks.add(u"outside the week"_qs, at(2027, 3, 15));
        // Adds a completed task due on Wednesday, 10 March, the third column. The three differ
        // only in title and completion time, so their order has to come from the latter.
        auto complete = [&](const QString &title, std::optional<QDateTime> when) {
            TodoTask *task = tasks.add(title, at(2027, 3, 10, 12));
            task->setIsCompleted(true);
            task->setCompletedAt(when);
        };
        complete(u"done 09:00"_qs, at(2027, 3, 10, 9));
        complete(u"done, no time"_qs, std::nullopt);
        complete(u"done 17:00"_qs, at(2027, 3, 10, 17));

        const auto columns = TaskWeekBoard::columns(tasks.all(), monday, calendar);
        QCOMPARE(columns.size(), 7);
        QCOMPARE(columns[0].day, monday);
        QCOMPARE(titles(columns[0].tasks),
            (QStringList { u"important 2"_qs, u"important 9"_qs, u"plain 1"_qs, u"plain 5"_qs }));
        QCOMPARE(titles(columns[1].tasks), QStringList { u"next day midnight"_qs });
        // The latest completion comes first and a task without a completion time goes last.
        // Completed tasks stay out of the column's open tasks, as the check after this one shows.
        QCOMPARE(titles(columns[2].completed),
            (QStringList { u"done 17:00"_qs, u"done 09:00"_qs, u"done, no time"_qs }));
        QVERIFY(columns[2].tasks.isEmpty());
        for (int n = 3; n < 7; ++n)
            QVERIFY(columns[n].tasks.isEmpty() && columns[n].completed.isEmpty());

        // A week without tasks still has its seven columns, so a caller can index them by weekday.
        const auto empty = TaskWeekBoard::columns({}, monday, calendar);
        QCOMPARE(empty.size(), 7);
    }

    void suggested_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QStringList>("expected");
        // Today is Wednesday 10 March 2027; weeks start on Monday.
        QTest::newRow("this week") << 0
                                   << QStringList { u"due Thursday before"_qs,
                                          u"due Friday before, order 1"_qs, u"due Friday before, order 3"_qs,
                                          u"planned Thursday"_qs, u"reminder Saturday"_qs,
                                          u"planned at next week's start"_qs };
        // The week shown starts on 15 March. The task due on Monday, 8 March, is before today and
        // outside that week, so it is now suggested; for this week it was left out because the
        // board itself shows that day. The plan for 11 March and the reminder of 13 March drop
        // out, as they lie before the week.
        QTest::newRow("next week") << 1
                                   << QStringList { u"due Thursday before"_qs,
                                          u"due Friday before, order 1"_qs, u"due Friday before, order 3"_qs,
                                          u"due Monday this week"_qs, u"planned at next week's start"_qs };
    }

    void suggested()
    {
        QFETCH(int, offset);
        QFETCH(QStringList, expected);
        const Calendar calendar = calendarStartingOn(Qt::Monday);
        const QDateTime now = at(2027, 3, 10, 11);
        Tasks tasks;
        // The due date outranks the manual order: Thursday's task has order 7 and still comes
        // before both of Friday's. Those two are due at the same moment, so 1 and 3 decide between
        // them.
        tasks.add(u"due Friday before, order 3"_qs, at(2027, 3, 5, 9))->setManualOrder(3);
        tasks.add(u"due Friday before, order 1"_qs, at(2027, 3, 5, 9))->setManualOrder(1);
        tasks.add(u"due Thursday before"_qs, at(2027, 3, 4, 18))->setManualOrder(7);
        tasks.add(u"due Monday this week"_qs, at(2027, 3, 8));
        // Due today is not overdue, so it is suggested in neither week.
        tasks.add(u"due today"_qs, at(2027, 3, 10));
        tasks.add(u"overdue but completed"_qs, at(2027, 3, 1))->setIsCompleted(true);
        tasks.add(u"overdue in the Trash"_qs, at(2027, 3, 1))->setDeletedAt(now);
        tasks.add(u"planned Thursday"_qs)->setPlannedFor(at(2027, 3, 11));
        tasks.owned.back()->setManualOrder(1);
        tasks.add(u"reminder Saturday"_qs)->setReminderDate(at(2027, 3, 13, 9));
        tasks.owned.back()->setManualOrder(2);
        // The start of next week is accepted as the end of this one, so this task appears in both
        // rows.
        tasks.add(u"planned at next week's start"_qs)->setPlannedFor(at(2027, 3, 15));
        tasks.owned.back()->setManualOrder(3);
        // The due date counts before the plan: due on 20 April, this task is not suggested
        // although its plan falls in the current week.
        TodoTask *dueLater = tasks.add(u"due next month, planned this week"_qs, at(2027, 4, 20));
        dueLater->setPlannedFor(at(2027, 3, 11));
        tasks.add(u"undated, unplanned"_qs);

        // The same now gives 8 March for offset 0 and 15 March for offset 1, while overdue is
        // still judged by 10 March.
        const QDateTime start = TaskWeekBoard::weekStart(now, offset, calendar);
        QCOMPARE(titles(TaskWeekBoard::suggestedTasks(tasks.all(), start, now, calendar)), expected);
    }
};

QTEST_GUILESS_MAIN(TestTaskRules)
#include "tst_taskrules.moc"
