/*
 * Paints a one-pixel separator line as a widget.
 */
#include "DesignSystem/DSDivider.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QPainter>

namespace kelvo {

DSDivider::DSDivider(QWidget *parent)
    : QWidget(parent)
{
    // Only the height is fixed, which leaves the width to the layout.
    setFixedHeight(1);
}

DSDivider::DSDivider(Qt::Orientation orientation, int length, QWidget *parent)
    : QWidget(parent)
{
    if (orientation == Qt::Vertical)
        setFixedSize(1, length);
    else
        setFixedSize(length, 1);
}

void DSDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Resolved on each paint, so the line follows a change of appearance.
    painter.fillRect(rect(), DSColor::separator().resolve(dsAppearance(this)));
}

} // namespace kelvo
