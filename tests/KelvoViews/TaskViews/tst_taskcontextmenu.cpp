/*
 * Checks the context menu of a task from the entries it offers to what running them does to the
 * stored task. Tests put tasks and lists into a fresh fixture, build a TaskContextMenu over its
 * workspace, and either flatten the result of items() to text or look up one entry and pass it to
 * run(). Both take the task's state at the time of the call, so one menu object can serve a
 * sequence of actions. Two tests go on through TaskContextMenuView::populate, to check the QMenu
 * actions built from the same entries.
 */
#include "../../KelvoState/TaskViews/BoardFixture.h"
#include "KelvoState/TaskViews/TaskContextMenu.h"
#include "KelvoViews/TaskViews/TaskContextMenuView.h"

#include <QMenu>
#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::BoardFixture;

namespace {

using Item = TaskContextMenu::Item;

// "text [symbol]", "---" for a divider, "# text" for a heading, "text > a |
// b" for a submenu, "!" before a destructive item.
QStringList describe(const QList<Item> &items)
{
    QStringList out;
    for (const Item &item : items) {
        switch (item.kind) {
        case Item::Kind::separator:
            out.append(u"---"_qs);
            break;
        case Item::Kind::heading:
            out.append(u"# "_qs + item.text);
            break;
        // Children are reduced to their text, one level deep, so a symbol or destructive flag on a
        // submenu entry does not show up in a comparison.
        case Item::Kind::submenu: {
            QStringList children;
            for (const Item &child : item.children)
                children.append(child.kind == Item::Kind::heading ? u"# "_qs + child.text : child.text);
            out.append(item.text + u" > "_qs + children.join(u" | "_qs));
            break;
        }
        case Item::Kind::action:
            out.append((item.destructive ? u"!"_qs : QString()) + item.text + u" ["_qs + item.symbol + u"]"_qs);
            break;
        }
    }
    return out;
}

// Searches depth first: a submenu's children come before its later siblings, and the first match
// wins, so a text that occurs twice yields the upper one. The pointer refers into `items`. Calls
// such as run(*find(menu.items(...), ...)) work because the temporary list lives until the end of
// the full expression; storing the pointer needs a named list, as `move` has further down.
const Item *find(const QList<Item> &items, const QString &text)
{
    for (const Item &item : items) {
        if (item.text == text)
            return &item;
        if (const Item *child = find(item.children, text))
            return child;
    }
    return nullptr;
}

} // namespace

class TestTaskContextMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BoardFixture> m_fixture;
    BoardFixture &f() { return *m_fixture; }
    // UTC and US English are fixed here so that day boundaries and labels such as "Friday — May
    // 17" do not depend on the machine running the test.
    Calendar calendar() const { return Calendar(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)); }

private Q_SLOTS:
    // Qt Test calls this before each data row as well as each plain test, so records from one row
    // cannot reach the next.
    void init() { m_fixture = std::make_unique<BoardFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void itemTable_data()
    {
        QTest::addColumn<bool>("busy"); // in list B, due, important, completed, planned today
        QTest::addColumn<QStringList>("items");
        // Seven days counted from the fixture's today, Wednesday May 15. Offsets 0 and 1 get
        // words, so the first dated label is offset 2, Friday May 17, and the last is offset 6,
        // Tuesday May 21.
        const QString days = u"Move to Day… > Today | Tomorrow | Friday — May 17 | Saturday — May 18 | "
                             "Sunday — May 19 | Monday — May 20 | Tuesday — May 21"_qs;
        QTest::newRow("plain task")
            << false
            << QStringList { u"Add to My Day [sun.max]"_qs, u"Mark as Important [star]"_qs,
                   u"Mark as Completed [checkmark.circle]"_qs, u"---"_qs, u"Due Today [calendar]"_qs,
                   u"Due Tomorrow [calendar.badge.clock]"_qs, days, u"---"_qs, u"Move Task to… > A | B | C"_qs,
                   u"---"_qs, u"!Delete Task [trash]"_qs };
        QTest::newRow("busy task")
            << true
            << QStringList { u"Remove from My Day [sun.min]"_qs, u"Remove Importance [star]"_qs,
                   u"Mark as Not Completed [checkmark.circle]"_qs, u"---"_qs, u"Due Today [calendar]"_qs,
                   u"Due Tomorrow [calendar.badge.clock]"_qs, u"Remove Due Date [xmark]"_qs, days, u"---"_qs,
                   u"Move Task to… > Tasks | A | C"_qs, u"---"_qs, u"!Delete Task [trash]"_qs };
    }
    void itemTable()
    {
        QFETCH(bool, busy);
        QFETCH(QStringList, items);
        // The lists are created as C, A, B but numbered 3, 1, 2. The expected A | B | C therefore
        // proves that the submenu sorts by manual order and not by creation.
        f().list(u"C"_qs, 3);
        f().list(u"A"_qs, 1);
        TaskList *b = f().list(u"B"_qs, 2);
        // A flagged-mail list is no target for moving: it is missing from both expected rows, and
        // it brings no account headings into the submenu either.
        TaskList *flagged = f().microsoftList(u"Flagged"_qs, u"acc"_qs, false);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        flagged->setManualOrder(4);
        TodoTask *task = f().task(u"T"_qs, 1);
        if (busy) {
            // From here on the task's own list is B, so the submenu leaves B out and offers
            // "Tasks", the place outside every list, instead.
            task->setList(b);
            task->setDueDate(BoardFixture::day(3));
            task->setIsImportant(true);
            task->setIsCompleted(true);
            task->setPlannedFor(BoardFixture::day(0));
        }
        QCOMPARE(describe(TaskContextMenu(f().workspace(), *task).items(calendar())), items);
    }

    // My Day in this menu looks at plannedFor only.
    void myDayByPlannedDate_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("planned");
        QTest::addColumn<std::optional<QDateTime>>("due");
        QTest::addColumn<bool>("inMyDay");
        QTest::newRow("due today, not planned") << std::optional<QDateTime>() << std::optional(BoardFixture::day(0)) << false;
        QTest::newRow("planned yesterday") << std::optional(BoardFixture::day(-1)) << std::optional<QDateTime>() << false;
        // The planned time differs from day(0), yet the task counts as in My Day: the test is for
        // the same day, not for an equal time.
        QTest::newRow("planned today") << std::optional(BoardFixture::day(0, 8)) << std::optional<QDateTime>() << true;
    }
    void myDayByPlannedDate()
    {
        QFETCH(std::optional<QDateTime>, planned);
        QFETCH(std::optional<QDateTime>, due);
        QFETCH(bool, inMyDay);
        TodoTask *task = f().task(u"T"_qs, 1);
        task->setPlannedFor(planned);
        task->setDueDate(due);
        const TaskContextMenu menu(f().workspace(), *task);
        QCOMPARE(menu.isInMyDay(calendar()), inMyDay);
        // The entry to run follows from the state just checked. Adding overwrites an older plan,
        // so "planned yesterday" goes from day(-1) to day(0); removing clears the date.
        menu.run(*find(menu.items(calendar()), inMyDay ? u"Remove from My Day"_qs : u"Add to My Day"_qs));
        QCOMPARE(task->plannedFor(), inMyDay ? std::optional<QDateTime>() : std::optional(BoardFixture::day(0)));
    }

    // A week card passes its week: only today and tomorrow get words.
    void weekCardDays()
    {
        TodoTask *task = f().task(u"T"_qs, 1);
        const QList<QDateTime> week { BoardFixture::day(-2), BoardFixture::day(-1), BoardFixture::day(0),
            BoardFixture::day(1), BoardFixture::day(2) };
        const TaskContextMenu menu(f().workspace(), *task, week);
        // Index 6 holds the day submenu only while the task has no due date: three state entries,
        // a divider and two due entries precede it. "Remove Due Date" would push it to 7.
        QCOMPARE(describe(menu.items(calendar())).at(6),
            u"Move to Day… > Monday — May 13 | Tuesday — May 14 | Today | Tomorrow | Friday — May 17"_qs);
        menu.run(*find(menu.items(calendar()), u"Friday — May 17"_qs));
        QCOMPARE(task->dueDate(), std::optional(BoardFixture::day(2)));
    }

    void dueDateActions()
    {
        TodoTask *task = f().task(u"T"_qs, 1);
        // One minute before midnight is the hard case. "Due Tomorrow" must give day(1) itself, not
        // the current time plus 24 hours, and "Due Today" must still mean day(0).
        f().setNow(BoardFixture::day(0, 23).addSecs(59 * 60));
        const TaskContextMenu menu(f().workspace(), *task);
        QVERIFY(!find(menu.items(calendar()), u"Remove Due Date"_qs));
        menu.run(*find(menu.items(calendar()), u"Due Tomorrow"_qs));
        QCOMPARE(task->dueDate(), std::optional(BoardFixture::day(1)));
        menu.run(*find(menu.items(calendar()), u"Due Today"_qs));
        QCOMPARE(task->dueDate(), std::optional(BoardFixture::day(0)));
        // This entry was absent when the test began and is found now through the same menu object,
        // because items() reads the due date set in between.
        menu.run(*find(menu.items(calendar()), u"Remove Due Date"_qs));
        QCOMPARE(task->dueDate(), std::optional<QDateTime>());
        QVERIFY(!f().context().hasChanges());
    }

    void completionAndMoves()
    {
        TaskList *home = f().list(u"Home"_qs, 1);
        TodoTask *task = f().task(u"Bins"_qs, 1);
        task->setRepeatRule(RepeatRule::weekly);
        task->setDueDate(BoardFixture::day(0));
        f().commit();
        const TaskContextMenu menu(f().workspace(), *task);
        // The setup is committed before the spy starts, so the one save counted below belongs to
        // the menu action: completing the task and adding its next occurrence are written
        // together.
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        menu.run(*find(menu.items(calendar()), u"Mark as Completed"_qs));
        QCOMPARE(saves.size(), 1);
        QVERIFY(task->isCompleted());
        // Completing a weekly task leaves it in place as completed and adds a second one, due
        // seven days on: day(0) becomes day(7).
        const QList<TodoTask *> all = f().context().fetch<TodoTask>();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.last()->dueDate(), std::optional(BoardFixture::day(7)));

        menu.run(*find(menu.items(calendar()), u"Home"_qs));
        QCOMPARE(task->list(), home);
        // "Tasks" stands for no list at all, so moving there clears the task's list pointer.
        menu.run(*find(menu.items(calendar()), u"Tasks"_qs));
        QCOMPARE(task->list(), nullptr);
    }

    // With a Microsoft account's lists on offer, the local lists and each
    // account's stand under their headings, so that its "Tasks" is told
    // apart from the local one; the headings do nothing.
    void moveSubmenuGroupsListsByAccount()
    {
        TaskList *home = f().list(u"Home"_qs, 1);
        TaskList *work = f().microsoftList(u"Tasks"_qs, u"ann@example.com"_qs, false);
        work->setManualOrder(2);
        TaskList *school = f().microsoftList(u"Reading"_qs, u"ann@school.example"_qs, false);
        school->setManualOrder(0);
        TodoTask *task = f().task(u"T"_qs, 1, home);
        // The accounts in the order they were added.
        for (MicrosoftAccount *account : f().workspace().context().fetch(FetchDescriptor<MicrosoftAccount> {})) {
            // Account order is set against list order: Reading has manual order 0 and the other
            // Microsoft list 2, yet Reading comes last because its account was added a day later.
            // Groups thus follow the accounts' dates.
            account->setAddedAt(BoardFixture::day(account->accountID() == u"ann@example.com" ? 1 : 2));
        }
        f().commit();
        const TaskContextMenu menu(f().workspace(), *task);
        const QList<Item> items = menu.items(calendar());
        const Item *move = find(items, u"Move Task to…"_qs);
        QVERIFY(move);
        QCOMPARE(describe({ *move }),
            QStringList { u"Move Task to… > # On This Computer | Tasks | "
                          "# Microsoft To Do — ann@example.com | Tasks | "
                          "# Microsoft To Do — ann@school.example | Reading"_qs });

        QMenu shown;
        TaskContextMenuView::populate(shown, menu);
        QMenu *submenu = nullptr;
        for (const QAction *action : shown.actions()) {
            if (action->text() == u"Move Task to…"_qs)
                submenu = action->menu();
        }
        QVERIFY(submenu);
        // Three headings and three lists make six actions. They are reached by index since two
        // share the text "Tasks"; index 1 is the local one below the first heading, and triggering
        // it takes the task out of Home.
        const QList<QAction *> actions = submenu->actions();
        QCOMPARE(actions.size(), 6);
        QVERIFY(!actions[0]->isEnabled());
        QVERIFY(actions[0]->font().bold());
        actions[1]->trigger();
        QCOMPARE(task->list(), nullptr);
    }

    // "Move Task to…" is there but cannot be opened while it has nothing
    // to offer: a task outside every list, with no list to move it to.
    void moveSubmenuWithoutLists_data()
    {
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no lists at all") << false << false;
        QTest::newRow("in the only list") << true << true; // offers "Tasks"
    }
    void moveSubmenuWithoutLists()
    {
        QFETCH(bool, inList);
        QFETCH(bool, enabled);
        TodoTask *task = f().task(u"T"_qs, 1, inList ? f().list(u"Only"_qs) : nullptr);
        f().commit();
        const TaskContextMenu items(f().workspace(), *task);
        QMenu menu;
        TaskContextMenuView::populate(menu, items);
        const QAction *move = nullptr;
        for (const QAction *action : menu.actions()) {
            if (action->text() == u"Move Task to…"_qs)
                move = action;
        }
        // The submenu object must exist even when the entry is disabled, since its emptiness is
        // checked next.
        QVERIFY(move && move->menu());
        QCOMPARE(move->isEnabled(), enabled);
        QCOMPARE(move->menu()->actions().isEmpty(), !enabled);
    }

    void deleteOnlyAsksForConfirmation()
    {
        TodoTask *task = f().task(u"T"_qs, 1);
        f().commit();
        const TaskContextMenu menu(f().workspace(), *task);
        menu.run(*find(menu.items(calendar()), u"Delete Task"_qs));
        QVERIFY(f().workspace().pendingDeletion());
        // The pending deletion's id is "task-" plus the UUID in capitals. QUuid::toString gives
        // lower-case letters, hence toUpper, which applies to the UUID part alone.
        QCOMPARE(f().workspace().pendingDeletion()->id(), u"task-"_qs + task->id().toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(!f().context().hasChanges());
        QVERIFY(!task->deletedAt());
    }
};

// The menus above are widgets and need a QApplication, which this macro creates when Qt Widgets is
// in use. The moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestTaskContextMenu)
#include "tst_taskcontextmenu.moc"
