/*
 * Paints one hairline between two fixed insets: a 100 px wide widget gets a 63 px line, and one of
 * 37 px or less gets none.
 */
#include "KelvoViews/TaskViews/Detail/InsetSeparator.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QPainter>

namespace kelvo {

InsetSeparator::InsetSeparator(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
}

void InsetSeparator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(leadingInset, 0, std::max(0, width() - leadingInset - trailingInset), 0.5),
        DSColor::separator().resolve(dsAppearance(this)));
}

} // namespace kelvo
