#include "KelvoViews/Sidebar/SidebarPanelShadow.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>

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
