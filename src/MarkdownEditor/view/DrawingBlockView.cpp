/*
 * Lays out and paints the panel of an embedded drawing, and tells which action a point on it
 * stands for. The button rectangles are worked out afresh from the block's rectangle, by the same
 * functions for painting and for clicks, so actionAt needs the rectangle that was given to paint.
 * The picture and its size come from BlockImageCache, which asserts the main thread, so painting
 * belongs there too.
 */
#include "MarkdownEditor/view/DrawingBlockView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSymbol.h"
#include "MarkdownEditor/view/BlockImageCache.h"
#include "MarkdownEditor/view/ImageBlockView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {

constexpr qreal kPadding = 10;
constexpr qreal kSymbolPointSize = 11;

struct ButtonLabel
{
    const char *symbol;
    const char *title; // shown as written, lower case
};
constexpr ButtonLabel kConvert { "wand.and.stars", "convert to text" };
constexpr ButtonLabel kEdit { "pencil", "edit drawing" };

QFont labelFont()
{
    return DSFont::system(10);
}

QSizeF labelSize(const ButtonLabel &label)
{
    const QFontMetricsF metrics(labelFont());
    const qreal symbol = DSSymbol::boxSize(kSymbolPointSize);
    // The gap of 3 between symbol and title is repeated in paintLabel; the two have to change
    // together or the text no longer fits its box.
    return { symbol + 3 + metrics.horizontalAdvance(QLatin1StringView(label.title)),
        std::max(symbol, metrics.height()) };
}

void paintLabel(QPainter *painter, const QRectF &box, const ButtonLabel &label, const QColor &color)
{
    const qreal symbol = DSSymbol::boxSize(kSymbolPointSize);
    DSSymbol::paint(painter, QRectF(box.left(), box.center().y() - symbol / 2, symbol, symbol),
        QString::fromLatin1(label.symbol), kSymbolPointSize, color);
    painter->setFont(labelFont());
    painter->setPen(color);
    // The right edge moves out by 1, so the text has slightly more room than labelSize measured.
    painter->drawText(box.adjusted(symbol + 3, 0, 1, 0),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QLatin1StringView(label.title));
}

// The scribble and baseline that stand in for a drawing without a picture.
void paintSketch(QPainter *painter, const QRectF &r)
{
    // Maps fractions of r to painter coordinates, so the sketch stretches with its block: in a 200
    // x 50 rectangle at the origin, at(0.5, 0.2) is (100, 10).
    const auto at
        = [&](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    QPainterPath scribble;
    scribble.moveTo(at(0, 0.75));
    scribble.cubicTo(at(0.1, 0.15), at(0.2, 0.92), at(0.38, 0.42));
    scribble.cubicTo(at(0.5, 0.2), at(0.6, 0.66), at(0.7, 0.3));
    scribble.cubicTo(at(0.82, 0.05), at(0.92, 0.7), at(1, 0.5));
    // These colours are fixed and do not follow the appearance, unlike the panel behind them.
    painter->strokePath(
        scribble, QPen(QColor::fromRgbF(0.5f, 0.47f, 0.87f), 2.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath baseline;
    baseline.moveTo(at(0.05, 0.88));
    baseline.cubicTo(at(0.35, 0.84), at(0.65, 0.86), at(0.95, 0.82));
    painter->strokePath(baseline, QPen(QColor::fromRgbF(0.6f, 0.59f, 0.56f), 2, Qt::SolidLine, Qt::RoundCap));
}

QPainterPath panelPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, DSRadius::control, DSRadius::control);
    return path;
}

} // namespace

DrawingBlockView::DrawingBlockView(QUrl imageUrl, bool canEdit, bool canConvert)
    : m_imageUrl(std::move(imageUrl))
    , m_canEdit(canEdit)
    , m_canConvert(canConvert)
{ }

QRectF DrawingBlockView::editButtonRect(const QRectF &rect) const
{
    if (!m_canEdit)
        return {};
    const QSizeF size = labelSize(kEdit);
    return { rect.right() - 8 - size.width(), rect.top() + 6, size.width(), size.height() };
}

QRectF DrawingBlockView::convertButtonRect(const QRectF &rect) const
{
    if (!m_canConvert)
        return {};
    const QSizeF size = labelSize(kConvert);
    const QRectF edit = editButtonRect(rect);
    // Convert sits to the left of edit, or takes its place when edit is absent. With rect.right()
    // at 400 and an edit label 80 wide, edit starts at 312 and convert ends at 302; without edit,
    // convert ends at 392.
    const qreal right = edit.isNull() ? rect.right() - 8 : edit.left() - 10;
    return { right - size.width(), rect.top() + 6, size.width(), size.height() };
}

DrawingBlockView::Action DrawingBlockView::actionAt(const QRectF &rect, QPointF point) const
{
    // The convert button has to be tested before the panel, which also contains it and would
    // answer Edit. An absent button has a null rectangle, which contains no point.
    if (convertButtonRect(rect).contains(point))
        return Action::Convert;
    if (editButtonRect(rect).contains(point))
        return Action::Edit;
    // Uses the rounded outline, so a click in the cut-off corners does nothing.
    if (m_canEdit && panelPath(rect).contains(point))
        return Action::Edit;
    return Action::None;
}

bool DrawingBlockView::showsPlaceholder() const
{
    return !BlockImageCache::pixelSize(m_imageUrl).has_value();
}

void DrawingBlockView::paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const
{
    // Keeps the pen, font and render hint set below from reaching whatever the caller paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath panel = panelPath(rect);
    painter->fillPath(panel, DSColor::secondaryBackground().resolve(appearance));
    // The inset is half the pen's width of 0.5, which keeps the whole outline inside rect.
    painter->strokePath(panelPath(rect.adjusted(0.25, 0.25, -0.25, -0.25)),
        QPen(DSColor::separator().resolve(appearance), 0.5));

    const std::optional<QSizeF> size = BlockImageCache::shownSize(m_imageUrl);
    const QRectF inner = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // Stays empty when no size can be read; then no pixmap is requested and the sketch is drawn.
    const QSizeF shown = size ? fitInto(*size, inner.size()) : QSizeF();
    // The picture is scaled for the pixel density of the device painted on, so it stays sharp
    // there; a painter without a device counts as 1.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = shown.isEmpty() ? QPixmap() : BlockImageCache::scaled(m_imageUrl, shown, dpr);
    if (!pixmap.isNull()) {
        const QRectF image(
            QPointF(inner.center().x() - shown.width() / 2, inner.center().y() - shown.height() / 2), shown);
        // A drawing is made on a white canvas and its image is clear where
        // nothing was drawn: it lies on white here too, or its default dark
        // ink would vanish on the dark panel.
        QPainterPath paper;
        paper.addRoundedRect(image, 4, 4);
        painter->fillPath(paper, Qt::white);
        painter->drawPixmap(image.topLeft(), pixmap);
        // A wide drawing reaches under the actions at the top right: they
        // keep the panel's colour behind them, or the muted labels would
        // stand on the white paper (unreadable in the dark).
        const QRectF labels = convertButtonRect(rect) | editButtonRect(rect);
        // Uniting with a null rectangle gives the other one back, so the backdrop spans one button
        // or both, and the gap between them.
        if (!labels.isNull() && labels.intersects(image)) {
            QPainterPath backdrop;
            const QRectF chip = labels.adjusted(-5, -2, 5, 2);
            // Half the height as radius gives fully round ends: labels 14 high make a chip 18 high
            // with a radius of 9.
            backdrop.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
            painter->fillPath(backdrop, DSColor::secondaryBackground().resolve(appearance));
        }
    } else {
        // In a 400 x 100 block this leaves 280 x 56 for the sketch.
        paintSketch(painter, rect.adjusted(60, 22, -60, -22));
    }

    // The labels come last, on top of the picture and the backdrop.
    const QColor muted = DSColor::textMuted().resolve(appearance);
    if (m_canConvert)
        paintLabel(painter, convertButtonRect(rect), kConvert, muted);
    if (m_canEdit)
        paintLabel(painter, editButtonRect(rect), kEdit, muted);
    painter->restore();
}

} // namespace kelvo
