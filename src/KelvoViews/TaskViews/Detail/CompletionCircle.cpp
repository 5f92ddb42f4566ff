/*
 * Paints the button from its Style and the state last given to setDone(). The button is not
 * checkable and a click leaves m_done alone, so the circle changes only when the owner calls
 * setDone() again.
 */
#include "KelvoViews/TaskViews/Detail/CompletionCircle.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"

#include <QPainter>

namespace kelvo {

CompletionCircle::CompletionCircle(const Style &style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CompletionCircle::setDone(bool done, const QString &whenDone, const QString &whenOpen)
{
    const QString name = done ? whenDone : whenOpen;
    // Compared apart from the done state, because the owner may pass new names while the state
    // stays the same.
    if (name != accessibleName()) {
        setAccessibleName(name);
        setText(name);
    }
    if (done == m_done)
        return;
    m_done = done;
    update();
}

QSize CompletionCircle::sizeHint() const
{
    // The height is rounded up with 2 px to spare: a 13 px step circle asks for 15 px.
    return { m_style.frameWidth, int(std::ceil(m_style.diameter)) + 2 };
}

void CompletionCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const DSAccent &accent = dsAccent(this);
    // Pressing dims on top of the style's opacity: a pressed step is drawn at 0.65 * 0.7 = 0.455.
    const QColor color = dsOpacity(accent.color().resolve(appearance), m_style.opacity * (isDown() ? 0.7 : 1.0));
    const qreal d = m_style.diameter;
    const QRectF circle(QPointF(width() - d, height() - d) / 2, QSizeF(d, d));
    // A pen straddles its path, so the ellipse shrinks by half the border to keep the ring within
    // the diameter.
    const qreal inset = m_style.borderWidth / 2;
    painter.setPen(QPen(color, m_style.borderWidth));
    painter.setBrush(m_done ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    if (m_done) {
        const qreal side = DSSymbol::boxSize(m_style.checkmarkSize);
        const QRectF box(circle.center() - QPointF(side, side) / 2, QSizeF(side, side));
        DSSymbol::paint(&painter, box, u"checkmark", m_style.checkmarkSize, accent.onAccent().resolve(appearance));
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(dsOpacity(accent.color().resolve(appearance), 0.5), 2));
        painter.drawEllipse(circle.adjusted(-2, -2, 2, 2));
    }
}

} // namespace kelvo
