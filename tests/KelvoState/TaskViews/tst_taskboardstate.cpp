/*
 * Checks what TaskBoardState derives from the store, the settings and the workspace: its rows,
 * titles, empty states, detail task and handling of a typed task. A test fills a fresh
 * BoardFixture, opens a board for one scope and compares plain text, with describe() turning rows
 * into short strings and BoardFixture::titles() doing so for task lists. Time comes from the
 * fixture's clock and the calendar from the test, so expected dates do not depend on the machine.
 * Tables that need a list's id name the scope by ScopeName, since the list exists only once the
 * test body has run.
 */
#include "BoardFixture.h"
#include "PersistenceKit/Notebook.h"

#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::BoardFixture;

namespace {

// The rows of a board, one short text each: "title Tasks", "task A",
// "section Overdue", "empty", "completed 2", "done B", "note Plan".
QStringList describe(const QList<TaskBoardRow> &rows)
{
    QStringList out;
    for (const TaskBoardRow &row : rows) {
        // There is no default case, so a compiler with switch warnings on can point out a new row
        // kind that has no text here.
        switch (row.kind) {
        case TaskBoardRow::Kind::title:
            out.append(u"title "_qs + row.text);
            break;
        case TaskBoardRow::Kind::dateLine:
            out.append(u"date "_qs + row.text);
            break;
        case TaskBoardRow::Kind::summaryCard:
            out.append(u"card"_qs);
            break;
        case TaskBoardRow::Kind::sectionLabel:
            out.append(u"section "_qs + row.text);
            break;
        // row.task is dereferenced for the two task kinds alone; the other kinds are described by
        // their text, count or location.
        case TaskBoardRow::Kind::task:
            out.append(u"task "_qs + row.task->title());
            break;
        case TaskBoardRow::Kind::emptyState:
            out.append(u"empty"_qs);
            break;
        case TaskBoardRow::Kind::completedHeader:
            out.append(u"completed "_qs + QString::number(row.count));
            break;
        case TaskBoardRow::Kind::completedTask:
            out.append(u"done "_qs + row.task->title());
            break;
        case TaskBoardRow::Kind::relatedNote:
            out.append(u"note "_qs + row.text);
            break;
        // The chips row carries the chosen filter in count: tagScopeRows expects 0 for all, 1 for
        // tasks only and 2 for notes only.
        case TaskBoardRow::Kind::tagChips:
            out.append(u"chips "_qs + QString::number(row.count));
            break;
        // The location is the notebook path of a note, or the linked folder's name for a file. A
        // note without a notebook has an empty one, so its text ends in "@ " with the space.
        case TaskBoardRow::Kind::taggedNote:
            out.append(u"tagged note "_qs + row.text + u" @ "_qs + row.location);
            break;
        case TaskBoardRow::Kind::taggedFile:
            out.append(u"tagged file "_qs + row.text + u" @ "_qs + row.location);
            break;
        }
    }
    return out;
}

// The values index the scopes arrays in the tests below, so their order has to match those arrays:
// list is 0, inbox 2, tag 6.
enum class ScopeName { list, otherList, inbox, today, upcoming, important, tag };

} // namespace

// Lets QTest columns and QFETCH carry the enum. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ScopeName)

class TestTaskBoardState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BoardFixture> m_fixture;
    BoardFixture &f() { return *m_fixture; }
    // UTC and US English are fixed because the expected section and date texts depend on both.
    Calendar calendar() const { return Calendar(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)); }
    QList<TaskBoardRow> rowsOf(const TaskBoardState &board) { return board.rows(f().now(), calendar()); }

private Q_SLOTS:
    // Qt Test calls init() before each data row as well as each test function, so rows of a table
    // never share a store or settings.
    void init() { m_fixture = std::make_unique<BoardFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // Every scope: which tasks it shows when one Microsoft account is
    // hidden. A list's own board keeps the hidden account's tasks.
    void visibleTasksLeaveOutHiddenAccounts_data()
    {
        QTest::addColumn<ScopeName>("scope");
        QTest::addColumn<QStringList>("open");
        QTest::newRow("hidden account's own list") << ScopeName::list << QStringList { u"Hidden"_qs };
        QTest::newRow("another list") << ScopeName::otherList << QStringList { u"Shown"_qs };
        // Shown is missing here because it is filed under a list, not because of its account; the
        // inbox holds tasks without a list.
        QTest::newRow("inbox") << ScopeName::inbox << QStringList { u"Loose"_qs };
        QTest::newRow("my day") << ScopeName::today << QStringList { u"Shown"_qs, u"Loose"_qs };
        QTest::newRow("upcoming") << ScopeName::upcoming << QStringList { u"Shown"_qs, u"Loose"_qs };
        QTest::newRow("important") << ScopeName::important << QStringList { u"Shown"_qs, u"Loose"_qs };
        QTest::newRow("tag") << ScopeName::tag << QStringList { u"Shown"_qs, u"Loose"_qs };
    }
    void visibleTasksLeaveOutHiddenAccounts()
    {
        QFETCH(ScopeName, scope);
        QFETCH(QStringList, open);
        // The last argument marks the account as hidden, true for Work and false for Home.
        TaskList *hiddenList = f().microsoftList(u"Work"_qs, u"acc-hidden"_qs, true);
        TaskList *shownList = f().microsoftList(u"Home"_qs, u"acc-shown"_qs, false);
        // The cast gives the third tuple the same type as the others. With a bare nullptr the
        // element types would differ and the braced list could not be deduced.
        for (auto [title, list, order] : { std::tuple { u"Hidden #x"_qs, hiddenList, 1 },
                 std::tuple { u"Shown #x"_qs, shownList, 2 }, std::tuple { u"Loose #x"_qs, (TaskList *)nullptr, 3 } }) {
            TodoTask *task = f().task(title, order, list);
            // Due today, starred and tagged #x, each task qualifies for My Day, Upcoming,
            // Important and the tag, so in those scopes the hidden account alone decides what is
            // left out.
            task->setDueDate(BoardFixture::day(0));
            task->setIsImportant(true);
        }
        // Same order as ScopeName, which is the index used below.
        const TaskScope scopes[] = { TaskScope::list(hiddenList->id()), TaskScope::list(shownList->id()),
            TaskScope::inbox(), TaskScope::today(), TaskScope::upcoming(), TaskScope::important(),
            TaskScope::tag(u"x"_qs) };
        const auto board = f().board(scopes[int(scope)]);
        QStringList shown = BoardFixture::titles(board->openTasks(f().now(), calendar()));
        // Cuts the three characters " #x", so "Shown #x" compares as "Shown".
        for (QString &title : shown)
            title.chop(3);
        QCOMPARE(shown, open);
    }

    // Sorting by due date: dated first, earliest first, equal instants by
    // manual order, undated last by manual order. My Day and Upcoming stay
    // in manual order.
    void openTasksSortOrder_data()
    {
        QTest::addColumn<ScopeName>("scope");
        QTest::addColumn<DefaultSorting>("sorting");
        QTest::addColumn<QStringList>("open");
        const QStringList manual { u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs };
        // C is due yesterday and comes first; B and E share tomorrow and keep their manual order;
        // A and D have no date and go last, again in manual order.
        const QStringList byDue { u"C"_qs, u"B"_qs, u"E"_qs, u"A"_qs, u"D"_qs };
        QTest::newRow("list, manual") << ScopeName::list << DefaultSorting::manual << manual;
        QTest::newRow("list, due date") << ScopeName::list << DefaultSorting::dueDate << byDue;
        QTest::newRow("important, due date") << ScopeName::important << DefaultSorting::dueDate << byDue;
        QTest::newRow("my day, due date") << ScopeName::today << DefaultSorting::dueDate << manual;
        // B stands before C although C is due a day earlier: manual order holds here. A and D are
        // absent, as they have no due date.
        QTest::newRow("upcoming, due date")
            << ScopeName::upcoming << DefaultSorting::dueDate << QStringList { u"B"_qs, u"C"_qs, u"E"_qs };
    }
    void openTasksSortOrder()
    {
        QFETCH(ScopeName, scope);
        QFETCH(DefaultSorting, sorting);
        QFETCH(QStringList, open);
        f().settings().setDefaultSorting(sorting);
        TaskList *list = f().list(u"L"_qs);
        // Due dates for A to E in turn, matched by index in the loop. The equal dates of B and E
        // exercise the tie, the two empty ones the undated tail.
        const std::optional<QDateTime> due[] = { std::nullopt, BoardFixture::day(1), BoardFixture::day(-1),
            std::nullopt, BoardFixture::day(1) };
        for (int index = 0; index < 5; ++index) {
            TodoTask *task = f().task(QString(QChar(u'A' + index)), index, list);
            task->setDueDate(due[index]);
            // Starred and planned for today, all five tasks reach Important and My Day. Being
            // planned does not bring the undated A and D into Upcoming.
            task->setIsImportant(true);
            task->setPlannedFor(BoardFixture::day(0));
        }
        // The two default scopes fill the places of otherList and inbox, which this table does not
        // use, so that today stays at index 3. The array ends at important: a row for tag would
        // read past it.
        const TaskScope scopes[] = { TaskScope::list(list->id()), {}, {}, TaskScope::today(), TaskScope::upcoming(),
            TaskScope::important() };
        const auto board = f().board(scopes[int(scope)]);
        QCOMPARE(BoardFixture::titles(board->openTasks(f().now(), calendar())), open);
    }

    void completedTasksNewestFirstUndatedLast()
    {
        // The manual order is Old, Undated, New, which differs from the expected New, Old,
        // Undated, so a board that ignored the completion dates would fail.
        f().completed(u"Old"_qs, 1, BoardFixture::day(-3));
        f().completed(u"Undated"_qs, 2, std::nullopt);
        f().completed(u"New"_qs, 3, BoardFixture::day(0, 9));
        f().task(u"Open"_qs, 4);
        const auto board = f().board(TaskScope::inbox());
        QCOMPARE(BoardFixture::titles(board->completedTasks(f().now(), calendar())),
            (QStringList { u"New"_qs, u"Old"_qs, u"Undated"_qs }));
        QCOMPARE(BoardFixture::titles(board->openTasks(f().now(), calendar())), QStringList { u"Open"_qs });
    }

    // Upcoming groups by day, every past date in one Overdue section on
    // top; a task with no date at all is in no section.
    void upcomingSections()
    {
        // The tasks are created out of date order, so the sections have to come from the dates and
        // not from the order of creation.
        f().task(u"Later"_qs, 1)->setDueDate(BoardFixture::day(2));
        f().task(u"Undated"_qs, 2);
        f().task(u"Long ago"_qs, 3)->setDueDate(BoardFixture::day(-10));
        // A reminder without a due date is enough to place a task under its day.
        f().task(u"Remind tomorrow"_qs, 4)->setReminderDate(BoardFixture::day(1, 9));
        f().task(u"Yesterday"_qs, 5)->setDueDate(BoardFixture::day(-1));
        const auto board = f().board(TaskScope::upcoming());
        // The fixture's today is Wednesday, May 15, so day(2) gives the label for Friday, May 17.
        // Tasks due 10 days ago and yesterday share the Overdue section.
        QCOMPARE(describe(rowsOf(*board)),
            (QStringList { u"title Upcoming"_qs, u"section Overdue"_qs, u"task Long ago"_qs, u"task Yesterday"_qs,
                u"section Tomorrow"_qs, u"task Remind tomorrow"_qs, u"section Friday — May 17"_qs,
                u"task Later"_qs }));
    }

    // My Day: the date line; one "Related notes" entry per note at its first
    // task; trashed and missing notes left out; an untitled note named so.
    void myDayRowsWithRelatedNotes()
    {
        Note *plan = f().insert<Note>(QString(), u"Plan"_qs);
        Note *untitled = f().insert<Note>();
        Note *trashed = f().insert<Note>(QString(), u"Old"_qs);
        trashed->setDeletedAt(BoardFixture::day(-1));
        // Notes for T0 to T4: untitled, Plan, trashed, an id no note has, and Plan again. Two
        // entries remain, and Untitled leads because T0 comes before T1, although Plan was
        // inserted first.
        const std::optional<QUuid> notes[] = { untitled->id(), plan->id(), trashed->id(), QUuid::createUuid(),
            plan->id() };
        for (int index = 0; index < 5; ++index) {
            TodoTask *task = f().task(u"T"_qs + QString::number(index), index);
            task->setPlannedFor(BoardFixture::day(0));
            task->setNoteID(notes[index]);
        }
        // Linked to Plan but not planned for today, so it must not appear among the tasks.
        f().task(u"Not today"_qs, 9)->setNoteID(plan->id());
        const auto board = f().board(TaskScope::today());
        QCOMPARE(describe(rowsOf(*board)),
            (QStringList { u"title My Day"_qs, u"date Wednesday, May 15"_qs, u"card"_qs, u"task T0"_qs,
                u"task T1"_qs, u"task T2"_qs, u"task T3"_qs, u"task T4"_qs, u"section Related notes"_qs,
                u"note Untitled"_qs, u"note Plan"_qs }));
    }

    // My Day's date line is the locale's own long date without the year.
    void myDayDateLineInTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("line");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << u"Wednesday, May 15"_qs;
        // The same day in four locales: the order of day and month, the German full stop and the
        // French lower case all come from the locale, so no single pattern would fit.
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                               << u"Wednesday, 15 May"_qs;
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << u"Mittwoch, 15. Mai"_qs;
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << u"mercredi 15 mai"_qs;
    }
    void myDayDateLineInTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, line);
        const auto board = f().board(TaskScope::today());
        const QList<TaskBoardRow> rows = board->rows(f().now(), Calendar(QTimeZone::utc(), locale));
        // The title is row 0 and the date line follows it directly.
        QCOMPARE(rows.at(1).kind, TaskBoardRow::Kind::dateLine);
        QCOMPARE(rows.at(1).text, line);
    }

    void titlesAndEmptyStates_data()
    {
        QTest::addColumn<TaskScope>("scope");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("empty");
        // No list has this random id, so the board falls back to the plain title "List" and still
        // offers the usual empty state.
        QTest::newRow("unknown list") << TaskScope::list(QUuid::createUuid()) << u"List"_qs
                                      << QStringList { u"list.bullet"_qs, u"This list is empty"_qs,
                                             u"New tasks land at the bottom — press Ctrl+N."_qs };
        // The tag's name goes into the title and into both texts of the empty state.
        QTest::newRow("tag") << TaskScope::tag(u"home"_qs) << u"#home"_qs
                             << QStringList { u"number"_qs, u"Nothing tagged #home"_qs,
                                    u"Add #home to a task title or a note to collect it here."_qs };
        QTest::newRow("inbox") << TaskScope::inbox() << u"Tasks"_qs
                               << QStringList { u"tray"_qs, u"No loose tasks"_qs,
                                      u"Tasks not filed under a list land here — Ctrl+Shift+N captures one from anywhere."_qs };
        QTest::newRow("my day") << TaskScope::today() << u"My Day"_qs
                                << QStringList { u"sun.max"_qs, u"Nothing in My Day"_qs,
                                       u"Add a task below, or open a task and switch on My Day."_qs };
        QTest::newRow("my week") << TaskScope::week() << u"My Week"_qs
                                 << QStringList { u"calendar.day.timeline.left"_qs, u"Nothing this week"_qs,
                                        u"Tasks due this week appear on the board, day by day."_qs };
        QTest::newRow("upcoming") << TaskScope::upcoming() << u"Upcoming"_qs
                                  << QStringList { u"calendar"_qs, u"Nothing scheduled"_qs,
                                         u"Tasks with a due date appear here, grouped by day."_qs };
        QTest::newRow("important") << TaskScope::important() << u"Important"_qs
                                   << QStringList { u"star.circle"_qs, u"No important tasks"_qs,
                                          u"Star a task to keep it in view here."_qs };
    }
    void titlesAndEmptyStates()
    {
        QFETCH(TaskScope, scope);
        QFETCH(QString, title);
        QFETCH(QStringList, empty);
        const auto board = f().board(scope);
        QCOMPARE(board->title(), title);
        const TaskBoardState::EmptyState state = board->emptyState();
        // The order is symbol, title, message, as in the table's third column.
        QCOMPARE((QStringList { state.symbol, state.title, state.message }), empty);
        // Holds for the whole table, including the list that does not exist;
        // listTitleAndFlaggedEmails has the case where adding is refused.
        QVERIFY(board->canAddTasks());
        QVERIFY(describe(rowsOf(*board)).contains(u"empty"_qs));
    }

    void listTitleAndFlaggedEmails()
    {
        TaskList *groceries = f().list(u"Groceries"_qs);
        TaskList *flagged = f().microsoftList(u"Flagged email"_qs, u"acc"_qs, false);
        // This well-known name marks the list of flagged mail: its board shows the tasks it holds
        // but takes no new ones.
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        f().task(u"Reply to Sam"_qs, 1, flagged);
        const auto own = f().board(TaskScope::list(groceries->id()));
        QCOMPARE(own->title(), u"Groceries"_qs);
        QVERIFY(own->canAddTasks());
        const auto mail = f().board(TaskScope::list(flagged->id()));
        QVERIFY(!mail->canAddTasks());
        QCOMPARE(BoardFixture::titles(mail->openTasks(f().now(), calendar())), QStringList { u"Reply to Sam"_qs });
    }

    // A scope with only completed tasks shows no empty state; the setting
    // hides the whole section whatever showsCompleted says.
    void completedSection_data()
    {
        QTest::addColumn<CompletedTasksDisplay>("display");
        QTest::addColumn<bool>("showsCompleted");
        QTest::addColumn<QStringList>("rows");
        // Collapsed, the section still has its header with the count, so the board is not just a
        // bare title.
        QTest::newRow("collapsed") << CompletedTasksDisplay::collapsedSection << false
                                   << QStringList { u"title Tasks"_qs, u"completed 2"_qs };
        QTest::newRow("expanded") << CompletedTasksDisplay::collapsedSection << true
                                  << QStringList { u"title Tasks"_qs, u"completed 2"_qs, u"done B"_qs, u"done A"_qs };
        // showsCompleted is true here, yet the header goes too. Two completed tasks exist, so no
        // empty state appears either.
        QTest::newRow("hidden") << CompletedTasksDisplay::hidden << true << QStringList { u"title Tasks"_qs };
    }
    void completedSection()
    {
        QFETCH(CompletedTasksDisplay, display);
        QFETCH(bool, showsCompleted);
        QFETCH(QStringList, rows);
        f().settings().setCompletedTasksDisplay(display);
        f().workspace().setShowsCompleted(showsCompleted);
        // B was completed a day after A, so it comes first in the expanded section.
        f().completed(u"A"_qs, 1, BoardFixture::day(-2));
        f().completed(u"B"_qs, 2, BoardFixture::day(-1));
        const auto board = f().board(TaskScope::inbox());
        QCOMPARE(describe(rowsOf(*board)), rows);
    }

    // A tag's board: chips, then "Tasks" with the open tasks, the completed
    // section, then "Notes" with the notes (newest change first) and the
    // files. The filter hides sections but never brings the empty state.
    void tagScopeRows_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("withTasks");
        QTest::addColumn<bool>("withNotes");
        QTest::addColumn<QStringList>("rows");
        const QStringList tasks { u"section Tasks"_qs, u"task Buy #Home paint"_qs };
        const QStringList completed { u"completed 1"_qs, u"done Fixed the #home door"_qs };
        // Untitled was changed yesterday and Plan three days ago, so Untitled comes first. Files
        // follow the notes.
        const QStringList notes { u"section Notes"_qs, u"tagged note Untitled @ "_qs,
            u"tagged note Plan @ Life › House"_qs, u"tagged file Plan @ Docs"_qs };
        QTest::newRow("all") << u"home"_qs << int(TagContentFilter::all) << true << true
                             << QStringList { u"title #home"_qs, u"chips 0"_qs } + tasks + completed + notes;
        // Matching ignores case both ways: the tag HOME finds #Home and #home, while the title
        // keeps the tag as it was given.
        QTest::newRow("tag in capitals") << u"HOME"_qs << int(TagContentFilter::all) << true << true
                                         << QStringList { u"title #HOME"_qs, u"chips 0"_qs } + tasks + completed + notes;
        QTest::newRow("tasks only") << u"home"_qs << int(TagContentFilter::tasksOnly) << true << true
                                    << QStringList { u"title #home"_qs, u"chips 1"_qs } + tasks + completed;
        QTest::newRow("notes only") << u"home"_qs << int(TagContentFilter::notesOnly) << true << true
                                    << QStringList { u"title #home"_qs, u"chips 2"_qs } + notes;
        // The tagged tasks exist but are filtered out. The board then shows the title and chips
        // alone, with no empty state, so the filter can still be changed.
        QTest::newRow("notes only without notes") << u"home"_qs << int(TagContentFilter::notesOnly) << true << false
                                                  << QStringList { u"title #home"_qs, u"chips 2"_qs };
        QTest::newRow("tasks only without tasks") << u"home"_qs << int(TagContentFilter::tasksOnly) << false << true
                                                  << QStringList { u"title #home"_qs, u"chips 1"_qs };
        // The store is not empty in this case: an untagged task, a note tagged #homework and a
        // trashed #home note remain, and none of them may count.
        QTest::newRow("nothing tagged") << u"home"_qs << int(TagContentFilter::all) << false << false
                                        << QStringList { u"title #home"_qs, u"chips 0"_qs, u"empty"_qs };
    }
    void tagScopeRows()
    {
        QFETCH(QString, tag);
        QFETCH(int, filter);
        QFETCH(bool, withTasks);
        QFETCH(bool, withNotes);
        QFETCH(QStringList, rows);
        f().workspace().setShowsCompleted(true);
        f().task(u"Untagged"_qs, 0);
        if (withTasks) {
            f().task(u"Buy #Home paint"_qs, 1);
            f().completed(u"Fixed the #home door"_qs, 2, BoardFixture::day(-1));
        }
        // #homework begins with #home but is a different tag. Its newer date would put this note
        // at the top if it matched.
        Note *other = f().insert<Note>(u"#homework"_qs, u"Other"_qs);
        other->setModifiedAt(BoardFixture::day(1));
        Note *trashed = f().insert<Note>(u"#home"_qs, u"Trashed"_qs);
        trashed->setDeletedAt(BoardFixture::day(0));
        if (withNotes) {
            Notebook *life = f().insert<Notebook>(u"Life"_qs);
            // The parent notebook gives the path "Life › House" in the expected location.
            Notebook *house = f().insert<Notebook>(u"House"_qs);
            house->setParent(life);
            Note *plan = f().insert<Note>(u"Paint list #HOME"_qs, u"Plan"_qs);
            plan->setNotebook(house);
            plan->setModifiedAt(BoardFixture::day(-3));
            // With neither a title nor a notebook, this note covers the "Untitled" fallback and
            // the empty location.
            Note *untitled = f().insert<Note>(u"#home"_qs);
            untitled->setModifiedAt(BoardFixture::day(-1));
        }
        const auto board = f().board(TaskScope::tag(tag));
        // A new board starts without a filter; the table's filter is applied further down.
        QCOMPARE(board->tagFilter(), TagContentFilter::all);
        // Files are handed to the board as a finished list, so no folder is searched and the path
        // need not exist.
        if (withNotes)
            board->setTaggedFiles({ { u"/docs/plan.md"_qs, u"Plan"_qs, u"Docs"_qs } });
        board->setTagFilter(TagContentFilter(filter));
        QCOMPARE(describe(rowsOf(*board)), rows);
        // The answer ignores the filter: it stays true under tasks only, where no note is shown.
        QCOMPARE(board->hasTaggedNotesOrFiles(), withNotes);
        // Depends on the filter alone, so it is true even when no task has the tag.
        QCOMPARE(board->showsTaskSections(), TagContentFilter(filter) != TagContentFilter::notesOnly);
    }

    // The panel opens for a selected task the store filter admits, done or
    // not; never for one of another list.
    void detailTaskFollowsTheStoreFilter()
    {
        TaskList *mine = f().list(u"Mine"_qs);
        TaskList *other = f().list(u"Other"_qs);
        // A completed task is used on purpose: the board's list, not its open rows, decides
        // whether the panel may show it.
        TodoTask *done = f().completed(u"Done"_qs, 1, BoardFixture::day(0));
        done->setList(mine);
        TodoTask *elsewhere = f().task(u"Elsewhere"_qs, 2, other);
        const auto board = f().board(TaskScope::list(mine->id()));
        // Nothing is selected yet, so there is no detail task.
        QCOMPARE(board->detailTask(), nullptr);
        f().workspace().setSelectedTaskID(done->id());
        QCOMPARE(board->detailTask(), done);
        f().workspace().setSelectedTaskID(elsewhere->id());
        // The selected task exists but belongs to the other list, so the board gives null, not the
        // task shown before.
        QCOMPARE(board->detailTask(), nullptr);
    }

    // Return asks the AI for a real title when a service is configured (the
    // text stays); otherwise, and for a blank title, the workspace adds it.
    // Ctrl+Return adds as typed, only with a service.
    void submitNewTask_data()
    {
        QTest::addColumn<bool>("ai");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("direct");
        // How often the AI is asked, 0 or 1; it is compared with both the board's counter and the
        // signal count.
        QTest::addColumn<int>("trigger");
        QTest::addColumn<QStringList>("added");
        // The text left in the field: empty once the task has been added, unchanged when nothing
        // was added or the AI was asked.
        QTest::addColumn<QString>("left");
        QTest::newRow("no AI, return") << false << u"Buy milk"_qs << false << 0 << QStringList { u"Buy milk"_qs } << QString();
        // Without a service Ctrl+Return does nothing: no task is added and the text stays.
        QTest::newRow("no AI, ctrl+return") << false << u"Buy milk"_qs << true << 0 << QStringList() << u"Buy milk"_qs;
        QTest::newRow("AI, return") << true << u"Buy milk"_qs << false << 1 << QStringList() << u"Buy milk"_qs;
        // A title of blanks neither asks the AI nor becomes a task, and the blanks stay in the
        // field.
        QTest::newRow("AI, return on blanks") << true << u" \t "_qs << false << 0 << QStringList() << u" \t "_qs;
        QTest::newRow("AI, ctrl+return") << true << u"Buy milk"_qs << true << 0 << QStringList { u"Buy milk"_qs } << QString();
    }
    void submitNewTask()
    {
        QFETCH(bool, ai);
        QFETCH(QString, typed);
        QFETCH(bool, direct);
        QFETCH(int, trigger);
        QFETCH(QStringList, added);
        QFETCH(QString, left);
        f().setAIServiceConfigured(ai);
        // Confirms that the fixture's switch reaches the settings, so that a wrong setup is not
        // taken for a wrong board.
        QCOMPARE(bool(f().settings().aiService()), ai);
        f().workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        const auto board = f().board(TaskScope::inbox());
        // Connected before submitting, because a spy does not see signals sent earlier.
        QSignalSpy capture(board.get(), &TaskBoardState::aiCaptureRequested);
        f().workspace().setNewTaskTitle(typed);
        if (direct)
            board->submitNewTaskDirectly();
        else
            board->submitNewTask();
        QCOMPARE(board->aiTrigger(), trigger);
        QCOMPARE(capture.size(), trigger);
        // The store starts empty, so the fetched titles are exactly what this submission added.
        QCOMPARE(BoardFixture::titles(f().context().fetch<TodoTask>()), added);
        QCOMPARE(f().workspace().newTaskTitle(), left);
    }
};

QTEST_MAIN(TestTaskBoardState)
#include "tst_taskboardstate.moc"
