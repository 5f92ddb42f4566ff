/*
 * Puts one task on the week board as a focusable widget around a single painted child card.
 * refresh() rebuilds that child's content from the task, the workspace and the calendar; it runs
 * at construction, on reuse and when the palette or style changes. Mouse input shares m_pressed
 * and m_pressPos: a press followed by a long enough move becomes a drag, otherwise the release
 * reaches clicked(), which tries links before selection. When an owner rebuilds its cards, reuse()
 * takes the surviving ones out of the old hash, and what stays in it is meant for discard().
 */
#include "KelvoViews/TaskViews/WeekTaskCardView.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/TaskCardView.h"
#include "KelvoState/Common/DragPayload.h"
#include "KelvoState/TaskViews/TaskContextMenu.h"
#include "KelvoViews/TaskViews/TaskContextMenuView.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TodoTask.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

namespace kelvo {

WeekTaskCardView::WeekTaskCardView(TodoTask &task, QList<QDateTime> weekDays, bool showsDateDetail,
    WorkspaceState &workspace, const Calendar &calendar, QWidget *parent)
    : QWidget(parent)
    , m_task(task)
    , m_weekDays(std::move(weekDays))
    , m_showsDateDetail(showsDateDetail)
    , m_workspace(workspace)
    , m_calendar(calendar)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    DSFocusRing::setTarget(this, this, DSRadius::control);
    // The card fills this widget; no layout, so that the card's own least
    // width does not hold a narrow day column open.
    m_card = new TaskCardCompactView(this);
    // Neither handler refreshes the card; the changed state shows once the owner calls refresh().
    connect(m_card, &TaskCardView::toggleClicked, this, [this] { m_workspace.taskCommands().toggleCompletion(m_task); });
    connect(m_card, &TaskCardView::starClicked, this, [this] { m_workspace.taskCommands().toggleImportant(m_task); });
    refresh();
}

WeekTaskCardView::~WeekTaskCardView() = default;

void WeekTaskCardView::refresh()
{
    const QColor link = dsAccent(this).textAccent().resolve(dsAppearance(this));
    m_card->setCard(TaskCardCompact(
        TaskRowActions::cardData(m_task, m_showsDateDetail, m_workspace, link, m_workspace.now(), m_calendar)));
    // New content can wrap to another number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
}

WeekTaskCardView *WeekTaskCardView::reuse(Cards &previous, TodoTask &task, const QList<QDateTime> &weekDays,
    bool showsDateDetail, WorkspaceState &workspace, const Calendar &calendar, QWidget *parent)
{
    // take() also removes the entry and gives null for a task without a card. After each current
    // task has been asked for, `previous` holds just the cards whose tasks are gone.
    WeekTaskCardView *card = previous.take(&task);
    if (!card)
        return new WeekTaskCardView(task, weekDays, showsDateDetail, workspace, calendar, parent);
    card->m_weekDays = weekDays;
    card->m_calendar = calendar;
    card->refresh();
    return card;
}

void WeekTaskCardView::discard(const Cards &cards)
{
    for (WeekTaskCardView *card : cards) {
        // deleteLater() leaves the card on screen until the event loop runs, so it is hidden
        // first. The hash keeps its pointers and must not be used after that.
        card->hide();
        card->deleteLater();
    }
}

QSize WeekTaskCardView::sizeHint() const
{
    // Without a width yet, the height is worked out for 200; at width 180 the hint is 180 by the
    // height for 180.
    const int w = width() > 0 ? width() : 200;
    return { w, heightForWidth(w) };
}

int WeekTaskCardView::heightForWidth(int width) const
{
    return m_card->heightForWidth(width);
}

QSize WeekTaskCardView::minimumSizeHint() const
{
    // A card can be narrow; its least height is that of a one-line title.
    return { 0, heightForWidth(4000) };
}

void WeekTaskCardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->setGeometry(rect());
}

void WeekTaskCardView::changeEvent(QEvent *event)
{
    // The link colour follows the accent and the appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
    QWidget::changeEvent(event);
}

void WeekTaskCardView::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, so neither a drag nor a
    // click follows.
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPos = event->position().toPoint();
    event->accept();
}

void WeekTaskCardView::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: with a drag distance of 10, a move by (6, 3) is still
    // a click and one by (6, 4) starts the drag.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        event->accept();
        return;
    }
    // Cleared before exec(), which blocks until the drop, so that the release ending the drag
    // cannot count as a click.
    m_pressed = false;
    auto *drag = new QDrag(this);
    drag->setMimeData(DragPayload::mimeData(TaskRowActions::dragText(m_task)));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void WeekTaskCardView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the card cancels the click. clicked() may lead to this card being
    // discarded, yet m_pressed is written afterwards; that relies on discard() deferring the
    // deletion.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        clicked(event->position().toPoint());
    m_pressed = false;
    event->accept();
}

void WeekTaskCardView::clicked(const QPoint &pos)
{
    const TaskCard &card = m_card->card();
    // The hit test lays the card out at the child's own width and maps the point into the child,
    // so that link positions match what is painted.
    const QString link = card.linkAt(card.layout(m_card->width()), QPointF(m_card->mapFrom(this, pos)));
    if (!link.isEmpty()) {
        if (!TaskRowActions::openTagLink(m_workspace, QUrl(link)))
            TaskRowActions::openExternalLink(QUrl(link));
        return;
    }
    TaskRowActions::toggleSelection(m_workspace, m_task);
}

void WeekTaskCardView::contextMenuEvent(QContextMenuEvent *event)
{
    const TaskContextMenu menu(m_workspace, m_task, m_weekDays);
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center()) : event->globalPos();
    TaskContextMenuView::exec(menu, at, this);
    event->accept();
}

void WeekTaskCardView::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad arrives with KeypadModifier, which would fail the comparisons with
    // NoModifier below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (menuKey) {
        // The Keyboard reason makes contextMenuEvent() open the menu at the card's centre instead
        // of at a pointer position.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().center(), mapToGlobal(rect().center()));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return sets the selection outright, so unlike a second click it does not deselect a
            // selected task.
            m_workspace.setSelectedTaskID(m_task.id());
            m_workspace.requestTaskDetailFocus();
            event->accept();
            return;
        case Qt::Key_Space:
            m_workspace.taskCommands().toggleCompletion(m_task);
            event->accept();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelvo
