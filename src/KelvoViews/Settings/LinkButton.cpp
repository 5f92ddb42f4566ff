/*
 * Draws a push button as link text followed by a chevron, while QPushButton goes on handling
 * clicks, keys and focus. sizeHint() and paintEvent() lay the content out separately from the same
 * padding, gap and chevron constants, so a change to the layout of one must be matched in the
 * other.
 */
#include "KelvoViews/Settings/LinkButton.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbol.h"

#include <QPainter>

namespace kelvo {

namespace {
constexpr int kChevronSize = 9;
constexpr int kGap = 3;
constexpr int kPadding = 2;
} // namespace

LinkButton::LinkButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setFlat(true);
    // Return acts on it as Space does, as on any link; a settings pane is no
    // dialog with a default button of its own.
    setAutoDefault(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int chevron = int(DSSymbol::boxSize(kChevronSize));
    // Padding counts on both sides: a 60 px title with a 12 px chevron box asks for 60 + 3 + 12 +
    // 4 = 79 px.
    return { metrics.horizontalAdvance(text()) + kGap + chevron + 2 * kPadding,
        qMax(metrics.height(), chevron) + 2 * kPadding };
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = dsAccent(this).textAccent().resolve(dsAppearance(this));
    // Disabled is tested first, so a disabled link is faded and never darkened.
    if (!isEnabled())
        color.setAlphaF(0.4);
    else if (isDown())
        color = color.darker(130);
    const QRect content = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
    const qreal chevron = DSSymbol::boxSize(kChevronSize);
    const qreal x = content.left() + QFontMetrics(font()).horizontalAdvance(text()) + kGap;
    DSSymbol::paint(&painter, QRectF(x, content.center().y() - chevron / 2 + 1, chevron, chevron),
        u"chevron.right", kChevronSize, color);
    if (hasFocus()) {
        QColor ring = color;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1 px pen inside the widget's edge; on the edge itself
        // half of the line would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

} // namespace kelvo
