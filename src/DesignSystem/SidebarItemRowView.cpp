#include "DesignSystem/SidebarItemRowView.h"

#include "DesignSystem/DSAccessible.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSReturnKey.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

SidebarItemRowView::SidebarItemRowView(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DSAccessible::expose(this, QAccessible::Button);
}

void SidebarItemRowView::setRow(const SidebarItemRow &row)
{
    const bool hovering = m_row.isHovering;
    m_row = row;
    m_row.isHovering = hovering;
    setAccessibleName(m_row.accessibleLabel());
    updateGeometry();
    update();
}

QSize SidebarItemRowView::sizeHint() const
{
    return { int(DSSpacing::sidebarWidth), int(std::ceil(m_row.height())) };
}

QSize SidebarItemRowView::minimumSizeHint() const
{
    return { 0, int(std::ceil(m_row.height())) };
}

void SidebarItemRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_row.paint(&painter, rect(), dsAppearance(this), dsAccent(this));
}

void SidebarItemRowView::keyPressEvent(QKeyEvent *event)
{
    // A row opens with Return as a line of a list does, besides the Space a
    // button takes.
    if (!dsClickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}

bool SidebarItemRowView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        setHovering(true);
        break;
    case QEvent::HoverLeave:
    // Hidden with its window under the pointer (the window closed by a key),
    // the row gets no HoverLeave: shown again, it would still look hovered.
    case QEvent::Hide:
        setHovering(false);
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = m_row.toolTipAt(width(), help->pos());
        dsShowToolTip(help->globalPos(), tip, this);
        return true;
    }
    default:
        break;
    }
    return QAbstractButton::event(event);
}

bool SidebarItemRowView::hitButton(const QPoint &pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), DSRadius::row, DSRadius::row);
    return shape.contains(pos);
}

void SidebarItemRowView::setHovering(bool hovering)
{
    if (m_row.isHovering == hovering)
        return;
    m_row.isHovering = hovering;
    update();
}

} // namespace kelvo
