/*
 * Measures and paints a heading that wraps. Both methods use the same font, flags and paddings, so
 * a rectangle of the height measured for its width has room for the wrapped lines.
 */
#include "DesignSystem/SectionLabel.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

qreal SectionLabel::heightForWidth(qreal width) const
{
    const QFontMetricsF fm(DSFont::sectionLabel());
    // An empty title still takes one line's height. Otherwise the text wraps at the width, at
    // least 1 px, in a box tall enough not to limit it.
    const qreal text = m_title.isEmpty()
        ? fm.height()
        : fm.boundingRect(QRectF(0, 0, qMax<qreal>(1, width), 1e6), textFlags, m_title).height();
    return topPadding + text + bottomPadding;
}

void SectionLabel::paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const
{
    const QRectF text = rect.adjusted(0, topPadding, 0, -bottomPadding);
    painter->save();
    painter->setFont(DSFont::sectionLabel());
    painter->setPen(DSColor::textMuted().resolve(appearance));
    // The drawing goes to the painter handed in as `p`, so font and pen are set on that one as
    // well.
    DSLegibilityShadow::paint(painter, text, appearance, [&](QPainter *p) {
        p->setFont(DSFont::sectionLabel());
        p->setPen(DSColor::textMuted().resolve(appearance));
        p->drawText(text, textFlags, m_title);
    });
    painter->restore();
}

} // namespace kelvo
