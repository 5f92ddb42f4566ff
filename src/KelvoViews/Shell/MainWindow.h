#pragma once

#include <QMainWindow>

namespace kelvo {

class AppMenus;
class AppSettings;
class ContentView;
class ShellViewFactory;
class UpdateChecker;
class UserDefaults;
class WorkspaceState;

// The main window: the menu bar (AppMenus) over the root view
// (ContentView). It opens at 1180 × 780 the first time and at the size and
// place it had when it was last closed afterwards (kept in the user defaults
// under "window.main.geometry"); the root view keeps it at least 900 × 600.
// The first time it is shown the keyboard starts on the screen's first
// control (ContentView::focusScreen()).
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr QSize defaultSize { 1180, 780 };

    MainWindow(WorkspaceState &workspace, AppSettings &settings, UpdateChecker &updateChecker,
        ShellViewFactory &views, UserDefaults &defaults, QWidget *parent = nullptr);
    ~MainWindow() override;

    ContentView *contentView() const { return m_content; }
    AppMenus *menus() const { return m_menus; }

    // Writes the window's size and place to the user defaults; done when the
    // window closes and when the program quits.
    void saveGeometryToDefaults();

    // Brings the window to the front: shown, raised, activated. A desktop
    // that keeps other programs from taking the focus lets the window have
    // it with `activationToken`, which it handed out for a click on the
    // program's notification (on Wayland an xdg-activation token); empty
    // when there is none.
    void bringToFront(const QString &activationToken = {});

    // Stores the edits of the open note or file, of linked files kept aside
    // with a question, and what the store has not taken yet, before the
    // program ends. When some cannot be written, asks whether to quit anyway
    // and lose them (a line for each, its name first, and why); false when
    // the user keeps the program open.
    bool mayQuit();
    // Ctrl+Q and File → Quit: the window closes as when the user closes it.
    // However the program is asked to end (the menu, the window's close
    // button, the window manager, a termination signal), mayQuit() asks once;
    // once the user agreed, the window closes and the program ends, taking
    // whatever else is open (an alert, the settings) with it.
    void quit();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    WorkspaceState &m_workspace;
    UserDefaults &m_defaults;
    ContentView *m_content = nullptr; // child
    AppMenus *m_menus = nullptr; // child of the menu bar
    bool m_shown = false;
    // The user agreed to end the program: the closes that follow ask
    // nothing. A window shown again (the program did not end) asks again.
    bool m_quitAgreed = false;
};

} // namespace kelvo
