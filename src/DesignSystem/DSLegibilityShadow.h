#pragma once

#include <QRectF>
#include <functional>

class QPainter;
class QWidget;

namespace kelvo {

class DSAppearance;

// A soft dark shadow under text drawn straight over a task-view background,
// so light text stays legible over a light or busy photograph. Only the dark
// appearance has it: black at 0.65, 2.5 px soft, 1 px down. In the light
// appearance it is fully transparent and nothing extra is drawn.
namespace DSLegibilityShadow {

inline constexpr qreal radius = 2.5;
inline constexpr qreal offsetY = 1.0;
inline constexpr qreal opacity = 0.65;

// Runs `draw` (which paints within `bounds`) with the shadow under
// everything it draws.
void paint(QPainter *painter, const QRectF &bounds, const DSAppearance &appearance,
    const std::function<void(QPainter *)> &draw);

// Gives a widget (a heading, a caption) the shadow; it follows the widget's
// appearance when the palette changes. The widget owns the effect.
void install(QWidget *widget);

} // namespace DSLegibilityShadow

} // namespace kelvo
