/*
 * Writes a resolved colour token into a widget's text roles and the muted colour into its
 * placeholder role, unless the palette already holds them.
 */
#include "KelvoViews/ViewKit/DetailPalette.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QWidget>

namespace kelvo {

void setDetailTextColor(QWidget *widget, const DSDynamicColor &color)
{
    const DSAppearance appearance = dsAppearance(widget);
    const QColor text = color.resolve(appearance);
    const QColor placeholder = DSColor::textMuted().resolve(appearance);
    QPalette colors = widget->palette();
    // setPalette() sends a PaletteChange, so a handler that calls this function again would not
    // stop without this return. isBrushSet() demands that the text colour was set explicitly: an
    // equal colour inherited from the parent could still change with it.
    if (colors.color(QPalette::Text) == text && colors.color(QPalette::WindowText) == text
        && colors.color(QPalette::PlaceholderText) == placeholder
        && colors.isBrushSet(QPalette::Active, QPalette::Text))
        return;
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::PlaceholderText, placeholder);
    widget->setPalette(colors);
}

} // namespace kelvo
