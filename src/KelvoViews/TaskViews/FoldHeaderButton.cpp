/*
 * A header button that keeps its title, count and folded state, and leaves measuring and drawing
 * to CompletedSectionHeader. The chevron's position is m_turn: setExpanded() either sets it at
 * once or lets the animation move it, with a repaint at each step.
 */
#include "KelvoViews/TaskViews/FoldHeaderButton.h"

#include "DesignSystem/DSEnvironment.h"
#include "KelvoViews/TaskViews/CompletedSectionHeader.h"

#include <QPainter>

namespace kelvo {

FoldHeaderButton::FoldHeaderButton(QString title, qreal topInset, qreal bottomInset, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_topInset(topInset)
    , m_bottomInset(bottomInset)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation.setDuration(CompletedSectionHeader::animationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_turn = value.toReal();
        update();
    });
    updateAccessibleName();
}

void FoldHeaderButton::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateAccessibleName();
    // The count is part of the line's width, so the layout must ask for sizeHint() again: from 9
    // to 10 the text gains a digit.
    updateGeometry();
    update();
}

void FoldHeaderButton::setExpanded(bool expanded, bool animated)
{
    // A call for the present state still goes on while the chevron is turning, so that one with
    // animated false can end the turn at once.
    if (expanded == m_expanded && !m_animation.state())
        return;
    m_expanded = expanded;
    const qreal target = expanded ? 1 : 0;
    m_animation.stop();
    if (!animated || dsReduceMotion(this)) {
        m_turn = target;
        update();
    } else {
        // Starts from where the chevron stands: folded again at 0.6, it turns from 0.6 back to 0
        // without a jump.
        m_animation.setStartValue(m_turn);
        m_animation.setEndValue(target);
        m_animation.start();
    }
    updateAccessibleName();
}

void FoldHeaderButton::updateAccessibleName()
{
    setAccessibleName(m_expanded ? tr("%1, %2, shown").arg(m_title).arg(m_count)
                                 : tr("%1, %2, hidden").arg(m_title).arg(m_count));
}

QSize FoldHeaderButton::sizeHint() const
{
    return { int(std::ceil(CompletedSectionHeader::lineWidth(m_title, m_count))) + 2,
        int(std::ceil(m_topInset + CompletedSectionHeader::lineHeight() + m_bottomInset)) };
}

void FoldHeaderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF line = QRectF(rect()).adjusted(0, m_topInset, 0, -m_bottomInset);
    CompletedSectionHeader::paintLine(&painter, line, dsAppearance(this), m_turn, m_title, m_count);
}

} // namespace kelvo
