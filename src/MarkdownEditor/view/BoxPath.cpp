/*
 * Traces the outline clockwise from the left edge, just below the top left corner; Qt counts arc
 * angles counter-clockwise, hence the sweeps of -90.
 */
#include "MarkdownEditor/view/BoxPath.h"

namespace kelvo {

QPainterPath boxPath(const QRectF &r, qreal top, qreal bottom)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top() + top);
    // With a radius of 0 the arc is skipped and the straight lines meet in the corner itself.
    if (top > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    if (top > 0)
        path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

} // namespace kelvo
