/*
 * Sets up the card's column layout and paints its surface behind the rows, with colours resolved
 * at each paint so that they follow the current appearance.
 */
#include "KelvoViews/TaskViews/Detail/DetailCard.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

DetailCard::DetailCard(int spacing, const QMargins &padding, QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setSpacing(spacing);
    m_column->setContentsMargins(padding);
    // The fixed vertical policy holds the card to the height of its rows; spare room in the panel
    // does not stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DetailCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DSAppearance appearance = dsAppearance(this);
    dsPaintRoundedSurface(&painter, rect(), DSRadius::card, DSColor::cardBackground().resolve(appearance),
        DSColor::cardBorder().resolve(appearance), 0.5);
}

} // namespace kelvo
