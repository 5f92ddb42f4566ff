/*
 * Shows one symbol as a widget of fixed size. The setters store a value and schedule a repaint;
 * the colour token is resolved only while painting, in the widget's appearance at that moment.
 */
#include "DesignSystem/DSSymbolView.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"

#include <QPainter>

namespace kelvo {

DSSymbolView::DSSymbolView(QString symbol, qreal pointSize, DSDynamicColor color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_pointSize(pointSize)
    , m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DSSymbolView::setSymbol(const QString &symbol)
{
    // The size follows from the point size alone, so a new symbol needs a repaint but no new
    // layout.
    m_symbol = symbol;
    update();
}

void DSSymbolView::setColor(const DSDynamicColor &color)
{
    m_color = color;
    update();
}

QSize DSSymbolView::sizeHint() const
{
    const int side = int(DSSymbol::boxSize(m_pointSize));
    return { side, side };
}

void DSSymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DSSymbol::paint(&painter, rect(), m_symbol, m_pointSize, m_color.resolve(dsAppearance(this)));
}

} // namespace kelvo
