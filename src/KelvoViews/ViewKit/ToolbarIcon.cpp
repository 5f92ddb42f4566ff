/*
 * Draws a square icon button by hand in paintEvent(), from a few fields that the setters and the
 * focus handlers change. The setters that affect the look store their value and ask for a repaint.
 * Colours are resolved against the current appearance on each paint rather than kept. Pressing and
 * clicking are left to QAbstractButton.
 */
#include "KelvoViews/ViewKit/ToolbarIcon.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSymbol.h"

#include <QFocusEvent>
#include <QPainter>

namespace kelvo {

ToolbarIcon::ToolbarIcon(QString systemImage, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_systemImage(std::move(systemImage))
{
    // Makes Qt repaint as the pointer enters and leaves, which the underMouse() fill in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    // Tab reaches the button; a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(label);
}

void ToolbarIcon::setLabel(const QString &label)
{
    // The tooltip is the only copy of the label: label() reads it back.
    setToolTip(label);
    setAccessibleName(label);
}

void ToolbarIcon::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void ToolbarIcon::focusInEvent(QFocusEvent *event)
{
    m_showsFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ToolbarIcon::focusOutEvent(QFocusEvent *event)
{
    m_showsFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void ToolbarIcon::setSymbolSize(qreal pointSize, int side)
{
    m_pointSize = pointSize;
    m_side = side;
    // The side feeds sizeHint(), so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ToolbarIcon::setColor(const DSDynamicColor &color)
{
    m_color = color;
    update();
}

QSize ToolbarIcon::sizeHint() const
{
    return { m_side, m_side };
}

void ToolbarIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const QColor primary = DSColor::textPrimary().resolve(appearance);
    if (isEnabled() && (isDown() || underMouse() || m_showsFocus)) {
        painter.setPen(Qt::NoPen);
        // Pressed wins over hover and focus: 0.14 against 0.08.
        painter.setBrush(dsOpacity(primary, isDown() ? 0.14 : 0.08));
        painter.drawRoundedRect(QRectF(rect()), DSRadius::control, DSRadius::control);
    }
    QColor color = m_active ? dsAccent(this).color().resolve(appearance)
                            : m_color.value_or(DSColor::textSecondary()).resolve(appearance);
    // Dims whichever colour was chosen above, the accent included.
    if (!isEnabled())
        color = dsOpacity(color, 0.35);
    // The toolbar lies over the view's background: over a photograph the
    // symbol gets the legibility scrim.
    DSLegibilityShadow::paint(&painter, QRectF(rect()), appearance,
        [&](QPainter *p) { DSSymbol::paint(p, QRectF(rect()), m_systemImage, m_pointSize, color); });
}

} // namespace kelvo
