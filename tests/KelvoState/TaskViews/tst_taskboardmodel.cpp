/*
 * Drives a TaskBoardModel over a live TaskBoardState and watches which item-model signals reach a
 * view when the store, the workspace or the settings change. A test starts from a fresh fixture
 * holding the open tasks A to D, builds its board through board(), and attaches Spies after the
 * setup whose signals should not count. Store changes are awaited through the event loop, while
 * changed settings are compared right after the setter. Row 0 is the board's title, so the inbox's
 * first open task is at row 1.
 */
#include "BoardFixture.h"
#include "KelvoState/Common/DragPayload.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "PersistenceKit/UuidString.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::BoardFixture;

// The model follows the store row by row: what it shows always equals the
// rows the state derives, and a change reaches the view as the smallest
// signal (one dataChanged, one move, one insert or removal), never a reset.
class TestTaskBoardModel : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order: the tester goes first, then the model it watches,
    // then the state the model was built on. Reordering them would leave the model with a dead
    // state during teardown.
    struct Board
    {
        std::unique_ptr<TaskBoardState> state;
        std::unique_ptr<TaskBoardModel> model;
        std::unique_ptr<QAbstractItemModelTester> tester;
    };

    std::unique_ptr<BoardFixture> m_fixture;
    BoardFixture &f() { return *m_fixture; }

    Board board(const TaskScope &scope)
    {
        Board board;
        board.state = f().board(scope);
        board.model = std::make_unique<TaskBoardModel>(*board.state);
        // The tester listens for as long as the board lives and turns a broken row-signal
        // contract, such as an insert that does not match the row count, into a failure of the
        // running test.
        board.tester = std::make_unique<QAbstractItemModelTester>(
            board.model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Returning moves the pointers, not the objects behind them, so the references taken above
        // stay valid.
        return board;
    }

    static QStringList titles(const TaskBoardModel &model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(model.index(row).data().toString());
        return out;
    }

    // On a mismatch QCOMPARE returns from this helper alone: the test is marked as failed, but the
    // caller's next lines still run.
    void verifyMatchesState(const Board &board)
    {
        QCOMPARE(board.model->rows(), board.state->rows(f().now(), Calendar::current()));
    }

    struct Spies
    {
        explicit Spies(TaskBoardModel &model)
            : changed(&model, &QAbstractItemModel::dataChanged)
            , inserted(&model, &QAbstractItemModel::rowsInserted)
            , removed(&model, &QAbstractItemModel::rowsRemoved)
            , moved(&model, &QAbstractItemModel::rowsMoved)
            , reset(&model, &QAbstractItemModel::modelReset)
        { }
        QSignalSpy changed, inserted, removed, moved, reset;
        // The order is changed, inserted, removed, moved, reset, so { 1, 0, 0, 0, 0 } means one
        // dataChanged and nothing else.
        QList<int> counts() const
        {
            return { int(changed.size()), int(inserted.size()), int(removed.size()), int(moved.size()), int(reset.size()) };
        }
    };

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<BoardFixture>();
        // The letter's code serves as the sort order, 65 for A up to 68 for D, so manual order is
        // alphabetical without ties.
        for (const QString &title : { u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs })
            f().task(title, title.at(0).unicode());
        f().commit();
        // Drains what the commit may have queued, so that a test's spies do not count the setup.
        QCoreApplication::processEvents();
    }
    void cleanup() { m_fixture.reset(); }

    void anEditRepaintsOneRow()
    {
        Board inbox = board(TaskScope::inbox());
        QCOMPARE(titles(*inbox.model), (QStringList { u"Tasks"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs }));
        Spies spies(*inbox.model);
        // Index 2 in the store is C, but the board shows it at row 3, because the title takes row
        // 0.
        TodoTask *c = f().context().fetch<TodoTask>().at(2);
        c->setTitle(u"C2"_qs);
        f().commit();
        QTRY_COMPARE(spies.changed.size(), 1);
        QCOMPARE(spies.changed.first().at(0).value<QModelIndex>().row(), 3);
        QCOMPARE(spies.counts(), (QList<int> { 1, 0, 0, 0, 0 }));
        QCOMPARE(inbox.model->index(3).data().toString(), u"C2"_qs);
        verifyMatchesState(inbox);
    }

    // A drop reorders by moving one row; a new task is one insert; a task
    // moved to another list is one removal.
    void reorderAddAndLeave()
    {
        Board inbox = board(TaskScope::inbox());
        Spies spies(*inbox.model);
        // A snapshot from before the drop: open[3] stays D and open[0] stays A for the moveTask
        // call below, whatever the board shows by then.
        const QList<TodoTask *> open = inbox.model->openTasks();
        // D dropped on B takes B's place and pushes it down, so A, B, C, D becomes A, D, B, C.
        QVERIFY(TaskRowActions::acceptDrop(f().workspace(), TaskScope::inbox(), { uuidString(open[3]->id()) }, *open[1], open));
        QTRY_COMPARE(spies.moved.size(), 1);
        QCOMPARE(titles(*inbox.model), (QStringList { u"Tasks"_qs, u"A"_qs, u"D"_qs, u"B"_qs, u"C"_qs }));
        QCOMPARE(spies.reset.size(), 0);
        QCOMPARE(spies.inserted.size(), 0);

        f().workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        f().workspace().setNewTaskTitle(u"E"_qs);
        f().workspace().taskCommands().addTaskFromNewTaskTitle();
        QTRY_COMPARE(spies.inserted.size(), 1);
        QCOMPARE(titles(*inbox.model).last(), u"E"_qs);

        f().workspace().taskCommands().moveTask(*open[0], f().list(u"Home"_qs));
        QTRY_COMPARE(spies.removed.size(), 1);
        QCOMPARE(titles(*inbox.model), (QStringList { u"Tasks"_qs, u"D"_qs, u"B"_qs, u"C"_qs, u"E"_qs }));
        QCOMPARE(spies.reset.size(), 0);
        verifyMatchesState(inbox);
    }

    // Completing moves the row into the completed section (shown), the
    // header's count follows; the last open task gone brings no empty state
    // while completed tasks remain.
    void completionMovesIntoTheSection()
    {
        f().workspace().setShowsCompleted(true);
        Board inbox = board(TaskScope::inbox());
        Spies spies(*inbox.model);
        for (TodoTask *task : inbox.model->openTasks())
            f().workspace().taskCommands().toggleCompletion(*task);
        QTRY_VERIFY(inbox.model->openTasks().isEmpty());
        QCOMPARE(titles(*inbox.model),
            (QStringList { u"Tasks"_qs, u"Completed 4"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs }));
        QCOMPARE(spies.reset.size(), 0);
        verifyMatchesState(inbox);

        // Collapsing removes the four task rows but keeps the header with its count. The titles
        // are compared without running the event loop, so the model has to follow this setting
        // before the setter returns.
        f().workspace().setShowsCompleted(false);
        QCOMPARE(titles(*inbox.model), (QStringList { u"Tasks"_qs, u"Completed 4"_qs }));
        QCOMPARE(spies.reset.size(), 0);
    }

    void settingsAndSelection()
    {
        Board inbox = board(TaskScope::inbox());
        const QList<TodoTask *> open = inbox.model->openTasks();
        // C is due a day before D, so sorting by date puts C first, then D, then the undated A and
        // B in manual order.
        open[3]->setDueDate(BoardFixture::day(1));
        open[2]->setDueDate(BoardFixture::day(0));
        f().commit();
        QCoreApplication::processEvents();
        f().settings().setDefaultSorting(DefaultSorting::dueDate);
        QCOMPARE(titles(*inbox.model), (QStringList { u"Tasks"_qs, u"C"_qs, u"D"_qs, u"A"_qs, u"B"_qs }));
        verifyMatchesState(inbox);

        // Created after the sorting change, so the counts cover the selection alone. The check is
        // a lower bound: it does not fix how many signals a new selection may send.
        Spies spies(*inbox.model);
        f().workspace().setSelectedTaskID(open[0]->id());
        QVERIFY(spies.changed.size() >= 1);
        QCOMPARE(spies.reset.size(), 0);
    }

    void dragPayload()
    {
        Board inbox = board(TaskScope::inbox());
        QVERIFY(!(inbox.model->flags(inbox.model->index(0)) & Qt::ItemIsDragEnabled));
        QVERIFY(inbox.model->flags(inbox.model->index(1)) & Qt::ItemIsDropEnabled);
        // mimeData() hands a new object to the caller, who has to delete it.
        std::unique_ptr<QMimeData> mime(inbox.model->mimeData({ inbox.model->index(1) }));
        QCOMPARE(mime->text(), uuidString(inbox.model->row(1).task->id()));
        // The sidebar takes a task only from a drag that carries the program's own type.
        const std::optional<DragPayload::Drop> drop = DragPayload::read(mime.get());
        QVERIFY(drop && drop->fromThisProgram);
        QCOMPARE(drop->text, mime->text());
        Board upcoming = board(TaskScope::upcoming());
        f().context().fetch<TodoTask>().first()->setDueDate(BoardFixture::day(1));
        // The due date above was set without a commit, so the model is told to refresh instead of
        // being awaited.
        upcoming.model->refresh();
        const int row = upcoming.model->rowOf(f().context().fetch<TodoTask>().first());
        // Rules out both the title at row 0 and a negative result for a task that is not on the
        // board.
        QVERIFY(row > 0);
        // A task row takes drops in the inbox but not in Upcoming, where rows are grouped by day.
        QVERIFY(!(upcoming.model->flags(upcoming.model->index(row)) & Qt::ItemIsDropEnabled));
    }
};

QTEST_MAIN(TestTaskBoardModel)
#include "tst_taskboardmodel.moc"
