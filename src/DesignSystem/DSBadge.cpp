/*
 * Measures and paints a one-line text badge. size() derives the box from the text and the badge
 * font, and paint() starts from that same box, so space reserved with size() fits what is drawn.
 */
#include "DesignSystem/DSBadge.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

QSizeF DSBadge::size() const
{
    const QFontMetricsF fm(DSFont::badge());
    return { fm.horizontalAdvance(m_text) + 14, fm.height() + 2 };
}

void DSBadge::paint(QPainter *painter, const QPointF &topLeft, const DSAppearance &appearance) const
{
    const QRectF rect(topLeft, size());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(DSFont::badge());
    painter->setPen(DSColor::textMuted().resolve(appearance));
    // Takes back the padding added in size(): 14 is 7 on each side, 2 is 1 above and below.
    painter->drawText(rect.adjusted(7, 1, -7, -1), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    // Stroked inside the capsule's edge.
    const qreal line = 0.5;
    // A pen is centred on its path, so the inset is half its width, 0.25.
    const QRectF inner = rect.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter->setPen(QPen(DSColor::separatorStrong().resolve(appearance), line));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    painter->restore();
}

} // namespace kelvo
