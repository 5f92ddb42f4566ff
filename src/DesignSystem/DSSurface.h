#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;
class QPainterPath;
class QRegion;

namespace kelvo {

// `top` drawn over `bottom` (source-over), as one colour.
QColor dsOver(const QColor &top, const QColor &bottom);

// Paints a rounded rectangle filled with `fill` and stroked inside its edge
// with `border` at `borderWidth`. The corners and edges come from a small
// cached image and the middle is one plain fill, so a list of cards paints
// cheaply (an antialiased fill of a whole card is slow and, in Qt's raster
// engine, spread over threads). Main thread only.
void dsPaintRoundedSurface(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
    const QColor &border, qreal borderWidth);

// Like dsPaintRoundedSurface(), drawn as one antialiased rounded rectangle
// with a pen would be: the border centred on the outline inset by half its
// width and the fill inside that outline, so the outer part of the edge
// pixels lets what lies below show through.
void dsPaintOutlinedRoundedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
    const QColor &border, qreal borderWidth);

// A window that stands over others in the shape of a card (an alert, a sheet,
// a popover) is masked to that shape: where no compositor runs, a
// translucent window shows black outside it, and the mask is all the window
// system offers. dsShapeMask() is the region of the shape's pixels (those
// whose centres lie inside it); dsPaintMaskedShape() paints the card for
// such a window: the shape in `fill` with a 1 px edge in `edge` just inside
// it, and every pixel of the window outside the shape in `edge` too, so that
// where the mask keeps a pixel the shape only partly covers (round a
// corner), the card's own edge shows there, never a colour of its own.
QRegion dsShapeMask(const QPainterPath &shape);
void dsPaintMaskedShape(
    QPainter *painter, const QRect &window, const QPainterPath &shape, const QColor &fill, const QColor &edge);

// A soft shadow of a rounded rectangle of `size`: the shape in black at
// `opacity`, blurred over about `blur` pixels, in an image with a margin of
// 2 × blur on every side (draw it at the shape's top left minus that margin,
// plus the shadow's offset).
QImage dsRoundedShadow(const QSize &size, qreal radius, qreal opacity, int blur);

// Paints what dsRoundedShadow() gives for `body`'s size, placed for `body`
// (its image drawn at body's top left minus the margin), without blurring an
// image of the whole size. Beyond the reach of the corners and of the blur,
// every column of that image is the same, and so is every row: the shadow of
// a larger body is the shadow of a small one with its middle column and row
// stretched, pixel for pixel. The small shadows are cached, so a panel that
// changes size repaints its shadow without a new blur. A part of the shadow
// that lies wholly inside `hidden` (what the caller paints opaque over it,
// such as the body itself) may be left out. Main thread only.
void dsPaintRoundedShadow(
    QPainter *painter, const QRect &body, qreal radius, qreal opacity, int blur, const QRect &hidden = {});

// Fills `rect` with `color` a few dozen lines at a time. Qt's raster engine
// hands a fill of more lines to its thread pool; for a translucent veil over
// a window, waking those threads costs more than the blend itself, and far
// more on a busy machine.
void dsFillRectInBands(QPainter *painter, const QRect &rect, const QColor &color);

} // namespace kelvo
