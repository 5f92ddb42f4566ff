/*
 * Paints one symbol, centred in a square button, with a colour token and an adjustable opacity.
 * sizeHint() and paintEvent() take the side from the same DSSymbol box, so the two agree.
 */
#include "KelvoViews/ViewKit/DetailSymbolButton.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"

#include <QPainter>

namespace kelvo {

DetailSymbolButton::DetailSymbolButton(
    const QString &symbol, qreal pointSize, DSDynamicColor color, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_color(std::move(color))
{
    setLabel(label);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DetailSymbolButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void DetailSymbolButton::setColor(const DSDynamicColor &color)
{
    m_color = color;
    update();
}

void DetailSymbolButton::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
}

void DetailSymbolButton::setOpacity(qreal opacity)
{
    // The comparison is relative, so next to 0 only 0 itself counts as equal; a tiny difference
    // there merely costs a repaint.
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

QSize DetailSymbolButton::sizeHint() const
{
    // Rounded up so that the box fits: 14.3 gives 15.
    const int side = int(std::ceil(DSSymbol::boxSize(m_pointSize)));
    return { side, side };
}

void DetailSymbolButton::paintEvent(QPaintEvent *)
{
    // Keyboard focus overrides the fade: a button at opacity 0 that is reached with Tab is painted
    // at full opacity.
    if (m_opacity <= 0 && !hasFocus())
        return;
    QPainter painter(this);
    painter.setOpacity(hasFocus() ? 1.0 : m_opacity);
    QColor color = m_color.resolve(dsAppearance(this));
    if (isDown())
        color = dsOpacity(color, 0.6);
    const qreal side = DSSymbol::boxSize(m_pointSize);
    // Spare room is split evenly: a side of 14.3 in a widget of 15 leaves 0.35 around it.
    const QRectF box(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    DSSymbol::paint(&painter, box, m_symbol, m_pointSize, color);
}

} // namespace kelvo
