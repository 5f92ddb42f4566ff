#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace kelvo {

// The symbols the design system draws, named as the design names them
// ("star.fill", "chevron.right", ...). Each name maps to a freedesktop icon
// theme name; where the desktop's theme has no such icon (or there is no
// theme, as on the offscreen platform) our own SVG from resources/icons is
// drawn instead. Symbols are monochrome: every one is tinted in the colour
// asked for. Main thread only (paint code); rendered pixmaps are cached.
class DSSymbol
{
public:
    // Every symbol name we map, each with an SVG of our own.
    static QStringList knownSymbols();
    // The freedesktop theme name for `symbol`, or an empty string when no
    // theme icon stands for it.
    static QString themeName(QStringView symbol);
    // Resource path of our own SVG for `symbol`, or empty when we have none.
    static QString fallbackPath(QStringView symbol);

    // The side of the square a symbol occupies when sized by the system font
    // at `pointSize`.
    static qreal boxSize(qreal pointSize);
    // The symbol rendered into a square of boxSize(pointSize) logical pixels at
    // `devicePixelRatio`, tinted `color`; a null pixmap for an unknown symbol.
    static QPixmap pixmap(QStringView symbol, qreal pointSize, const QColor &color, qreal devicePixelRatio);
    // Draws the symbol centred in `box` with the painter's device pixel ratio.
    static void paint(
        QPainter *painter, const QRectF &box, QStringView symbol, qreal pointSize, const QColor &color);
};

} // namespace kelvo
