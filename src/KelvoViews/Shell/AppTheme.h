#pragma once

#include "KelvoState/Settings/SettingsEnums.h"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace kelvo {

class AppSettings;
class DSAccent;

// Applies the theme and the accent of the settings to the application and
// keeps them applied while the settings change.
//
// The application gets the design system's style (DSStyle: its thin scroll
// bars) once, and keeps it.
//
// The theme is a palette swap of the application palette, so both windows,
// their menus and dialogs change together: "light" and "dark" set every
// colour from the design system's tokens; "system" keeps the desktop's
// palette as it was when the program started. In all three the accent colour becomes the palette's
// highlight (the tint of selections and controls), except for the "system"
// accent, which is the desktop's highlight already. Every window handed to
// addWindow() also gets the accent as its design-system accent (dsAccent).
//
// One instance over the settings, which must outlive it; main thread only.
class AppTheme final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppTheme)

public:
    // Applies the current theme and accent at once; destroying the theme
    // gives the application the desktop's palette back.
    explicit AppTheme(AppSettings &settings, QObject *parent = nullptr);
    ~AppTheme() override;

    // Gives `window` the accent now and whenever it changes. The window may
    // be destroyed at any time.
    void addWindow(QWidget *window);

    // The application palette for `theme` and `accent` on a desktop whose own
    // palette is `desktopPalette`.
    static QPalette palette(ThemePreference theme, const DSAccent &accent, const QPalette &desktopPalette);

private:
    void apply();

    AppSettings &m_settings;
    // The desktop's own palette, read before the first change.
    QPalette m_desktopPalette;
    QList<QPointer<QWidget>> m_windows;
};

} // namespace kelvo
