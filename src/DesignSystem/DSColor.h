#pragma once

#include "DesignSystem/DSDynamicColor.h"

namespace kelvo {

// The shared colour tokens. Each is built once on first use and then shared;
// a token with a light and a dark value resolves by the appearance it is
// painted in. The DSNSColor tokens are the editor's drawing colours and the
// source of the DSColor tokens of the same name (the very same value).
namespace DSNSColor {
const DSDynamicColor &secondaryBackground();
const DSDynamicColor &contentBackground();
const DSDynamicColor &textPrimary();
const DSDynamicColor &textSecondary();
const DSDynamicColor &textMuted();
const DSDynamicColor &separator();
const DSDynamicColor &separatorStrong();
const DSDynamicColor &checkboxBorder();
const DSDynamicColor &cardBackground();
const DSDynamicColor &cardBorder();
const DSDynamicColor &taskBlockBackground();
const DSDynamicColor &taskBlockBorder();
} // namespace DSNSColor

namespace DSColor {
const DSDynamicColor &secondaryBackground();
const DSDynamicColor &contentBackground();
// Behind a task view that has no background of its own.
const DSDynamicColor &windowBackground();
const DSDynamicColor &textPrimary();
const DSDynamicColor &textSecondary();
const DSDynamicColor &textMuted();
const DSDynamicColor &separator();
const DSDynamicColor &separatorStrong();
const DSDynamicColor &cardBackground();
const DSDynamicColor &cardBorder();
// Actions that delete or discard: the fill of a destructive button, which
// carries white text (4.5:1 or more in both appearances), and the colour of
// a destructive button's title on a neutral surface.
const DSDynamicColor &destructive();
const DSDynamicColor &destructiveText();
// The raised surfaces that stand over a window (alerts, sheets, popovers):
// an opaque fill and an edge that keeps 3:1 or more against what surrounds
// the card (in the light appearance against any colour, in the dark one
// against the design system's own surfaces), where no compositor draws a
// shadow. A window-modal card dims what it covers with the scrim.
const DSDynamicColor &modalBackground();
const DSDynamicColor &modalBorder();
const DSDynamicColor &modalScrim();
// The sidebar is dark in both appearances: these are fixed colours.
const DSDynamicColor &sidebarBackground();
const DSDynamicColor &sidebarText();
const DSDynamicColor &sidebarTextSecondary();
const DSDynamicColor &sidebarField();
const DSDynamicColor &sidebarBorder();
const DSDynamicColor &sidebarGuide();
const DSDynamicColor &sidebarCountFill();
} // namespace DSColor

// Muted fixed colours for the icons of the sidebar's smart views.
namespace DSPalette {
QColor orange();
QColor purple();
QColor red();
QColor teal();
QColor green();
} // namespace DSPalette

} // namespace kelvo
