/*
 * Reduces a palette to a light or dark scheme and an accent; the photograph flag starts false and
 * is set only on a copy.
 */
#include "DesignSystem/DSAppearance.h"

#include <QPalette>

namespace kelvo {

// QColor equality also compares the colour spec, so without toRgb() an HSV accent would differ
// from its RGB equivalent.
DSAppearance::DSAppearance(Scheme scheme, QColor desktopAccent)
    : m_scheme(scheme)
    , m_desktopAccent(desktopAccent.isValid() ? desktopAccent.toRgb() : defaultAccent())
{ }

DSAppearance DSAppearance::fromPalette(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    // Both comparisons are strict: a lightness of exactly 0.5, or a tie with the text, gives
    // Light.
    const bool dark = window.alpha() > 0 ? window.lightnessF() < 0.5
                                         : window.lightnessF() < palette.color(QPalette::WindowText).lightnessF();
    return DSAppearance(dark ? Scheme::Dark : Scheme::Light, palette.color(QPalette::Highlight));
}

DSAppearance DSAppearance::overImage(bool overImage) const
{
    // Copying keeps scheme and accent, and leaves the original unchanged.
    DSAppearance appearance = *this;
    appearance.m_overImage = overImage;
    return appearance;
}

QColor DSAppearance::defaultAccent()
{
    // Qt's own default highlight, used when no palette says otherwise.
    return QColor(0x30, 0x8c, 0xc6);
}

} // namespace kelvo
