#include "DesignSystem/DSSurface.h"

#include "DesignSystem/DSBlur.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPixmap>

#include <array>
#include <cmath>

namespace kelvo {

QColor dsOver(const QColor &top, const QColor &bottom)
{
    const float ta = top.alphaF();
    const float ba = bottom.alphaF();
    const float a = ta + ba * (1 - ta);
    if (a <= 0)
        return Qt::transparent;
    const auto mix = [&](float t, float b) { return (t * ta + b * ba * (1 - ta)) / a; };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
        mix(top.blueF(), bottom.blueF()), a);
}

namespace {
void paintDirect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
    const QColor &border, qreal borderWidth, bool outlined)
{
    painter->setRenderHint(QPainter::Antialiasing);
    if (outlined) {
        const qreal h = borderWidth / 2;
        painter->setPen(QPen(border, borderWidth));
        painter->setBrush(fill);
        painter->drawRoundedRect(rect.adjusted(h, h, -h, -h), radius, radius);
        return;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, radius, radius);
    painter->setPen(QPen(border, borderWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal h = borderWidth / 2;
    painter->drawRoundedRect(rect.adjusted(h, h, -h, -h), radius - h, radius - h);
}

struct Key
{
    QRgba64 fill;
    QRgba64 border;
    int borderWidth100;
    int radius100;
    int dpr100;
    bool outlined;
    friend bool operator==(const Key &, const Key &) = default;
};

size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, quint64(k.fill), quint64(k.border), k.borderWidth100, k.radius100, k.dpr100, k.outlined);
}

void paintSliced(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
    qreal borderWidth, bool outlined)
{
    // The corners reach as far as the outline's arcs do; past them every
    // column (row) of the edges is the same and one is stretched.
    const int c = int(std::ceil(outlined ? radius + borderWidth / 2 : radius));
    const int side = 2 * c + 1;
    painter->save();
    if (rect.width() < side || rect.height() < side) {
        paintDirect(painter, rect, radius, fill, border, borderWidth, outlined);
        painter->restore();
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    static QHash<Key, QPixmap> cache;
    const Key key { fill.rgba64(), border.rgba64(), qRound(borderWidth * 100), qRound(radius * 100),
        qRound(dpr * 100), outlined };
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        QPixmap tile(QSize(side, side) * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        paintDirect(&p, QRectF(0, 0, side, side), radius, fill, border, borderWidth, outlined);
        p.end();
        it = cache.insert(key, tile);
    }
    const QPixmap &tile = *it;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Slices on whole pixels: overlapping translucent slices would show a seam.
    const QRect snapped = rect.toAlignedRect();
    const qreal x = snapped.x();
    const qreal y = snapped.y();
    const qreal w = snapped.width();
    const qreal h = snapped.height();
    const qreal mw = w - 2 * c;
    const qreal mh = h - 2 * c;
    const auto blit = [&](qreal dx, qreal dy, qreal dw, qreal dh, qreal sx, qreal sy, qreal sw, qreal sh) {
        painter->drawPixmap(QRectF(dx, dy, dw, dh), tile, QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr));
    };
    blit(x, y, c, c, 0, 0, c, c);
    blit(x + w - c, y, c, c, c + 1, 0, c, c);
    blit(x, y + h - c, c, c, 0, c + 1, c, c);
    blit(x + w - c, y + h - c, c, c, c + 1, c + 1, c, c);
    blit(x + c, y, mw, c, c, 0, 1, c);
    blit(x + c, y + h - c, mw, c, c, c + 1, 1, c);
    blit(x, y + c, c, mh, 0, c, c, 1);
    blit(x + w - c, y + c, c, mh, c + 1, c, c, 1);
    painter->fillRect(QRectF(x + c, y + c, mw, mh), fill);
    painter->restore();
}

} // namespace

void dsPaintRoundedSurface(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
    const QColor &border, qreal borderWidth)
{
    paintSliced(painter, rect, radius, fill, border, borderWidth, false);
}

void dsPaintOutlinedRoundedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
    const QColor &border, qreal borderWidth)
{
    paintSliced(painter, rect, radius, fill, border, borderWidth, true);
}

QRegion dsShapeMask(const QPainterPath &shape)
{
    // Row by row (each row of a card, with or without its arrow, is one
    // run), from each end inward to the first pixel whose centre is inside;
    // rows with the same run are one rectangle.
    QList<QRect> rows;
    const QRect bounds = shape.boundingRect().toAlignedRect();
    const auto inside = [&shape](int x, int y) { return shape.contains(QPointF(x + 0.5, y + 0.5)); };
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        int left = bounds.left();
        while (left <= bounds.right() && !inside(left, y))
            ++left;
        if (left > bounds.right())
            continue;
        int right = bounds.right();
        while (right > left && !inside(right, y))
            --right;
        const QRect row(left, y, right - left + 1, 1);
        if (!rows.isEmpty() && rows.last().left() == row.left() && rows.last().right() == row.right()
            && rows.last().bottom() + 1 == y)
            rows.last().setBottom(y);
        else
            rows.append(row);
    }
    QRegion region;
    region.setRects(rows.constData(), int(rows.size()));
    return region;
}

void dsPaintMaskedShape(
    QPainter *painter, const QRect &window, const QPainterPath &shape, const QColor &fill, const QColor &edge)
{
    painter->save();
    painter->fillRect(window, edge);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, fill);
    // A pen of 2 px on the outline: its inner half is the edge.
    painter->strokePath(shape, QPen(edge, 2));
    painter->restore();
}

QImage dsRoundedShadow(const QSize &size, qreal radius, qreal opacity, int blur)
{
    const int margin = 2 * blur;
    QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(255 * opacity)));
        painter.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), radius, radius);
    }
    // Three box passes come close to a Gaussian blur.
    const int passRadius = std::max(1, blur / 3);
    for (int pass = 0; pass < 3; ++pass)
        DSBlur::boxBlurAlpha(image, passRadius);
    return image;
}

namespace {

struct ShadowKey
{
    QSize size;
    int radius100;
    int opacity1000;
    int blur;
    friend bool operator==(const ShadowKey &, const ShadowKey &) = default;
};

size_t qHash(const ShadowKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.size.width(), k.size.height(), k.radius100, k.opacity1000, k.blur);
}

// Qt's raster engine spreads a fill or a drawing of more than about 96 lines
// over its thread pool; 64 lines stay on the painting thread.
constexpr int linesPerBand = 64;

} // namespace

void dsPaintRoundedShadow(
    QPainter *painter, const QRect &body, qreal radius, qreal opacity, int blur, const QRect &hidden)
{
    if (body.isEmpty())
        return;
    const int margin = 2 * blur;
    // A column (row) of the shape is plain once it is past the corner; the
    // blur's three box passes (see dsRoundedShadow) mix it with columns up to
    // `reach` away. A body of `core` pixels has exactly one column (row) whose
    // whole neighbourhood is plain, and a larger body only has more copies of it.
    const int reach = 3 * std::max(1, blur / 3);
    const int corner = int(std::ceil(radius));
    const int core = 2 * (corner + reach) + 1;
    const QSize small(std::min(body.width(), core), std::min(body.height(), core));

    static QHash<ShadowKey, QImage> cache;
    const ShadowKey key { small, qRound(radius * 100), qRound(opacity * 1000), blur };
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 32)
            cache.clear();
        // Premultiplied, the raster engine's own format: drawn without a
        // conversion each time. Black at any alpha converts exactly.
        it = cache.insert(key,
            dsRoundedShadow(small, radius, opacity, blur).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    const QImage &image = *it;

    // Per axis: the part before the middle line, the middle line stretched
    // by what the body has beyond the small one, and the rest.
    struct Band
    {
        int source;
        int sourceSize;
        int target;
        int targetSize;
    };
    const auto bands = [margin, corner, reach](int origin, int smallSize, int fullSize) {
        const int middle = margin + corner + reach;
        const int extra = fullSize - smallSize;
        const int total = smallSize + 2 * margin;
        if (extra == 0)
            return std::array<Band, 3> { Band { 0, total, origin, total }, Band {}, Band {} };
        return std::array<Band, 3> { Band { 0, middle, origin, middle }, Band { middle, 1, origin + middle, extra + 1 },
            Band { middle + 1, total - middle - 1, origin + middle + extra + 1, total - middle - 1 } };
    };
    const auto columns = bands(body.x() - margin, small.width(), body.width());
    const auto rows = bands(body.y() - margin, small.height(), body.height());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Band &row : rows) {
        for (const Band &column : columns) {
            const QRect target(column.target, row.target, column.targetSize, row.targetSize);
            if (row.sourceSize == 0 || column.sourceSize == 0 || hidden.contains(target))
                continue;
            // In bands, for the reason dsFillRectInBands() gives.
            for (int y = 0; y < target.height(); y += linesPerBand) {
                const int lines = std::min(linesPerBand, target.height() - y);
                const int sourceY = row.sourceSize == row.targetSize ? row.source + y : row.source;
                const int sourceLines = row.sourceSize == row.targetSize ? lines : row.sourceSize;
                painter->drawImage(QRect(target.x(), target.y() + y, target.width(), lines), image,
                    QRect(column.source, sourceY, column.sourceSize, sourceLines));
            }
        }
    }
    painter->restore();
}

void dsFillRectInBands(QPainter *painter, const QRect &rect, const QColor &color)
{
    for (int y = rect.top(); y <= rect.bottom(); y += linesPerBand)
        painter->fillRect(QRect(rect.left(), y, rect.width(), std::min(linesPerBand, rect.bottom() + 1 - y)), color);
}

} // namespace kelvo
