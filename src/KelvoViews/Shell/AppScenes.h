#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

namespace kelvo {

class AppTheme;
class KelvoMacApp;
class MainWindow;
class SettingsWindow;
class ShellViewFactory;

// The program's two windows over the state objects of KelvoMacApp: the main
// window (menus, root view, the launcher badge's updater and the update
// alerts) and the single settings window, with the theme and accent of the
// settings applied to both and following them live.
//
// Only the main window opens at launch. The settings window opens on
// openSettings() (the "Settings…" item, and whatever else asks for the
// window with the id "settings"); asked again while open, the one window is
// brought to the front. Quitting, however asked for, stores the open
// document's edits first and asks once about what cannot be stored (see
// MainWindow::quit) and saves the main window's size and place.
//
// Main thread only; the app must outlive the scenes.
class AppScenes final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppScenes)

public:
    // With the program's own views (ShellViews).
    explicit AppScenes(KelvoMacApp &app, QObject *parent = nullptr);
    // With given factories for the main and the settings window.
    AppScenes(KelvoMacApp &app, std::unique_ptr<ShellViewFactory> mainViews,
        std::unique_ptr<ShellViewFactory> settingsViews, QObject *parent = nullptr);
    ~AppScenes() override;

    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    // Null until first opened; the window is kept when it is closed.
    SettingsWindow *settingsWindow() const { return m_settingsWindow.get(); }
    AppTheme &theme() const { return *m_theme; }

    // Shows the main window, or brings it to the front.
    void showMainWindow();
    // Opens the settings window, or brings it to the front.
    void openSettings();
    void showAbout();

private:
    KelvoMacApp &m_app;
    std::unique_ptr<ShellViewFactory> m_mainViews;
    std::unique_ptr<ShellViewFactory> m_settingsViews;
    std::unique_ptr<AppTheme> m_theme;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
};

} // namespace kelvo
