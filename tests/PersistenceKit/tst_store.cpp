// The store's behaviour suite: every test runs against the file store and the
// in-memory store (the global data rows).

#include "PersistenceKit/Asset.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/ViewBackground.h"
#include "../support/TestStore.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

// Keeps the order of the records, so one comparison checks membership and order together. T can be
// any record type with a title() that fits in a string list.
template<typename T>
QStringList titles(const QList<T *> &records)
{
    QStringList result;
    for (const T *record : records)
        result << record->title();
    return result;
}

QStringList entityNames(const QList<PersistentIdentifier> &ids)
{
    QStringList names;
    for (const PersistentIdentifier &id : ids)
        names << id.entityName;
    return names;
}

// Messages of the "store" category, for the tests that expect a log line.
QStringList g_storeMessages;
// Has to be a plain function because qInstallMessageHandler takes a function pointer, which is
// also why the list it fills is global. While it is installed it replaces the previous handler, so
// messages of other categories are dropped.
void collectStoreMessages(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArrayView(context.category) == "store")
        g_storeMessages << message;
}

} // namespace

// Each test opens the store through open() or reopen() and works on its main context. The context
// belongs to the store, so a reopen of the file store ends the life of the earlier context. Tests
// therefore take the new reference and fetch their records again instead of using older raw
// pointers.
class TestStore : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is emptied before each test. It is declared before
    // m_store, so at destruction the store closes first and the folder is removed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<KelvoStore> m_store;

    // QFETCH_GLOBAL declares a local variable with the name of the column, so the name here must
    // match the one added in initTestCase_data().
    bool inMemory()
    {
        QFETCH_GLOBAL(bool, memoryOnly);
        return memoryOnly;
    }

    // Opens (or reopens) the store of this test.
    ModelContext &open()
    {
        // The old store has to be gone before the new one opens, because an open store locks its
        // folder. The assignment below would not do that alone: its right side runs while the old
        // store is still alive.
        m_store.reset();
        m_store = openTestStore(m_dir.path(), inMemory());
        return m_store->mainContext();
    }

    // The file store is opened again from disk; the in-memory store keeps its
    // context (it has no disk to read from).
    ModelContext &reopen() { return inMemory() ? m_store->mainContext() : open(); }

    // The task comes back linked to its list but without an explicit insert, which is left to the
    // caller. With the default order of 0, tasks made without an order tie on manualOrder and fall
    // back to the order of insertion.
    std::shared_ptr<TodoTask> task(const QString &title, TaskList *list = nullptr, qint64 order = 0)
    {
        auto task = std::make_shared<TodoTask>(title);
        task->setManualOrder(order);
        task->setList(list);
        return task;
    }

private Q_SLOTS:
    // Global rows multiply with the rows of each test: the six rows of fetchOrder run twelve
    // times, six against files and six in memory.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("memoryOnly");
        QTest::newRow("file store") << false;
        QTest::newRow("in-memory store") << true;
    }

    // Runs before every data row, not just every test, so no row sees the files of the one before.
    void init()
    {
        // Closes a store that is still open before its files are removed underneath it.
        m_store.reset();
        QVERIFY(m_dir.isValid());
        // This removes the folder itself as well as its contents, so it is created again at the
        // same path. m_dir keeps that path and still deletes the folder at the end of the run.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Qt Test calls this after a failed row too, so a test that returned early does not leave its
    // store open. The test's own live queries and spies are destroyed by then, as they are locals.
    void cleanup() { m_store.reset(); }

    // A sorted fetch gives the sort keys' order, records with equal keys in
    // the order of insertion, whether they were inserted in order, in
    // reverse, or in order but for one.
    void fetchOrder_data()
    {
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("inserted in order") << QList<int> { 1, 2, 3, 4 } << QStringList { "t0", "t1", "t2", "t3" };
        // The titles number the insertions, so t3 was inserted last but has key 1 and must come
        // first.
        QTest::newRow("reversed") << QList<int> { 4, 3, 2, 1 } << QStringList { "t3", "t2", "t1", "t0" };
        QTest::newRow("all equal") << QList<int> { 5, 5, 5 } << QStringList { "t0", "t1", "t2" };
        QTest::newRow("equal runs") << QList<int> { 1, 1, 2, 2 } << QStringList { "t0", "t1", "t2", "t3" };
        // Key 0 arrives after three records already in order and has to pass all of them, while
        // t0, t1 and t2 keep their places among themselves.
        QTest::newRow("last out of place") << QList<int> { 1, 2, 3, 0 } << QStringList { "t3", "t0", "t1", "t2" };
        // t2 has key 1 and moves to the front. The two records with key 2 must not swap while it
        // passes them, so t0 stays before t1.
        QTest::newRow("equal, then one before") << QList<int> { 2, 2, 1 } << QStringList { "t2", "t0", "t1" };
    }

    void fetchOrder()
    {
        QFETCH(QList<int>, orders);
        QFETCH(QStringList, expected);
        ModelContext &context = open();
        // Nothing is saved here, so the sort works on records that exist only in the context. Each
        // title holds the insertion index, which makes the order among equal keys visible.
        for (qsizetype i = 0; i < orders.size(); ++i)
            context.insert(task(QStringLiteral("t%1").arg(i), nullptr, orders[i]));
        // The three parts are the filter, the sort keys and the limit. An empty filter admits
        // every task and an empty limit returns them all.
        const FetchDescriptor<TodoTask> byOrder { {}, { SortDescriptor<TodoTask>::by(&TodoTask::manualOrder) }, {} };
        QCOMPARE(titles(context.fetch(byOrder)), expected);
    }

    // Follows the same records through unsaved edits, a save and a reopen. Comparing pointers and
    // not just titles shows that a fetch hands out the one object of each record, not a copy.
    void fetchesSeeUnsavedChangesAndKeepIdentity()
    {
        ModelContext &context = open();
        TaskList *list = context.insert(std::make_shared<TaskList>(QStringLiteral("Home"), 0));
        TodoTask *b = context.insert(task(QStringLiteral("b"), list, 2));
        TodoTask *a = context.insert(task(QStringLiteral("a"), list, 2));
        TodoTask *c = context.insert(task(QStringLiteral("c"), nullptr, 1));
        a->setIsImportant(true);

        // c has order 1 and comes first. a and b tie at 2, so the second key decides: a is
        // important and precedes b although it was inserted later.
        const FetchDescriptor<TodoTask> byOrderThenImportance { {},
            { SortDescriptor<TodoTask>::by(&TodoTask::manualOrder),
                SortDescriptor<TodoTask>::by(&TodoTask::isImportant, Qt::DescendingOrder) },
            {} };
        QCOMPARE(titles(context.fetch(byOrderThenImportance)), QStringList({ "c", "a", "b" }));
        QCOMPARE(context.fetchCount<TodoTask>(), 3);
        // The limit applies after sorting. Cutting first would keep b and a, the first two
        // inserted, instead of c and a.
        QCOMPARE(titles(context.fetch(FetchDescriptor<TodoTask> { {}, byOrderThenImportance.sortBy, 2 })),
            QStringList({ "c", "a" }));

        // Equal keys keep the order of insertion.
        const FetchDescriptor<TodoTask> inList { [list](const TodoTask &t) { return t.list() == list; }, {},
            {} };
        QCOMPARE(titles(context.fetch(inList)), QStringList({ "b", "a" }));

        QVERIFY(context.save() == std::nullopt);
        // From here on the records have stored rows, so the rename, the move and the deletion must
        // each hide the saved state from the fetch that follows.
        b->setTitle(QStringLiteral("b2"));
        c->setList(list);
        context.deleteRecord(a);
        QCOMPARE(titles(context.fetch(inList)), QStringList({ "b2", "c" }));
        QVERIFY(a->isDeleted());
        QCOMPARE(a->title(), QStringLiteral("a")); // a tombstone keeps its fields
        // A lookup by identifier stops finding a record once it is deleted, before any save, even
        // though the tombstone itself can still be read.
        QCOMPARE(context.model(a->persistentModelID()), nullptr);
        QCOMPARE(context.model<TodoTask>(b->persistentModelID()), b);
        // Asking for a valid identifier under the wrong type gives null, not a task treated as a
        // list.
        QCOMPARE(context.model<TaskList>(b->persistentModelID()), nullptr);
        QCOMPARE(
            context.fetch<TodoTask>({ {}, { SortDescriptor<TodoTask>::by(&TodoTask::title) }, {} }).first(),
            b);
        // Only the tasks' own ends were touched: c was moved in and a deleted. The list's to-many
        // side has to follow both without being set itself.
        QCOMPARE(list->tasks(), QList<TodoTask *>({ b, c }));
        QVERIFY(context.save() == std::nullopt);

        // With the file store the earlier context is gone now, so a, b, c and list must not be
        // used below this point.
        ModelContext &again = reopen();
        const QList<TodoTask *> tasks
            = again.fetch<TodoTask>({ {}, { SortDescriptor<TodoTask>::by(&TodoTask::title) }, {} });
        QCOMPARE(titles(tasks), QStringList({ "b2", "c" }));
        // A second fetch must return the same pointers in the same order, so loaded records keep
        // their identity just as inserted ones do.
        QCOMPARE(
            again.fetch<TodoTask>({ {}, { SortDescriptor<TodoTask>::by(&TodoTask::title) }, {} }), tasks);
        // Both tasks refer to one list row, which must load as a single object whose tasks() holds
        // both of them.
        QCOMPARE(tasks[0]->list(), tasks[1]->list());
        QCOMPARE(tasks[0]->list()->tasks().size(), 2);
    }

    void linkingInsertsNewRecords()
    {
        ModelContext &context = open();
        // The local variable hides the helper of the same name even within its own initializer, so
        // the call needs this->.
        TodoTask *task = context.insert(this->task(QStringLiteral("t")));
        // A step linked to a task of the store joins the store; so does a
        // new list that a stored task is moved into.
        auto step = std::make_shared<TaskStep>(QStringLiteral("s"), 0);
        // Setting the link is the only step taken: nothing here inserts the step or the list, and
        // the context must still take them in.
        step->setTask(task);
        QCOMPARE(step->modelContext(), &context);
        auto list = std::make_shared<TaskList>(QStringLiteral("L"), 0);
        task->setList(list.get());
        QCOMPARE(list->modelContext(), &context);
        // A notebook made under a stored parent is inserted with it, and saved
        // without an insert of its own.
        Notebook *parent = context.insert(std::make_shared<Notebook>(QStringLiteral("P")));
        auto child = Notebook::create(QStringLiteral("C"), parent);
        QCOMPARE(child->modelContext(), &context);
        QCOMPARE(parent->children(), QList<Notebook *> { child.get() });
        // Exact counts also catch a record that joined twice: the parent and child make two
        // notebooks, and the step and the list count once each.
        QCOMPARE(context.fetchCount<Notebook>(), 2);
        QCOMPARE(context.fetchCount<TaskStep>(), 1);
        QCOMPARE(context.fetchCount<TaskList>(), 1);
        QVERIFY(context.save() == std::nullopt);

        ModelContext &again = reopen();
        const QList<TodoTask *> tasks = again.fetch<TodoTask>();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0]->steps().size(), 1);
        QCOMPARE(tasks[0]->list()->name(), QStringLiteral("L"));
        // Only the child has a parent, so the filter finds exactly that record, and its parent's
        // name shows that the link was stored with it.
        const QList<Notebook *> children
            = again.fetch<Notebook>({ [](const Notebook &n) { return n.parent() != nullptr; }, {}, {} });
        QCOMPARE(children.size(), 1);
        QCOMPARE(children[0]->parent()->name(), QStringLiteral("P"));
    }

    // The expected text is compared as a whole with what the counts lambda in deleteRules()
    // builds, so the order of the types and the spacing must be the same in both.
    void deleteRules_data()
    {
        QTest::addColumn<QString>("target");
        // What remains, as "TodoTask=2 TaskStep=1 ...", after deleting the target.
        QTest::addColumn<QString>("remaining");

        const QString all = QStringLiteral("ListGroup=1 TaskList=2 TodoTask=3 TaskStep=3 TaskAttachment=2 "
                                           "Notebook=3 Note=3 Asset=3");
        // Works on a copy and replaces one entry of the full count. If the text to find does not
        // occur, the string comes back unchanged, so a change to the counts above must be carried
        // into these calls as well.
        auto allBut = [&all](const char *from, const char *to) {
            return QString(all).replace(QLatin1StringView(from), QLatin1StringView(to));
        };
        // List A holds tasks 1 and 2, which own all three steps and both attachments between them.
        // List B and its task 3 are what remains.
        QTest::newRow("list takes its tasks, steps and attachments")
            << "list A"
            << "ListGroup=1 TaskList=1 TodoTask=1 TaskStep=0 TaskAttachment=0 Notebook=3 Note=3 Asset=3";
        QTest::newRow("group leaves its lists") << "group" << allBut("ListGroup=1", "ListGroup=0");
        // Two of the three steps belong to task 1. Step 3 hangs on task 2 and survives, hence
        // TaskStep=1.
        QTest::newRow("task takes its steps and attachments")
            << "task 1"
            << "ListGroup=1 TaskList=2 TodoTask=2 TaskStep=1 TaskAttachment=0 Notebook=3 Note=3 Asset=3";
        QTest::newRow("step leaves its task") << "step 1" << allBut("TaskStep=3", "TaskStep=2");
        // The deletion runs through three levels: top takes child, child takes notes 1 and 2, and
        // note 1 takes assets 1 and 2. The other notebook with note 3 and asset 3 is left.
        QTest::newRow("notebook takes its subtree, notes in the Trash too")
            << "notebook top"
            << "ListGroup=1 TaskList=2 TodoTask=3 TaskStep=3 TaskAttachment=2 Notebook=1 Note=1 Asset=1";
        QTest::newRow("child notebook leaves parent and sibling")
            << "notebook child"
            << "ListGroup=1 TaskList=2 TodoTask=3 TaskStep=3 TaskAttachment=2 Notebook=2 Note=1 Asset=1";
        // Note 1 owns two of the three assets, so one remains. Its notebook is not affected by the
        // loss.
        QTest::newRow("note takes its assets")
            << "note 1"
            << "ListGroup=1 TaskList=2 TodoTask=3 TaskStep=3 TaskAttachment=2 Notebook=3 Note=2 Asset=1";
        QTest::newRow("asset leaves its note") << "asset 1" << allBut("Asset=3", "Asset=2");
    }

    // Builds one graph, deletes a single record from it, and compares the counts three ways:
    // before the save, through the links left in memory, and after a reopen.
    void deleteRules()
    {
        QFETCH(QString, target);
        QFETCH(QString, remaining);

        ModelContext &context = open();
        // group -> list A (task 1 with step 1, 2 and two attachments; task 2
        // with step 3), list B (task 3); notebook top -> child (note 1 with
        // assets 1, 2; note 2 in the Trash) ; notebook other -> note 3 (asset 3).
        QHash<QString, Record *> named;
        auto group = std::make_shared<ListGroup>(QStringLiteral("G"), 0);
        auto listA = std::make_shared<TaskList>(QStringLiteral("A"), 0);
        auto listB = std::make_shared<TaskList>(QStringLiteral("B"), 1);
        // The links are made before any record is in a context, so the whole graph takes shape
        // outside the store and is handed over afterwards.
        listA->setGroup(group.get());
        listB->setGroup(group.get());
        auto t1 = task(QStringLiteral("1"), listA.get());
        auto t2 = task(QStringLiteral("2"), listA.get());
        auto t3 = task(QStringLiteral("3"), listB.get());
        auto s1 = std::make_shared<TaskStep>(QStringLiteral("s1"), 0);
        auto s2 = std::make_shared<TaskStep>(QStringLiteral("s2"), 1);
        auto s3 = std::make_shared<TaskStep>(QStringLiteral("s3"), 0);
        s1->setTask(t1.get());
        s2->setTask(t1.get());
        s3->setTask(t2.get());
        auto a1
            = std::make_shared<TaskAttachment>(QStringLiteral("a.png"), AssetKind::image, QByteArray("img"));
        auto a2
            = std::make_shared<TaskAttachment>(QStringLiteral("b.pdf"), AssetKind::file, QByteArray("pdf"));
        a1->setTask(t1.get());
        a2->setTask(t1.get());
        auto top = std::make_shared<Notebook>(QStringLiteral("top"));
        auto child = Notebook::create(QStringLiteral("child"), top.get());
        auto other = std::make_shared<Notebook>(QStringLiteral("other"));
        auto n1 = std::make_shared<Note>(QStringLiteral("![](assets/x.png)"), QStringLiteral("n1"));
        auto n2 = std::make_shared<Note>(QString(), QStringLiteral("n2"));
        auto n3 = std::make_shared<Note>(QString(), QStringLiteral("n3"));
        // A note in the Trash is an ordinary record with this date set. It still counts as one of
        // the three notes, unlike a record passed to deleteRecord().
        n2->setDeletedAt(QDateTime::currentDateTimeUtc());
        n1->setNotebook(child.get());
        n2->setNotebook(child.get());
        n3->setNotebook(other.get());
        auto x1 = std::make_shared<Asset>(QStringLiteral("x.png"), AssetKind::image, QByteArray("x"));
        auto x2 = std::make_shared<Asset>(QStringLiteral("y.png"), AssetKind::image);
        auto x3 = std::make_shared<Asset>(QStringLiteral("z.png"), AssetKind::drawing);
        x1->setNote(n1.get());
        x2->setNote(n1.get());
        x3->setNote(n3.get());
        // The records have different types, so the list names the shared base pointer type
        // explicitly and each one converts to it. They go through insertRecord, which takes that
        // base.
        for (const std::shared_ptr<Record> &record : std::initializer_list<std::shared_ptr<Record>> { group,
                 listA, listB, t1, t2, t3, s1, s2, s3, a1, a2, top, child, other, n1, n2, n3, x1, x2, x3 })
            context.insertRecord(record);
        // Saving first gives every record a stored row, so the deletion below has to remove rows
        // and not merely forget pending inserts.
        QVERIFY(context.save() == std::nullopt);
        // The keys must match the names in the target column. value() returns null for a name that
        // is not in the table.
        named = { { "list A", listA.get() }, { "group", group.get() }, { "task 1", t1.get() },
            { "step 1", s1.get() }, { "notebook top", top.get() }, { "notebook child", child.get() },
            { "note 1", n1.get() }, { "asset 1", x1.get() } };

        auto counts = [](ModelContext &c) {
            return QStringLiteral(
                "ListGroup=%1 TaskList=%2 TodoTask=%3 TaskStep=%4 TaskAttachment=%5 Notebook=%6 "
                "Note=%7 Asset=%8")
                .arg(c.fetchCount<ListGroup>())
                .arg(c.fetchCount<TaskList>())
                .arg(c.fetchCount<TodoTask>())
                .arg(c.fetchCount<TaskStep>())
                .arg(c.fetchCount<TaskAttachment>())
                .arg(c.fetchCount<Notebook>())
                .arg(c.fetchCount<Note>())
                .arg(c.fetchCount<Asset>());
        };

        context.deleteRecord(named.value(target));
        // The rules apply at once, so unsaved fetches agree with the save.
        QCOMPARE(counts(context), remaining);
        QSignalSpy saved(&context, &ModelContext::didSave);
        QVERIFY(context.save() == std::nullopt);
        // However many records the rules took along, one save sends one notification.
        QCOMPARE(saved.size(), 1);

        // Every link left behind points at a live record.
        if (target == u"group") {
            // The link is held by the list, so clearing it changes the list's own row. That is why
            // list A has to be reported as updated although the test never edited it.
            QCOMPARE(listA->group(), nullptr);
            QCOMPARE(listB->group(), nullptr);
            QVERIFY(saved[0][0].value<SaveNotification>().updatedIdentifiers.contains(
                listA->persistentModelID()));
        }
        if (target == u"step 1")
            QCOMPARE(t1->steps(), QList<TaskStep *> { s2.get() });
        if (target == u"notebook child")
            QVERIFY(top->children().isEmpty());
        if (target == u"asset 1")
            QCOMPARE(n1->assets(), QList<Asset *> { x2.get() });

        ModelContext &again = reopen();
        QCOMPARE(counts(again), remaining);
        // A task may have no list, but a link that is set must lead to a record that still exists.
        for (TodoTask *t : again.fetch<TodoTask>())
            QVERIFY(!t->list() || !t->list()->isDeleted());
        for (Note *n : again.fetch<Note>())
            QVERIFY(!n->notebook() || !n->notebook()->isDeleted());
    }

    // The notification is compared with exact lists, so a record reported twice, in the wrong list
    // or without cause fails the test just as a missing one does.
    void didSaveListsExactlyWhatChanged()
    {
        ModelContext &context = open();
        TaskList *list = context.insert(std::make_shared<TaskList>(QStringLiteral("L"), 0));
        TodoTask *kept = context.insert(task(QStringLiteral("kept"), list));
        TodoTask *gone = context.insert(task(QStringLiteral("gone"), list));
        QVERIFY(context.save() == std::nullopt);

        QSignalSpy saved(&context, &ModelContext::didSave);
        // Two edits of the same record before one save must give a single entry in the updated
        // list.
        kept->setTitle(QStringLiteral("kept 2"));
        kept->setTitle(QStringLiteral("kept 3"));
        context.deleteRecord(gone);
        auto fresh = std::make_shared<TaskStep>(QStringLiteral("new"), 0);
        fresh->setTask(kept);
        // The step is new in this save, so it belongs in the inserted list only. The later edit
        // must not put it in the updated list too.
        fresh->setTitle(QStringLiteral("new, edited before the save"));
        // Inserted and deleted before any save: no news.
        TodoTask *ephemeral = context.insert(task(QStringLiteral("ephemeral")));
        context.deleteRecord(ephemeral);
        QVERIFY(context.hasChanges());
        QVERIFY(context.save() == std::nullopt);
        QVERIFY(!context.hasChanges());

        QCOMPARE(saved.size(), 1);
        const auto notification = saved[0][0].value<SaveNotification>();
        QCOMPARE(
            notification.insertedIdentifiers, QList<PersistentIdentifier> { fresh->persistentModelID() });
        // The list's to-many end changed, but its row did not.
        QCOMPARE(notification.updatedIdentifiers, QList<PersistentIdentifier> { kept->persistentModelID() });
        QCOMPARE(notification.deletedIdentifiers, QList<PersistentIdentifier> { gone->persistentModelID() });
        QCOMPARE(entityNames(notification.insertedIdentifiers), QStringList { "TaskStep" });
        QCOMPARE(entityNames(notification.deletedIdentifiers), QStringList { "TodoTask" });
        // The same three lists are also offered as a map under their names, and the map must agree
        // with the fields.
        const QVariantMap info = notification.userInfo();
        QCOMPARE(info.value(QStringLiteral("updatedIdentifiers")).value<QList<PersistentIdentifier>>(),
            notification.updatedIdentifiers);
        QVERIFY(info.contains(QStringLiteral("insertedIdentifiers")));
        QVERIFY(info.contains(QStringLiteral("deletedIdentifiers")));

        // Nothing to save: no notification.
        QVERIFY(context.save() == std::nullopt);
        QCOMPARE(saved.size(), 1);
    }

    // didSave handlers may write and save again. The outer save must have finished its own
    // bookkeeping before it notifies, or the nested save would meet changes that are already
    // stored.
    void saveFromDidSaveHandler()
    {
        ModelContext &context = open();
        QList<SaveNotification> notifications;
        bool inHandler = false;
        // The handler runs inside the call to save(), since sender and receiver live in the same
        // thread. That is why the results can be checked right afterwards without running an event
        // loop.
        connect(&context, &ModelContext::didSave, this, [&](const SaveNotification &notification) {
            notifications << notification;
            // Only the first notification leads to a write. Without this condition each nested
            // save would trigger another one without end.
            if (notifications.size() == 1) {
                inHandler = true;
                // The sync's own write after a save.
                auto op
                    = std::make_shared<GraphOutboxOp>(QStringLiteral("acc"), GraphOutboxOp::Kind::createTask);
                context.insert(op);
                // QVERIFY returns from the lambda alone, not from the test. If it fails, inHandler
                // stays true and the check after the outer save notices it.
                QVERIFY(context.save() == std::nullopt);
                inHandler = false;
            }
        });
        context.insert(task(QStringLiteral("t")));
        QVERIFY(context.save() == std::nullopt);
        QVERIFY(!inHandler);
        QCOMPARE(notifications.size(), 2);
        // The handler notes the outer save before it starts the nested one, so the task comes
        // first. Each notification names only what its own save wrote.
        QCOMPARE(entityNames(notifications[0].insertedIdentifiers), QStringList { "TodoTask" });
        QCOMPARE(entityNames(notifications[1].insertedIdentifiers), QStringList { "GraphOutboxOp" });
        QVERIFY(!context.hasChanges());
        QCOMPARE(reopen().fetchCount<GraphOutboxOp>(), 1);
    }

    void failedSaveKeepsEveryChange_data()
    {
        // Both enums travel through the table as ints and are converted back in the test.
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("kind");
        QTest::newRow("read-only") << int(ModelContainer::SimulatedFailure::readOnly)
                                   << int(StoreError::Kind::readOnly);
        QTest::newRow("disk full") << int(ModelContainer::SimulatedFailure::diskFull)
                                   << int(StoreError::Kind::diskFull);
    }

    // Makes a save fail twice, then lets it succeed. The context must keep all pending changes,
    // the files must keep the old state, and the final save must report everything as though the
    // failures had not happened.
    void failedSaveKeepsEveryChange()
    {
        QFETCH(int, failure);
        QFETCH(int, kind);

        ModelContext &context = open();
        TaskList *list = context.insert(std::make_shared<TaskList>(QStringLiteral("L"), 0));
        TodoTask *edited = context.insert(task(QStringLiteral("before"), list));
        TodoTask *removed = context.insert(task(QStringLiteral("removed"), list));
        QVERIFY(context.save() == std::nullopt);

        // One change of every kind, in both parts, with enough bytes to need
        // new pages.
        edited->setTitle(QStringLiteral("after"));
        context.deleteRecord(removed);
        auto attachment = std::make_shared<TaskAttachment>(
            QStringLiteral("big.bin"), AssetKind::file, QByteArray(256 * 1024, 'x'));
        attachment->setTask(edited);
        context.insert(
            std::make_shared<GraphOutboxOp>(QStringLiteral("acc"), GraphOutboxOp::Kind::updateTask));

        // Created after the first save, so the spy counts only what comes after the baseline.
        QSignalSpy saved(&context, &ModelContext::didSave);
        // The failure stays in force until it is set to none, so it covers both of the saves that
        // follow.
        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure(failure));
        const std::optional<StoreError> error = context.save();
        QVERIFY(error);
        QCOMPARE(int(error->kind), kind);
        QVERIFY(!error->message.isEmpty());
        // The changes stay pending after the error and no didSave goes out, so listeners never
        // hear of a save that did not happen.
        QVERIFY(context.hasChanges());
        QCOMPARE(saved.size(), 0);
        // A second failing save changes nothing either.
        QVERIFY(context.save());

        if (!inMemory()) {
            // Nothing half-written: a second look at the files shows the old
            // state. The folder is locked while the store is open, so the look
            // goes at a copy of its files, taken while no save runs.
            QTemporaryDir copy;
            // The pattern also matches names that continue after .store, so files kept beside the
            // main one under such names are copied along with it.
            const QStringList files = QDir(m_dir.path()).entryList({ QStringLiteral("*.store*") }, QDir::Files);
            for (const QString &file : files)
                QVERIFY(QFile::copy(m_dir.filePath(file), copy.filePath(file)));
            KelvoStore::Environment environment = KelvoStore::Environment::standard();
            environment.directory = copy.path();
            auto peek = KelvoStore::open(false, environment);
            QVERIFY(peek);
            // The context belongs to the store inside peek, so it can be used until the end of
            // this block. peek is destroyed before copy, which closes the second store before its
            // folder is removed.
            ModelContext &old = peek.value()->mainContext();
            QCOMPARE(
                titles(old.fetch<TodoTask>({ {}, { SortDescriptor<TodoTask>::by(&TodoTask::title) }, {} })),
                QStringList({ "before", "removed" }));
            QCOMPARE(old.fetchCount<TaskAttachment>(), 0);
            QCOMPARE(old.fetchCount<GraphOutboxOp>(), 0);
        }

        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        // None of the changes is made again: this save works only from what the context kept
        // through the two failures.
        QVERIFY(context.save() == std::nullopt);
        QCOMPARE(saved.size(), 1);
        const auto notification = saved[0][0].value<SaveNotification>();
        // The order counts here. The attachment joined the context when it was linked to the task,
        // before the outbox record was inserted.
        QCOMPARE(entityNames(notification.insertedIdentifiers),
            QStringList({ "TaskAttachment", "GraphOutboxOp" }));
        QCOMPARE(entityNames(notification.updatedIdentifiers), QStringList { "TodoTask" });
        QCOMPARE(entityNames(notification.deletedIdentifiers), QStringList { "TodoTask" });

        ModelContext &again = reopen();
        const QList<TodoTask *> tasks = again.fetch<TodoTask>();
        QCOMPARE(titles(tasks), QStringList { "after" });
        QCOMPARE(tasks[0]->attachments().size(), 1);
        // The full 262144 bytes must come back, not just a record with the right name.
        QCOMPARE(tasks[0]->attachments()[0]->data()->size(), 256 * 1024);
        QCOMPARE(again.fetchCount<GraphOutboxOp>(), 1);
    }

    // Changes made in one turn of the event loop are collected and announced once by
    // objectsDidChange. The live query updates from that, so each step below edits first and then
    // lets the loop run.
    void changesAreCoalescedAndLiveQueriesFollow()
    {
        ModelContext &context = open();
        QSignalSpy changed(&context, &ModelContext::objectsDidChange);
        LiveQuery<TodoTask> openTasks(context,
            { [](const TodoTask &t) { return t.isOpen(); },
                { SortDescriptor<TodoTask>::by(&TodoTask::manualOrder) }, {} });
        QSignalSpy results(&openTasks, &LiveQueryBase::resultsChanged);

        TodoTask *first = context.insert(task(QStringLiteral("first"), nullptr, 2));
        TodoTask *second = context.insert(task(QStringLiteral("second"), nullptr, 1));
        second->setNoteText(QStringLiteral("edited in the same turn"));
        QCOMPARE(changed.size(), 0); // nothing before the turn ends
        // QTRY_COMPARE runs the event loop while it waits, and that is what lets the collected
        // changes be delivered.
        QTRY_COMPARE(changed.size(), 1);
        const auto ids = changed[0][0].value<QSet<PersistentIdentifier>>();
        // second was both inserted and edited, yet it appears once: three changes make two
        // identifiers. They arrive as a set, so their order means nothing.
        QCOMPARE(
            ids, QSet<PersistentIdentifier>({ first->persistentModelID(), second->persistentModelID() }));
        QCOMPARE(results.size(), 1);
        // second has order 1 and first has order 2, so the results run against the order of
        // insertion.
        QCOMPARE(titles(openTasks.results()), QStringList({ "second", "first" }));

        // An unsaved edit of a shown field is seen, and a completed task leaves.
        first->setTitle(QStringLiteral("first, renamed"));
        // The rename changes neither membership nor order, but whoever shows the title has to
        // redraw, so the query must still signal.
        QTRY_COMPARE(results.size(), 2);
        second->setIsCompleted(true);
        QTRY_COMPARE(results.size(), 3);
        QCOMPARE(titles(openTasks.results()), QStringList { "first, renamed" });
        context.deleteRecord(first);
        QTRY_COMPARE(results.size(), 4);
        QVERIFY(openTasks.results().isEmpty());

        // A change of another record type leaves the query quiet.
        context.insert(std::make_shared<Note>(QString(), QStringLiteral("n")));
        // Five deliveries: the inserts, the rename, the completion, the deletion and this note.
        // Waiting for the fifth makes sure the note has been announced before the query's silence
        // is checked.
        QTRY_COMPARE(changed.size(), 5);
        QCOMPARE(results.size(), 4);
    }

    // A live query places only what changed when it can, and fetches afresh
    // when a change elsewhere moved or admitted records: either way its results
    // are those of a fresh fetch after every turn.
    void liveQueryAgreesWithFetch()
    {
        ModelContext &context = open();
        QList<TaskList *> lists;
        // Two of the three names begin with A, so the filter below starts with tasks from two
        // lists to put in order.
        for (const char *name : { "Alpha", "Beta", "Another" })
            lists << context.insert(std::make_shared<TaskList>(QString::fromLatin1(name), 0));
        // The fixed seed gives the same sequence of edits on every run, so a failure can be
        // repeated.
        QRandomGenerator random(7);
        // Each list gets 40 tasks. Orders run from 0 to 9, so 120 tasks share ten values and many
        // ties are left to the order of insertion.
        for (int i = 0; i < 120; ++i)
            context.insert(task(QStringLiteral("t%1").arg(i), lists[i % 3], random.bounded(10)));

        // Membership and order read the task's list: another record.
        const FetchDescriptor<TodoTask> descriptor {
            [](const TodoTask &t) { return t.isOpen() && t.list() && t.list()->name().startsWith(u'A'); },
            { SortDescriptor<TodoTask>::by(&TodoTask::isImportant, Qt::DescendingOrder),
                { [](const TodoTask &a, const TodoTask &b) {
                    // The comparison gives a negative, zero or positive result, and zero passes
                    // the decision to manualOrder. It reads the list without a null check, which
                    // holds because every task in this test is given a list and no list is
                    // deleted.
                    return a.list()->name().compare(b.list()->name());
                } },
                SortDescriptor<TodoTask>::by(&TodoTask::manualOrder) },
            {}
        };
        LiveQuery<TodoTask> query(context, descriptor);
        QSignalSpy changed(&context, &ModelContext::objectsDidChange);
        // Delivers the inserts made above, so that the first turn of the loop starts with nothing
        // pending.
        QCoreApplication::processEvents();
        for (int turn = 0; turn < 150; ++turn) {
            // Picks from all tasks, not from the query's results, so the edits also reach
            // completed tasks and those of filtered lists and can bring them in.
            const QList<TodoTask *> tasks = context.fetch<TodoTask>();
            TodoTask *t = tasks[random.bounded(tasks.size())];
            switch (random.bounded(7)) {
            case 0:
                t->setIsImportant(!t->isImportant());
                break;
            case 1:
                t->setManualOrder(random.bounded(10));
                break;
            case 2:
                t->setIsCompleted(!t->isCompleted());
                break;
            case 3:
                context.deleteRecord(t);
                break;
            case 4:
                context.insert(task(QStringLiteral("new"), lists[random.bounded(3)], random.bounded(10)));
                break;
            case 5: {
                TaskList *list = lists[random.bounded(3)];
                // One edit to a list changes the membership of all its tasks without touching any
                // of them: Alpha becomes Zed and its open tasks leave, and the next rename to
                // Aardvark brings them back. Two lists can both be called Aardvark, and their
                // tasks then mix by manualOrder.
                list->setName(
                    list->name().startsWith(u'A') ? QStringLiteral("Zed") : QStringLiteral("Aardvark"));
                break;
            }
            default:
                t->setList(lists[random.bounded(3)]);
                break;
            }
            QCoreApplication::processEvents(); // the turn ends: the change is delivered
            // Compares pointers in order, so a record that is misplaced, missing or left over
            // fails in the very turn that caused it.
            QCOMPARE(query.results(), context.fetch(descriptor));
        }
        // Guards against a loop that tests nothing. The threshold lies below 150 because an edit
        // can set a value that is already there, such as moving a task to its own list.
        QVERIFY(changed.size() > 100);
    }

    void noteTextIsReadWhenAskedFor_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("failFirstSave");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("expectedTitle");
        // The test function repeats this text for the note it stores, so both copies must be
        // changed together.
        const QString stored = QStringLiteral("# Plan\n\nThe stored body, with a #tag.\n");
        QTest::newRow("untouched") << "" << false << stored << "Plan";
        QTest::newRow("title edited") << "title" << false << stored << "Renamed";
        QTest::newRow("title edited, first save fails") << "title" << true << stored << "Renamed";
        QTest::newRow("text edited") << "text" << false << "The new body." << "Plan";
        QTest::newRow("text edited, first save fails") << "text" << true << "The new body." << "Plan";
        QTest::newRow("text set to what is stored") << "same text" << false << stored << "Plan";
    }

    // Loading the store leaves note texts on disk; whatever happens to a
    // note, its text reads as the one last saved or set, and reaches the file.
    void noteTextIsReadWhenAskedFor()
    {
        QFETCH(QString, edit);
        QFETCH(bool, failFirstSave);
        QFETCH(QString, expectedText);
        QFETCH(QString, expectedTitle);
        const QString stored = QStringLiteral("# Plan\n\nThe stored body, with a #tag.\n");

        ModelContext &first = open();
        first.insert(std::make_shared<Note>(stored, QStringLiteral("Plan")));
        first.insert(std::make_shared<Note>(QStringLiteral("Another body."), QStringLiteral("Other")));
        QVERIFY(first.save() == std::nullopt);

        ModelContext &context = reopen();
        // By title, Other comes before Plan, so the note under test is at index 1 here.
        auto notes = context.fetch<Note>({ {}, { SortDescriptor<Note>::by(&Note::title) }, {} });
        QCOMPARE(notes.size(), 2);
        Note *note = notes[1];
        const EntityType &type = note->entityType();
        QVERIFY(type.hasDeferredText());
        // Holding the text means having it in the record itself. After a save or a load the record
        // must be without it.
        QVERIFY(!type.deferredText(*note).isHeld());
        QCOMPARE(note->content(), stored);
        QCOMPARE(notes[0]->content(), QStringLiteral("Another body."));
        // Reading the text returns it without keeping it in the record, so going through many
        // notes does not collect their bodies in memory.
        QVERIFY(!type.deferredText(*note).isHeld());

        if (edit == QLatin1String("title"))
            note->setTitle(QStringLiteral("Renamed"));
        else if (edit == QLatin1String("text"))
            note->setContent(QStringLiteral("The new body."));
        else if (edit == QLatin1String("same text"))
            note->setContent(stored);
        // Setting the text to what is already stored does not count as a change, so the row with
        // the same text expects nothing to save, like the untouched one.
        QCOMPARE(context.hasChanges(), !edit.isEmpty() && edit != QLatin1String("same text"));
        QCOMPARE(note->content(), expectedText);

        if (failFirstSave) {
            m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
            QVERIFY(context.save());
            // The failed save must not let go of an edited text, since the file still has the old
            // body and the new one exists nowhere else.
            QCOMPARE(note->content(), expectedText);
            m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        }
        QVERIFY(context.save() == std::nullopt);
        // Once the save has succeeded the record gives up its text again, and the read that
        // follows must find the new body in the store.
        QVERIFY(!type.deferredText(*note).isHeld());
        QCOMPARE(note->content(), expectedText);

        ModelContext &again = reopen();
        // By creation date the Plan note comes first, so it is at index 0 now. This order does not
        // depend on the title, which one of the edits changes.
        notes = again.fetch<Note>({ {}, { SortDescriptor<Note>::by(&Note::createdAt) }, {} });
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0]->title(), expectedTitle);
        QCOMPARE(notes[0]->content(), expectedText);
        QCOMPARE(notes[1]->content(), QStringLiteral("Another body."));

        // A deleted note's row goes with the save; its record keeps the text.
        Note *deleted = notes[0];
        again.deleteRecord(deleted);
        QVERIFY(again.save() == std::nullopt);
        // The row is gone, so the text can no longer be read from the store: the record has to
        // have taken it over before the row was removed.
        QCOMPARE(deleted->content(), expectedText);
        QCOMPARE(reopen().fetchCount<Note>(), 1);
    }

    void autosaveWritesFieldEdits()
    {
        ModelContext &context = open();
        TodoTask *t = context.insert(task(QStringLiteral("t")));
        QVERIFY(context.save() == std::nullopt);

        QSignalSpy saved(&context, &ModelContext::didSave);
        // The interval is set before autosave is switched on, so the short wait applies from the
        // start.
        context.setAutosaveInterval(30ms);
        context.setAutosaveEnabled(true);
        t->setNoteText(QStringLiteral("typed, never saved by a command"));
        // Waits in the event loop for the autosave to run, as the test makes no save() call after
        // the edit. One edit must then lead to one notification.
        QTRY_VERIFY(!context.hasChanges());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(
            reopen().fetch<TodoTask>()[0]->noteText(), QStringLiteral("typed, never saved by a command"));
    }

    void viewBackgroundSetBackground()
    {
        ModelContext &context = open();
        auto all = [&context] {
            return context.fetch<ViewBackground>(
                { {}, { SortDescriptor<ViewBackground>::by(&ViewBackground::key) }, {} });
        };

        // Setting no background still creates a record for the key, with an empty id. The call
        // also saves, so nothing is pending afterwards.
        ViewBackground::setBackground(std::nullopt, QStringLiteral("inbox"), context);
        QVERIFY(!context.hasChanges());
        QCOMPARE(all().size(), 1);
        QVERIFY(!all()[0]->backgroundID());

        // Three records for one key become one: the latest, with the new id.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
        QList<ViewBackground *> today;
        for (int i = 0; i < 3; ++i) {
            auto record = std::make_shared<ViewBackground>(QStringLiteral("today"), QStringLiteral("old"));
            // Only the middle record gets the later time. Picking the first or the last of the
            // three would therefore choose the wrong one.
            record->setUpdatedAt(base.addSecs(i == 1 ? 60 : 0));
            today << context.insert(record);
        }
        context.insert(std::make_shared<ViewBackground>(QStringLiteral("tag:Work"), QStringLiteral("red")));
        context.insert(std::make_shared<ViewBackground>(QStringLiteral("tag:work"), QStringLiteral("blue")));
        QVERIFY(context.save() == std::nullopt);

        // The records were dated a day back, so an updatedAt at or after this moment can only come
        // from the call below.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        ViewBackground::setBackground(QStringLiteral("photo:ABC"), QStringLiteral("today"), context);
        QVERIFY(!context.hasChanges());
        const QList<ViewBackground *> todays = context.fetch<ViewBackground>(
            { [](const ViewBackground &v) { return v.key() == u"today"; }, {}, {} });
        // The survivor must be the existing record with the latest date, compared by pointer, not
        // a new record put in place of all three.
        QCOMPARE(todays, QList<ViewBackground *> { today[1] });
        QCOMPARE(todays[0]->backgroundID(), QStringLiteral("photo:ABC"));
        QVERIFY(todays[0]->updatedAt() >= before);
        QVERIFY(today[0]->isDeleted() && today[2]->isDeleted());

        // Keys are compared with case: changing tag:Work must leave tag:work on blue.
        ViewBackground::setBackground(QStringLiteral("sand"), QStringLiteral("tag:Work"), context);
        QCOMPARE(ViewBackground::current(QStringLiteral("tag:work"), all())->backgroundID(),
            QStringLiteral("blue"));
        QCOMPARE(ViewBackground::current(QStringLiteral("tag:Work"), all())->backgroundID(),
            QStringLiteral("sand"));

        // A failed save is logged once and stays pending.
        g_storeMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectStoreMessages);
        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        ViewBackground::setBackground(QStringLiteral("mint"), QStringLiteral("week"), context);
        // The earlier handler goes back before the first check. A failing QVERIFY returns at once
        // and would otherwise leave the collecting handler installed for later tests.
        qInstallMessageHandler(previous);
        QCOMPARE(g_storeMessages.size(), 1);
        QVERIFY(g_storeMessages[0].startsWith(QStringLiteral("ViewBackground save failed: ")));
        QVERIFY(context.hasChanges());
        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        QVERIFY(context.save() == std::nullopt);
        // The value set while saving failed reaches the store with the next successful save,
        // without a second call to setBackground().
        QCOMPARE(
            ViewBackground::current(QStringLiteral("week"), reopen().fetch<ViewBackground>())->backgroundID(),
            QStringLiteral("mint"));
    }
};

// Runs the tests with a QCoreApplication and no GUI. The event loop it provides is needed by the
// tests that wait for delivered changes or for autosave.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
