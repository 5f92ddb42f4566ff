#pragma once

#include <QColor>

class QPalette;

namespace kelvo {

// The appearance a design-system colour is resolved in: light or dark, the
// desktop's accent colour, and whether what lies behind is a photograph
// (over one, the tokens that would not stay legible resolve stronger).
// Colours are resolved at paint time from the palette of the widget being
// painted, so switching the theme is a repaint.
class DSAppearance
{
public:
    enum class Scheme { Light, Dark };

    // Light, with Qt's stock highlight as the desktop accent.
    DSAppearance() = default;
    explicit DSAppearance(Scheme scheme, QColor desktopAccent = {});

    // Dark when the palette's window colour is dark (lightness below one
    // half); the desktop accent is the palette's highlight colour. The text
    // colours do not count: views set their own text colour from the
    // appearance they read, and a text colour kept from the other appearance
    // must not decide the next one. Only a fully transparent window, which
    // tells nothing, is compared with the window text instead.
    static DSAppearance fromPalette(const QPalette &palette);

    Scheme scheme() const { return m_scheme; }
    bool isDark() const { return m_scheme == Scheme::Dark; }
    // Drawn over a photograph (a task view's image background).
    bool isOverImage() const { return m_overImage; }
    DSAppearance overImage(bool overImage) const;
    // Always a valid sRGB colour.
    QColor desktopAccent() const { return m_desktopAccent; }

    friend bool operator==(const DSAppearance &, const DSAppearance &) = default;

private:
    Scheme m_scheme = Scheme::Light;
    QColor m_desktopAccent = defaultAccent();
    bool m_overImage = false;

    static QColor defaultAccent();
};

} // namespace kelvo
