/*
 * Paints a focus frame and nothing else, leaving clicks and keys to QAbstractButton.
 */
#include "DesignSystem/DSPaintedButton.h"

#include "DesignSystem/DSAccessible.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace kelvo {

DSPaintedButton::DSPaintedButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // Tab reaches the button but a click does not focus it, so clicking leaves the keyboard where
    // it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    DSAccessible::expose(this, QAccessible::Button);
}

void DSPaintedButton::setAccessibleValue(const QString &value)
{
    DSAccessible::setValue(this, value);
}

void DSPaintedButton::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace kelvo
