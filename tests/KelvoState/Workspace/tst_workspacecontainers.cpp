/*
 * Drives the workspace actions that create, order, rename and move lists, groups, notebooks and
 * notes. A test builds its records with the small helpers, calls an action and reads the result
 * back from the records or the ModelContext; many then check that no unsaved change is left, since
 * the actions save by themselves. Position is a number, manualOrder, and a move takes the dragged
 * record's id as text and the target as an object, and returns whether it did anything. Creating
 * an item also marks it as the one being renamed, and renaming that item clears the mark.
 */
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/UuidString.h"
#include "WorkspaceFixture.h"

#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::WorkspaceFixture;

namespace {

using Selection = WorkspaceState::Selection;

// Gives each record as "name=order", so that one comparison covers both the sequence and the exact
// numbers, such as "C=0", "A=1", "B=2". It sorts a copy, and records with equal numbers stay in
// the order they came in.
template<typename T>
QStringList namesByOrder(const QList<T *> &records)
{
    QList<T *> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const T *a, const T *b) { return a->manualOrder() < b->manualOrder(); });
    QStringList names;
    for (const T *record : sorted)
        names.append(record->name() + u'=' + QString::number(record->manualOrder()));
    return names;
}

} // namespace

class TestWorkspaceContainers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WorkspaceFixture> m_fixture;
    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    ModelContext &context() const { return m_fixture->context(); }

    // An empty account leaves the list's source and account untouched; any other text makes it a
    // Microsoft list of that account. The group is set without a check, so a test can build any
    // combination. Nothing is committed here.
    TaskList *list(const QString &name, qint64 order, ListGroup *group = nullptr, const QString &account = {})
    {
        TaskList *created = m_fixture->insert<TaskList>(name, order);
        created->setGroup(group);
        if (!account.isEmpty()) {
            created->setSource(TaskSourceKind::microsoft);
            created->setGraphAccountID(account);
        }
        return created;
    }

    ListGroup *group(const QString &name, qint64 order, const QString &account = {})
    {
        ListGroup *created = m_fixture->insert<ListGroup>(name, order);
        if (!account.isEmpty())
            created->setGraphAccountID(account);
        return created;
    }

    Notebook *notebook(const QString &name, qint64 order = 0, Notebook *parent = nullptr)
    {
        return m_fixture->notebook(name, order, parent);
    }

    // A null notebook makes a note that lies outside every notebook. The content comes before the
    // title in the insert call.
    Note *note(const QString &title, Notebook *in)
    {
        Note *created = m_fixture->insert<Note>(u"text"_qs, title);
        created->setNotebook(in);
        return created;
    }

private Q_SLOTS:
    // Names sort as in a file browser of this locale (the C locale compares
    // code units).
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // A new fixture for each test and each data row, so order numbers and fetched records start
    // from nothing.
    void init() { m_fixture = std::make_unique<WorkspaceFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void sidebarOrder()
    {
        // With no lists or groups the numbering starts at 0.
        QCOMPARE(workspace().nextSidebarOrder(), 0);
        workspace().createList();
        workspace().createGroup();
        // Lists and groups share one sequence in the sidebar: the list takes 0, so the group made
        // after it gets 1.
        QCOMPARE(context().fetch<TaskList>().first()->manualOrder(), 0);
        QCOMPARE(context().fetch<ListGroup>().first()->manualOrder(), 1);

        // Starts over with an empty store in the middle of the test; pointers from the first half
        // must not be used from here on.
        m_fixture = std::make_unique<WorkspaceFixture>();
        for (int order : { 0, 1, 2 })
            list(u"L"_qs + QString::number(order), order, nullptr, order == 2 ? u"account"_qs : QString());
        group(u"G0"_qs, 0);
        group(u"G1"_qs, 1, u"account"_qs);
        // The highest number is 2, on the list that belongs to an account, so the next is 3. Were
        // account lists or groups left out, or lists and groups counted apart, the result would
        // differ.
        QCOMPARE(workspace().nextSidebarOrder(), 3);
    }

    void createLists()
    {
        workspace().setSelection(Selection::tasks(TaskScope::important()));
        workspace().createGroup();
        ListGroup *created = context().fetch<ListGroup>().first();
        QCOMPARE(created->name(), u"Untitled group"_qs);
        QCOMPARE(created->iconName(), QString());
        QCOMPARE(created->graphAccountID(), std::nullopt);
        QCOMPARE(workspace().renamingItemID(), created->id());
        // A new group opens its rename field but leaves the current view alone, unlike a new list,
        // which is selected at the end of this test.
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::important()));

        // Order 5 leaves a gap after the first group's 0. The lists made next get 6 to 9, since
        // numbering goes on from the highest number and doesn't fill gaps.
        ListGroup *remoteGroup = group(u"Remote"_qs, 5, u"account"_qs);
        workspace().createList();
        workspace().createListInGroup(created);
        workspace().createListInGroup(remoteGroup);
        workspace().createMicrosoftList(u"other"_qs);
        // The remote group was inserted without a commit of its own, so the saves made by these
        // actions have to cover it as well.
        QVERIFY(!context().hasChanges());

        const QList<TaskList *> lists = context().fetch<TaskList>();
        QCOMPARE(lists.size(), 4);
        struct Want
        {
            ListGroup *group;
            TaskSourceKind source;
            std::optional<QString> account;
            qint64 order;
        };
        // In the order of creation, which is also the order fetch is expected to return. A list
        // made in a group takes over the group's source and account: the third becomes a Microsoft
        // list because its group has an account.
        const QList<Want> wanted { { nullptr, TaskSourceKind::local, std::nullopt, 6 },
            { created, TaskSourceKind::local, std::nullopt, 7 },
            { remoteGroup, TaskSourceKind::microsoft, u"account"_qs, 8 },
            { nullptr, TaskSourceKind::microsoft, u"other"_qs, 9 } };
        for (qsizetype index = 0; index < lists.size(); ++index) {
            const TaskList *made = lists[index];
            QCOMPARE(made->name(), u"Untitled list"_qs);
            QCOMPARE(made->group(), wanted[index].group);
            QCOMPARE(made->source(), wanted[index].source);
            QCOMPARE(made->graphAccountID(), wanted[index].account);
            QCOMPARE(made->manualOrder(), wanted[index].order);
            // Even the lists of an account start without a graphID.
            QCOMPARE(made->graphID(), std::nullopt);
        }
        QCOMPARE(workspace().selection(), Selection::tasks(TaskScope::list(lists.last()->id())));
        QCOMPARE(workspace().renamingItemID(), lists.last()->id());
    }

    void createNotebooks()
    {
        // Null stands for the top level.
        workspace().createNotebook(nullptr);
        Notebook *first = workspace().topLevelNotebooks().first();
        QCOMPARE(first->name(), u"New notebook"_qs);
        QCOMPARE(first->manualOrder(), 0);
        QCOMPARE(workspace().renamingItemID(), first->id());

        notebook(u"Later"_qs, 5);
        workspace().createNotebook(nullptr);
        // One past the highest top-level number: 5 on "Later" gives 6.
        QCOMPARE(workspace().topLevelNotebooks().last()->manualOrder(), 6);

        workspace().createNotebook(first);
        QCOMPARE(first->children().size(), 1);
        const Notebook *child = first->children().first();
        QCOMPARE(child->name(), u"New folder"_qs);
        // Children are numbered among themselves, so the first one gets 0 although the top level
        // has reached 6.
        QCOMPARE(child->manualOrder(), 0);
        QCOMPARE(child->parent(), first);
        QCOMPARE(workspace().renamingItemID(), child->id());
        // Creating notebooks never touched the selection, which is still the default one.
        QCOMPARE(workspace().selection(), Selection());
        QVERIFY(!context().hasChanges());
    }

    void topLevelOrder()
    {
        // The lowest name but the highest order, so it has to come last: the number decides first,
        // and the name only among equals.
        Notebook *parent = notebook(u"a"_qs, 3);
        // Its 0 would put it in front of everything if nested notebooks were listed.
        notebook(u"child"_qs, 0, parent);
        notebook(u"Beta"_qs, 1);
        // These four share order 1 and are sorted by name, with case ignored and digits read as
        // numbers: alpha before Beta, and 9 before 10.
        notebook(u"x 10"_qs, 1);
        notebook(u"x 9"_qs, 1);
        notebook(u"alpha"_qs, 1);
        QStringList names;
        for (const Notebook *each : workspace().topLevelNotebooks())
            names.append(each->name());
        QCOMPARE(names, (QStringList { u"alpha"_qs, u"Beta"_qs, u"x 9"_qs, u"x 10"_qs, u"a"_qs }));
    }

    void defaultNotebook_data()
    {
        QTest::addColumn<QStringList>("topLevel"); // in store order; "name@order"
        QTest::addColumn<QString>("preferred"); // a name, "child", "unknown" or empty
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("cLocale"); // the program runs with LANG=C

        // Here only the name counts, not the position: "A" wins with order 9 over "b" with order
        // 0.
        QTest::newRow("first by name")
            << QStringList { u"b@0"_qs, u"A@9"_qs, u"c@1"_qs } << QString() << u"A"_qs << false;
        QTest::newRow("digits by value")
            << QStringList { u"x 10@0"_qs, u"x 9@5"_qs } << QString() << u"x 9"_qs << false;
        // The two names are equal once case is ignored. The earlier record wins, not the one with
        // the lower order.
        QTest::newRow("case ignored, first fetched wins")
            << QStringList { u"notes@4"_qs, u"Notes@0"_qs } << QString() << u"notes"_qs << false;
        // Comparing code units would put "x 10" first, because 1 is less than 9; the choice has to
        // be the same as in the English locale.
        QTest::newRow("digits by value, C locale")
            << QStringList { u"x 10@0"_qs, u"x 9@5"_qs } << QString() << u"x 9"_qs << true;
        QTest::newRow("case ignored, C locale")
            << QStringList { u"b@0"_qs, u"A@9"_qs } << QString() << u"A"_qs << true;
        // A preferred notebook is found at any level, not just among the top-level ones.
        QTest::newRow("preferred child") << QStringList { u"A@0"_qs } << u"child"_qs << u"child"_qs << false;
        // An id that matches no notebook is treated as no preference, so the first by name is
        // used.
        QTest::newRow("preferred unknown")
            << QStringList { u"b@0"_qs, u"A@1"_qs } << u"unknown"_qs << u"A"_qs << false;
    }

    void defaultNotebook()
    {
        QFETCH(QStringList, topLevel);
        QFETCH(QString, preferred);
        QFETCH(QString, expected);
        QFETCH(bool, cLocale);
        if (cLocale)
            QLocale::setDefault(QLocale::c());
        // The default locale belongs to the whole process. A failed QCOMPARE returns from the slot
        // at once, and the guard puts the locale back in that case too.
        const auto restore
            = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });

        Notebook *last = nullptr;
        // "A@9" is split at the @ into the name "A" and the order 9.
        for (const QString &entry : topLevel)
            last = notebook(entry.section(u'@', 0, 0), entry.section(u'@', 1).toLongLong());
        // Hangs below the last top-level notebook, so that it can be found only by a search that
        // goes deeper.
        Notebook *child = notebook(u"child"_qs, 0, last);
        // The workspace gets a function, not a value. It captures the id, so it doesn't depend on
        // the record's pointer.
        if (preferred == u"child")
            workspace().setPreferredDefaultNotebookID([id = child->id()] { return std::optional(id); });
        else if (preferred == u"unknown")
            workspace().setPreferredDefaultNotebookID([] { return std::optional(QUuid::createUuid()); });
        m_fixture->commit();

        const qsizetype notebooks = context().fetch<Notebook>().size();
        QCOMPARE(workspace().defaultNotebook()->name(), expected);
        // Picking a default among existing notebooks must not create another one.
        QCOMPARE(context().fetch<Notebook>().size(), notebooks);
    }

    void defaultNotebookMadeOnce()
    {
        // The function is set but returns nothing, and the store is empty, so the call below has
        // to create the notebook.
        workspace().setPreferredDefaultNotebookID([] { return std::nullopt; });
        Notebook *made = workspace().defaultNotebook();
        QCOMPARE(made->name(), u"Notes"_qs);
        QCOMPARE(made->manualOrder(), 0);
        QCOMPARE(made->parent(), nullptr);
        QVERIFY(!context().hasChanges());
        // The second call finds the notebook made by the first and returns that very object
        // instead of making another.
        QCOMPARE(workspace().defaultNotebook(), made);
        QCOMPARE(context().fetch<Notebook>().size(), 1);
    }

    void newNote()
    {
        Notebook *home = notebook(u"Home"_qs);
        Notebook *work = notebook(u"Work"_qs, 0, home);
        Note *shown = note(u"Shown"_qs, work);
        Note *loose = note(u"Loose"_qs, nullptr);

        // With a note selected, the new one goes into the same notebook, even a nested one such as
        // Work.
        workspace().setSelection(Selection::note(shown->id()));
        workspace().newNote();
        Note *created = context().fetch<Note>().last();
        QCOMPARE(created->notebook(), work);
        QCOMPARE(created->title(), u"New note"_qs);
        QCOMPARE(created->content(), QString());
        QCOMPARE(workspace().selection(), Selection::note(created->id()));
        QCOMPARE(workspace().renamingItemID(), created->id());

        // A task view, a note outside every notebook, or a note that is gone:
        // the default notebook.
        for (const Selection &selection : { Selection::tasks(TaskScope::inbox()),
                 Selection::note(loose->id()), Selection::note(QUuid::createUuid()) }) {
            workspace().setSelection(selection);
            workspace().newNote();
            // No preference is set, and Home is the only top-level notebook, so it is the default.
            // Work is nested and doesn't compete.
            QCOMPARE(context().fetch<Note>().last()->notebook(), home);
        }
        QVERIFY(!context().hasChanges());
    }

    // Space around the typed name is cut off first; if nothing is left, the old name stays. All
    // three kinds of container follow the same rule.
    void renames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << u"  Groceries\t"_qs << u"Groceries"_qs;
        QTest::newRow("blank keeps the name") << u" \t "_qs << u"Old"_qs;
        QTest::newRow("empty keeps the name") << QString() << u"Old"_qs;
    }

    void renames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);

        TaskList *renamedList = list(u"Old"_qs, 0);
        ListGroup *renamedGroup = group(u"Old"_qs, 0);
        Notebook *renamedNotebook = notebook(u"Old"_qs);
        m_fixture->commit();

        // Set before each call so that the clearing can be seen. The mark has to go even when a
        // blank entry changes nothing, or the rename field would stay open.
        workspace().setRenamingItemID(renamedList->id());
        workspace().renameList(*renamedList, typed);
        QCOMPARE(renamedList->name(), expected);
        QCOMPARE(workspace().renamingItemID(), std::nullopt);
        workspace().setRenamingItemID(renamedGroup->id());
        workspace().renameGroup(*renamedGroup, typed);
        QCOMPARE(renamedGroup->name(), expected);
        QCOMPARE(workspace().renamingItemID(), std::nullopt);
        workspace().setRenamingItemID(renamedNotebook->id());
        workspace().renameNotebook(*renamedNotebook, typed);
        QCOMPARE(renamedNotebook->name(), expected);
        QCOMPARE(workspace().renamingItemID(), std::nullopt);
        QVERIFY(!context().hasChanges());
    }

    void renameNote()
    {
        Note *renamed = note(u"Plan"_qs, nullptr);
        // The heading repeats the title on purpose: the check further down shows that a rename
        // changes the title and leaves the text alone.
        renamed->setContent(u"# Plan\nbody"_qs);
        m_fixture->commit();
        const QDateTime before = renamed->modifiedAt();
        QSignalSpy saves(&context(), &ModelContext::didSave);

        workspace().setRenamingItemID(renamed->id());
        // Trimmed, this equals the current title, so it closes the rename field without a save or
        // a new modification time.
        workspace().renameNote(*renamed, u" Plan "_qs);
        QCOMPARE(workspace().renamingItemID(), std::nullopt);
        workspace().renameNote(*renamed, u"   "_qs);
        QCOMPARE(saves.size(), 0);
        QCOMPARE(renamed->modifiedAt(), before);

        // The clock moves on so that the new modification time differs from the one taken before.
        m_fixture->setNow(m_fixture->now().addSecs(5));
        workspace().renameNote(*renamed, u"Plan B"_qs);
        QCOMPARE(renamed->title(), u"Plan B"_qs);
        QCOMPARE(renamed->content(), u"# Plan\nbody"_qs);
        QCOMPARE(renamed->modifiedAt(), m_fixture->now());
        // Counts the whole test: the two calls without effect saved nothing, and the real rename
        // saved once.
        QCOMPARE(saves.size(), 1);
    }

    void lateRenameCommitKeepsNewRenameField()
    {
        TaskList *older = list(u"Older"_qs, 0);
        Note *olderNote = note(u"Older note"_qs, nullptr);
        // A new list opens its rename field; the rename field of the older
        // item then loses the focus and commits.
        workspace().createList();
        const QUuid created = *workspace().renamingItemID();
        workspace().renameList(*older, u"Renamed"_qs);
        QCOMPARE(older->name(), u"Renamed"_qs);
        // A rename clears the mark only if it belongs to the item being renamed. Clearing it
        // regardless would close the field the user has just been given.
        QCOMPARE(workspace().renamingItemID(), created);
        workspace().renameNote(*olderNote, u"Renamed note"_qs);
        QCOMPARE(workspace().renamingItemID(), created);
    }

    void moveGroups()
    {
        ListGroup *a = group(u"A"_qs, 0);
        ListGroup *b = group(u"B"_qs, 1);
        ListGroup *c = group(u"C"_qs, 2);
        m_fixture->commit();

        // The dragged group lands directly before the target, and the groups are numbered anew
        // from 0: A, B, C becomes C, A, B.
        QVERIFY(workspace().moveGroup(uuidString(c->id()), *a));
        QCOMPARE(
            namesByOrder(context().fetch<ListGroup>()), (QStringList { u"C=0"_qs, u"A=1"_qs, u"B=2"_qs }));
        // The same rule when moving down: C goes before B, not after it. The id is also accepted
        // in lower case.
        QVERIFY(workspace().moveGroup(uuidString(c->id()).toLower(), *b));
        QCOMPARE(
            namesByOrder(context().fetch<ListGroup>()), (QStringList { u"A=0"_qs, u"C=1"_qs, u"B=2"_qs }));
        QVERIFY(!context().hasChanges());

        QSignalSpy saves(&context(), &ModelContext::didSave);
        // Three refusals: a group dropped on itself, a text that is not a bare id, and an id that
        // belongs to no group. None of them may save.
        QVERIFY(!workspace().moveGroup(uuidString(a->id()), *a));
        QVERIFY(!workspace().moveGroup(u"group:"_qs + uuidString(a->id()), *b));
        QVERIFY(!workspace().moveGroup(uuidString(QUuid::createUuid()), *b));
        QCOMPARE(saves.size(), 0);
    }

    void moveLists()
    {
        ListGroup *home = group(u"Home"_qs, 0);
        TaskList *a = list(u"A"_qs, 0, home);
        TaskList *b = list(u"B"_qs, 1);
        TaskList *c = list(u"C"_qs, 2);
        m_fixture->commit();

        // Dropping a list on another also moves it into that list's group: C takes the place
        // before A and joins Home.
        QVERIFY(workspace().moveList(uuidString(c->id()), *a));
        QCOMPARE(
            namesByOrder(context().fetch<TaskList>()), (QStringList { u"C=0"_qs, u"A=1"_qs, u"B=2"_qs }));
        QCOMPARE(c->group(), home);
        QVERIFY(workspace().moveList(uuidString(c->id()), *b));
        // B lies in no group, so being dropped on it takes C out of Home.
        QCOMPARE(c->group(), nullptr);
        QVERIFY(!workspace().moveList(uuidString(c->id()), *c));

        // Into a group: at the end of every list and group.
        QVERIFY(workspace().moveListIntoGroup(uuidString(b->id()), *home));
        QCOMPARE(b->group(), home);
        // The three lists use the numbers 0 to 2, so the end of the sidebar is 3.
        QCOMPARE(b->manualOrder(), 3);
        // B is already in this group, so the repeated drop reports false instead of sending it to
        // the end again.
        QVERIFY(!workspace().moveListIntoGroup(uuidString(b->id()), *home));
        QVERIFY(!workspace().moveListIntoGroup(u"nonsense"_qs, *home));
        QVERIFY(!context().hasChanges());
    }

    // An empty account stands for a local list or group. A move is allowed only when both sides
    // are local or both have the same account.
    void crossSectionListMovesRefused_data()
    {
        QTest::addColumn<QString>("listAccount");
        QTest::addColumn<QString>("groupAccount");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("local into local") << QString() << QString() << true;
        QTest::newRow("same account") << u"a"_qs << u"a"_qs << true;
        QTest::newRow("local into an account's group") << QString() << u"a"_qs << false;
        QTest::newRow("Microsoft into a local group") << u"a"_qs << QString() << false;
        QTest::newRow("other account") << u"a"_qs << u"b"_qs << false;
    }

    void crossSectionListMovesRefused()
    {
        QFETCH(QString, listAccount);
        QFETCH(QString, groupAccount);
        QFETCH(bool, allowed);

        ListGroup *target = group(u"Target"_qs, 0, groupAccount);
        // Gives the second way into the group something to aim at: dropping on a list inside it,
        // which has to obey the same rule as dropping on the group.
        TaskList *inTarget = list(u"In target"_qs, 1, target, groupAccount);
        TaskList *dragged = list(u"Dragged"_qs, 2, nullptr, listAccount);
        m_fixture->commit();

        QCOMPARE(workspace().moveListIntoGroup(uuidString(dragged->id()), *target), allowed);
        QCOMPARE(dragged->group(), allowed ? target : nullptr);
        // Undoes the first move where it was allowed, so the second starts from the same place.
        // The commit leaves no pending change that could disturb the check at the end.
        dragged->setGroup(nullptr);
        m_fixture->commit();
        QCOMPARE(workspace().moveList(uuidString(dragged->id()), *inTarget), allowed);
        QCOMPARE(dragged->group(), allowed ? target : nullptr);
        // The source and account never change.
        QCOMPARE(dragged->graphAccountID().value_or(QString()), listAccount);
        // Only a refused move leaves the number as it was; an allowed one gives the list a new
        // place.
        if (!allowed) {
            QCOMPARE(dragged->manualOrder(), 2);
            QVERIFY(!context().hasChanges());
        }
    }

    void moveNotebooks()
    {
        Notebook *a = notebook(u"A"_qs, 0);
        Notebook *b = notebook(u"B"_qs, 1);
        Notebook *c = notebook(u"C"_qs, 2);
        Notebook *child = notebook(u"Child"_qs, 0, a);
        m_fixture->commit();

        QVERIFY(workspace().moveNotebook(uuidString(c->id()), *a));
        QCOMPARE(
            namesByOrder(workspace().topLevelNotebooks()), (QStringList { u"C=0"_qs, u"A=1"_qs, u"B=2"_qs }));
        // Dropping reorders notebooks that share a parent and never changes the parent, so a
        // nested one can't be brought to the top level, nor a top-level one put beside a nested
        // one.
        QVERIFY(!workspace().moveNotebook(uuidString(child->id()), *b));
        QVERIFY(!workspace().moveNotebook(uuidString(b->id()), *child));
        QVERIFY(!workspace().moveNotebook(uuidString(b->id()), *b));
        QCOMPARE(child->parent(), a);
        QVERIFY(!context().hasChanges());
    }

    void moveNotes()
    {
        Notebook *home = notebook(u"Home"_qs);
        Notebook *work = notebook(u"Work"_qs);
        Note *moved = note(u"Note"_qs, home);
        Note *loose = note(u"Loose"_qs, nullptr);
        m_fixture->commit();
        const QDateTime before = moved->modifiedAt();
        // Moves the clock on a minute, so that an untouched modification time can be told from a
        // new one.
        m_fixture->setNow(m_fixture->now().addSecs(60));

        // The note is already in Home: the call returns false and must not mark it as modified.
        QVERIFY(!workspace().moveNote(uuidString(moved->id()), *home));
        QCOMPARE(moved->modifiedAt(), before);
        QVERIFY(workspace().moveNote(uuidString(moved->id()), *work));
        QCOMPARE(moved->notebook(), work);
        QCOMPARE(moved->modifiedAt(), m_fixture->now());
        // A note outside every notebook can be moved into one in the same way.
        QVERIFY(workspace().moveNote(uuidString(loose->id()), *home));
        QCOMPARE(loose->notebook(), home);
        QVERIFY(!workspace().moveNote(uuidString(QUuid::createUuid()), *home));
        QVERIFY(!context().hasChanges());
    }
};

QTEST_MAIN(TestWorkspaceContainers)
#include "tst_workspacecontainers.moc"
