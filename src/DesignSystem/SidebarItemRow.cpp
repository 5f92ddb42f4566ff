/*
 * Computes where the parts of a sidebar row go, paints them and finds the tooltip for a point.
 * layout() is the one source of positions: paint() draws its elements in order and toolTipAt()
 * tests the pointer against them. Nothing is cached, so both agree as long as they get the same
 * width and unchanged fields. Positions are relative to the row's top left corner; paint() moves
 * the painter there.
 */
#include "DesignSystem/SidebarItemRow.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {
constexpr qreal spacing = 9;
constexpr qreal padSide = 10;
constexpr qreal padVertical = 7;
constexpr qreal iconFrameWidth = 17;
constexpr qreal minGap = 4;
constexpr qreal guideStep = 18;
// Guides of neighbouring rows up to 3 px apart meet and read as one line.
constexpr qreal guideOverhang = 1.5;

// Shared by height(), layout() and paint(); text measured in one font and drawn in another would
// not fit its rectangle.
QFont labelFont(SidebarItemStyle style)
{
    return style == SidebarItemStyle::Item ? DSFont::rowLabel() : DSFont::body();
}

qreal iconSize(SidebarItemStyle style)
{
    return style == SidebarItemStyle::Item ? 14 : 12;
}

QString countText(qint64 count)
{
    return QString::number(count);
}

QSizeF countSize(qint64 count)
{
    const QFontMetricsF fm(DSFont::badge());
    // Leaves 5 px on each side of the centred digits.
    return { fm.horizontalAdvance(countText(count)) + 10, fm.height() + 3 };
}
} // namespace

std::optional<QRectF> SidebarItemRow::Layout::rectOf(Part part) const
{
    // layout() adds a part at most once, so the first match is the only one.
    for (const Element &e : elements) {
        if (e.part == part)
            return e.rect;
    }
    return std::nullopt;
}

qreal SidebarItemRow::height() const
{
    // The tallest of icon, label line and count sets the height, which does not depend on the
    // width. A tallest part of 20 px gives a row of 34.
    qreal tallest = qMax(DSSymbol::boxSize(iconSize(style)), QFontMetricsF(labelFont(style)).height());
    if (count)
        tallest = qMax(tallest, countSize(*count).height());
    return tallest + 2 * padVertical;
}

SidebarItemRow::Layout SidebarItemRow::layout(qreal width) const
{
    Layout out;
    out.height = height();
    const qreal mid = out.height / 2;
    const auto centred
        = [mid](qreal x, QSizeF size) { return QRectF(QPointF(x, mid - size.height() / 2), size); };
    const auto square = [](qreal pt) { return QSizeF(DSSymbol::boxSize(pt), DSSymbol::boxSize(pt)); };

    // Trailing children first: they keep their place, the label gives way.
    QList<Element> trailing;
    // `right` is the left edge of what has been placed so far. In a 240 px row it starts at 230; a
    // 20 px count takes 210 to 230, and an 11 px symbol after it takes 190 to 201.
    qreal right = width - padSide;
    const auto placeTrailing = [&](Part part, QSizeF size) {
        if (!trailing.isEmpty())
            right -= spacing;
        right -= size.width();
        // Placement runs from the right edge inwards, so prepending leaves the list in
        // left-to-right order, ending with the count.
        trailing.prepend({ part, centred(right, size) });
    };
    if (count)
        placeTrailing(Part::Count, countSize(*count));
    if (badgeIcon)
        placeTrailing(Part::Badge, square(10));
    if (showsLinkBadge)
        placeTrailing(Part::Link, square(9));
    if (showsMicrosoftBadge)
        placeTrailing(Part::Microsoft, square(10));

    // The indent moves only the leading parts. With no indent and no chevron, the icon frame
    // starts at 10 and the label at 10 + 17 + 9 = 36.
    qreal x = indent + padSide;
    if (chevron != SidebarChevron::None) {
        out.elements.append({ Part::Chevron, centred(x, square(9)) });
        x += square(9).width() + spacing;
    }
    // The frame's width is the same for both styles, so the smaller icon does not shift the label.
    out.elements.append(
        { Part::Icon, centred(x, QSizeF(iconFrameWidth, DSSymbol::boxSize(iconSize(style)))) });
    x += iconFrameWidth + spacing;

    // The spacer between label and trailing children is at least 4 px, and
    // takes the stack's spacing on both of its sides.
    const qreal labelRight
        = trailing.isEmpty() ? width - padSide - spacing - minGap : right - spacing - minGap - spacing;
    const QFontMetricsF fm(labelFont(style));
    // With a 20 px count in a 240 px row, the label ends by 210 - 9 - 4 - 9 = 188 and has 152 px
    // from x 36; with nothing trailing it may reach 217. In a row too narrow for it, the room is
    // zero rather than negative.
    const qreal available = qMax<qreal>(0, labelRight - x);
    out.elidedLabel = fm.elidedText(label, Qt::ElideRight, available);
    out.elements.append({ Part::Label,
        centred(x, QSizeF(qMin(available, fm.horizontalAdvance(out.elidedLabel)), fm.height())) });
    out.elements.append(trailing);

    // Guides stand at 18, 36 and so on, whatever `indent` is, so a caller sets both fields to
    // match.
    for (int i = 0; i < indentGuides; ++i)
        out.guides.append(
            QRectF(guideStep * i + guideStep, -guideOverhang, 1, out.height + 2 * guideOverhang));
    return out;
}

QColor SidebarItemRow::textColor(const DSAppearance &appearance, const DSAccent &accent) const
{
    // Selection comes first, so a selected Document row gets the full accent colour without the
    // dimming below.
    if (isSelected)
        return accent.sidebarAccent().resolve(appearance);
    const QColor text = DSColor::sidebarText().resolve(appearance);
    return style == SidebarItemStyle::Item ? text : dsOpacity(text, 0.82);
}

QColor SidebarItemRow::resolvedIconColor(const DSAppearance &appearance, const DSAccent &accent) const
{
    return iconColor ? *iconColor : textColor(appearance, accent);
}

QColor SidebarItemRow::highlightColor(const DSAppearance &appearance) const
{
    const QColor field = DSColor::sidebarField().resolve(appearance);
    // Selection wins over hover: a selected row looks the same under the pointer.
    if (isSelected)
        return field;
    if (isHovering)
        return dsOpacity(field, 0.55);
    return Qt::transparent;
}

void SidebarItemRow::paint(
    QPainter *painter, const QRectF &rect, const DSAppearance &appearance, const DSAccent &accent) const
{
    // Only the width and the top left of `rect` count; the height drawn is the layout's own.
    const Layout l = layout(rect.width());
    painter->save();
    painter->translate(rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);

    const QColor guide = DSColor::sidebarGuide().resolve(appearance);
    // Drawn before the highlight, so the plate lies over the guides.
    for (const QRectF &g : l.guides)
        painter->fillRect(g, guide);

    const QColor highlight = highlightColor(appearance);
    if (highlight.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawRoundedRect(QRectF(0, 0, rect.width(), l.height), DSRadius::row, DSRadius::row);
    }

    const QColor secondary = DSColor::sidebarTextSecondary().resolve(appearance);
    for (const Element &e : l.elements) {
        switch (e.part) {
        case Part::Chevron:
            DSSymbol::paint(painter, e.rect,
                chevron == SidebarChevron::Expanded ? u"chevron.down" : u"chevron.right", 9, secondary);
            break;
        case Part::Icon:
            DSSymbol::paint(painter, e.rect, icon, iconSize(style), resolvedIconColor(appearance, accent));
            break;
        case Part::Label:
            painter->setFont(labelFont(style));
            painter->setPen(textColor(appearance, accent));
            // One extra pixel of width guards the last glyph against being clipped by rounding.
            painter->drawText(e.rect.adjusted(0, 0, 1, 0),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.elidedLabel);
            break;
        case Part::Microsoft:
            DSSymbol::paint(painter, e.rect, u"squareshape.split.2x2", 10, secondary);
            break;
        case Part::Link:
            DSSymbol::paint(painter, e.rect, u"link", 9, secondary);
            break;
        case Part::Badge:
            // layout() adds this part only when `badgeIcon` is set, so there is a value to read;
            // the same holds for `count` below.
            DSSymbol::paint(painter, e.rect, *badgeIcon, 10, secondary);
            break;
        case Part::Count:
            painter->setPen(Qt::NoPen);
            painter->setBrush(DSColor::sidebarCountFill().resolve(appearance));
            // Half the height as radius makes the ends full half circles.
            painter->drawRoundedRect(e.rect, e.rect.height() / 2, e.rect.height() / 2);
            painter->setFont(DSFont::badge());
            painter->setPen(isSelected ? accent.sidebarAccent().resolve(appearance) : secondary);
            painter->drawText(e.rect, Qt::AlignCenter | Qt::TextSingleLine, countText(*count));
            break;
        }
    }
    painter->restore();
}

QString SidebarItemRow::accessibleLabel() const
{
    // `badgeIcon` adds nothing here, as it is only a symbol name. A linked row with three entries
    // reads "Work, 3, linked folder".
    QStringList parts { label };
    if (count)
        parts << countText(*count);
    if (showsMicrosoftBadge)
        parts << tr("Microsoft To Do");
    if (showsLinkBadge)
        parts << tr("linked folder");
    return parts.join(QStringLiteral(", "));
}

QString SidebarItemRow::toolTipAt(qreal width, const QPointF &pos) const
{
    // `width` has to be the width the row was painted at, or the trailing symbols are looked for
    // in the wrong place.
    const Layout l = layout(width);
    if (const auto r = l.rectOf(Part::Microsoft); r && r->contains(pos))
        return tr("Synced from Microsoft To Do");
    if (const auto r = l.rectOf(Part::Link); r && r->contains(pos))
        return tr("Linked folder");
    return {};
}

} // namespace kelvo
