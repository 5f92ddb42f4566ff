/*
 * Draws an embedded picture inside its block's rectangle, or a placeholder box when there is
 * nothing to draw. paint asks imageRect for the target, which takes the picture's size from
 * BlockImageCache and scales it with fitInto; the cache then supplies a pixmap for that size and
 * the device's pixel ratio. A null target and a null pixmap both end in the placeholder. Only the
 * URL is kept here, so each paint goes back to the cache.
 */
#include "MarkdownEditor/view/ImageBlockView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSymbol.h"
#include "MarkdownEditor/view/BlockImageCache.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {

constexpr qreal kPadding = 10;

// A rounded grey box with the "photo" symbol and "Missing image" centred.
void paintMissingImage(QPainter *painter, const QRectF &rect, const DSAppearance &appearance)
{
    const QRectF box = rect.adjusted(0, kPadding, 0, -kPadding);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, DSRadius::block, DSRadius::block);
    painter->fillPath(path, DSColor::secondaryBackground().resolve(appearance));
    QPainterPath border;
    // Inset by half the pen's 0.5 width, so the stroke's outer edge falls on the box's edge; the
    // radius shrinks by as much to stay parallel.
    border.addRoundedRect(
        box.adjusted(0.25, 0.25, -0.25, -0.25), DSRadius::block - 0.25, DSRadius::block - 0.25);
    painter->strokePath(border, QPen(DSColor::separator().resolve(appearance), 0.5));

    const QColor muted = DSColor::textMuted().resolve(appearance);
    const QFont font = DSFont::system(10);
    const QFontMetricsF metrics(font);
    const QString text = ImageBlockView::missingText();
    const qreal symbolSide = DSSymbol::boxSize(13);
    const qreal textWidth = metrics.horizontalAdvance(text);
    const qreal width = symbolSide + 6 + textWidth;
    // Symbol, gap of 6 and text are centred as one group.
    const qreal left = box.center().x() - width / 2;
    DSSymbol::paint(painter, QRectF(left, box.center().y() - symbolSide / 2, symbolSide, symbolSide),
        QStringLiteral("photo"), 13, muted);
    painter->setFont(font);
    painter->setPen(muted);
    painter->drawText(QRectF(left + symbolSide + 6, box.center().y() - metrics.height() / 2, textWidth + 1,
                          metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

} // namespace

QSizeF fitInto(const QSizeF &pixelSize, const QSizeF &box)
{
    // An empty size would make the divisions below divide by zero or give a negative scale.
    if (pixelSize.isEmpty() || box.isEmpty())
        return {};
    // The smaller ratio wins: 400 by 200 into 100 by 100 gives min(0.25, 0.5), so 100 by 50. Small
    // pictures are enlarged.
    const qreal scale = std::min(box.width() / pixelSize.width(), box.height() / pixelSize.height());
    return pixelSize * scale;
}

QString ImageBlockView::missingText()
{
    return QCoreApplication::translate("ImageBlockView", "Missing image");
}

bool ImageBlockView::showsPlaceholder() const
{
    return !BlockImageCache::pixelSize(m_imageUrl).has_value();
}

QRectF ImageBlockView::imageRect(const QRectF &rect) const
{
    const std::optional<QSizeF> size = BlockImageCache::shownSize(m_imageUrl);
    if (!size)
        return {};
    const QRectF inner = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QSizeF shown = fitInto(*size, inner.size());
    // Also reached when rect is 20 px or less in either direction, since the padding then leaves
    // no room.
    if (shown.isEmpty())
        return {};
    // For a 220 by 120 rect at (0, 0) and a 400 by 100 picture, the result is 200 by 50 at (10,
    // 35).
    return { inner.left(), inner.center().y() - shown.height() / 2, shown.width(), shown.height() };
}

void ImageBlockView::paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const
{
    const QRectF target = imageRect(rect);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap
        = target.isNull() ? QPixmap() : BlockImageCache::scaled(m_imageUrl, target.size(), dpr);
    if (pixmap.isNull()) {
        paintMissingImage(painter, rect, appearance);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(target, DSRadius::block, DSRadius::block);
    // Intersecting keeps a clip the caller has set; replacing it could let the picture paint
    // outside that area.
    painter->setClipPath(clip, Qt::IntersectClip);
    painter->drawPixmap(target.topLeft(), pixmap);
    painter->restore();
}

} // namespace kelvo
