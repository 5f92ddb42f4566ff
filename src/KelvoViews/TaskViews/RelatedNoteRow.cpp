/*
 * Measures and paints a symbol with a title inside a rectangle that the caller supplies. height()
 * feeds buttonRect(), and paint() draws inside that same rectangle, so what is measured and what
 * is drawn agree.
 */
#include "KelvoViews/TaskViews/RelatedNoteRow.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

// The taller of text line and symbol decides, so neither is cut off.
qreal RelatedNoteRow::height() const
{
    const qreal content = std::max(QFontMetricsF(DSFont::body()).height(), DSSymbol::boxSize(symbolPoints));
    return std::ceil(content + 2 * verticalPadding);
}

QRectF RelatedNoteRow::buttonRect(const QRectF &rect) const
{
    const qreal content
        = DSSymbol::boxSize(symbolPoints) + spacing + QFontMetricsF(DSFont::body()).horizontalAdvance(m_title);
    // As wide as its content, but no wider than the row; a title too long for that is shortened in
    // paint().
    const qreal width = std::min(rect.width(), std::ceil(content + 2 * horizontalPadding));
    const qreal height = this->height();
    // Centred vertically: in a row from 0 to 40, a height of 24 starts at 20 - 12 = 8.
    return QRectF(rect.left(), rect.center().y() - height / 2, width, height);
}

void RelatedNoteRow::paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const
{
    const QRectF button = buttonRect(rect);
    const QRectF content = button.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QColor color = DSColor::textSecondary().resolve(appearance);
    // The content is drawn through p, the painter handed to the callback, and not through the
    // outer one.
    DSLegibilityShadow::paint(painter, content, appearance, [&](QPainter *p) {
        const qreal box = DSSymbol::boxSize(symbolPoints);
        DSSymbol::paint(p, QRectF(content.left(), content.center().y() - box / 2, box, box), u"doc.text",
            symbolPoints, color);
        const QRectF text = content.adjusted(box + spacing, 0, 0, 0);
        p->setFont(DSFont::body());
        p->setPen(color);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(DSFont::body()).elidedText(m_title, Qt::ElideRight, text.width()));
    });
}

} // namespace kelvo
