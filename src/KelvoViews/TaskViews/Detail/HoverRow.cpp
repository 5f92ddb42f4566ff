/*
 * Turns enter and leave events into one progress value that both the highlight and the row's
 * controls follow. setHovering() either starts the fade or, with reduced motion, jumps to the end;
 * both ways store m_progress before emitting hoverChanged(), so a receiver that reads
 * hoverProgress() gets the same value.
 */
#include "KelvoViews/TaskViews/Detail/HoverRow.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kelvo {

HoverRow::HoverRow(QWidget *parent)
    : QWidget(parent)
    , m_items(new QHBoxLayout(this))
{
    m_items->setContentsMargins(0, 0, 0, 0);
    m_items->setSpacing(9);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_fade.setDuration(fadeMs);
    m_fade.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
        Q_EMIT hoverChanged(m_progress);
    });
}

HoverRow::~HoverRow() = default;

void HoverRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void HoverRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void HoverRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    const qreal target = hovering ? 1 : 0;
    m_fade.stop();
    if (dsReduceMotion(this)) {
        m_progress = target;
        update();
        Q_EMIT hoverChanged(m_progress);
        return;
    }
    // Starts from the progress reached so far, so a pointer that leaves at 0.4 fades from 0.4 to 0
    // without a jump.
    m_fade.setStartValue(m_progress);
    m_fade.setEndValue(target);
    m_fade.start();
}

void HoverRow::paintEvent(QPaintEvent *)
{
    if (m_progress <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The highlight's opacity scales with the fade: halfway it is 0.045 * 0.5 = 0.0225.
    painter.setBrush(dsOpacity(DSColor::textPrimary().resolve(dsAppearance(this)), highlightOpacity * m_progress));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

} // namespace kelvo
