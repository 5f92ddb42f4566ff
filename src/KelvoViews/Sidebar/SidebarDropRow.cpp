/*
 * Shows one sidebar entry through a design system row that fills the widget, with an outline
 * stacked over it for hovering drags. setEntry() stores the entry, and the event handlers read
 * that stored copy to decide on drops, menus, tips and drags. The mouse reaches the inner row, not
 * this widget, so an event filter on the row remembers the press and turns a long enough move into
 * startDrag(). Clicks, drops and the menu's contents go to the presenter.
 */
#include "KelvoViews/Sidebar/SidebarDropRow.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "KelvoViews/Sidebar/SidebarMenus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace kelvo {

namespace {

// The accent outline over a row that a drag hovers.
class DropOutline final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        constexpr qreal line = 1.5;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(dsAccent(this).sidebarAccent().resolve(DSAppearance(DSAppearance::Scheme::Dark)), line));
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path lies half a line inside: at 1.5 px it is inset by
        // 0.75 and the stroke covers 0 to 1.5 instead of being cut at the widget's edge.
        const QRectF inside = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        painter.drawRoundedRect(inside, DSRadius::row, DSRadius::row);
    }
};

} // namespace

SidebarDropRow::SidebarDropRow(SidebarPresenter &presenter, QWidget *parent)
    : QWidget(parent)
    , m_presenter(presenter)
    , m_row(new SidebarItemRowView(this))
    , m_outline(new DropOutline(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The outline covers the whole row and would otherwise take the mouse from it while shown.
    m_outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_outline->hide();
    m_row->installEventFilter(this);
    connect(m_row, &SidebarItemRowView::clicked, this, [this] {
        // Activating may rebuild the sidebar; work on a copy of the entry.
        const SidebarEntry entry = m_entry;
        m_presenter.activate(entry);
    });
}

void SidebarDropRow::setEntry(const SidebarEntry &entry)
{
    if (entry.key != m_entry.key) {
        // A spare row taken for another line: nothing of the last one's
        // press or drag carries over.
        m_pressPosition.reset();
        setTargeted(false);
    }
    // Stored only after the key comparison above, which needs the previous entry.
    m_entry = entry;
    SidebarItemRow row = entry.row;
    // Set on a copy, so m_entry still equals what the caller handed in when entry() is compared
    // with a newer one.
    row.style = SidebarItemStyle::Item;
    m_row->setRow(row);
    setAcceptDrops(entry.acceptsDrops);
    // The same line may stop taking drops while a drag hovers it; the outline goes now instead of
    // waiting for the drag to leave.
    if (!entry.acceptsDrops)
        setTargeted(false);
    updateGeometry();
}

QSize SidebarDropRow::sizeHint() const
{
    return m_row->sizeHint();
}

void SidebarDropRow::resizeEvent(QResizeEvent *)
{
    // There is no layout: both children get the full rectangle here, so the outline matches the
    // row at each size.
    m_row->setGeometry(rect());
    m_outline->setGeometry(rect());
}

void SidebarDropRow::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    m_outline->setVisible(targeted);
    m_outline->raise();
}

void SidebarDropRow::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the presence of text is checked here; the payload is read at the drop. An ignored enter
    // also keeps the later move events of this drag away.
    if (!m_entry.acceptsDrops || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    setTargeted(true);
    event->acceptProposedAction();
}

void SidebarDropRow::dragLeaveEvent(QDragLeaveEvent *)
{
    setTargeted(false);
}

void SidebarDropRow::dropEvent(QDropEvent *event)
{
    // A drop ends the hover without a leave event, so the outline is cleared here.
    setTargeted(false);
    const std::optional<DragPayload::Drop> payload = DragPayload::read(event->mimeData());
    const SidebarEntry entry = m_entry;
    // An unreadable payload and a drop the presenter refuses end alike: the event is ignored, and
    // the source sees that nothing was taken.
    if (payload && m_presenter.drop(entry, *payload))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarDropRow::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_entry.hasMenu)
        return;
    const QList<SidebarMenuItem> items = m_presenter.menu(m_entry);
    if (items.isEmpty())
        return;
    QMenu menu(this);
    fillSidebarMenu(&menu, items);
    menu.exec(event->globalPos());
}

bool SidebarDropRow::eventFilter(QObject *watched, QEvent *event)
{
    // An entry without a tip of its own falls through, which leaves the event to the row.
    if (watched == m_row && event->type() == QEvent::ToolTip && !m_entry.toolTip.isEmpty()) {
        // The row's own tip over its status symbols, else the entry's.
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = m_entry.row.toolTipAt(m_row->width(), help->pos());
        dsShowToolTip(help->globalPos(), tip.isEmpty() ? m_entry.toolTip : tip, m_row);
        return true;
    }
    if (watched != m_row || !m_entry.isDragSource())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only noted, not consumed: the row still gets the press, so a press without a drag
        // remains a click.
        if (mouse->button() == Qt::LeftButton)
            m_pressPosition = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The distance is the horizontal plus the vertical travel. With a start distance of 10, a
        // move by (6, 4) starts the drag and one by (5, 4) does not.
        if (m_pressPosition && (mouse->buttons() & Qt::LeftButton)
            && (mouse->position().toPoint() - *m_pressPosition).manhattanLength()
                >= QApplication::startDragDistance()) {
            const QPoint hotSpot = *m_pressPosition;
            // Cleared before the drag runs, so that no later move starts a second one from the
            // same press.
            m_pressPosition.reset();
            startDrag(hotSpot);
            // The row may have been deleted during the drag, so nothing after startDrag() touches
            // a member.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressPosition.reset();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarDropRow::startDrag(const QPoint &hotSpot)
{
    // The drag ends without the button's release: it must not count as a click.
    m_row->setDown(false);
    // exec() returns only when the drag is over, and handling the drop may delete this row
    // meanwhile; the guarded pointer tells.
    QPointer<SidebarDropRow> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(DragPayload::mimeData(m_entry.dragPayload()));
    drag->setPixmap(m_row->grab());
    // The press position and the picture share the row's coordinates, so the picture stays under
    // the pointer where it was gripped.
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (self)
        m_row->setDown(false);
}

} // namespace kelvo
