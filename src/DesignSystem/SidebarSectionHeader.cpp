/*
 * Measures and draws a section heading. layout() turns a width into the title and chevron
 * rectangles, and paint() draws from that same result, so the measured and the drawn header agree.
 * Rectangles count from the header's own top left corner, which paint() moves to the target.
 */
#include "DesignSystem/SidebarSectionHeader.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {
constexpr qreal padSide = 10;
constexpr qreal padTop = 16;
constexpr qreal padBottom = 5;
constexpr qreal spacing = 5;
constexpr qreal chevronPoints = 8;
} // namespace

QFont SidebarSectionHeader::titleFont()
{
    QFont font = DSFont::sectionHeader();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return font;
}

qreal SidebarSectionHeader::height() const
{
    // The taller of the text line and the chevron box sits between the paddings, so the height
    // depends on neither title nor width.
    return padTop + qMax(QFontMetricsF(titleFont()).height(), DSSymbol::boxSize(chevronPoints)) + padBottom;
}

SidebarSectionHeader::Layout SidebarSectionHeader::layout(qreal width) const
{
    Layout out;
    out.height = height();
    const QFontMetricsF fm(titleFont());
    const qreal chevron = DSSymbol::boxSize(chevronPoints);
    const qreal mid = padTop + (out.height - padTop - padBottom) / 2;
    // A width of 200 leaves 200 - 20 - 5 = 175 less the chevron box; a very narrow header gives 0,
    // not a negative width.
    const qreal available = qMax<qreal>(0, width - 2 * padSide - spacing - chevron);
    out.displayTitle = fm.elidedText(title.toUpper(), Qt::ElideRight, available);
    const qreal titleWidth = qMin(available, fm.horizontalAdvance(out.displayTitle));
    out.title = QRectF(padSide, mid - fm.height() / 2, titleWidth, fm.height());
    // The chevron follows the end of the text, not the right edge of the header.
    out.chevron = QRectF(out.title.right() + spacing, mid - chevron / 2, chevron, chevron);
    return out;
}

void SidebarSectionHeader::paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const
{
    const Layout l = layout(rect.width());
    const QColor color = dsOpacity(DSColor::sidebarTextSecondary().resolve(appearance), 0.85);
    painter->save();
    painter->translate(rect.topLeft());
    painter->setFont(titleFont());
    painter->setPen(color);
    // drawText clips to its rectangle, so the extra 2 keep the last glyph whole without moving the
    // chevron.
    painter->drawText(
        l.title.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.displayTitle);
    DSSymbol::paint(painter, l.chevron, chevronSymbol(), chevronPoints, color);
    painter->restore();
}

QString SidebarSectionHeader::accessibleLabel() const
{
    return hasAction ? tr("%1 section").arg(title) : QString();
}

QString SidebarSectionHeader::accessibleValue() const
{
    if (!hasAction)
        return {};
    return isCollapsed ? tr("collapsed") : tr("expanded");
}

} // namespace kelvo
