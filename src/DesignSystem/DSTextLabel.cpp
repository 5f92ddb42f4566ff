#include "DesignSystem/DSTextLabel.h"

#include "DesignSystem/DSEnvironment.h"

#include <QEvent>

namespace kelvo {

DSTextLabel::DSTextLabel(const QString &text, const QFont &font, DSDynamicColor color, QWidget *parent)
    : QLabel(parent)
    , m_color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    applyColor();
}

void DSTextLabel::setColor(const DSDynamicColor &color)
{
    m_color = color;
    applyColor();
}

void DSTextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyColor();
}

void DSTextLabel::applyColor()
{
    // Only the text role is ours; the rest of the palette follows the parent,
    // which is where the appearance comes from.
    const QColor text = m_color.resolve(dsAppearance(parentWidget()));
    QPalette colors = palette();
    if (colors.isBrushSet(QPalette::Active, QPalette::WindowText) && colors.color(QPalette::WindowText) == text)
        return;
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::Text, text);
    setPalette(colors);
}

} // namespace kelvo
