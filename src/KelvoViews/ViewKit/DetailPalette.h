#pragma once

class QWidget;

namespace kelvo {

class DSDynamicColor;

// Gives a label or a text field its text colour from a token, resolved in
// the widget's appearance, with the placeholder muted. Call it again when
// the palette changes (a new appearance); it changes only the text roles,
// so the rest of the palette still follows the parent.
void setDetailTextColor(QWidget *widget, const DSDynamicColor &color);

} // namespace kelvo
