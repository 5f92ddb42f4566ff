/*
 * Wraps a header value in a button whose role, focus and clicks all follow hasAction. setHeader()
 * stores the value and passes it on to focus and accessibility, while sizes and painting read the
 * stored value when asked.
 */
#include "DesignSystem/SidebarSectionHeaderView.h"

#include "DesignSystem/DSAccessible.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSMetrics.h"

#include <QAccessible>
#include <QPainter>

namespace kelvo {

SidebarSectionHeaderView::SidebarSectionHeaderView(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DSAccessible::expose(this, QAccessible::StaticText);
    // Goes through the setter so that focus policy, name and value match the empty header from the
    // start.
    setHeader({});
}

void SidebarSectionHeaderView::setHeader(const SidebarSectionHeader &header)
{
    m_header = header;
    setFocusPolicy(header.hasAction ? Qt::TabFocus : Qt::NoFocus);
    DSAccessible::setRole(this, header.hasAction ? QAccessible::Button : QAccessible::StaticText);
    setAccessibleName(header.hasAction ? header.accessibleLabel() : header.title.toUpper());
    DSAccessible::setValue(this, header.accessibleValue());
    updateGeometry();
    update();
}

QSize SidebarSectionHeaderView::sizeHint() const
{
    return { int(DSSpacing::sidebarWidth), int(std::ceil(m_header.height())) };
}

QSize SidebarSectionHeaderView::minimumSizeHint() const
{
    return { 0, int(std::ceil(m_header.height())) };
}

void SidebarSectionHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_header.paint(&painter, rect(), dsAppearance(this));
}

bool SidebarSectionHeaderView::hitButton(const QPoint &pos) const
{
    // QAbstractButton asks this before it takes a press, so false leaves a header without an
    // action unclickable.
    return m_header.hasAction && rect().contains(pos);
}

} // namespace kelvo
