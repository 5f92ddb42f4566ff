#pragma once

#include <QRectF>
#include <functional>

class QPainter;
class QWidget;

namespace kelvo {

class DSAppearance;

// What keeps text and symbols drawn straight over a task-view background
// legible.
//
// In the dark appearance a soft dark shadow: black at 0.65, 2.5 px soft,
// 1 px down. In the light appearance there is no shadow.
//
// Over a photograph (DSAppearance::isOverImage) a shadow is not enough for a
// contrast of 4.5:1 against every picture, so the drawing also sits on a
// soft scrim: a plate of the window colour (at `lightScrimOpacity` or
// `darkScrimOpacity`) `scrimPadding` beyond what is drawn on every side,
// its edge fading out over `scrimFeather` px. The plate reaches no further
// than `bounds` horizontally and `scrimOverhang` px above and below it; when
// the drawing starts closer than the padding to the left of `bounds`, it is
// moved right to make the room.
namespace DSLegibilityShadow {

inline constexpr qreal radius = 2.5;
inline constexpr qreal offsetY = 1.0;
inline constexpr qreal opacity = 0.65;

inline constexpr qreal lightScrimOpacity = 0.95;
inline constexpr qreal darkScrimOpacity = 0.62;
inline constexpr int scrimPaddingX = 8;
inline constexpr int scrimPaddingY = 4;
inline constexpr int scrimOverhang = 3;
inline constexpr int scrimFeather = 3;

// Runs `draw` (which paints within `bounds`) with the shadow under
// everything it draws, and over an image the scrim under both.
void paint(QPainter *painter, const QRectF &bounds, const DSAppearance &appearance,
    const std::function<void(QPainter *)> &draw);

// Gives a widget (a heading, a caption) the shadow; it follows the widget's
// appearance when the palette changes. The widget owns the effect.
void install(QWidget *widget);

} // namespace DSLegibilityShadow

} // namespace kelvo
