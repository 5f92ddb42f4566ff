/*
 * Paints the rounded box around the composer's text field, which it takes as its child and insets
 * by 12 px at the sides and 8 px above and below. The field's focus is read at each paint and
 * picks the outline.
 */
#include "KelvoViews/AI/AIComposerFrame.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

AIComposerFrame::AIComposerFrame(GrowingTextEdit *field, QWidget *parent)
    : QWidget(parent)
    , m_field(field)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    field->setParent(this);
    layout->addWidget(field);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AIComposerFrame::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A 36 px high frame gives a 35 px box and a radius of 17.5, so the ends are semicircles; from
    // 37 px on the radius stays at 18 while the field grows.
    const qreal radius = std::min<qreal>(18, box.height() / 2);
    painter.setBrush(DSColor::cardBackground().resolve(appearance));
    if (m_field->hasFocus())
        painter.setPen(QPen(dsOpacity(dsAccent(this).color().resolve(appearance), 0.5), 1));
    else
        painter.setPen(QPen(DSColor::separator().resolve(appearance), 0.5));
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace kelvo
