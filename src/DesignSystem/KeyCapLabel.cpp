/*
 * Measures a shortcut text and paints it on a rounded plate. paint() takes its rectangle from
 * size(), so the room a caller reserves with size() is the room the plate fills.
 */
#include "DesignSystem/KeyCapLabel.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

QSizeF KeyCapLabel::size() const
{
    const QFontMetricsF fm(DSFont::badge());
    // Both sides' padding together; paint() takes it off again as 5 and 1. A 30 px advance gives a
    // 40 px plate.
    return { fm.horizontalAdvance(m_shortcut) + 10, fm.height() + 2 };
}

void KeyCapLabel::paint(QPainter *painter, const QPointF &topLeft, const DSAppearance &appearance) const
{
    const QRectF rect(topLeft, size());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(DSColor::secondaryBackground().resolve(appearance));
    painter->drawRoundedRect(rect, DSRadius::keyCap, DSRadius::keyCap);
    const qreal line = 0.5;
    painter->setPen(QPen(DSColor::separator().resolve(appearance), line));
    painter->setBrush(Qt::NoBrush);
    // A pen straddles its path, so moving the path in by 0.25 px keeps the whole stroke on the
    // plate.
    painter->drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2),
        DSRadius::keyCap - line / 2, DSRadius::keyCap - line / 2);
    painter->setFont(DSFont::badge());
    painter->setPen(DSColor::textMuted().resolve(appearance));
    painter->drawText(rect.adjusted(5, 1, -5, -1), Qt::AlignCenter | Qt::TextSingleLine, m_shortcut);
    painter->restore();
}

} // namespace kelvo
