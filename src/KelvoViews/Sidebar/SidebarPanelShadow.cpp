#include "KelvoViews/Sidebar/SidebarPanelShadow.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <cstring>

namespace kelvo {

SidebarPanelShadow::SidebarPanelShadow(
    const QColor &color, qreal blurRadius, const QPointF &offset, PaintPanel paintPanel, QObject *parent)
    : QGraphicsEffect(parent)
    , m_color(color)
    , m_blurRadius(blurRadius)
    , m_offset(offset)
    , m_paintPanel(std::move(paintPanel))
{ }

QRectF SidebarPanelShadow::boundingRectFor(const QRectF &rect) const
{
    // What the drop shadow effect covers: the panel and its shadow, moved
    // by the offset and grown by the blur.
    return rect.united(rect.translated(m_offset).adjusted(-m_blurRadius, -m_blurRadius, m_blurRadius, m_blurRadius));
}

QImage SidebarPanelShadow::render(const QSize &size, qreal devicePixelRatio) const
{
    // Away from the panel's top and bottom edges every row of the panel and
    // of its blurred shadow is the same, so a tall panel is rendered at a
    // short height and its middle row repeated: the blur and its several
    // images of the panel's size cost a sidebar's full height otherwise,
    // at start-up and at every resize. The short height leaves the blur room
    // to settle between the edges, and keeps the height's parity in device
    // pixels, since the blur works on pairs of rows.
    const int wholeRatio = qRound(devicePixelRatio);
    if (wholeRatio < 1 || !qFuzzyCompare(devicePixelRatio, qreal(wholeRatio))
        || size.height() <= shortPanelHeight + 1)
        return renderWhole(size, devicePixelRatio);
    const int shortHeight = shortPanelHeight + (size.height() - shortPanelHeight) % 2;
    const QImage rendered = renderWhole(QSize(size.width(), shortHeight), devicePixelRatio);
    const int extra = (size.height() - shortHeight) * wholeRatio;
    QImage image(rendered.width(), rendered.height() + extra, rendered.format());
    image.setDevicePixelRatio(devicePixelRatio);
    const int middle = rendered.height() / 2;
    const auto bytes = std::size_t(rendered.bytesPerLine());
    for (int y = 0; y < image.height(); ++y) {
        const int from = y < middle ? y : (y <= middle + extra ? middle : y - extra);
        std::memcpy(image.scanLine(y), rendered.constScanLine(from), bytes);
    }
    return image;
}

QImage SidebarPanelShadow::renderWhole(const QSize &size, qreal devicePixelRatio) const
{
    QPixmap panel(size * devicePixelRatio);
    panel.setDevicePixelRatio(devicePixelRatio);
    panel.fill(Qt::transparent);
    {
        QPainter painter(&panel);
        m_paintPanel(&painter, QRectF(QPointF(), QSizeF(size)));
    }
    // Qt's own drop shadow over the panel alone, so that the shadow is the
    // one the effect would draw, pixel for pixel.
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(panel);
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(m_color);
    shadow->setBlurRadius(m_blurRadius);
    shadow->setOffset(m_offset);
    item->setGraphicsEffect(shadow);
    const QRectF bounds = boundingRectFor(QRectF(QPointF(), QSizeF(size)));
    QImage image((bounds.size() * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(), bounds.size()), bounds);
    return image;
}

void SidebarPanelShadow::draw(QPainter *painter)
{
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    const QSize size = source.size().toSize();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    if (size.isEmpty()) {
        drawSource(painter);
        return;
    }
    if (m_image.isNull() || m_imageSize != size || !qFuzzyCompare(m_image.devicePixelRatio(), ratio)) {
        m_image = render(size, ratio);
        m_imageSize = size;
    }
    painter->drawImage(boundingRectFor(source).topLeft(), m_image);
    drawSource(painter);
}

} // namespace kelvo
