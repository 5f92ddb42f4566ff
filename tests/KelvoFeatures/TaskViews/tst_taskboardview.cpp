#include "BoardFixture.h"
#include "DesignSystem/NewTaskBar.h"
#include "KelvoFeatures/Shell/ViewEnvironment.h"
#include "KelvoFeatures/TaskViews/TaskBoardListView.h"
#include "KelvoFeatures/TaskViews/TaskBoardModel.h"
#include "KelvoFeatures/TaskViews/TaskBoardView.h"
#include "KelvoFeatures/TaskViews/TaskDetailPanelFactory.h"

#include <QLabel>
#include <QLineEdit>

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

    void show(const TaskScope &scope)
    {
        ViewEnvironment environment;
        environment.context = &f().context();
        environment.settings = &f().settings();
        environment.workspace = &f().workspace();
        environment.microsoftSync = &f().sync();
        f().workspace().setSelection(WorkspaceSelection::tasks(scope));
        m_view = std::make_unique<TaskBoardView>(scope, environment, &m_panels);
        m_view->resize(700, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    QPoint centreOf(int row) const
    {
        return m_view->list()->visualRect(m_view->model().index(row)).center();
    }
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
