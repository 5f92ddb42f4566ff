/*
 * Reserves a fixed square for one symbol and looks its colour up on every paint, so no accent or
 * appearance is cached here and a repaint is enough to follow a change.
 */
#include "KelvoViews/AI/AIAccentSymbol.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"

#include <QPainter>

namespace kelvo {

AIAccentSymbol::AIAccentSymbol(QString symbol, qreal pointSize, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_pointSize(pointSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AIAccentSymbol::sizeHint() const
{
    // Rounded up, so a fractional box size still fits.
    const int side = int(std::ceil(DSSymbol::boxSize(m_pointSize)));
    return { side, side };
}

void AIAccentSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DSSymbol::paint(&painter, rect(), m_symbol, m_pointSize, dsAccent(this).color().resolve(dsAppearance(this)));
}

} // namespace kelvo
