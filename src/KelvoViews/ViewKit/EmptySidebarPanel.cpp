#include "KelvoViews/ViewKit/EmptySidebarPanel.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace kelvo {

EmptySidebarPanel::EmptySidebarPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
    shadow->setBlurRadius(18); // Qt's radius is twice the design's 9 px blur
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

void EmptySidebarPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The sidebar is dark in both appearances: its colours are fixed.
    const DSAppearance dark(DSAppearance::Scheme::Dark);
    dsPaintRoundedSurface(&painter, QRectF(rect()), DSRadius::panel, DSColor::sidebarBackground().resolve(dark),
        DSColor::sidebarBorder().resolve(dark), 1);
}

} // namespace kelvo
