/*
 * Checks what happens when a task row is ticked, starred, selected, linked from or dropped on, and
 * which texts a row shows. QTest runs init(), one test function with one data row, then cleanup(),
 * so no task or selection carries over between cases. Most tests build tasks through the fixture,
 * act through the workspace's commands or the TaskRowActions functions, then read the result back
 * from the task, the workspace or the model context. Tests that count saves commit their set-up
 * first, and only then attach a spy to didSave.
 */
#include "BoardFixture.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/UuidString.h"

#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::BoardFixture;

class TestTaskRowActions : public QObject
{
    Q_OBJECT

private:
    // Valid only between init() and cleanup(). The helpers below dereference it unchecked, so they
    // must not be used outside a running test.
    std::unique_ptr<BoardFixture> m_fixture;
    BoardFixture &f() { return *m_fixture; }
    WorkspaceState &workspace() { return f().workspace(); }
    // Time zone and language are fixed, so expected texts such as "tomorrow" do not depend on the
    // machine's settings.
    Calendar calendar() const { return Calendar(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)); }

private Q_SLOTS:
    // Runs before each data row too, not just once for each test function, so every row starts
    // from a new fixture.
    void init() { m_fixture = std::make_unique<BoardFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void stepsText_data()
    {
        QTest::addColumn<QList<bool>>("steps");
        QTest::addColumn<std::optional<QString>>("text");
        // A task without steps has no text at all, which differs from an empty string or "0 of 0".
        QTest::newRow("no steps") << QList<bool>() << std::optional<QString>();
        // The text counts the completed steps, so it does not matter which one is done: false,
        // true, false gives 1 of 3.
        QTest::newRow("one of three") << QList<bool> { false, true, false } << std::optional(u"1 of 3"_qs);
        QTest::newRow("all done") << QList<bool> { true, true } << std::optional(u"2 of 2"_qs);
    }
    void stepsText()
    {
        QFETCH(QList<bool>, steps);
        QFETCH(std::optional<QString>, text);
        TodoTask *task = f().task(u"T"_qs, 1);
        for (bool done : steps) {
            TaskStep *step = f().insert<TaskStep>(u"s"_qs);
            step->setIsCompleted(done);
            step->setTask(task);
        }
        QCOMPARE(TaskRowActions::stepsText(*task), text);
    }

    // Completing a daily task due today: completed now, one open copy due
    // tomorrow, one save. Reopening clears the date and adds nothing.
    void completionSequence_data()
    {
        QTest::addColumn<RepeatRule>("rule");
        QTest::addColumn<bool>("dated");
        // Serves as two expectations at once: whether completing the task leaves an open copy, and
        // when that copy is due.
        QTest::addColumn<std::optional<QDateTime>>("nextDue");
        QTest::newRow("daily, due today") << RepeatRule::daily << true << std::optional(BoardFixture::day(1));
        QTest::newRow("weekly, due today") << RepeatRule::weekly << true << std::optional(BoardFixture::day(7));
        // A repeat rule alone is not enough. Without a due date there is nothing to count the next
        // one from, so no copy is expected.
        QTest::newRow("daily, undated") << RepeatRule::daily << false << std::optional<QDateTime>();
        QTest::newRow("never, due today") << RepeatRule::never << true << std::optional<QDateTime>();
    }
    void completionSequence()
    {
        QFETCH(RepeatRule, rule);
        QFETCH(bool, dated);
        QFETCH(std::optional<QDateTime>, nextDue);
        TodoTask *task = f().task(u"Water plants"_qs, 1);
        task->setRepeatRule(rule);
        if (dated)
            task->setDueDate(BoardFixture::day(0));
        // Saves the set-up before the spy exists. Otherwise the first toggle would not be seen as
        // exactly one save with nothing left over.
        f().commit();
        QSignalSpy saves(&f().context(), &ModelContext::didSave);

        workspace().taskCommands().toggleCompletion(*task);
        QCOMPARE(saves.size(), 1);
        // Together with the single save, this shows that the completion and the new copy were
        // written in one go.
        QVERIFY(!f().context().hasChanges());
        QVERIFY(task->isCompleted());
        // The time comes from the fixture's clock, so it can be compared exactly instead of within
        // a tolerance.
        QCOMPARE(task->completedAt(), std::optional(f().now()));
        QList<TodoTask *> open;
        for (TodoTask *each : f().context().fetch<TodoTask>()) {
            if (!each->isCompleted())
                open.append(each);
        }
        // QCOMPARE leaves the function when it fails, so first() below is not reached with an
        // empty list.
        QCOMPARE(open.size(), nextDue ? 1 : 0);
        if (nextDue)
            QCOMPARE(open.first()->dueDate(), nextDue);

        workspace().taskCommands().toggleCompletion(*task);
        QCOMPARE(saves.size(), 2);
        QVERIFY(!task->isCompleted());
        QCOMPARE(task->completedAt(), std::optional<QDateTime>());
        // Reopening does not take back the copy made earlier: a repeated task leaves two tasks in
        // the store, the others just the one.
        QCOMPARE(f().context().fetch<TodoTask>().size(), nextDue ? 2 : 1);
    }

    void importanceAndSelection()
    {
        TodoTask *a = f().task(u"A"_qs, 1);
        TodoTask *b = f().task(u"B"_qs, 2);
        f().commit();
        // Moves the clock after the commit, so the modification time checked below has to come
        // from the toggle.
        f().setNow(BoardFixture::day(0, 12));
        QSignalSpy saves(&f().context(), &ModelContext::didSave);
        workspace().taskCommands().toggleImportant(*a);
        QVERIFY(a->isImportant());
        QCOMPARE(a->modifiedAt(), BoardFixture::day(0, 12));
        QCOMPARE(saves.size(), 1);
        workspace().taskCommands().toggleImportant(*a);
        QVERIFY(!a->isImportant());

        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        // The same call selects, replaces and clears: A becomes selected, B takes its place, and B
        // a second time leaves nothing selected.
        TaskRowActions::toggleSelection(workspace(), *a);
        QCOMPARE(workspace().selectedTaskID(), std::optional(a->id()));
        TaskRowActions::toggleSelection(workspace(), *b);
        QCOMPARE(workspace().selectedTaskID(), std::optional(b->id()));
        TaskRowActions::toggleSelection(workspace(), *b);
        QCOMPARE(workspace().selectedTaskID(), std::optional<QUuid>());
        // Closing the panel by a second click must leave the board that is shown as it was.
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::inbox()));
    }

    // A tag link shows the tag's board (lower-cased) and closes the panel;
    // a web link is left to the system; only web and mail links open.
    void links()
    {
        TodoTask *task = f().task(u"A"_qs, 1);
        // A task is selected first, so that the link closing the panel can be seen as a change.
        workspace().setSelectedTaskID(task->id());
        QVERIFY(TaskRowActions::openTagLink(workspace(), QUrl(u"kelvo-tag://tag/Errands"_qs)));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::tag(u"errands"_qs)));
        QCOMPARE(workspace().selectedTaskID(), std::optional<QUuid>());
        // False means the link was not a tag link. The caller can then hand it on, and the board
        // must stay where the tag link left it.
        QVERIFY(!TaskRowActions::openTagLink(workspace(), QUrl(u"https://example.com/#x"_qs)));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::tag(u"errands"_qs)));
        QVERIFY(!TaskRowActions::openExternalLink(QUrl(u"file:///usr/bin/xterm"_qs)));
        QVERIFY(!TaskRowActions::openExternalLink(QUrl(u"javascript:alert(1)"_qs)));
    }

    // Dropping A on C in A, B, C gives B, A, C numbered 0, 1, 2; My Week and
    // Upcoming take no drops; foreign payloads and self-drops change nothing.
    void drops_data()
    {
        QTest::addColumn<TaskScope>("scope");
        QTest::addColumn<QString>("payload"); // a task title, or the literal text
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("order");
        const QStringList unchanged { u"A"_qs, u"B"_qs, u"C"_qs };
        // The dropped task lands in front of the target whichever way it moves. Here it goes down,
        // from first place to second; in the next row C goes up, from last place to first.
        QTest::newRow("A on C") << TaskScope::inbox() << u"A"_qs << u"C"_qs << true << QStringList { u"B"_qs, u"A"_qs, u"C"_qs };
        QTest::newRow("C on A") << TaskScope::inbox() << u"C"_qs << u"A"_qs << true << QStringList { u"C"_qs, u"A"_qs, u"B"_qs };
        QTest::newRow("onto itself") << TaskScope::inbox() << u"B"_qs << u"B"_qs << false << unchanged;
        QTest::newRow("no task id") << TaskScope::inbox() << u"hello"_qs << u"B"_qs << false << unchanged;
        QTest::newRow("no string") << TaskScope::inbox() << QString() << u"B"_qs << false << unchanged;
        QTest::newRow("upcoming") << TaskScope::upcoming() << u"A"_qs << u"C"_qs << false << unchanged;
        QTest::newRow("my week") << TaskScope::week() << u"A"_qs << u"C"_qs << false << unchanged;
        // The payload is the id of a task that does exist, but not among those shown, so a valid
        // id alone does not make a drop acceptable.
        QTest::newRow("not shown") << TaskScope::inbox() << u"Elsewhere"_qs << u"C"_qs << false << unchanged;
    }
    void drops()
    {
        QFETCH(TaskScope, scope);
        QFETCH(QString, payload);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QFETCH(QStringList, order);
        QHash<QString, TodoTask *> byTitle;
        // The size is read before the insertion, so the four tasks are given 10, 11, 12 and 13.
        for (const QString &title : { u"A"_qs, u"B"_qs, u"C"_qs, u"Elsewhere"_qs })
            byTitle.insert(title, f().task(title, 10 + byTitle.size()));
        const QList<TodoTask *> shown { byTitle[u"A"_qs], byTitle[u"B"_qs], byTitle[u"C"_qs] };
        f().commit();
        QStringList strings;
        // A known title becomes that task's id, other text is passed as it is, and an empty
        // payload leaves the list without any string.
        if (!payload.isEmpty())
            strings.append(byTitle.contains(payload) ? uuidString(byTitle[payload]->id()) : payload);
        QCOMPARE(TaskRowActions::acceptDrop(workspace(), scope, strings, *byTitle[target], shown), accepted);
        QList<TodoTask *> sorted = shown;
        // Reads the order back from the stored numbers rather than from the list passed in. Being
        // stable, the sort keeps tasks with equal numbers in their shown order.
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const TodoTask *a, const TodoTask *b) { return a->manualOrder() < b->manualOrder(); });
        QCOMPARE(BoardFixture::titles(sorted), order);
        if (accepted) {
            for (int index = 0; index < sorted.size(); ++index)
                QCOMPARE(sorted[index]->manualOrder(), index);
        }
        // Holds for both outcomes: an accepted drop has been saved, and a refused one has left
        // nothing waiting to be saved.
        QVERIFY(!f().context().hasChanges());
    }

    // Outside lists and the Inbox a row names the task's list ("Tasks" for
    // none); a week card always does.
    void rowListName_data()
    {
        QTest::addColumn<TaskScope>("scope");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<std::optional<QString>>("listName");
        QTest::newRow("inbox") << TaskScope::inbox() << false << std::optional<QString>();
        // The scope carries a null id, not one taken from the Home list, so the name is left out
        // because the scope is a list.
        QTest::newRow("own list") << TaskScope::list(QUuid()) << true << std::optional<QString>();
        QTest::newRow("my day, no list") << TaskScope::today() << false << std::optional(u"Tasks"_qs);
        QTest::newRow("important, list") << TaskScope::important() << true << std::optional(u"Home"_qs);
        QTest::newRow("upcoming, list") << TaskScope::upcoming() << true << std::optional(u"Home"_qs);
        QTest::newRow("tag, no list") << TaskScope::tag(u"x"_qs) << false << std::optional(u"Tasks"_qs);
    }
    void rowListName()
    {
        QFETCH(TaskScope, scope);
        QFETCH(bool, inList);
        QFETCH(std::optional<QString>, listName);
        TodoTask *task = f().task(u"Call #mum about https://example.com"_qs, 1, inList ? f().list(u"Home"_qs) : nullptr);
        task->setDueDate(BoardFixture::day(1));
        task->setReminderDate(BoardFixture::day(1, 9));
        task->setNoteMarkerID(u"M1"_qs);
        task->setRepeatRule(RepeatRule::weekly);
        const TaskCardData row = TaskRowActions::rowData(*task, scope, workspace(), Qt::red, f().now(), calendar());
        QCOMPARE(row.listName, listName);
        // The due date is day(1) while the fixture's clock has not been moved, hence "tomorrow".
        QCOMPARE(row.detail, std::optional(u"tomorrow"_qs));
        QCOMPARE(row.titleRuns.size(), 2);
        QVERIFY(row.hasReminder && row.hasNote && row.hasRepeat && !row.hasAttachment && !row.isDone);
        // The same task as a card: the list is named in every row of the table, even where the row
        // above left it out, and the due date is not spelled out.
        const TaskCardData card = TaskRowActions::cardData(*task, false, workspace(), Qt::red, f().now(), calendar());
        QCOMPARE(card.listName, std::optional(inList ? u"Home"_qs : u"Tasks"_qs));
        QCOMPARE(card.detail, std::optional<QString>());
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestTaskRowActions)
#include "tst_taskrowactions.moc"
