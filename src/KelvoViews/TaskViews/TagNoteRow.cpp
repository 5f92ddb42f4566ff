/*
 * Measures and draws a tagged note or file as a card with a symbol and one or two lines of text.
 * height() and paint() add up the same line heights, so a change to one needs the same change in
 * the other.
 */
#include "KelvoViews/TaskViews/TagNoteRow.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"
#include "DesignSystem/DSSymbol.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

// An empty title is replaced here, so title() gives the text that is shown and not the empty
// string passed in.
TagNoteRow::TagNoteRow(QString title, QString location)
    : m_title(title.isEmpty() ? QCoreApplication::translate("kelvo::TagNoteRow", "Untitled") : std::move(title))
    , m_location(std::move(location))
{ }

qreal TagNoteRow::height() const
{
    qreal text = std::ceil(QFontMetricsF(DSFont::body()).height());
    if (!m_location.isEmpty())
        text += lineSpacing + std::ceil(QFontMetricsF(DSFont::caption()).height());
    // With lines of 18 and 15 px, and a symbol box no taller than the text, this is 20 + 18 + 2 +
    // 15 = 55.
    return 2 * verticalPadding + std::max(text, DSSymbol::boxSize(symbolPoints));
}

void TagNoteRow::paint(QPainter *painter, const QRectF &card, const DSAppearance &appearance, bool hovered) const
{
    dsPaintRoundedSurface(painter, card, DSRadius::card,
        dsOpacity(DSColor::cardBackground().resolve(appearance), hovered ? 1.0 : 0.86),
        DSColor::cardBorder().resolve(appearance), 0.5);
    const qreal box = DSSymbol::boxSize(symbolPoints);
    const QRectF symbol(card.left() + horizontalPadding, card.center().y() - box / 2, box, box);
    DSSymbol::paint(painter, symbol, u"doc.text", symbolPoints, DSColor::textSecondary().resolve(appearance));

    const qreal left = symbol.right() + spacing;
    // A card too narrow for its paddings and symbol leaves a width of 0, not a negative one, for
    // the elided text.
    const qreal width = std::max<qreal>(0, card.right() - horizontalPadding - left);
    const QFontMetricsF titleMetrics(DSFont::body());
    const QFontMetricsF locationMetrics(DSFont::caption());
    const qreal titleHeight = std::ceil(titleMetrics.height());
    const qreal textHeight = titleHeight
        + (m_location.isEmpty() ? 0 : lineSpacing + std::ceil(locationMetrics.height()));
    // The text block is centred as a whole, so a title with no location sits in the middle of the
    // card.
    qreal y = card.center().y() - textHeight / 2;
    painter->setFont(DSFont::body());
    painter->setPen(DSColor::textPrimary().resolve(appearance));
    painter->drawText(QRectF(left, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(m_title, Qt::ElideRight, width));
    if (m_location.isEmpty())
        return;
    y += titleHeight + lineSpacing;
    painter->setFont(DSFont::caption());
    painter->setPen(DSColor::textMuted().resolve(appearance));
    painter->drawText(QRectF(left, y, width, std::ceil(locationMetrics.height())), Qt::AlignLeft | Qt::AlignVCenter,
        locationMetrics.elidedText(m_location, Qt::ElideRight, width));
}

} // namespace kelvo
