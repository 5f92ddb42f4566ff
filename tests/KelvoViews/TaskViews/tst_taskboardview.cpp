#include "../../KelvoState/TaskViews/BoardFixture.h"
#include "DesignSystem/NewTaskBar.h"
#include "DesignSystem/TaskCardDelegate.h"
#include "KelvoViews/AI/AICaptureButton.h"
#include "KelvoViews/AI/MyDaySummaryCard.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoViews/TaskViews/TaskBoardDelegate.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoViews/TaskViews/TaskDetailPanelFactory.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

using namespace kelvo;
using kelvo::test::BoardFixture;

namespace {

// Stands in for the detail panel: a label with the task's title.
class FakePanels final : public TaskDetailPanelFactory
{
public:
    QWidget *makeTaskDetailPanel(TodoTask &task, QWidget *parent) override
    {
        ++made;
        auto *panel = new QLabel(task.title(), parent);
        panel->setFixedWidth(280);
        return panel;
    }
    int made = 0;
};

} // namespace

// The board on screen (offscreen platform) over a real store: the rows it
// paints, clicks, the new-task bar and the detail panel beside it.
class TestTaskBoardView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<TaskBoardView> m_view;
    FakePanels m_panels;
    BoardFixture &f() { return *m_fixture; }

    ViewEnvironment environment()
    {
        ViewEnvironment environment;
        environment.context = &f().context();
        environment.settings = &f().settings();
        environment.workspace = &f().workspace();
        environment.microsoftSync = &f().sync();
        return environment;
    }

    void show(const TaskScope &scope)
    {
        f().workspace().setSelection(WorkspaceSelection::tasks(scope));
        m_view = std::make_unique<TaskBoardView>(scope, environment(), &m_panels);
        m_view->resize(700, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    QRect rectOf(int row) const { return m_view->list()->visualRect(m_view->model().index(row)); }
    QPoint centreOf(int row) const { return rectOf(row).center(); }
    void click(const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(m_view->list()->viewport(), button, {}, pos);
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<BoardFixture>(); }
    void cleanup()
    {
        m_view.reset();
        m_fixture.reset();
    }

    // Return adds the typed task; the row appears without a reset.
    void newTaskBarAddsATask()
    {
        show(TaskScope::inbox());
        NewTaskBar *bar = m_view->newTaskBar();
        QVERIFY(bar);
        f().workspace().requestNewTaskFocus();
        QTRY_VERIFY(bar->lineEdit()->hasFocus());
        QTest::keyClicks(bar->lineEdit(), u"Buy milk"_qs);
        QCOMPARE(f().workspace().newTaskTitle(), u"Buy milk"_qs);
        QTest::keyClick(bar->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(m_view->model().openTasks().size(), 1);
        QCOMPARE(m_view->model().openTasks().first()->title(), u"Buy milk"_qs);
        QCOMPARE(bar->text(), QString());
        f().workspace().setPaletteVisible(true);
        QVERIFY(!bar->lineEdit()->hasFocus());
    }

    // A click selects a task and opens the panel beside the list; a second
    // click closes it; a click on the completed header shows the completed
    // tasks; a click on empty space closes the panel.
    void clicks()
    {
        f().task(u"Open"_qs, 1);
        f().completed(u"Done"_qs, 2, BoardFixture::day(0));
        f().commit();
        show(TaskScope::inbox());
        TodoTask *open = m_view->model().row(1).task;
        QVERIFY(open);
        click(centreOf(1));
        QCOMPARE(f().workspace().selectedTaskID(), std::optional(open->id()));
        QVERIFY(m_view->detailPanel());
        QCOMPARE(m_panels.made, 1);
        click(centreOf(1));
        QCOMPARE(f().workspace().selectedTaskID(), std::optional<QUuid>());
        QTRY_VERIFY(!m_view->detailPanel());

        QCOMPARE(m_view->model().row(2).kind, TaskBoardRow::Kind::completedHeader);
        click(centreOf(2));
        QVERIFY(f().workspace().showsCompleted());
        QTRY_COMPARE(m_view->model().rowCount(), 4);

        click(centreOf(1));
        QVERIFY(f().workspace().selectedTaskID());
        click(QPoint(20, m_view->list()->viewport()->height() - 5));
        QCOMPARE(f().workspace().selectedTaskID(), std::optional<QUuid>());
    }

    // Opening a search hit replaces the board while the pointer rests on a
    // task row. QWidget's destructor then sends the viewport under the
    // pointer a Leave after the list's own destructor has run: the row's
    // hover must let go of the list before that, not reach into it.
    void takenDownWithThePointerOnARow()
    {
        f().task(u"Open"_qs, 1);
        f().task(u"Another"_qs, 2);
        f().commit();
        QWidget window;
        window.resize(700, 600);
        f().workspace().setSelection(WorkspaceSelection::tasks(TaskScope::inbox()));
        auto *board = new TaskBoardView(TaskScope::inbox(), environment(), &m_panels, &window);
        board->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QAbstractItemView *list = board->list();
        auto *cards = list->findChild<TaskCardDelegate *>();
        QVERIFY(cards);
        const QModelIndex row = board->model().index(1);
        QVERIFY(board->model().row(1).task);
        QTest::mouseMove(list->viewport(), list->visualRect(row).center());
        QTRY_VERIFY(list->viewport()->underMouse());
        QTRY_COMPARE(cards->hoverProgress(row, QStyleOptionViewItem()), 1.0);

        delete board;
        QVERIFY(window.findChildren<QAbstractItemView *>().isEmpty());
        // The window lives on under the pointer.
        QTest::mouseMove(&window, QPoint(20, 20));
        QCoreApplication::processEvents();
    }

    // The completion button completes the task in one click.
    void completionButton()
    {
        f().task(u"Open"_qs, 1);
        f().commit();
        show(TaskScope::inbox());
        TodoTask *task = m_view->model().row(1).task;
        const QRect row = m_view->list()->visualRect(m_view->model().index(1));
        click(QPoint(row.left() + 20, row.center().y()));
        QVERIFY(task->isCompleted());
        QVERIFY(!f().context().hasChanges());
        QVERIFY(!f().workspace().selectedTaskID());
    }

    // My Day: the title, the date line, the summary card on a row of its own
    // at the list's width, then the tasks. No other board has the card.
    void summaryCardRow_data()
    {
        QTest::addColumn<TaskScope>("scope");
        QTest::newRow("my day") << TaskScope::today();
        QTest::newRow("inbox") << TaskScope::inbox();
        QTest::newRow("upcoming") << TaskScope::upcoming();
        QTest::newRow("tag") << TaskScope::tag(u"home"_qs);
    }
    void summaryCardRow()
    {
        QFETCH(TaskScope, scope);
        TodoTask *task = f().task(u"Paint the #home door"_qs, 1);
        task->setPlannedFor(BoardFixture::day(0));
        task->setDueDate(BoardFixture::day(0));
        f().commit();
        show(scope);
        using Kind = TaskBoardRow::Kind;
        QList<Kind> kinds;
        for (const TaskBoardRow &row : m_view->model().rows())
            kinds.append(row.kind);
        const bool myDay = scope.kind() == TaskScope::Kind::today;
        QCOMPARE(kinds.contains(Kind::summaryCard), myDay);
        QCOMPARE(m_view->findChildren<MyDaySummaryCard *>().size(), myDay ? 1 : 0);
        if (!myDay)
            return;

        QCOMPARE(kinds.mid(0, 4), (QList<Kind> { Kind::title, Kind::dateLine, Kind::summaryCard, Kind::task }));
        QWidget *viewport = m_view->list()->viewport();
        MyDaySummaryCard *card = m_view->summaryCard();
        QCOMPARE(card->parentWidget(), viewport);
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(card->x(), 0);
        QCOMPARE(card->width(), viewport->width());
        QCOMPARE(card->height(), card->heightForWidth(card->width()));
        QVERIFY(card->y() > rectOf(1).bottom());
        QVERIFY(card->geometry().bottom() + TaskBoardDelegate::summaryCardPadding < rectOf(3).top());

        // Keyboard moves pass the card's row by, and the title and date
        // lines above it, which nothing acts on: the task is the first row
        // the keyboard reaches, from either end.
        TaskBoardListView *list = m_view->list();
        QVERIFY(list->setCurrentToEnd(false));
        QCOMPARE(list->currentIndex().row(), 3);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 3);
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentIndex().row(), 3);
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), 3);

        // A click on the card's empty part is a click on empty space.
        click(centreOf(3));
        QVERIFY(f().workspace().selectedTaskID());
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 40, card->height() - 6));
        QCOMPARE(f().workspace().selectedTaskID(), std::optional<QUuid>());
    }

    // The card scrolls with the tasks, out of view like them.
    void summaryCardScrollsWithTheTasks()
    {
        for (int index = 0; index < 40; ++index)
            f().task(u"Task "_qs + QString::number(index), index)->setPlannedFor(BoardFixture::day(0));
        f().commit();
        show(TaskScope::today());
        MyDaySummaryCard *card = m_view->summaryCard();
        QTRY_VERIFY(card->isVisible());
        QScrollBar *scroll = m_view->list()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 400);
        const int cardTop = card->y();
        const int taskTop = rectOf(3).top();
        scroll->setValue(120);
        QCOMPARE(card->y(), cardTop - 120);
        QCOMPARE(rectOf(3).top(), taskTop - 120);
        scroll->setValue(400);
        QVERIFY(card->geometry().bottom() < 0);
        scroll->setValue(0);
        QCOMPARE(card->y(), cardTop);
    }

    // When the card's height changes (another count line, a briefing that
    // arrives) the tasks below it move with its bottom edge.
    void summaryCardHeightMovesTheTasks()
    {
        f().task(u"Call Sam"_qs, 1)->setPlannedFor(BoardFixture::day(0));
        f().commit();
        show(TaskScope::today());
        MyDaySummaryCard *card = m_view->summaryCard();
        QTRY_VERIFY(card->isVisible());
        const auto gap = [&] { return rectOf(3).top() - card->geometry().bottom(); };
        const int gapBefore = gap();
        const int counted = card->height();

        f().task(u"Pay rent"_qs, 2)->setDueDate(BoardFixture::day(1));
        f().commit();
        QTRY_VERIFY(card->height() > counted);
        QCOMPARE(m_view->model().row(3).task->title(), u"Call Sam"_qs);
        QCOMPARE(gap(), gapBefore);

        const int longer = card->height();
        f().setAIServiceConfigured(true);
        f().settings().storeMyDaySummary(
            u"Busy"_qs, u"- one\n- two\n- three\n- four\n- five"_qs, f().now(), Calendar::current());
        card->loadSummaryIfNeeded();
        QVERIFY(card->aiSummary());
        QTRY_VERIFY(card->height() > longer);
        QCOMPARE(card->height(), card->heightForWidth(card->width()));
        QCOMPARE(gap(), gapBefore);
    }

    // A board made again for tasks an earlier board measured takes over
    // their heights only where the card is the same: a task that changed
    // while no board showed it is measured anew, its twin keeps its height.
    void heightsOnANewBoardFollowTheTasks()
    {
        TodoTask *changed = f().task(u"Call Sam"_qs, 1);
        TodoTask *twin = f().task(u"Call Sam"_qs, 2);
        f().commit();
        show(TaskScope::inbox());
        const int before = rectOf(m_view->model().rowOf(changed)).height();
        QCOMPARE(rectOf(m_view->model().rowOf(twin)).height(), before);
        m_view.reset();

        changed->setTitle(u"Call Sam about the offer, then write down what he said "_qs.repeated(5));
        f().commit();
        show(TaskScope::inbox());
        QVERIFY(rectOf(m_view->model().rowOf(changed)).height() > before);
        QCOMPARE(rectOf(m_view->model().rowOf(twin)).height(), before);

        // Back as it was, it has the height it had.
        m_view.reset();
        changed->setTitle(u"Call Sam"_qs);
        f().commit();
        show(TaskScope::inbox());
        QCOMPARE(rectOf(m_view->model().rowOf(changed)).height(), before);
    }

    // The sparkles button stands in the bar only while an AI provider is
    // set up, on every board that has the bar, whatever the field holds.
    void aiButtonFollowsTheProvider_data()
    {
        QTest::addColumn<bool>("tagScope");
        QTest::newRow("list") << false;
        QTest::newRow("tag") << true;
    }
    void aiButtonFollowsTheProvider()
    {
        QFETCH(bool, tagScope);
        TaskList *list = f().list(u"Errands"_qs);
        f().commit();
        show(tagScope ? TaskScope::tag(u"shop"_qs) : TaskScope::list(list->id()));
        NewTaskBar *bar = m_view->newTaskBar();
        QVERIFY(bar);
        auto *button = bar->findChild<AICaptureButton *>();
        QVERIFY(button);
        QVERIFY(!button->isVisible());
        QTest::keyClicks(bar->lineEdit(), u"Buy milk"_qs);
        QVERIFY(!button->isVisible());

        f().setAIServiceConfigured(true);
        QVERIFY(button->isVisible());
        bar->lineEdit()->clear();
        QVERIFY(button->isVisible());

        f().setAIServiceConfigured(false);
        QVERIFY(!button->isVisible());
    }

    void flaggedListShowsTheNote()
    {
        TaskList *flagged = f().microsoftList(u"Flagged email"_qs, u"acc"_qs, false);
        flagged->setGraphWellKnownName(u"flaggedEmails"_qs);
        f().commit();
        show(TaskScope::list(flagged->id()));
        QVERIFY(!m_view->newTaskBar());
        QVERIFY(!m_view->findChild<QLineEdit *>());
    }
};

QTEST_MAIN(TestTaskBoardView)
#include "tst_taskboardview.moc"
