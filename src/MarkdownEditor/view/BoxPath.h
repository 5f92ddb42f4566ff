#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kelvo {

// The outline of rect with its two top corners rounded by topRadius and its
// two bottom corners by bottomRadius (0: square), for boxes that stack into
// one rounded frame (code lines, table rows).
QPainterPath boxPath(const QRectF &rect, qreal topRadius, qreal bottomRadius);

} // namespace kelvo
