/*
 * Draws a small shortcut label in two passes, the rounded plate first and QLabel's text over it.
 */
#include "KelvoViews/Settings/KeyCapText.h"

#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"

#include <QPainter>

namespace kelvo {

KeyCapText::KeyCapText(const QString &text, QWidget *parent, int verticalPadding)
    : QLabel(text, parent)
{
    setFont(DSFont::system(11, QFont::Medium));
    setContentsMargins(6, verticalPadding, 6, verticalPadding);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyCapText::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QLabel opens its own, as a widget can have only
        // one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The text colour, faint: readable plates in light and dark alike.
        QColor plate = palette().color(QPalette::WindowText);
        // One tenth opaque, so the form's background shows through.
        plate.setAlphaF(0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(QRectF(rect()), DSRadius::keyCap, DSRadius::keyCap);
    }
    QLabel::paintEvent(event);
}

} // namespace kelvo
