/*
 * Draws a spinner whose position comes from an endless animation. Each change of the animation's
 * whole-number value asks for a repaint, and painting derives the opacity of every spoke from that
 * value. The animation runs only between show and hide, so a hidden indicator causes no repaints.
 */
#include "DesignSystem/DSActivityIndicator.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kelvo {

namespace {
constexpr int kSpokes = 12;
} // namespace

DSActivityIndicator::DSActivityIndicator(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0);
    // One turn a second, about 83 ms a spoke. The end value 12 is the same position as 0, which
    // the modulo in paintEvent() takes care of.
    m_animation->setEndValue(kSpokes);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

DSActivityIndicator::~DSActivityIndicator() = default;

QSize DSActivityIndicator::sizeHint() const
{
    return { m_side, m_side };
}

void DSActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void DSActivityIndicator::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void DSActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = DSColor::textSecondary().resolve(dsAppearance(this));
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2;
    const qreal inner = outer * 0.45;
    QPen pen(color, std::max(1.5, side / 9), Qt::SolidLine, Qt::RoundCap);
    painter.translate(width() / 2.0, height() / 2.0);
    const int head = m_animation->currentValue().toInt() % kSpokes;
    // Adding kSpokes keeps the distance from going negative: with the head at 2, spoke 11 is (2 -
    // 11 + 12) % 12 = 3 behind.
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the head is the darkest; those behind it fade.
        const int behind = (head - i + kSpokes) % kSpokes;
        QColor spoke = color;
        // Falls evenly from the full opacity at the head to a quarter of it 11 spokes behind.
        spoke.setAlphaF(color.alphaF() * (1.0 - 0.75 * behind / (kSpokes - 1)));
        pen.setColor(spoke);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        // The round cap reaches half a pen width past the end of the line, so the outer end is
        // drawn in by that much to stay inside the widget.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}

} // namespace kelvo
