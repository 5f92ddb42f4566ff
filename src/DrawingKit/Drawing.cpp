/*
 * Computes the geometry of strokes and draws them, alone or as a whole image. Points are stored
 * untransformed, and each function that needs positions maps them through the stroke's transform;
 * widths are used as stored. renderDrawing() uses the render bounds to skip strokes outside the
 * wanted rectangle and hands the others to paintStroke() in list order, so later ones cover
 * earlier ones.
 */
#include "DrawingKit/Drawing.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace kelvo {

double Stroke::width() const
{
    return points.isEmpty() ? 0 : points.first().size.width();
}

QList<QPointF> Stroke::locations() const
{
    QList<QPointF> result;
    result.reserve(points.size());
    for (const StrokePoint &point : points)
        result << transform.map(point.location);
    return result;
}

QRectF Stroke::renderBounds() const
{
    // Without points the infinities below would remain and give a meaningless rectangle.
    if (points.isEmpty())
        return {};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, widest = 0;
    for (const StrokePoint &point : points) {
        const QPointF at = transform.map(point.location);
        minX = std::min(minX, at.x());
        minY = std::min(minY, at.y());
        maxX = std::max(maxX, at.x());
        maxY = std::max(maxY, at.y());
        widest = std::max(widest, point.size.width());
    }
    // Points from x = 10 to x = 20 with a widest width of 3 cover 8.5 to 21.5.
    const double half = widest / 2;
    return QRectF(QPointF(minX - half, minY - half), QPointF(maxX + half, maxY + half));
}

QRectF Drawing::bounds() const
{
    QRectF result;
    for (const Stroke &stroke : strokes) {
        const QRectF bounds = stroke.renderBounds();
        if (bounds.isNull())
            continue;
        result = result.isNull() ? bounds : result.united(bounds);
    }
    return result;
}

void paintStroke(QPainter &painter, const Stroke &stroke)
{
    if (stroke.points.size() < 2)
        return;
    QPen pen(stroke.ink.color, stroke.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPolygonF line(stroke.locations());
    // A click leaves points that all coincide; the painter draws no cap on
    // a line without length, so the round cap is drawn as a dot here.
    if (std::all_of(line.cbegin(), line.cend(), [&](QPointF at) { return at == line.first(); })) {
        // The radius is already half the width, so an outline would make the dot too large: at
        // width 3 it would reach 3 from the centre instead of 1.5.
        painter.setPen(Qt::NoPen);
        painter.setBrush(stroke.ink.color);
        painter.drawEllipse(line.first(), stroke.width() / 2, stroke.width() / 2);
        return;
    }
    painter.drawPolyline(line);
}

QImage renderDrawing(const Drawing &drawing, const QRectF &rect, double scale)
{
    if (rect.isEmpty() || scale <= 0)
        return {};
    // Rounded up so that a partial pixel is kept: 100.3 points at scale 2 need 201 pixels.
    const QSize pixels(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 72 dots per inch per point: a 2× image says it is 144 dpi, so that a
    // reader that honours the resolution shows it at its size in points.
    const int dotsPerMeter = qRound(72 / 0.0254 * scale);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The translation, set last, acts on coordinates first. With rect's top left at (10, 5) and
    // scale 2, the point (15, 5) moves to (5, 0) and lands on pixel (10, 0). The clip after it is
    // in drawing coordinates for the same reason.
    painter.scale(scale, scale);
    painter.translate(-rect.topLeft());
    painter.setClipRect(rect);
    for (const Stroke &stroke : drawing.strokes) {
        if (stroke.renderBounds().intersects(rect))
            paintStroke(painter, stroke);
    }
    return image;
}

} // namespace kelvo
