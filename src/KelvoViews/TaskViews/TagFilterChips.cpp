/*
 * Lays the filter chips out from left to right, and draws and hit-tests them from that one layout.
 * chips() measures the titles in the caption font on each call and keeps nothing, so painting and
 * clicks agree as long as the font stays the same. Its rectangles start at the row's own corner,
 * and paint() moves them to where the row stands.
 */
#include "KelvoViews/TaskViews/TagFilterChips.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSurface.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

QList<TagFilterChips::Chip> TagFilterChips::chips() const
{
    const QFontMetricsF metrics(DSFont::caption());
    const qreal chipHeight = std::ceil(metrics.height()) + 2 * verticalPadding;
    QList<Chip> chips;
    qreal x = 0;
    for (TagContentFilter filter : TagContentFilters::all()) {
        const QString title = TagContentFilters::title(filter);
        // Widths are rounded up so that a title is not cut short: an advance of 18.3 gives 19 + 24
        // = 43, and the next chip starts at 43 + 8 = 51.
        const qreal width = std::ceil(metrics.horizontalAdvance(title)) + 2 * horizontalPadding;
        chips.append({ filter, title, QRectF(x, 0, width, chipHeight) });
        x += width + spacing;
    }
    return chips;
}

qreal TagFilterChips::height() const
{
    // Has to stay the chipHeight of chips() plus the room below.
    return std::ceil(QFontMetricsF(DSFont::caption()).height()) + 2 * verticalPadding + bottomPadding;
}

std::optional<TagContentFilter> TagFilterChips::filterAt(const QPointF &pos) const
{
    for (const Chip &chip : chips()) {
        if (chip.rect.contains(pos))
            return chip.filter;
    }
    // The gaps between the chips and the room below them belong to no chip.
    return std::nullopt;
}

void TagFilterChips::paint(
    QPainter *painter, const QRectF &rect, const DSAppearance &appearance, const DSAccent &accent) const
{
    painter->save();
    painter->setFont(DSFont::caption());
    for (const Chip &chip : chips()) {
        const QRectF box = chip.rect.translated(rect.topLeft());
        const bool selected = chip.filter == m_selected;
        const QColor fill = selected ? accent.tint().resolve(appearance)
                                     : dsOpacity(DSColor::cardBackground().resolve(appearance), 0.6);
        const QColor border
            = selected ? accent.tintBorder().resolve(appearance) : DSColor::cardBorder().resolve(appearance);
        dsPaintRoundedSurface(painter, box, box.height() / 2, fill, border, selected ? 1.0 : 0.5);
        painter->setPen(
            selected ? accent.textAccent().resolve(appearance) : DSColor::textSecondary().resolve(appearance));
        painter->drawText(box, Qt::AlignCenter, chip.title);
    }
    painter->restore();
}

} // namespace kelvo
