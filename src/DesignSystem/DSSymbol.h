#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace kelvo {

// The symbols the design system draws, named as the design names them
// ("star.fill", "chevron.right", ...). Each is drawn from our own outline set
// in resources/icons (16x16, one stroke weight), so symbols look alike on any
// desktop; a freedesktop theme icon is drawn only for a name we ship no SVG
// for. Symbols are monochrome: every one is tinted in the colour asked for.
// Main thread only (paint code); rendered pixmaps are cached.
class DSSymbol
{
public:
    // Every symbol name we map, each with an SVG of our own.
    static QStringList knownSymbols();
    // The freedesktop theme name that stands in for `symbol` when we ship no
    // SVG of it, or an empty string when no theme icon fits.
    static QString themeName(QStringView symbol);
    // Resource path of our own SVG for `symbol` (the drawing used whenever the
    // file exists), or empty for a name we do not know.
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
