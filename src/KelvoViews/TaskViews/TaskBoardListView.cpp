/*
 * Shows the task board and turns mouse, keyboard and drags into changes of the workspace. The
 * view's current index is the keyboard's place only; which task is open is the workspace's
 * selectedTaskID, and currentChanged() and the handler in the constructor keep the two in step.
 * Presses, moves and releases share m_pressed, m_pressPos and m_pressTaken, which decide between a
 * card button, a drag and a row click. The summary card is a real widget, put back over its row
 * after layouts and scrolls.
 */
#include "KelvoViews/TaskViews/TaskBoardListView.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSMetrics.h"
#include "KelvoViews/TaskViews/CompletedSectionHeader.h"
#include "KelvoViews/TaskViews/TaskBoardDelegate.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/TaskViews/TaskContextMenu.h"
#include "KelvoViews/TaskViews/TaskContextMenuView.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TodoTask.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <cstdlib>

namespace kelvo {

namespace {
// The insertion mark: a capsule 2.5 px high, 4.5 px above the card's top.
constexpr qreal markHeight = 2.5;
constexpr qreal markRise = 4.5;
constexpr int scrollMargin = 28;
constexpr int scrollStep = 14;
} // namespace

TaskBoardListView::TaskBoardListView(TaskBoardModel &model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
{
    m_delegate = new TaskBoardDelegate(model, *this, this);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    // Rows are measured in batches between paints, so the first screen of a
    // long board shows before every row has been measured.
    setLayoutMode(QListView::Batched);
    setBatchSize(120);
    setResizeMode(QListView::Adjust);
    // The model comes last: with it, a change of the scroll mode above lays
    // out (and measures) every row at once, before batching is on.
    setModel(&model);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // paintEvent() draws its own mark, in the accent colour, from m_dropRow.
    setDropIndicatorShown(false);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);

    connect(m_delegate, &TaskBoardDelegate::toggleRequested, this, [this](const QModelIndex &index) {
        if (TodoTask *task = m_model.row(index.row()).task)
            m_model.state().workspace().taskCommands().toggleCompletion(*task);
    });
    connect(m_delegate, &TaskBoardDelegate::starRequested, this, [this](const QModelIndex &index) {
        if (TodoTask *task = m_model.row(index.row()).task)
            m_model.state().workspace().taskCommands().toggleImportant(*task);
    });
    // A row that goes takes the current row with it to a neighbour; where
    // that is a line one cannot act on, the keyboard's place is put right.
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &TaskBoardListView::keepCurrentRow);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &TaskBoardListView::keepCurrentRow);
    connect(&model, &QAbstractItemModel::rowsMoved, this, &TaskBoardListView::keepCurrentRow);
    connect(&model, &QAbstractItemModel::modelReset, this, &TaskBoardListView::keepCurrentRow);
    // The task the workspace selects (a click, the palette, a reminder)
    // becomes the keyboard's current row too.
    WorkspaceState &workspace = m_model.state().workspace();
    // A task that has no row here leaves the current row alone. When the row does move,
    // currentChanged() finds the same id already selected and does not set it again, so the two do
    // not call each other in circles.
    connect(&workspace, &WorkspaceState::selectedTaskIDChanged, this, [this] {
        const std::optional<QUuid> id = m_model.state().workspace().selectedTaskID();
        if (!id)
            return;
        for (int row = 0; row < m_model.rowCount(); ++row) {
            if (const TodoTask *task = m_model.row(row).task; task && task->id() == *id) {
                setCurrentTask(task);
                return;
            }
        }
    });
}

TaskBoardListView::~TaskBoardListView() = default;

// The viewport becomes the card's parent, so that row rectangles from visualRect() can serve as
// its geometry. The card must not be null here, though the delegate's own setter allows it.
void TaskBoardListView::setSummaryCard(QWidget *card)
{
    m_summaryCard = card;
    card->setParent(viewport());
    m_delegate->setSummaryCard(card);
    // setParent() hides a widget, so it has to be shown again.
    card->show();
    // The row takes the card's height.
    scheduleDelayedItemsLayout();
}

void TaskBoardListView::placeSummaryCard()
{
    const int row = m_model.rowOf(TaskBoardRow::Kind::summaryCard);
    if (!m_summaryCard || row < 0)
        return;
    // A row that is not laid out yet has no valid rectangle; the card then stays where it is until
    // the next updateGeometries() or scroll.
    if (const QRect rect = visualRect(m_model.index(row)); rect.isValid())
        m_summaryCard->setGeometry(TaskBoardDelegate::summaryCardRect(rect));
}

// Takes any number, so callers may pass the -1 that an invalid index gives.
bool TaskBoardListView::isNavigable(int row) const
{
    // The rows one can act on; not the summary card, whose widget takes its
    // own keys, nor the lines that only say something.
    return row >= 0 && row < m_model.rowCount() && (m_model.flags(m_model.index(row)) & Qt::ItemIsSelectable)
        && !isRowHidden(row);
}

// Starts one step beyond row, which is itself not returned: -1 with step 1 looks from the first
// row on, rowCount() with step -1 from the last one back. Gives -1 when there is none that way.
int TaskBoardListView::navigableFrom(int row, int step) const
{
    for (int at = row + step; at >= 0 && at < m_model.rowCount(); at += step) {
        if (isNavigable(at))
            return at;
    }
    return -1;
}

// A null task, or one with no row here, gives false and leaves the current row untouched.
bool TaskBoardListView::setCurrentTask(const TodoTask *task)
{
    const int row = task ? m_model.rowOf(task) : -1;
    if (row < 0)
        return false;
    moveCurrentTo(row);
    return true;
}

bool TaskBoardListView::setCurrentToEnd(bool last)
{
    const int row = navigableFrom(last ? m_model.rowCount() : -1, last ? -1 : 1);
    if (row < 0)
        return false;
    moveCurrentTo(row);
    return true;
}

// Runs after rows were added, removed or moved, when the view may already have shifted its current
// index. First it looks for the task completed by Space, but only if the current row no longer
// holds a task one can act on. Then, with the focus here, it leaves a row one cannot act on for a
// neighbour: from row 5 it tries 6, 7 and on, then 4, 3 and back.
void TaskBoardListView::keepCurrentRow()
{
    const int current = currentIndex().row();
    // A task completed by Space moves to the completed section (or away):
    // the keyboard follows it there unless another task took its place.
    if (m_followedTask && !(isNavigable(current) && m_model.row(current).task)) {
        for (int row = 0; row < m_model.rowCount(); ++row) {
            if (const TodoTask *task = m_model.row(row).task;
                task && task->id() == *m_followedTask && isNavigable(row)) {
                moveCurrentTo(row);
                return;
            }
        }
    }
    // Without the focus nothing moves; focusInEvent() finds a row when the keyboard comes back.
    if (isNavigable(current) || !hasFocus())
        return;
    // The nearest row one can act on, below and then above.
    const int row = current < 0 ? navigableFrom(-1, 1) : navigableFrom(current, 1);
    if (row >= 0)
        moveCurrentTo(row);
    else if (const int above = navigableFrom(std::max(current, 0), -1); above >= 0)
        moveCurrentTo(above);
}

void TaskBoardListView::moveCurrentTo(int row)
{
    const QModelIndex index = m_model.index(row);
    // NoUpdate moves the current index and leaves the selection model's selection alone.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

void TaskBoardListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // The next time the chips row is reached, the ring starts from the chosen filter again.
    m_chipCursor.reset();
    DSFocusRing::update(this);
    // While a task is open in the panel, the panel follows the keyboard.
    WorkspaceState &workspace = m_model.state().workspace();
    // Needs the focus and a task already open: arrowing through a board with the panel closed does
    // not open it, and a row without a task leaves the panel as it is.
    if (current.isValid() && hasFocus() && workspace.selectedTaskID()) {
        if (const TodoTask *task = m_model.row(current.row()).task; task && task->id() != workspace.selectedTaskID())
            workspace.setSelectedTaskID(task->id());
    }
}

void TaskBoardListView::focusInEvent(QFocusEvent *event)
{
    // Asked before the base class runs, as QListView may make a row current by itself on gaining
    // the focus.
    const bool hadCurrent = isNavigable(currentIndex().row());
    QListView::focusInEvent(event);
    if (hadCurrent)
        return;
    // Coming in: the selected task's row, else the first task's.
    const std::optional<QUuid> id = m_model.state().workspace().selectedTaskID();
    const TodoTask *target = nullptr;
    for (int row = 0; row < m_model.rowCount() && !target; ++row) {
        // With no task selected the first task matches; with a selected one that has no row here
        // none does, and the first row one can act on is taken below.
        if (const TodoTask *task = m_model.row(row).task; task && (!id || task->id() == *id))
            target = task;
    }
    if (!setCurrentTask(target))
        setCurrentToEnd(false);
}

void TaskBoardListView::keyPressEvent(QKeyEvent *event)
{
    // Any other key ends the following of a completed task; Space starts it again below.
    m_followedTask.reset();
    // Keys on the number pad carry this modifier and would otherwise miss the unmodified cases.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int current = isNavigable(currentIndex().row()) ? currentIndex().row() : -1;
    // With no current row, Down enters at the top and Up at the bottom.
    const auto moveBy = [&](int step) {
        const int row = current < 0 ? navigableFrom(step > 0 ? -1 : m_model.rowCount(), step)
                                    : navigableFrom(current, step);
        if (row >= 0)
            moveCurrentTo(row);
    };
    const auto movePage = [&](int step) {
        if (current < 0) {
            moveBy(step);
            return;
        }
        // The last row one can act on within a screenful of the current one.
        const QRect from = visualRect(m_model.index(current));
        int target = current;
        // Distances are taken between row centres: with rows of 48 px and a viewport of 300, the
        // sixth row on is 288 away and still counts, while the seventh, at 336, does not.
        for (int row = navigableFrom(current, step); row >= 0; row = navigableFrom(row, step)) {
            if (std::abs(visualRect(m_model.index(row)).center().y() - from.center().y()) > viewport()->height())
                break;
            target = row;
        }
        // When even the nearest row is more than a screenful away, as past a very tall one, the
        // key still moves by one row.
        if (target == current)
            target = navigableFrom(current, step);
        if (target >= 0)
            moveCurrentTo(target);
    };
    // Comes before the switch, so that Return and Space pick a chip here; keys that chipKey() does
    // not use, such as Up and Down, go on below.
    if (modifiers == Qt::NoModifier && current >= 0
        && m_model.row(current).kind == TaskBoardRow::Kind::tagChips && chipKey(event->key())) {
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Up:
            moveBy(-1);
            event->accept();
            return;
        case Qt::Key_Down:
            moveBy(1);
            event->accept();
            return;
        case Qt::Key_Home:
            setCurrentToEnd(false);
            event->accept();
            return;
        case Qt::Key_End:
            setCurrentToEnd(true);
            event->accept();
            return;
        case Qt::Key_PageUp:
            movePage(-1);
            event->accept();
            return;
        case Qt::Key_PageDown:
            movePage(1);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            activateCurrent();
            event->accept();
            return;
        case Qt::Key_Space:
            if (current >= 0) {
                if (TodoTask *task = m_model.row(current).task) {
                    // Noted before the toggle, since the row may move, and keepCurrentRow() run,
                    // within that call.
                    m_followedTask = task->id();
                    m_model.state().workspace().taskCommands().toggleCompletion(*task);
                }
            }
            event->accept();
            return;
        case Qt::Key_Menu:
            if (current >= 0)
                openMenu(m_model.index(current), viewport()->mapToGlobal(visualRect(m_model.index(current)).center()));
            event->accept();
            return;
        case Qt::Key_Delete:
            // As the row menu's "Delete Task": asks first.
            if (current >= 0) {
                if (TodoTask *task = m_model.row(current).task)
                    m_model.state().workspace().taskCommands().requestDeletion(*task);
            }
            event->accept();
            return;
        default:
            break;
        }
    } else if (modifiers == Qt::ShiftModifier && event->key() == Qt::Key_F10) {
        if (current >= 0)
            openMenu(m_model.index(current), viewport()->mapToGlobal(visualRect(m_model.index(current)).center()));
        event->accept();
        return;
    }
    // Tab leaves the list; Escape and the rest go to the board.
    event->ignore();
}

bool TaskBoardListView::chipKey(int key)
{
    // The filter chips are one control, as a segmented control is: Left and
    // Right move the ring from chip to chip, Return and Space choose.
    TaskBoardState &state = m_model.state();
    // Until an arrow has been pressed, the keys act on the filter in force.
    const TagContentFilter at = m_chipCursor.value_or(state.tagFilter());
    const QList<TagContentFilter> all = TagContentFilters::all();
    const qsizetype index = all.indexOf(at);
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool forward = (key == Qt::Key_Right) != isRightToLeft();
        // Held at both ends instead of going round: with three chips, a step on from index 2 gives
        // 3, which is clamped to 2. Only the ring moves; the board's filter stays until a chip is
        // chosen.
        m_chipCursor = all[std::clamp<qsizetype>(index + (forward ? 1 : -1), 0, all.size() - 1)];
        DSFocusRing::update(this);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        state.setTagFilter(at);
        return true;
    default:
        return false;
    }
}

// Unlike a click, which toggles a task's panel, Return selects the task and sends the focus to its
// details, so pressing it twice does not close the task.
void TaskBoardListView::activateCurrent()
{
    const int current = currentIndex().row();
    if (!isNavigable(current))
        return;
    WorkspaceState &workspace = m_model.state().workspace();
    const TaskBoardRow &row = m_model.row(current);
    switch (row.kind) {
    case TaskBoardRow::Kind::task:
    case TaskBoardRow::Kind::completedTask:
        // Selected first, so that the focus is asked for with this task already the open one.
        workspace.setSelectedTaskID(row.task->id());
        workspace.requestTaskDetailFocus();
        return;
    case TaskBoardRow::Kind::completedHeader:
        CompletedSectionHeader::toggle(workspace);
        return;
    case TaskBoardRow::Kind::relatedNote:
    case TaskBoardRow::Kind::taggedNote:
        workspace.setSelection(WorkspaceSelection::note(row.noteID));
        return;
    case TaskBoardRow::Kind::taggedFile:
        workspace.setSelection(WorkspaceSelection::file(row.path));
        return;
    default:
        return;
    }
}

// The rectangle is in the widget's own coordinates, hence the shift by the viewport's position.
// There is none when the current row cannot be acted on or is not laid out yet.
std::optional<QRectF> TaskBoardListView::focusRingRect() const
{
    const QModelIndex current = currentIndex();
    if (!isNavigable(current.row()))
        return std::nullopt;
    const QRect row = visualRect(current);
    if (!row.isValid())
        return std::nullopt;
    // Round the chip the keys act on.
    if (m_model.row(current.row()).kind == TaskBoardRow::Kind::tagChips) {
        const QRectF chip = m_delegate->chipRect(
            optionFor(current), current, m_chipCursor.value_or(m_model.state().tagFilter()));
        if (!chip.isEmpty())
            return chip.translated(viewport()->pos());
    }
    // The card, without the room between rows.
    return QRectF(row).adjusted(0, TaskBoardDelegate::spacing / 2.0, 0, -TaskBoardDelegate::spacing / 2.0)
        .translated(viewport()->pos());
}

qreal TaskBoardListView::focusRingRadius() const
{
    // A chip is a capsule.
    const QModelIndex current = currentIndex();
    // All chips have the same height, so the chosen filter's chip serves even while the ring is on
    // another one: 25 px gives a radius of 12.5.
    if (current.isValid() && m_model.row(current.row()).kind == TaskBoardRow::Kind::tagChips)
        return m_delegate->chipRect(optionFor(current), current, m_model.state().tagFilter()).height() / 2.0;
    return DSRadius::card;
}

std::optional<QRect> TaskBoardListView::focusRingClip() const
{
    // The viewport's height, and room at the sides for the ring around the
    // full-width cards (the column's padding).
    const QRect area(viewport()->pos(), viewport()->size());
    return area.adjusted(-TaskBoardDelegate::spacing * 2, 0, TaskBoardDelegate::spacing * 2, 0);
}

void TaskBoardListView::updateGeometries()
{
    QListView::updateGeometries();
    placeSummaryCard();
}

void TaskBoardListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The delegate does not paint the card, so it has to be moved to its row's new place here.
    placeSummaryCard();
    DSFocusRing::update(this);
}

// The delegate finds buttons, links and chips relative to option.rect, so outside a paint it needs
// the row's present rectangle in the viewport.
QStyleOptionViewItem TaskBoardListView::optionFor(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.widget = this;
    return option;
}

// Leaves out QListView's own press handling, so the view starts no selection or drag of its own
// from it. What was pressed is noted for the move and the release.
void TaskBoardListView::mousePressEvent(QMouseEvent *event)
{
    m_followedTask.reset();
    m_pressPos = event->position().toPoint();
    // Kept as a persistent index, which still names the same row if others come or go before the
    // release.
    m_pressed = indexAt(m_pressPos);
    m_pressTaken = false;
    if (m_pressed.isValid() && event->button() == Qt::LeftButton) {
        // The card's buttons act on release; the press only marks them.
        m_pressTaken = m_delegate->editorEvent(event, &m_model, optionFor(m_pressed), m_pressed);
    }
    event->accept();
}

// A drag starts only from a task row, with the left button held and no card button pressed, once
// the pointer has gone the platform's drag distance. Until then the base class gets the moves.
void TaskBoardListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_pressTaken || !m_pressed.isValid()
        || !m_model.row(m_pressed.row()).isTask()
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QModelIndex pressed = m_pressed;
    // Cleared before exec(), which runs its own event loop until the drop; a release over a row
    // after the drag then does not count as a click.
    m_pressed = QPersistentModelIndex();
    auto *drag = new QDrag(this);
    drag->setMimeData(m_model.mimeData({ pressed }));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TaskBoardListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // A card button acts only when the release is on the row of the press; sliding off to another
    // row cancels it.
    if (m_pressTaken) {
        if (index == m_pressed)
            m_delegate->editorEvent(event, &m_model, optionFor(index), index);
    } else if (index == m_pressed) {
        // Two invalid indexes are equal, so a click that begins and ends on empty space comes here
        // as well and clears the selected task.
        rowClicked(index, pos);
    }
    m_pressed = QPersistentModelIndex();
    m_pressTaken = false;
    event->accept();
}

void TaskBoardListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click is a click of its own (a task toggles its panel).
    mousePressEvent(event);
}

void TaskBoardListView::rowClicked(const QModelIndex &index, const QPoint &pos)
{
    WorkspaceState &workspace = m_model.state().workspace();
    if (!index.isValid()) {
        workspace.setSelectedTaskID(std::nullopt);
        return;
    }
    const TaskBoardRow &row = m_model.row(index.row());
    if (isNavigable(index.row()))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    switch (row.kind) {
    case TaskBoardRow::Kind::task:
    case TaskBoardRow::Kind::completedTask:
        // A link in the title comes before the card itself. openTagLink() is tried first, and a
        // link it does not take is opened as an external one.
        if (const std::optional<QUrl> link = m_delegate->linkAt(optionFor(index), index, pos)) {
            if (!TaskRowActions::openTagLink(workspace, *link))
                TaskRowActions::openExternalLink(*link);
            return;
        }
        TaskRowActions::toggleSelection(workspace, *row.task);
        return;
    case TaskBoardRow::Kind::completedHeader:
        CompletedSectionHeader::toggle(workspace);
        return;
    case TaskBoardRow::Kind::relatedNote:
        if (m_delegate->isOnRelatedNote(optionFor(index), index, pos))
            workspace.setSelection(WorkspaceSelection::note(row.noteID));
        else
            workspace.setSelectedTaskID(std::nullopt);
        return;
    case TaskBoardRow::Kind::taggedNote:
        workspace.setSelection(WorkspaceSelection::note(row.noteID));
        return;
    case TaskBoardRow::Kind::taggedFile:
        workspace.setSelection(WorkspaceSelection::file(row.path));
        return;
    case TaskBoardRow::Kind::tagChips:
        // A click between or below the chips counts as one on empty space.
        if (const std::optional<TagContentFilter> filter = m_delegate->chipAt(optionFor(index), index, pos))
            m_model.state().setTagFilter(*filter);
        else
            workspace.setSelectedTaskID(std::nullopt);
        return;
    default:
        workspace.setSelectedTaskID(std::nullopt);
        return;
    }
}

void TaskBoardListView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard: the current row's menu, over the row.
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid() || !m_model.row(index.row()).isTask())
        return;
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
        ? viewport()->mapToGlobal(visualRect(index).center())
        : event->globalPos();
    openMenu(index, at);
    event->accept();
}

void TaskBoardListView::openMenu(const QModelIndex &index, const QPoint &globalPos)
{
    // Checked here because the Menu key and Shift+F10 pass on whatever row is current, which may
    // be a header or a note.
    if (!index.isValid() || !m_model.row(index.row()).isTask())
        return;
    const TaskContextMenu menu(m_model.state().workspace(), *m_model.row(index.row()).task);
    TaskContextMenuView::exec(menu, globalPos, this);
}

// The one test behind both the mark and the drop, so that the two agree. -1 stands for a refusal:
// no text, a scope that takes no drops, or no task row under the pointer.
int TaskBoardListView::dropTargetAt(const QPoint &pos, const QMimeData *mime) const
{
    if (!mime || !mime->hasText() || !TaskRowActions::acceptsDrops(m_model.state().scope()))
        return -1;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !m_model.row(index.row()).isTask())
        return -1;
    return index.row();
}

void TaskBoardListView::setDropRow(int row)
{
    if (row == m_dropRow)
        return;
    m_dropRow = row;
    viewport()->update();
}

// Accepts over any part of the list, where dropTargetAt() wants a task row: Qt sends no move
// events after a refused enter, and they drive the scrolling and the mark.
void TaskBoardListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused drops still scroll the list; the drop itself decides.
    if (event->mimeData()->hasText() && TaskRowActions::acceptsDrops(m_model.state().scope()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TaskBoardListView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Within 28 px of an edge each move event scrolls by 14: at y = 20 the list goes up, and the
    // scroll bar keeps the value within its range.
    if (pos.y() < scrollMargin)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - scrollStep);
    else if (pos.y() > viewport()->height() - scrollMargin)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + scrollStep);
    // Looked up after the scroll, which may have put another row under the pointer.
    const int row = dropTargetAt(pos, event->mimeData());
    setDropRow(row);
    if (row >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TaskBoardListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropRow(-1);
    event->accept();
}

void TaskBoardListView::dropEvent(QDropEvent *event)
{
    const int row = dropTargetAt(event->position().toPoint(), event->mimeData());
    // The mark goes whether or not the drop is taken, as no leave event follows a drop.
    setDropRow(-1);
    if (row < 0) {
        event->ignore();
        return;
    }
    TodoTask *target = m_model.row(row).task;
    const bool taken = TaskRowActions::acceptDrop(m_model.state().workspace(), m_model.state().scope(),
        { event->mimeData()->text() }, *target, m_model.openTasks());
    if (taken) {
        // The source must not remove anything: the move is the store's.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Batches are laid out from the top, so a valid rectangle for the last row means that all are
// done. An empty board counts as laid out.
bool TaskBoardListView::isLaidOut() const
{
    const int rows = m_model.rowCount();
    return rows == 0 || visualRect(m_model.index(rows - 1)).isValid();
}

void TaskBoardListView::paintLaidOutRows(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None)
        | (isActiveWindow() ? QStyle::State_Active : QStyle::State_None);
    const QRect area = event->rect();
    // The rows laid out so far are the first ones, top down.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QModelIndex index = m_model.index(row);
        const QRect rect = visualRect(index);
        // The first row that has no rectangle, or lies below the painted area, ends the loop, so a
        // paint need not walk the whole model.
        if (!rect.isValid() || rect.top() > area.bottom())
            break;
        if (!rect.intersects(area))
            continue;
        option.rect = rect;
        // Set anew for each row, since a disabled row takes a flag out of it.
        option.state = state;
        if (!(m_model.flags(index) & Qt::ItemIsEnabled))
            option.state &= ~QStyle::State_Enabled;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void TaskBoardListView::paintEvent(QPaintEvent *event)
{
    // QListView paints no row of a batched layout before its last batch is
    // in: a long board would show without its rows until every row has been
    // measured. The rows laid out so far are in place already, and later
    // batches only add rows below them.
    if (!isLaidOut()) {
        paintLaidOutRows(event);
        return;
    }
    QListView::paintEvent(event);
    if (m_dropRow < 0 || m_dropRow >= m_model.rowCount())
        return;
    const QRect row = visualRect(m_model.index(m_dropRow));
    // Adds 3 px of spacing and takes off a rise of 4.5: for a row that starts at 200 the mark runs
    // from 198.5 to 201, just above the card's top at 203.
    const qreal top = row.top() + TaskBoardDelegate::spacing / 2.0 - markRise;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dsAccent(this).color().resolve(dsAppearance(this)));
    painter.drawRoundedRect(QRectF(row.left(), top, row.width(), markHeight), markHeight / 2, markHeight / 2);
}

void TaskBoardListView::resizeEvent(QResizeEvent *event)
{
    // The delegate keeps each task height with its width, so the layout asked for below measures
    // the tasks again when the width has changed and finds them ready when only the height has.
    QListView::resizeEvent(event);
    // Rows wrap to the new width.
    scheduleDelayedItemsLayout();
}

} // namespace kelvo
