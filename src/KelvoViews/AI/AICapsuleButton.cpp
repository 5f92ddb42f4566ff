/*
 * Sizes and paints a text button as a capsule. A table of font, padding and height per style feeds
 * both the constructor and sizeHint(), so the measured text and the drawn text share one font.
 * paintEvent() resolves the accent's colours on each paint and hands them to paintCapsuleButton(),
 * a free function that takes any QAbstractButton and reads its enabled, pressed and focus state
 * itself.
 */
#include "KelvoViews/AI/AICapsuleButton.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kelvo {

namespace {

struct Metrics
{
    QFont font;
    qreal padding;
    int height;
};

Metrics metrics(AICapsuleButton::Style style)
{
    switch (style) {
    case AICapsuleButton::Style::confirm:
        return { DSFont::system(12, QFont::Medium), 15, 25 };
    case AICapsuleButton::Style::suggestion:
        return { DSFont::system(12), 11, 24 };
    }
    return { DSFont::system(12), 11, 24 };
}

} // namespace

AICapsuleButton::AICapsuleButton(Style style, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(text);
    setAccessibleName(text);
    setFont(metrics(style).font);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it but a click does not move the focus, so the keyboard stays where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AICapsuleButton::sizeHint() const
{
    // Confirm text 40.2 px wide gives 40.2 + 30 = 70.2, rounded up to 71 so that the text is not
    // squeezed.
    const Metrics m = metrics(m_style);
    const qreal textWidth = QFontMetricsF(m.font).horizontalAdvance(text());
    return { int(std::ceil(textWidth + 2 * m.padding)), m.height };
}

bool AICapsuleButton::event(QEvent *event)
{
    // No colour is kept, so a repaint is enough to pick up the new accent.
    if (event->type() == dsAccentChangeEvent())
        update();
    return QAbstractButton::event(event);
}

void AICapsuleButton::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    const DSAccent &accent = dsAccent(this);
    const QColor accentColor = accent.color().resolve(appearance);
    if (m_style == Style::confirm)
        paintCapsuleButton(this, accentColor, accent.onAccent().resolve(appearance), Qt::transparent);
    else
        paintCapsuleButton(this, accent.tint().resolve(appearance), accent.textAccent().resolve(appearance),
            dsOpacity(accentColor, 0.3));
}

void paintCapsuleButton(QAbstractButton *button, QColor fill, const QColor &textColor, const QColor &border)
{
    const DSAppearance appearance = dsAppearance(button);
    QPainter painter(button);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to all that is painted below, text included; a disabled button takes
    // this branch even if it is down.
    if (!button->isEnabled())
        painter.setOpacity(0.45);
    else if (button->isDown())
        fill = dsBlend(fill, appearance.isDark() ? Qt::white : Qt::black, 0.12);

    const QRectF box = QRectF(button->rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    // Half the height makes the ends semicircles: 25 px high gives a 24.5 px box and a radius of
    // 12.25.
    const qreal radius = box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (button->hasFocus()) {
        const QColor ring = dsOpacity(dsAccent(button).color().resolve(appearance), 0.6);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 2 px pen, so the ring's outer edge stays inside the button.
        painter.drawRoundedRect(QRectF(button->rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    painter.setPen(textColor);
    painter.setFont(button->font());
    painter.drawText(button->rect(), Qt::AlignCenter | Qt::TextSingleLine, button->text());
}

} // namespace kelvo
