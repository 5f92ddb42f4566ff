#include "DesignSystem/DSSurface.h"

#include "DesignSystem/DSBlur.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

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
    const QColor &border, qreal borderWidth)
{
    painter->setRenderHint(QPainter::Antialiasing);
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
    friend bool operator==(const Key &, const Key &) = default;
};

size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, quint64(k.fill), quint64(k.border), k.borderWidth100, k.radius100, k.dpr100);
}
} // namespace

void dsPaintRoundedSurface(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
    const QColor &border, qreal borderWidth)
{
    const int c = int(std::ceil(radius));
    const int side = 2 * c + 1;
    painter->save();
    if (rect.width() < side || rect.height() < side) {
        paintDirect(painter, rect, radius, fill, border, borderWidth);
        painter->restore();
        return;
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    static QHash<Key, QPixmap> cache;
    const Key key { fill.rgba64(), border.rgba64(), qRound(borderWidth * 100), qRound(radius * 100),
        qRound(dpr * 100) };
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        QPixmap tile(QSize(side, side) * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        paintDirect(&p, QRectF(0, 0, side, side), radius, fill, border, borderWidth);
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

} // namespace kelvo
