#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

class QImage;
class QPainter;

namespace kelvo {

// One recorded pointer location of a stroke, with the pen's state there.
struct StrokePoint
{
    QPointF location;
    double timeOffset = 0; // seconds since the stroke began
    QSizeF size; // the pen's footprint; its width is the line width
    double opacity = 1;
    double force = 1;
    double azimuth = 0;
    double altitude = 0;

    friend bool operator==(const StrokePoint &, const StrokePoint &) = default;
};

// What a stroke is drawn with. Only the pen ink exists: every tool of the
// canvas draws with it, the highlighter by a translucent colour.
struct Ink
{
    enum class Type { pen };

    Type type = Type::pen;
    QColor color; // with its alpha

    friend bool operator==(const Ink &, const Ink &) = default;
};

// One stroke: its ink and its control points in input order, drawn as a
// polyline through the points (transformed) with the first point's width,
// round caps and joins.
struct Stroke
{
    Ink ink;
    QList<StrokePoint> points;
    QDateTime creationDate; // UTC, millisecond precision
    QTransform transform;

    // The line width: the first point's width; 0 without points.
    double width() const;
    // The points' locations after the transform.
    QList<QPointF> locations() const;
    // The rectangle the drawn stroke covers (the points grown by half the
    // widest point); null without points.
    QRectF renderBounds() const;

    friend bool operator==(const Stroke &, const Stroke &) = default;
};

// A hand drawing: strokes in drawing order (the last lies on top).
struct Drawing
{
    QList<Stroke> strokes;

    // The rectangle covering every stroke's render bounds; null when empty.
    QRectF bounds() const;

    friend bool operator==(const Drawing &, const Drawing &) = default;
};

// Draws one stroke (nothing for fewer than 2 points). The painter should
// have antialiasing on.
void paintStroke(QPainter &painter, const Stroke &stroke);

// The strokes that lie in `rect` rendered into a transparent image at
// `scale` (pixels per point): rect's top left is the image's top left, and
// the image is ceil(rect size × scale) pixels, its resolution 72 dpi ×
// scale. Null for an empty rect.
QImage renderDrawing(const Drawing &drawing, const QRectF &rect, double scale);

} // namespace kelvo
