/*
 * Turns the theme and accent settings into one application-wide palette, plus an accent set on
 * each registered window. A change to either setting runs the same path: the palette is worked out
 * anew from the desktop palette saved at construction, given to the application, and the accent is
 * then handed to the windows still alive. Nothing is patched step by step, so the result depends
 * only on the saved palette and the current settings.
 */
#include "KelvoViews/Shell/AppTheme.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSStyle.h"
#include "DesignSystem/DSSurface.h"
#include "KelvoState/Settings/AppSettings.h"

#include <QApplication>

namespace kelvo {

namespace {

// Every colour of the palette from the design system's tokens.
void setSchemeColors(QPalette &palette, const DSAppearance &appearance)
{
    const auto set = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    const QColor window = DSColor::windowBackground().resolve(appearance);
    const QColor text = DSColor::textPrimary().resolve(appearance);
    const QColor muted = DSColor::textMuted().resolve(appearance);
    const QColor base = DSColor::contentBackground().resolve(appearance);
    const QColor button = DSColor::cardBackground().resolve(appearance);
    set(QPalette::Window, window);
    set(QPalette::WindowText, text);
    set(QPalette::Base, base);
    set(QPalette::AlternateBase, DSColor::secondaryBackground().resolve(appearance));
    set(QPalette::Text, text);
    set(QPalette::BrightText, appearance.isDark() ? QColor(Qt::white) : QColor(Qt::black));
    set(QPalette::Button, dsOver(button, window));
    set(QPalette::ButtonText, text);
    set(QPalette::ToolTipBase, dsOver(button, window));
    set(QPalette::ToolTipText, text);
    set(QPalette::PlaceholderText, muted);
    // The bevel shades of the style, around the button colour.
    const QColor separator = dsOver(DSColor::separatorStrong().resolve(appearance), window);
    set(QPalette::Light, appearance.isDark() ? separator.lighter(130) : QColor(Qt::white));
    set(QPalette::Midlight, dsBlend(window, separator, 0.5));
    set(QPalette::Mid, separator);
    set(QPalette::Dark, appearance.isDark() ? QColor(Qt::black) : separator.darker(130));
    set(QPalette::Shadow, QColor(Qt::black));
    // Has to follow the calls above: they write all colour groups, the disabled one included, and
    // would overwrite the muted text.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, muted);
}

} // namespace

AppTheme::AppTheme(AppSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_desktopPalette(QApplication::palette())
{
    // The desktop's style with the design system's thin scroll bars.
    if (!qobject_cast<DSStyle *>(QApplication::style()))
        QApplication::setStyle(new DSStyle);
    // Where the keyboard is, in the design system's look.
    DSFocusRing::install();
    connect(&m_settings, &AppSettings::themeChanged, this, &AppTheme::apply);
    connect(&m_settings, &AppSettings::accentIDChanged, this, &AppTheme::apply);
    // No window is registered yet, so this first run sets just the palette; addWindow() gives each
    // window its accent.
    apply();
}

AppTheme::~AppTheme()
{
    // Only the palette goes back; the style set in the constructor stays.
    QApplication::setPalette(m_desktopPalette);
}

void AppTheme::addWindow(QWidget *window)
{
    // Held as a QPointer, which turns null when the window is destroyed; the next apply() drops
    // it.
    m_windows.append(window);
    setDsAccent(window, m_settings.accent());
}

QPalette AppTheme::palette(ThemePreference theme, const DSAccent &accent, const QPalette &desktopPalette)
{
    QPalette palette = desktopPalette;
    DSAppearance appearance = DSAppearance::fromPalette(desktopPalette);
    if (const std::optional<ColorScheme> scheme = colorScheme(theme)) {
        // Only the scheme is replaced: dark on a light desktop resolves tokens as dark, still with
        // the desktop's accent.
        appearance = DSAppearance(
            *scheme == ColorScheme::dark ? DSAppearance::Scheme::Dark : DSAppearance::Scheme::Light,
            appearance.desktopAccent());
        setSchemeColors(palette, appearance);
    }
    // The system accent is the desktop's highlight, which the palette keeps.
    if (accent != DSAccent::system()) {
        palette.setColor(QPalette::All, QPalette::Highlight, accent.color().resolve(appearance));
        palette.setColor(QPalette::All, QPalette::HighlightedText, accent.onAccent().resolve(appearance));
    }
    // Set for the system accent too, so with the system theme and system accent this is the one
    // role that is written over the desktop's palette.
    palette.setColor(QPalette::All, QPalette::Link, accent.textAccent().resolve(appearance));
    return palette;
}

void AppTheme::apply()
{
    const DSAccent &accent = m_settings.accent();
    // Starts from the saved palette, not the application's present one, so going from dark to
    // system leaves no dark colours behind.
    QApplication::setPalette(palette(m_settings.theme(), accent, m_desktopPalette));
    // Destroyed windows go first, as the loop passes every remaining pointer on without a null
    // check.
    m_windows.removeAll(nullptr);
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        setDsAccent(window, accent);
}

} // namespace kelvo
