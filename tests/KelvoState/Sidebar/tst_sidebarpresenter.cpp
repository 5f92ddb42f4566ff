/*
 * Runs a SidebarPresenter against an in-test store built by SidebarFixture and checks what a user
 * would see and what a gesture leaves behind. A typical test creates groups, lists, tasks and
 * accounts, looks up a row by its key, hands that row to the presenter (activate, menu, drop,
 * commitRename), then compares the rendered outline, the records or the workspace state with
 * literal expectations. Rows and menus are held as values across store changes, so several tests
 * use them after their record is gone. Where a test calls settle(), it does so before reading rows
 * that depend on the change just made.
 */
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSSidebarTint.h"
#include "KelvoState/Sidebar/NewItemMenu.h"
#include "KelvoState/Sidebar/SidebarCollapseState.h"
#include "KelvoState/Sidebar/SyncStatusPresentation.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/UuidString.h"
#include "SidebarFixture.h"

#include <QMimeData>
#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::SidebarFixture;
using kelvo::test::choose;
using kelvo::test::titles;

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row,
// calling init() and cleanup() around every run. No test may therefore count on records left by
// another test or by an earlier row.
class TestSidebarPresenter : public QObject
{
    Q_OBJECT

private:
    // Built in init() and destroyed in cleanup(), so the references that f(), presenter() and
    // workspace() return are valid only while a test slot runs. None of them checks for null.
    std::unique_ptr<SidebarFixture> m_fixture;
    SidebarFixture &f() { return *m_fixture; }
    SidebarPresenter &presenter() { return f().presenter(); }
    WorkspaceState &workspace() { return f().workspace(); }

    // The outline down to the Notes section, which these tests leave alone.
    QStringList outline()
    {
        // Indexes into this result are used throughout: with My Week off, 0 to 3 are the smart
        // views, 4 is the Lists header and 5 is the first row below it. If no Notes header exists,
        // indexOf gives -1 and mid(0, -1) returns the whole outline.
        const QStringList all = f().outline();
        return all.mid(0, all.indexOf(u"# Notes"_qs));
    }

    QDateTime day(int offset) const { return SidebarFixture::fixedNow().addDays(offset); }

private Q_SLOTS:
    // Pins the default locale, so text that depends on it does not vary with the machine running
    // the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { m_fixture = std::make_unique<SidebarFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // ---- The drag format ------------------------------------------------

    void payloadCodec()
    {
        // The id is random, so the expected strings are built from it. Groups, lists, notebooks
        // and linked folders carry a prefix, while a record is the bare id; a payload without a
        // prefix is how the dispatch rows name a task.
        const QUuid id = QUuid::createUuid();
        const QString upper = uuidString(id);
        QCOMPARE(DragPayload::group(id), u"group:"_qs + upper);
        QCOMPARE(DragPayload::list(id), u"list:"_qs + upper);
        QCOMPARE(DragPayload::notebook(id), u"notebook:"_qs + upper);
        QCOMPARE(DragPayload::linkedFolder(id), u"linkedfolder:"_qs + upper);
        QCOMPARE(DragPayload::record(id), upper);

        // Our own drags carry the private type beside the text.
        std::unique_ptr<QMimeData> data(DragPayload::mimeData(DragPayload::list(id)));
        // mimeData() must put the same payload into the plain text, because read() compares the
        // private entry with that text to decide where the drag came from.
        QCOMPARE(data->text(), DragPayload::list(id));
        std::optional<DragPayload::Drop> read = DragPayload::read(data.get());
        QVERIFY(read && read->fromThisProgram);
        QCOMPARE(read->text, DragPayload::list(id));

        // Text from another program, and a private entry that does not match
        // the text, are judged as outside text.
        QMimeData outside;
        // The two leading blanks must survive reading: trimming here would turn foreign text into
        // a well-formed record id.
        outside.setText(u"  "_qs + upper);
        read = DragPayload::read(&outside);
        QVERIFY(read && !read->fromThisProgram);
        QCOMPARE(read->text, u"  "_qs + upper); // not trimmed
        // The private entry now holds the bare id while the text still starts with two blanks. The
        // two differ, so the mere presence of the private type must not make the drag count as
        // ours.
        outside.setData(DragPayload::mimeType, upper.toUtf8());
        QVERIFY(!DragPayload::read(&outside)->fromThisProgram);

        // Data without any text and a null pointer both give an empty optional, which differs from
        // a drop that is present but came from elsewhere.
        QMimeData empty;
        QVERIFY(!DragPayload::read(&empty));
        QVERIFY(!DragPayload::read(nullptr));

        // The prefix match is case-sensitive and the rest comes back unchecked: "abc" is no valid
        // id, yet it is returned as it stands.
        QCOMPARE(DragPayload::afterPrefix(u"list:abc"_qs, DragPayload::listPrefix), std::optional(u"abc"_qs));
        QCOMPARE(DragPayload::afterPrefix(u"LIST:abc"_qs, DragPayload::listPrefix), std::nullopt);
    }

    // Each row: the target's key, the payload (with {name} standing for that
    // record's upper-case id), whether it came from this program, whether
    // the drop is taken, and what then holds. A refused drop must leave the
    // store and the pending moves exactly as they were.
    void dispatch_data()
    {
        // The effect column selects the check that dispatch() makes after a drop that is taken.
        // Refused rows leave it empty, except "gone", which tells dispatch() to delete L2 between
        // looking up the row and dropping on it.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("fromUs");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("effect");

        QTest::newRow("group on itself") << "group:{G2}" << "group:{G2}" << true << false << "";
        QTest::newRow("group before group") << "group:{G1}" << "group:{G2}" << true << true << "G2<G1";
        // G1 is local and MG belongs to the account "acc", so reordering across the two is
        // refused, although the same gesture between G1 and G2 is taken.
        QTest::newRow("group of an account on a local group") << "group:{G1}" << "group:{MG}" << true << false << "";
        QTest::newRow("list into group") << "group:{G2}" << "list:{L2}" << true << true << "L2 in G2";
        // L1 already sits in G1, so there is nothing to change and the drop counts as refused
        // rather than as a move without effect.
        QTest::newRow("list into its own group") << "group:{G1}" << "list:{L1}" << true << false << "";
        QTest::newRow("Microsoft list into local group") << "group:{G2}" << "list:{ML}" << true << false << "";
        QTest::newRow("task on group") << "group:{G1}" << "{T}" << true << false << "";
        QTest::newRow("group on list row") << "list:{L2}" << "group:{G1}" << true << false << "";
        // L2 starts outside any group with order 3, and L1 is in G1 with order 2. Dropping on L1
        // has to do two things: put L2 into G1 and give it an order below L1's.
        QTest::newRow("list before list") << "list:{L1}" << "list:{L2}" << true << true << "L2 in G1";
        QTest::newRow("list on itself") << "list:{L2}" << "list:{L2}" << true << false << "";
        // "LIST:" is not the list prefix, and the whole text is no record id either, so the
        // payload matches nothing.
        QTest::newRow("upper-case prefix") << "list:{L1}" << "LIST:{L2}" << true << false << "";
        QTest::newRow("task on list") << "list:{L2}" << "{T}" << true << true << "T in L2";
        // The id itself may be in either case, unlike the prefix in the row above. {t} expands to
        // the lower-case form of T's id.
        QTest::newRow("lower-case task id") << "list:{L2}" << "{t}" << true << true << "T in L2";
        // Only the inner {T} is replaced, so the payload becomes the id inside one pair of braces.
        // QUuid can parse that form, but the drop must still refuse it.
        QTest::newRow("task with braces") << "list:{L2}" << "{{T}}" << true << false << "";
        // Target and payload are the same as in "task on list", which is taken; the origin flag
        // alone turns this one into a refusal.
        QTest::newRow("task from outside") << "list:{L2}" << "{T}" << false << false << "";
        // Moving a task between the local store and an account is not done at once: the drop is
        // taken, but it only records a pending source move and leaves the task in its list.
        QTest::newRow("local task on Microsoft list") << "list:{ML}" << "{T}" << true << true << "pending";
        // MT and FL belong to the same account, so this refusal comes from the kind of list and
        // not from a change of account.
        QTest::newRow("task on flagged e-mail list") << "list:{FL}" << "{MT}" << true << false << "";
        QTest::newRow("task on My Day") << "smart:today" << "{T}" << true << true << "T planned";
        QTest::newRow("list on My Day") << "smart:today" << "list:{L2}" << true << false << "";
        QTest::newRow("local task on Tasks") << "smart:inbox" << "{T}" << true << true << "T in inbox";
        QTest::newRow("Microsoft task on Tasks") << "smart:inbox" << "{MT}" << true << true << "pending";
        QTest::newRow("task on Important") << "smart:important" << "{T}" << true << false << "";
        QTest::newRow("list whose row is gone") << "list:{L2}" << "{T}" << true << false << "gone";
    }
    void dispatch()
    {
        QFETCH(QString, target);
        QFETCH(QString, payload);
        QFETCH(bool, fromUs);
        QFETCH(bool, taken);
        QFETCH(QString, effect);

        // Every group and list gets a different manual order, so the "before" checks below can use
        // a strict less-than.
        ListGroup *g1 = f().group(u"G1"_qs, 0);
        ListGroup *g2 = f().group(u"G2"_qs, 1);
        TaskList *l1 = f().list(u"L1"_qs, 2, g1);
        TaskList *l2 = f().list(u"L2"_qs, 3);
        f().account(u"acc"_qs, u"ann@example.com"_qs);
        ListGroup *mg = f().group(u"MG"_qs, 4, u"acc"_qs);
        TaskList *ml = f().list(u"ML"_qs, 5, mg, u"acc"_qs);
        TaskList *fl = f().list(u"FL"_qs, 6, nullptr, u"acc"_qs);
        // This well-known name is the one thing that sets FL apart from an ordinary list of the
        // account.
        fl->setGraphWellKnownName(u"flaggedEmails"_qs);
        TodoTask *t = f().task(u"T"_qs, l1);
        TodoTask *mt = f().task(u"MT"_qs, ml);
        // Saves the setup first, so that the final hasChanges() check speaks about the drop and
        // not about the records made here.
        f().commit();

        const QHash<QString, QUuid> ids { { u"G1"_qs, g1->id() }, { u"G2"_qs, g2->id() }, { u"L1"_qs, l1->id() },
            { u"L2"_qs, l2->id() }, { u"MG"_qs, mg->id() }, { u"ML"_qs, ml->id() }, { u"FL"_qs, fl->id() },
            { u"T"_qs, t->id() }, { u"MT"_qs, mt->id() } };
        // Replaces {T} by the upper-case id and {t} by the lower-case one. The braces are part of
        // the match, so the order in which the hash is walked does not matter for similar names:
        // {T} is not found inside {MT}.
        auto expand = [&ids](QString text) {
            for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
                text.replace(u'{' + it.key() + u'}', uuidString(it.value()));
                text.replace(u'{' + it.key().toLower() + u'}', uuidString(it.value()).toLower());
            }
            return text;
        };
        // Yields ten strings: three groups with their order, four lists with order and group, two
        // tasks with list and planned mark, and last the pending state. The "pending" check relies
        // on this layout, so a new entry must go before the last one and the count of 9 below must
        // grow with it.
        auto snapshot = [&] {
            QStringList state;
            for (const ListGroup *group : { g1, g2, mg })
                state.append(group->name() + u'=' + QString::number(group->manualOrder()));
            for (const TaskList *list : { l1, l2, ml, fl })
                state.append(list->name() + u'=' + QString::number(list->manualOrder()) + u'@'
                    + (list->group() ? list->group()->name() : u"-"_qs));
            for (const TodoTask *task : { t, mt })
                state.append(task->title() + u'@' + (task->list() ? task->list()->name() : u"-"_qs)
                    + (task->plannedFor() ? u" planned"_qs : QString()));
            state.append(workspace().pendingSourceMove() ? u"pending"_qs : u"none"_qs);
            return state;
        };

        // The row is taken before the deletion below, which imitates a sidebar that still shows a
        // list when the store has already lost it.
        const SidebarEntry row = f().entry(expand(target));
        if (effect == u"gone") {
            workspace().context().deleteRecord(l2);
            f().commit();
        }
        // Taken after the deletion, so the comparison covers the drop alone. It also reads L2 in
        // the "gone" row, so a deleted record has to stay readable here after the commit.
        const QStringList before = snapshot();
        QCOMPARE(presenter().drop(row, { expand(payload), fromUs }), taken);
        // The return value and the state are checked separately: a drop that reports refusal but
        // has already changed an order or a list fails here.
        if (!taken) {
            QCOMPARE(snapshot(), before);
            return;
        }
        // An effect text without a branch fails the test, so a misspelt row cannot pass unnoticed.
        // For "pending", the first nine snapshot entries must be unchanged, which shows that the
        // task has not moved yet.
        if (effect == u"G2<G1")
            QVERIFY(g2->manualOrder() < g1->manualOrder());
        else if (effect == u"L2 in G2")
            QCOMPARE(l2->group(), g2);
        else if (effect == u"L2 in G1")
            QVERIFY(l2->group() == g1 && l2->manualOrder() < l1->manualOrder());
        else if (effect == u"T in L2")
            QCOMPARE(t->list(), l2);
        else if (effect == u"T in inbox")
            QCOMPARE(t->list(), nullptr);
        else if (effect == u"T planned")
            QCOMPARE(t->plannedFor(), Calendar::current().startOfDay(SidebarFixture::fixedNow()));
        else if (effect == u"pending")
            QVERIFY(workspace().pendingSourceMove() && snapshot().mid(0, 9) == before.mid(0, 9));
        else
            QFAIL("unknown effect");
        QVERIFY(!workspace().context().hasChanges()); // the drop saved
    }

    // ---- Smart views ----------------------------------------------------

    void smartRows()
    {
        // My Week is off in a fresh fixture. Switching it on must insert its row second and leave
        // the others in their order.
        QCOMPARE(f().keys().mid(0, 4),
            QStringList({ u"smart:today"_qs, u"smart:inbox"_qs, u"smart:important"_qs, u"smart:upcoming"_qs }));
        f().settings().setShowsMyWeek(true);
        QCOMPARE(f().keys().mid(0, 5),
            QStringList({ u"smart:today"_qs, u"smart:week"_qs, u"smart:inbox"_qs, u"smart:important"_qs,
                u"smart:upcoming"_qs }));
        // The star marks the selected row, so this also pins My Day as the initial selection.
        QCOMPARE(outline().mid(0, 5),
            QStringList({ u"My Day *"_qs, u"My Week"_qs, u"Tasks"_qs, u"Important"_qs, u"Upcoming"_qs }));
        QVERIFY(f().entry(u"smart:today"_qs).acceptsDrops && f().entry(u"smart:inbox"_qs).acceptsDrops);
        QVERIFY(!f().entry(u"smart:week"_qs).acceptsDrops && !f().entry(u"smart:upcoming"_qs).acceptsDrops);
        QCOMPARE(f().entry(u"smart:today"_qs).row.iconColor, std::optional(DSPalette::orange()));

        // A click selects the view; turning My Week off leaves the selection alone.
        presenter().activate(f().entry(u"smart:week"_qs));
        // The selection has to outlive the row that set it: after the setting is turned off no
        // smart:week row exists, yet the workspace still shows that view.
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::week()));
        f().settings().setShowsMyWeek(false);
        QVERIFY(!f().keys().contains(u"smart:week"_qs));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::week()));

        // With colouring off, no entry of any kind may carry an icon colour, so the loop walks all
        // rows and not just the smart views.
        f().settings().setSidebarColored(false);
        for (const SidebarEntry &entry : presenter().entries())
            QVERIFY(!entry.row.iconColor);
    }

    // Each row: a task's due and planned day (offset from today, "" for
    // none), completed, in the Trash, in a list, important; and the counts
    // of My Day, Tasks and Important it gives.
    void counts_data()
    {
        // The expected numbers stand in the order My Day, Tasks, Important. Days are kept as text
        // so that an empty string can mean "no date", which an int could not tell from an offset
        // of 0, today.
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("planned");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QList<int>>("expected");

        // Tasks counts an open task that has no list, whatever its dates are, which is why the
        // middle number stays 1 in the rows that differ only by date.
        QTest::newRow("nothing") << "" << "" << "" << QList { 0, 1, 0 };
        QTest::newRow("due today") << "0" << "" << "" << QList { 1, 1, 0 };
        // Either date is enough for My Day: the due date is today, so planning the task for
        // tomorrow does not take it out.
        QTest::newRow("due today, planned tomorrow") << "0" << "1" << "" << QList { 1, 1, 0 };
        QTest::newRow("planned today") << "" << "0" << "" << QList { 1, 1, 0 };
        // My Day asks for the very day, not for "today or earlier". A task due yesterday counts
        // there only if it is also planned for today, as the next row shows.
        QTest::newRow("overdue") << "-1" << "" << "" << QList { 0, 1, 0 };
        QTest::newRow("overdue, planned today") << "-1" << "0" << "" << QList { 1, 1, 0 };
        QTest::newRow("planned yesterday") << "" << "-1" << "" << QList { 0, 1, 0 };
        QTest::newRow("completed, due today") << "0" << "" << "completed" << QList { 0, 0, 0 };
        // The Trash overrides everything else: the due date would give My Day a 1 and the flag
        // would give Important a 1, but all three stay 0.
        QTest::newRow("in the Trash") << "0" << "" << "trashed important" << QList { 0, 0, 0 };
        QTest::newRow("important in a list") << "" << "" << "list important" << QList { 0, 0, 1 };
        // The counts are not exclusive: one task without a list adds to both Tasks and Important,
        // while the row above loses the Tasks count because of its list.
        QTest::newRow("important in no list") << "" << "" << "important" << QList { 0, 1, 1 };
        QTest::newRow("in a Microsoft list") << "" << "" << "microsoft" << QList { 0, 0, 0 };
    }
    void counts()
    {
        QFETCH(QString, due);
        QFETCH(QString, planned);
        QFETCH(QString, flags);
        QFETCH(QList<int>, expected);

        TaskList *list = f().list(u"Home"_qs, 0);
        TaskList *remote = f().list(u"Remote"_qs, 1, nullptr, u"acc"_qs);
        // "microsoft" wins over "list", and with neither flag the task has no list, which is what
        // puts it under Tasks.
        TodoTask *task = f().task(u"Task"_qs,
            flags.contains(u"microsoft") ? remote : (flags.contains(u"list") ? list : nullptr));
        // At 23:30 a day's end is near: "today" must still be the calendar day.
        f().setNow(QDateTime(QDate(2024, 5, 15), QTime(23, 30), QTimeZone::utc()));
        // Day offsets start from noon and not from the current 23:30. A planned offset of -1 gives
        // 14 May at 12:00, so planned dates carry a time of day while due dates are cut to the
        // start of their day; the counts must handle both.
        const QDateTime midday = QDateTime(QDate(2024, 5, 15), QTime(12, 0), QTimeZone::utc());
        if (!due.isEmpty())
            task->setDueDate(Calendar::current().startOfDay(midday.addDays(due.toInt())));
        if (!planned.isEmpty())
            task->setPlannedFor(midday.addDays(planned.toInt()));
        task->setIsCompleted(flags.contains(u"completed"));
        task->setIsImportant(flags.contains(u"important"));
        if (flags.contains(u"trashed"))
            task->setDeletedAt(midday);

        // Nothing has been committed at this point, so the counts have to include unsaved records.
        const SidebarCounts &counts = presenter().counts();
        QCOMPARE(QList<int>({ int(counts.myDay), int(counts.inbox), int(counts.important) }), expected);
        // No count shows as a number 0.
        QCOMPARE(f().entry(u"smart:today"_qs).row.count, SidebarCounts::shown(expected[0]));
        QCOMPARE(f().entry(u"smart:inbox"_qs).row.count, SidebarCounts::shown(expected[1]));
        QCOMPARE(f().entry(u"smart:important"_qs).row.count, SidebarCounts::shown(expected[2]));
    }

    // Counts follow the store without any action of the sidebar.
    void countsFollowTheStore()
    {
        // The task starts out completed, which keeps My Day at 0 despite the due date. Clearing
        // the flag is then the single change that can raise the count.
        TodoTask *task = f().task(u"Due"_qs);
        task->setDueDate(Calendar::current().startOfDay(f().now()));
        task->setIsCompleted(true);
        f().commit();
        QCOMPARE(presenter().counts().myDay, 0);
        const QStringList keys = f().keys();
        // Attached after the entries have been read, so signals from building the setup are not
        // counted.
        QSignalSpy rebuilt(&presenter(), &SidebarPresenter::entriesChanged);
        task->setIsCompleted(false);
        // The change is left uncommitted. After settling, exactly one rebuild must have been
        // announced, and the keys must be the same because only a number changed.
        f().settle();
        QCOMPARE(presenter().counts().myDay, 1);
        QCOMPARE(rebuilt.size(), 1);
        QCOMPARE(f().keys(), keys);
    }

    // ---- Lists section and account sections ------------------------------

    void emptyStore()
    {
        // The Lists section and its add row appear even when there is nothing to list, unlike an
        // account section, which is left out when it is empty.
        QCOMPARE(outline().mid(4), QStringList({ u"# Lists"_qs, u"+ New list"_qs }));
        const SidebarEntry &add = f().entry(u"add:lists"_qs);
        QCOMPARE(add.extras.size(), 1);
        QCOMPARE(add.extras[0].icon, u"folder.badge.plus"_qs);
        QCOMPARE(add.extras[0].help, u"New group"_qs);
        // The add row's context menu offers the same action as its extra button.
        QCOMPARE(titles(presenter().menu(add)), QStringList { u"New Group"_qs });
    }

    void listsAndAccounts()
    {
        // The group has order 5 and the loose list has order 1, yet the group is expected first:
        // groups precede ungrouped lists, and the manual order sorts within each kind.
        ListGroup *late = f().group(u"Late group"_qs, 5);
        f().list(u"Early list"_qs, 1);
        TaskList *grouped = f().list(u"Grouped"_qs, 7, late);
        f().task(u"open 1"_qs, grouped);
        f().task(u"open 2"_qs, grouped);
        f().task(u"open 3"_qs, grouped);
        f().task(u"done"_qs, grouped)->setIsCompleted(true);
        f().task(u"trashed"_qs, grouped)->setDeletedAt(f().now());
        // A list with nothing open shows no number at all, where Grouped shows 3 because its
        // completed and trashed tasks are left out.
        TaskList *onlyDone = f().list(u"Only done"_qs, 2);
        f().task(u"done too"_qs, onlyDone)->setIsCompleted(true);

        // Created out of order on purpose: sections follow the last argument, so Ann (1) comes
        // before Bea (2). The third account owns no group or list and must not get a section.
        f().account(u"acc-b"_qs, u"bea@example.com"_qs, 2);
        f().account(u"acc-a"_qs, u"ann@example.com"_qs, 1);
        f().account(u"acc-empty"_qs, u"empty@example.com"_qs, 3);
        ListGroup *g = f().group(u"G"_qs, 10, u"acc-a"_qs);
        // B is created before A but has the higher order, 12 against 11, so the expected outline
        // lists A first.
        f().list(u"B"_qs, 12, g, u"acc-a"_qs);
        f().list(u"A"_qs, 11, g, u"acc-a"_qs);
        f().list(u"C"_qs, 13, nullptr, u"acc-a"_qs);
        f().list(u"Bea's"_qs, 14, nullptr, u"acc-b"_qs);
        // No account record exists for this id. The list still has to be reachable, so it lands in
        // a last section with a general title and without an add row.
        f().list(u"Orphan"_qs, 15, nullptr, u"acc-gone"_qs);
        f().list(u"Lost"_qs, 16, g); // a local list in an account's group shows nowhere
        f().commit();

        // In this notation [-] is an unfolded group, [+] a folded row, a number in brackets the
        // open tasks, two leading blanks a list inside a group, and a tilde follows the lists that
        // belong to an account.
        QCOMPARE(outline().mid(4),
            QStringList({
                u"# Lists"_qs,
                u"Late group [-]"_qs,
                u"  Grouped (3)"_qs,
                u"Early list"_qs,
                u"Only done"_qs,
                u"+ New list"_qs,
                u"# Lists — ann@example.com"_qs,
                u"G [-]"_qs,
                u"  A ~"_qs,
                u"  B ~"_qs,
                u"C ~"_qs,
                u"+ New list"_qs,
                u"# Lists — bea@example.com"_qs,
                u"Bea's ~"_qs,
                u"+ New list"_qs,
                u"# Lists — Microsoft"_qs,
                u"Orphan ~"_qs,
            }));
        QCOMPARE(f().entry(u"add:account:acc-a"_qs).accountID, u"acc-a"_qs);

        // Folding: the Lists section, a group, an account; the keys are
        // written to the defaults.
        presenter().activate(f().entry(u"group:"_qs + uuidString(late->id())));
        presenter().activate(f().entry(u"header:account:acc-b"_qs));
        // Folding the group hides Grouped but keeps the group's own row; folding an account keeps
        // its header, which now carries the [+].
        QCOMPARE(outline().mid(4, 4),
            QStringList({ u"# Lists"_qs, u"Late group [+]"_qs, u"Early list"_qs, u"Only done"_qs }));
        QVERIFY(outline().contains(u"# Lists — bea@example.com [+]"_qs));
        QVERIFY(!outline().contains(u"Bea's ~"_qs));
        presenter().activate(f().entry(u"header:lists"_qs));
        // The folded Lists header is followed directly by Ann's section, so the add row is hidden
        // along with the groups and lists.
        QCOMPARE(outline().mid(4, 2), QStringList({ u"# Lists [+]"_qs, u"# Lists — ann@example.com"_qs }));
        // Accounts are stored under their account id and groups under their upper-case record id,
        // each in a text list of its own.
        QCOMPARE(workspace().defaults().textListValue(SidebarCollapseState::accountsKey),
            QStringList { u"acc-b"_qs });
        QCOMPARE(workspace().defaults().textListValue(SidebarCollapseState::groupsKey),
            QStringList { uuidString(late->id()) });

        // A group that is deleted keeps its key.
        workspace().context().deleteRecord(late);
        f().commit();
        QCOMPARE(workspace().defaults().textListValue(SidebarCollapseState::groupsKey),
            QStringList { uuidString(late->id()) });
    }

    void selectingAListSelectsItsTasks()
    {
        TaskList *home = f().list(u"Home"_qs, 0);
        f().commit();
        presenter().activate(f().entry(u"list:"_qs + uuidString(home->id())));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(home->id())));
        // There is one selection for smart views and lists alike, so the star has to leave My Day
        // when it appears on Home.
        QVERIFY(outline().contains(u"Home *"_qs));
        QVERIFY(!outline().contains(u"My Day *"_qs));
    }

    void tints()
    {
        ListGroup *group = f().group(u"G"_qs, 0);
        TaskList *inner = f().list(u"Inner"_qs, 1, group);
        TaskList *outer = f().list(u"Outer"_qs, 2);
        // An unknown tint id must fall back to mint instead of leaving the rows without a colour.
        f().settings().setSidebarListsTintID(u"no such tint"_qs);
        auto colorOf = [this](const QString &prefix, const QUuid &id) {
            return f().entry(prefix + uuidString(id)).row.iconColor;
        };
        // Depth picks the shade: groups and lists outside a group use the root colour, and a list
        // inside a group uses the child colour.
        QCOMPARE(colorOf(u"group:"_qs, group->id()), std::optional(DSSidebarTint::mint().root()));
        QCOMPARE(colorOf(u"list:"_qs, inner->id()), std::optional(DSSidebarTint::mint().child()));
        QCOMPARE(colorOf(u"list:"_qs, outer->id()), std::optional(DSSidebarTint::mint().root()));
        f().settings().setSidebarListsTintID(u"coral"_qs);
        QCOMPARE(colorOf(u"list:"_qs, outer->id()), std::optional(DSSidebarTint::coral().root()));
        f().settings().setSidebarColored(false);
        QCOMPARE(colorOf(u"group:"_qs, group->id()), std::nullopt);
        QCOMPARE(colorOf(u"list:"_qs, inner->id()), std::nullopt);
        // Turning colours off must not take the icon away.
        QCOMPARE(f().entry(u"group:"_qs + uuidString(group->id())).row.icon, u"folder"_qs);
    }

    // ---- Menus ----------------------------------------------------------

    void groupMenu()
    {
        ListGroup *group = f().group(u"Trips"_qs, 0);
        TaskList *inside = f().list(u"Packing"_qs, 1, group);
        f().commit();
        // Both the row and its menu are kept for the whole test, and each later choice must act on
        // the group as it then is.
        const SidebarEntry row = f().entry(u"group:"_qs + uuidString(group->id()));
        const QList<SidebarMenuItem> menu = presenter().menu(row);
        QCOMPARE(titles(menu),
            QStringList({ u"Rename Group"_qs, u"Change Icon…"_qs, u"New List in Group"_qs, u"---"_qs,
                u"Ungroup Lists"_qs }));

        // The menu item only asks for the picker through a signal. The chosen icon comes back in a
        // separate setIcon() call, which identifies the group by its id.
        QSignalSpy picker(&presenter(), &SidebarPresenter::iconPickerRequested);
        choose(menu, u"Change Icon…"_qs);
        QCOMPARE(picker.size(), 1);
        presenter().setIcon(group->id(), u"airplane"_qs);
        f().settle();
        QCOMPARE(f().entry(row.key).row.icon, u"airplane"_qs);

        choose(menu, u"Rename Group"_qs);
        QCOMPARE(outline()[5], u"> Trips"_qs);
        // The rename row exists only while the group is the one being renamed, so it is looked up
        // after choosing the menu item. Blanks around the typed name are dropped.
        presenter().commitRename(f().entry(u"rename:"_qs + uuidString(group->id())), u"  Travel  "_qs);
        QCOMPARE(group->name(), u"Travel"_qs);
        QCOMPARE(workspace().renamingItemID(), std::nullopt);

        // Ungrouping deletes the group but not its list, which keeps its manual order of 1 and
        // moves up to the top level.
        choose(menu, u"Ungroup Lists"_qs);
        f().settle();
        QVERIFY(group->isDeleted());
        QCOMPARE(inside->group(), nullptr);
        QCOMPARE(inside->manualOrder(), 1);
        QCOMPARE(outline().mid(4), QStringList({ u"# Lists"_qs, u"Packing"_qs, u"+ New list"_qs }));
        // The menu of a group that is gone does nothing.
        choose(menu, u"New List in Group"_qs);
        // Packing is the only list left in the store; a second one would mean that the stale menu
        // had created a list for a deleted group.
        QCOMPARE(workspace().context().fetch<TaskList>().size(), 1);
    }

    void groupMenuNewList()
    {
        f().account(u"acc"_qs, u"ann@example.com"_qs);
        ListGroup *remote = f().group(u"Remote"_qs, 0, u"acc"_qs);
        f().commit();
        // The new list must take over the group's account. A local list in an account's group
        // shows nowhere, as the Lost list in listsAndAccounts() proves.
        choose(presenter().menu(f().entry(u"group:"_qs + uuidString(remote->id()))), u"New List in Group"_qs);
        const QList<TaskList *> lists = workspace().context().fetch<TaskList>();
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists[0]->graphAccountID(), std::optional(u"acc"_qs));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(lists[0]->id())));
        QCOMPARE(workspace().renamingItemID(), std::optional(lists[0]->id()));
        f().settle();
        // The indent shows that the list really is in the group, and the > shows that it opened as
        // a rename field with the placeholder name.
        QVERIFY(outline().contains(u"  > Untitled list"_qs));
    }

    void listMenu()
    {
        ListGroup *a = f().group(u"A"_qs, 0);
        ListGroup *b = f().group(u"B"_qs, 1);
        f().group(u"Remote group"_qs, 2, u"acc"_qs);
        TaskList *list = f().list(u"Chores"_qs, 5, a);
        TaskList *defaultList = f().list(u"Tasks"_qs, 6, nullptr, u"acc"_qs);
        // The account's default list can be neither renamed nor deleted, so its menu holds just
        // the group choices. It is in no group either, so there is nothing to remove it from.
        defaultList->setGraphWellKnownName(u"defaultList"_qs);
        f().commit();
        const QString key = u"list:"_qs + uuidString(list->id());
        // The list is in A, so the submenu leaves A out and offers B together with the way out of
        // the group.
        const QList<SidebarMenuItem> menu = presenter().menu(f().entry(key));
        // Groups of another account are not offered: the list would vanish.
        QCOMPARE(titles(menu),
            QStringList({ u"Rename List"_qs, u"Move to Group > [B, ---, Remove from Group]"_qs, u"---"_qs,
                u"Delete List"_qs }));
        QVERIFY(menu.last().destructive);
        QCOMPARE(titles(presenter().menu(f().entry(u"list:"_qs + uuidString(defaultList->id())))),
            QStringList({ u"Move to Group > [Remote group]"_qs }));

        choose(menu, u"Move to Group > B"_qs);
        QCOMPARE(list->group(), b);
        // Moving through the menu changes the group and not the order, unlike a drop on another
        // list, which also places the list.
        QCOMPARE(list->manualOrder(), 5);
        choose(menu, u"Move to Group > Remove from Group"_qs);
        QCOMPARE(list->group(), nullptr);

        // Deleting from the menu waits for confirmation: it stores a pending deletion, whose id is
        // "list-" plus the record id, and the record itself stays.
        choose(menu, u"Delete List"_qs);
        QVERIFY(workspace().pendingDeletion());
        QCOMPARE(workspace().pendingDeletion()->id(), u"list-"_qs + uuidString(list->id()));
        QVERIFY(!list->isDeleted());

        // A list that is gone while its menu is open: every item does nothing.
        workspace().setPendingDeletion(std::nullopt);
        workspace().context().deleteRecord(list);
        f().commit();
        choose(menu, u"Move to Group > B"_qs);
        choose(menu, u"Rename List"_qs);
        // The pending deletion was cleared above, so one found after this call could only come
        // from the stale menu. No unsaved change may remain either.
        choose(menu, u"Delete List"_qs);
        QCOMPARE(workspace().renamingItemID(), std::nullopt);
        QVERIFY(!workspace().pendingDeletion());
        QVERIFY(!workspace().context().hasChanges());

        TaskList *alone = f().list(u"Alone"_qs, 9);
        f().commit();
        // With no groups left and the list in none, the submenu would be empty, so the whole item
        // has to disappear.
        for (ListGroup *group : workspace().context().fetch<ListGroup>())
            workspace().context().deleteRecord(group);
        f().commit();
        QCOMPARE(titles(presenter().menu(f().entry(u"list:"_qs + uuidString(alone->id())))),
            QStringList({ u"Rename List"_qs, u"---"_qs, u"Delete List"_qs }));
    }

    // ---- Creating -------------------------------------------------------

    void createActions()
    {
        // The highest order in the store is 4, from a local list, while the account's own list has
        // 2. The orders 5, 6 and 7 expected below come from one numbering shared by groups and
        // lists, local and account alike.
        f().list(u"Existing"_qs, 4);
        f().account(u"acc"_qs, u"ann@example.com"_qs);
        f().list(u"Remote"_qs, 2, nullptr, u"acc"_qs);
        f().commit();
        const WorkspaceSelection before = workspace().selection();

        // Extra 0 of an add row creates a group. A group has no tasks to show, so the selection
        // must stay, whereas the list created further down becomes the selection.
        presenter().activateExtra(f().entry(u"add:lists"_qs), 0);
        f().settle();
        const QList<ListGroup *> groups = workspace().context().fetch<ListGroup>();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0]->name(), u"Untitled group"_qs);
        QCOMPARE(groups[0]->manualOrder(), 5);
        QCOMPARE(workspace().selection(), before);
        QCOMPARE(outline()[5], u"> Untitled group"_qs);

        presenter().activate(f().entry(u"add:lists"_qs));
        // A newly created item is found through the id being renamed, so dereferencing the
        // optional depends on creation having started a rename.
        TaskList *created = workspace().fetchList(*workspace().renamingItemID());
        QVERIFY(created && !created->graphAccountID());
        QCOMPARE(created->manualOrder(), 6);
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(created->id())));

        presenter().activateExtra(f().entry(u"add:account:acc"_qs), 0);
        f().settle();
        ListGroup *remoteGroup = workspace().fetchGroup(*workspace().renamingItemID());
        QCOMPARE(remoteGroup->graphAccountID(), std::optional(u"acc"_qs));
        // This is 7 and not 3: the account's own highest order does not count, only the highest in
        // the whole store.
        QCOMPARE(remoteGroup->manualOrder(), 7);
        const QStringList shown = outline();
        // The new group stands above Remote although its order is 7 against 2, the same rule of
        // groups first that the local section follows.
        QCOMPARE(shown.mid(shown.indexOf(u"# Lists — ann@example.com"_qs)),
            QStringList({ u"# Lists — ann@example.com"_qs, u"> Untitled group"_qs, u"Remote ~"_qs,
                u"+ New list"_qs }));

        presenter().activate(f().entry(u"add:account:acc"_qs));
        TaskList *remoteList = workspace().fetchList(*workspace().renamingItemID());
        QCOMPARE(remoteList->graphAccountID(), std::optional(u"acc"_qs));
        // The kind of source follows from the account id given to the list, so the two must agree
        // on a new list.
        QCOMPARE(remoteList->source(), TaskSourceKind::microsoft);
    }

    // A rename field keeps its identity while the store changes around it.
    void renameFieldKeepsItsKey()
    {
        TaskList *list = f().list(u"Old"_qs, 0);
        f().commit();
        // Renaming replaces the list's row by an entry with its own key, made of "rename:" and the
        // id. The key depends on nothing that can change while the user types.
        workspace().setRenamingItemID(list->id());
        const QString key = u"rename:"_qs + uuidString(list->id());
        QCOMPARE(f().entry(key).text, u"Old"_qs);
        // Adds a task to the very list being renamed, so its row has reason to change while the
        // field is open.
        f().task(u"background"_qs, list);
        f().commit();
        f().settle();
        QCOMPARE(f().entry(key).kind, SidebarEntry::Kind::renameField);
        // An empty name is no error: it ends the rename and keeps the old name, after which the
        // ordinary list row is back.
        presenter().commitRename(f().entry(key), QString());
        QCOMPARE(list->name(), u"Old"_qs);
        QCOMPARE(workspace().renamingItemID(), std::nullopt);
        QCOMPARE(f().entry(u"list:"_qs + uuidString(list->id())).row.label, u"Old"_qs);
    }

    // ---- Footer and toolbar ---------------------------------------------

    void syncStatus_data()
    {
        // The enum travels as an int and is cast back in syncStatus(), which spares registering it
        // with Qt's meta-type system.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected"); // icon, word, detail, error
        using Kind = SyncMonitor::Status::Kind;
        QTest::newRow("local only") << int(Kind::localOnly)
                                    << QStringList { u"externaldrive"_qs, u"On this Mac"_qs,
                                           u"iCloud sync is off — your tasks and notes stay on this computer."_qs,
                                           u"no"_qs };
        QTest::newRow("idle") << int(Kind::idle)
                              << QStringList { u"checkmark.icloud"_qs, u"Synced"_qs,
                                     u"All changes are synced with iCloud."_qs, u"no"_qs };
        QTest::newRow("syncing") << int(Kind::syncing)
                                 << QStringList { u"arrow.triangle.2.circlepath.icloud"_qs, u"Syncing…"_qs,
                                        u"Syncing your changes with iCloud…"_qs, u"no"_qs };
        QTest::newRow("error") << int(Kind::error)
                               << QStringList { u"exclamationmark.icloud"_qs, u"Sync issue"_qs,
                                      u"The server said no. Twice."_qs, u"yes"_qs };
    }
    void syncStatus()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        // The message is set for every kind, but only the error row expects to see it, so this
        // also checks that the other kinds do not leak it into their detail text.
        const SyncMonitor::Status status { SyncMonitor::Status::Kind(kind), u"The server said no. Twice."_qs };
        const SyncStatusPresentation shown = SyncStatusPresentation::of(status, u"On this Mac"_qs);
        QCOMPARE(QStringList({ shown.icon, shown.word, shown.detail, shown.isError ? u"yes"_qs : u"no"_qs }),
            expected);
    }

    void newItemMenu()
    {
        // These items are built from the workspace alone, without the presenter or a row, so each
        // choice below is checked through workspace state and its signals.
        const QList<SidebarMenuItem> items = NewItemMenu::items(workspace());
        QCOMPARE(titles(items),
            QStringList({ u"New Task"_qs, u"New Note"_qs, u"---"_qs, u"New List"_qs, u"New Group"_qs, u"---"_qs,
                u"Link Folder…"_qs }));

        // New Group twice: consecutive orders, renaming the newest, nothing selected.
        for (qint64 order = 0; order < 5; ++order)
            f().list(u"L"_qs, order);
        f().commit();
        const WorkspaceSelection before = workspace().selection();
        choose(items, u"New Group"_qs);
        choose(items, u"New Group"_qs);
        QList<qint64> orders;
        for (const ListGroup *group : workspace().context().fetch<ListGroup>()) {
            QCOMPARE(group->name(), u"Untitled group"_qs);
            orders.append(group->manualOrder());
        }
        // The five lists hold orders 0 to 4, so the first group gets 5. The second must take the
        // first into account, although nothing was committed in between, and gets 6. The
        // comparison also depends on fetch() returning them in that order.
        QCOMPARE(orders, QList<qint64>({ 5, 6 }));
        QCOMPARE(workspace().selection(), before);

        // Link Folder… replaces a pending request with the folder request,
        // whose choice is asked to be linked.
        QSignalSpy linked(&workspace(), &WorkspaceState::linkFolderRequested);
        workspace().setFilePickerRequest(WorkspaceState::FilePickerRequest { { u"image/png"_qs }, {} });
        workspace().setFilePickerPresented(true);
        // Attached after the picker was marked as presented, so a count of 0 means that the flag
        // never changed while the request behind it was swapped.
        QSignalSpy presented(&workspace(), &WorkspaceState::filePickerPresentedChanged);
        choose(items, u"Link Folder…"_qs);
        QCOMPARE(presented.size(), 0);
        QVERIFY(workspace().isFilePickerPresented());
        QCOMPARE(workspace().filePickerRequest()->contentTypes, QStringList { u"inode/directory"_qs });
        // Calling onPick stands in for the user's choice. The request links nothing itself; it
        // passes the URL on through linkFolderRequested, exactly once and unchanged.
        workspace().filePickerRequest()->onPick(QUrl::fromLocalFile(u"/home/me/Notes"_qs));
        QCOMPARE(linked, QList<QVariantList> { { QUrl::fromLocalFile(u"/home/me/Notes"_qs) } });
    }
};

// Generates main() and runs the slots. The class is declared in a .cpp file, so its moc output has
// to be included here, after the declaration, or the Q_OBJECT parts would be missing at link time.
QTEST_MAIN(TestSidebarPresenter)
#include "tst_sidebarpresenter.moc"
