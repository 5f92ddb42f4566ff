/*
 * Paints the decorations of quote, bullet, checklist, code and rule lines. The shapes come from
 * the line bounds and box height stored by setLineGeometry, so that call must precede drawing;
 * until then the height is 0 and a fallback rectangle stands in for the text. Quote bars, dots and
 * checkboxes are worked out in the fragment's own coordinates and moved by origin when painted,
 * while the code box and the rule take origin directly. Code backgrounds go under the text,
 * everything else over it.
 */
#include "MarkdownEditor/view/LineDecorationFragments.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "MarkdownEditor/view/BoxPath.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kelvo {

namespace {

// Used for both the bar positions and the surface bounds, so the two grow together with the depth.
constexpr qreal kQuoteStep = 18;
constexpr qreal kCodeRadius = 7;

QRectF united(const QRectF &textBounds, const QRectF &extra)
{
    return textBounds.isNull() ? extra : textBounds.united(extra);
}

// The frame of one code line: both sides always, the top edge only on the
// block's first line and the bottom edge only on its last, so the lines of
// one block draw one rounded frame.
QPainterPath codeFrame(const QRectF &r, qreal top, qreal bottom)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() - bottom);
    path.lineTo(r.left(), r.top() + top);
    if (top > 0) {
        // Qt counts angles counter-clockwise from three o'clock: starting at 180 and sweeping -90
        // runs clockwise from the left side to the top.
        path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
        path.lineTo(r.right() - top, r.top());
        path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    } else {
        // A move, not a line, leaves the top open where the previous code line joins. With both
        // radii 0 the path is just two separate vertical sides.
        path.moveTo(r.right(), r.top());
    }
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0) {
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
        path.lineTo(r.left() + bottom, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    }
    return path;
}

} // namespace

// Block quotes.

BlockquoteLayoutFragment::BlockquoteLayoutFragment(int depth)
    : m_depth(std::max(1, depth))
{ }

QList<qreal> BlockquoteLayoutFragment::barPositions() const
{
    const QRectF l = firstLineBounds();
    QList<qreal> positions;
    // Outermost bar first, the innermost 12 px left of the text. With the text at 60 and depth 2
    // the bars stand at 30 and 48.
    for (int level = 1; level <= m_depth; ++level)
        positions << l.left() - 12 - (m_depth - level) * kQuoteStep;
    return positions;
}

QRectF BlockquoteLayoutFragment::renderingSurfaceBounds(const QRectF &textBounds) const
{
    // The right edge stays at 24 whatever the depth, as only the left side grows: depth 2 spans
    // -60 to 24.
    return united(
        textBounds, QRectF(-24 - kQuoteStep * m_depth, -4, kQuoteStep * m_depth + 48, height() + 8));
}

void BlockquoteLayoutFragment::drawAfterText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    // The bars run over the whole box of the line below the first line's top,
    // its spacing included, and end square, so that the bars of consecutive
    // quote lines join into one.
    const qreal top = firstLineBounds().top();
    // Clamped because the first line's top can lie below a box whose height is still 0 or very
    // small.
    const qreal barHeight = std::max<qreal>(0, height() - top);
    const QColor color = DSNSColor::separatorStrong().resolve(context.appearance);
    for (const qreal x : barPositions())
        painter->fillRect(QRectF(origin.x() + x, origin.y() + top, 3, barHeight), color);
}

// Bullets.

QRectF BulletLayoutFragment::dotRect() const
{
    const QRectF l = firstLineBounds();
    // Centred on the first text line, so a wrapped item keeps its dot at the top. The dot ends 8.5
    // px before the text.
    return { l.left() - 13, l.center().y() - 2.25, 4.5, 4.5 };
}

QRectF BulletLayoutFragment::renderingSurfaceBounds(const QRectF &textBounds) const
{
    return united(textBounds, QRectF(-24, -4, 48, 36));
}

void BulletLayoutFragment::drawAfterText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(DSNSColor::textSecondary().resolve(context.appearance));
    painter->drawEllipse(dotRect().translated(origin));
    painter->restore();
}

// Checkboxes.

QRectF CheckableLineFragment::checkboxRect() const
{
    const QRectF l = firstLineBounds();
    // The 13 px square is centred on the first text line and ends 7 px before the text. The
    // checklist paints its box from this same rectangle.
    return { l.left() - 20, l.center().y() - 6.5, 13, 13 };
}

QRectF CheckableLineFragment::renderingSurfaceBounds(const QRectF &textBounds) const
{
    return united(textBounds, QRectF(-44, -10, 90, 48));
}

void ChecklistLayoutFragment::drawAfterText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    const QRectF box = checkboxRect().translated(origin);
    QPainterPath path;
    path.addRoundedRect(box, 3.5, 3.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!isDone()) {
        painter->strokePath(path, QPen(DSNSColor::checkboxBorder().resolve(context.appearance), 1.2));
    } else {
        painter->fillPath(path, context.accent);
        // Stroked with the same 1.2 pen width as the open box, so the checkbox keeps its outer
        // size when it is ticked.
        painter->strokePath(path, QPen(context.accent, 1.2));
        QPainterPath tick;
        // Offsets are measured from the corner of the 13 px box and don't scale with it: a change
        // of the size in checkboxRect needs new points here.
        tick.moveTo(box.left() + 3.2, box.top() + 6.8);
        tick.lineTo(box.left() + 5.6, box.top() + 9.4);
        tick.lineTo(box.left() + 9.8, box.top() + 3.8);
        painter->strokePath(tick, QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter->restore();
}

// Code blocks.

CodeBlockLineFragment::CodeBlockLineFragment(
    bool roundsTop, bool roundsBottom, std::optional<QString> language, ContainerWidth containerWidth)
    : m_roundsTop(roundsTop)
    , m_roundsBottom(roundsBottom)
    , m_language(std::move(language))
    , m_containerWidth(std::move(containerWidth))
{ }

// Code boxes and rules span the text column: they start where the text
// would start without its indent (also on a fence line that shows its
// source and so has none), and end as far inside the container's right
// edge as the text.
QRectF CodeBlockLineFragment::boxRect(QPointF origin) const
{
    // Whole pixels at the top and bottom, so that the boxes of a block's
    // lines meet without a seam.
    const qreal top = std::round(origin.y());
    // The sum is rounded, not the height. A line at 10.4 with height 20.3 ends at 31, which is
    // where the next line, starting at 30.7, rounds its top to; rounding the height alone would
    // end at 30 and leave a gap.
    const qreal bottom = std::round(origin.y() + height());
    return { origin.x() + kLineFragmentPadding, top,
        std::max<qreal>(0, widthOf(m_containerWidth) - 2 * kLineFragmentPadding), bottom - top };
}

QRectF CodeBlockLineFragment::renderingSurfaceBounds(const QRectF &textBounds) const
{
    // The pixel above and below covers the shift from rounding in boxRect, at most 0.5, and the
    // outer half of the frame's 0.5 stroke.
    return united(textBounds, QRectF(-12, -1, widthOf(m_containerWidth) + 8, height() + 2));
}

void CodeBlockLineFragment::drawBeforeText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    const QRectF box = boxRect(origin);
    // A radius of 0 also makes codeFrame leave that edge out, so these flags decide both the
    // corners and the horizontal lines.
    const qreal top = m_roundsTop ? kCodeRadius : 0;
    const qreal bottom = m_roundsBottom ? kCodeRadius : 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(
        boxPath(box, top, bottom), DSNSColor::secondaryBackground().resolve(context.appearance));
    // Stroked after the fill, which would otherwise cover the inner half of the line.
    painter->strokePath(
        codeFrame(box, top, bottom), QPen(DSNSColor::separator().resolve(context.appearance), 0.5));
    painter->restore();
}

void CodeBlockLineFragment::drawAfterText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    // Only the line that rounds the top carries the label, so a block names its language once.
    if (!m_roundsTop || !m_language || m_language->isEmpty())
        return;
    const QRectF box = boxRect(origin);
    const QFont font = DSFont::system(11);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(*m_language);
    painter->save();
    painter->setFont(font);
    painter->setPen(DSNSColor::textMuted().resolve(context.appearance));
    // Placed by its measured width to end 10 px inside the box: with the right edge at 595 and a
    // 30 px label, the text starts at 555. The extra pixel of width leaves slack for rounding.
    painter->drawText(QRectF(box.right() - width - 10, box.top() + 6, width + 1, metrics.height()),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, *m_language);
    painter->restore();
}

// Thematic breaks.

ThematicBreakLayoutFragment::ThematicBreakLayoutFragment(ContainerWidth containerWidth)
    : m_containerWidth(std::move(containerWidth))
{ }

QRectF ThematicBreakLayoutFragment::ruleRect(QPointF origin) const
{
    // Half a pixel up centres the 1 px rule on the box's middle. A 24 px high line in a 600 px
    // container gets a rule from 5 to 595, its top at 11.5.
    return { origin.x() + kLineFragmentPadding, origin.y() + height() * 0.5 - 0.5,
        std::max<qreal>(0, widthOf(m_containerWidth) - 2 * kLineFragmentPadding), 1 };
}

QRectF ThematicBreakLayoutFragment::renderingSurfaceBounds(const QRectF &textBounds) const
{
    return united(textBounds, QRectF(-8, -2, widthOf(m_containerWidth) + 16, height() + 4));
}

void ThematicBreakLayoutFragment::drawAfterText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    painter->fillRect(ruleRect(origin), DSNSColor::separator().resolve(context.appearance));
}

} // namespace kelvo
