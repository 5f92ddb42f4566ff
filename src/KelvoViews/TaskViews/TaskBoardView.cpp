#include "KelvoViews/TaskViews/TaskBoardView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSSymbol.h"
#include "DesignSystem/NewTaskBar.h"
#include "KelvoViews/AI/AICaptureButton.h"
#include "KelvoViews/AI/MyDaySummaryCard.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoViews/TaskViews/CompletedSectionHeader.h"
#include "KelvoViews/TaskViews/TaskBoardDelegate.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/TaskViews/TaggedFileLoader.h"
#include "KelvoViews/TaskViews/TaskDetailPanelHost.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "PersistenceKit/TodoTask.h"
#include "KelvoState/Workspace/MyDayGroups.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Calendar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr int bottomPadding = 8;

// "Tasks here come from flagged emails in Outlook", with the flag symbol, in
// place of the new-task bar on the flagged-e-mail list's board.
class FlaggedEmailNote final : public QWidget
{
public:
    explicit FlaggedEmailNote(QWidget *parent)
        : QWidget(parent)
        , m_text(TaskBoardView::tr("Tasks here come from flagged emails in Outlook"))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_text);
    }

    QSize sizeHint() const override
    {
        return { 200, int(std::ceil(QFontMetricsF(DSFont::caption()).height())) + 2 * padding + bottomPadding };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(this);
        const QColor muted = DSColor::textMuted().resolve(appearance);
        const QRectF line(0, padding, width(), height() - 2 * padding - bottomPadding);
        DSLegibilityShadow::paint(&painter, line, appearance, [&](QPainter *p) {
            const qreal box = DSSymbol::boxSize(11);
            DSSymbol::paint(p, QRectF(0, line.center().y() - box / 2, box, box), u"flag", 11, muted);
            p->setFont(DSFont::caption());
            p->setPen(muted);
            p->drawText(line.adjusted(box + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        });
    }

private:
    static constexpr int padding = 12;
    QString m_text;
};

} // namespace

TaskBoardView::TaskBoardView(
    const TaskScope &scope, const ViewEnvironment &environment, TaskDetailPanelFactory *detailPanels, QWidget *parent)
    : QWidget(parent)
    , m_state(std::make_unique<TaskBoardState>(
          scope, *environment.workspace, *environment.settings, environment.microsoftSync))
    , m_model(std::make_unique<TaskBoardModel>(*m_state))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(columnPadding, 0, columnPadding, 0);
    m_columnLayout->setSpacing(0);
    m_list = new TaskBoardListView(*m_model, m_column);
    m_list->setAccessibleName(m_state->title());
    if (scope.kind() == TaskScope::Kind::today) {
        // The summary card under the date line, scrolling with the day's
        // tasks, its counts following the board's tasks.
        m_summary = new MyDaySummaryCard(
            mySummaryCounts(), *environment.workspace, *environment.settings, m_list->viewport());
        m_list->setSummaryCard(m_summary);
    }
    m_columnLayout->addWidget(m_list, 1);
    m_layout->addWidget(m_column, 1);
    m_panel = std::make_unique<TaskDetailPanelHost>(detailPanels, *m_layout, *this);

    WorkspaceState &workspace = m_state->workspace();
    connect(&workspace, &WorkspaceState::selectedTaskIDChanged, this, &TaskBoardView::updateDetailPanel);
    connect(m_state.get(), &TaskBoardState::changed, this, [this] {
        if (m_summary)
            m_summary->setCounts(mySummaryCounts());
        updateBottomArea();
        updateDetailPanel();
        m_list->setAccessibleName(m_state->title());
    });

    // A focus request raised while the board is shown puts the caret into
    // the new-task field; one raised while the board is being made (the
    // quick-capture command switches to the Inbox and asks at once) as well.
    connect(&workspace, &WorkspaceState::newTaskFocusRequestChanged, this, [this] {
        if (m_bar)
            m_bar->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
    connect(&workspace, &WorkspaceState::taskDetailFocusRequested, this, &TaskBoardView::focusDetailPanel);
    // A task added from the bar is scrolled into view.
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int, int last) {
        if (!std::exchange(m_revealsAddedRow, false))
            return;
        // Once the list has laid the new row out.
        QTimer::singleShot(0, m_list, [list = m_list, row = QPersistentModelIndex(m_model->index(last, 0))] {
            if (row.isValid())
                list->scrollTo(row, QAbstractItemView::EnsureVisible);
        });
    });
    connect(&workspace, &WorkspaceState::paletteVisibleChanged, this, [this] {
        if (m_bar && m_state->workspace().isPaletteVisible())
            m_bar->lineEdit()->clearFocus();
    });

    m_turn.setDuration(CompletedSectionHeader::animationMs);
    m_turn.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_list->boardDelegate()->setCompletedTurn(value.toReal());
        m_list->viewport()->update();
    });
    m_list->boardDelegate()->setCompletedTurn(workspace.showsCompleted() ? 1 : 0);
    connect(&workspace, &WorkspaceState::showsCompletedChanged, this, &TaskBoardView::animateCompletedTurn);

    // A tag's board lists the tag's files of the linked folders; the search
    // runs off the main thread, now and whenever the folder trees change.
    if (scope.kind() == TaskScope::Kind::tag) {
        m_taggedFiles = new TaggedFileLoader(scope.tag(), environment.linkedFolders, this);
        connect(m_taggedFiles, &TaggedFileLoader::loaded, m_state.get(), &TaskBoardState::setTaggedFiles);
        m_taggedFiles->start();
    }

    updateBottomArea();
    updateDetailPanel();
}

TaskBoardView::~TaskBoardView()
{
    // The list's delegate reads the model; the list goes first, and the
    // summary card, a child of its viewport, with it.
    delete m_list;
    m_summary = nullptr;
}

void TaskBoardView::animateCompletedTurn()
{
    const qreal target = m_state->workspace().showsCompleted() ? 1 : 0;
    m_turn.stop();
    if (dsReduceMotion(this)) {
        m_list->boardDelegate()->setCompletedTurn(target);
        m_list->viewport()->update();
        return;
    }
    m_turn.setStartValue(1 - target);
    m_turn.setEndValue(target);
    m_turn.start();
}

void TaskBoardView::updateBottomArea()
{
    const bool wantsBar = m_state->canAddTasks();
    if (m_bottom && wantsBar == bool(m_bar))
        return;
    delete m_bottom;
    m_bar = nullptr;
    WorkspaceState &workspace = m_state->workspace();
    if (wantsBar) {
        m_bottom = new QWidget(m_column);
        auto *area = new QVBoxLayout(m_bottom);
        area->setContentsMargins(0, 0, 0, bottomPadding);
        m_bar = new NewTaskBar(m_bottom);
        area->addWidget(m_bar);
        m_bar->setText(workspace.newTaskTitle());
        connect(m_bar, &NewTaskBar::textChanged, &workspace, &WorkspaceState::setNewTaskTitle);
        connect(&workspace, &WorkspaceState::newTaskTitleChanged, m_bar,
            [this] { m_bar->setText(m_state->workspace().newTaskTitle()); });
        connect(m_bar, &NewTaskBar::submitted, this, [this] { m_revealsAddedRow = true; });
        connect(m_bar, &NewTaskBar::submitted, m_state.get(), &TaskBoardState::submitNewTask);
        auto *direct = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), m_bar->lineEdit());
        direct->setContext(Qt::WidgetShortcut);
        connect(direct, &QShortcut::activated, m_state.get(), &TaskBoardState::submitNewTaskDirectly);
        auto *directEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), m_bar->lineEdit());
        directEnter->setContext(Qt::WidgetShortcut);
        connect(directEnter, &QShortcut::activated, m_state.get(), &TaskBoardState::submitNewTaskDirectly);
        TaskBoardState *state = m_state.get();
        auto *capture = new AICaptureButton(workspace, state->settings(), [state] { return state->lists(); });
        m_bar->setTrailingWidget(capture);
        connect(state, &TaskBoardState::aiCaptureRequested, capture, &AICaptureButton::startCapture);
    } else {
        m_bottom = new FlaggedEmailNote(m_column);
    }
    m_columnLayout->addWidget(m_bottom, 0);
}

MyDayCounts TaskBoardView::mySummaryCounts() const
{
    return myDayCounts(m_state->tasks(), m_state->workspace().now(), Calendar::current());
}

void TaskBoardView::updateDetailPanel()
{
    // A panel closed while it had the keyboard (its Close button, a task
    // deleted) gives it to the list rather than to nothing.
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = m_panel->panel() && m_panel->panel()->isAncestorOf(focus);
    m_panel->show(m_state->detailTask());
    if (hadFocus && !m_panel->panel())
        m_list->setFocus(Qt::OtherFocusReason);
}

QWidget *TaskBoardView::detailPanel() const
{
    return m_panel->panel();
}

void TaskBoardView::focusDetailPanel()
{
    if (auto *panel = qobject_cast<TaskDetailPanel *>(detailPanel()))
        panel->focusTitle();
}

void TaskBoardView::keyPressEvent(QKeyEvent *event)
{
    // Escape that nothing in the panel or the list took closes the panel;
    // the keyboard goes back to the task's row.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_state->detailTask()) {
        const TodoTask *task = m_state->detailTask();
        m_state->workspace().setSelectedTaskID(std::nullopt);
        m_list->setCurrentTask(task);
        m_list->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskBoardView::mouseReleaseEvent(QMouseEvent *event)
{
    // The column's own padding is empty space too: a click there closes the
    // detail panel.
    if (event->button() == Qt::LeftButton)
        m_state->workspace().setSelectedTaskID(std::nullopt);
    QWidget::mouseReleaseEvent(event);
}

} // namespace kelvo
