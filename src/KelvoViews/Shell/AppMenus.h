#pragma once

#include <QKeySequence>
#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace kelvo {

class AppSettings;
class ShellViewFactory;
class UpdateChecker;
class WorkspaceState;

// The menu bar of the main window and its keyboard commands. Each item calls
// one operation of the workspace, of its editor controller or of the update
// checker; the items that open windows or end the program tell the host
// through signals.
//
//   File    New Task (Ctrl+N), Quick Capture to Inbox (the user's shortcut,
//           Ctrl+Shift+N by default, following the setting live), New Note
//           (Ctrl+Alt+N), New List (Ctrl+Alt+Shift+L), New Group, Save
//           (Ctrl+S), Export Notes…, Settings… (Ctrl+,), Quit (Ctrl+Q)
//   View    Toggle Sidebar (Ctrl+Alt+S)
//   Go      Search & Commands (Ctrl+K)
//   Format  Bold (Ctrl+B), Italic (Ctrl+I), Checklist (Ctrl+Shift+L),
//           Promote to Task (Ctrl+Shift+T), Raw Markdown (Ctrl+Shift+M)
//   Help    Check for Updates…, About Kelvo
//
// ShellShortcuts says why two shortcuts differ from the other platform's.
// "Search & Commands" is disabled while the factory shows no palette
// (providesCommandPalette()).
//
// Main thread only; the workspace, the settings, the update checker and the
// factory must outlive the menus.
class AppMenus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppMenus)

public:
    // Fills `menuBar` (which must be empty) and parents itself to it.
    AppMenus(QMenuBar *menuBar, WorkspaceState &workspace, AppSettings &settings, UpdateChecker &updateChecker,
        ShellViewFactory &views);
    ~AppMenus() override;

    QAction *newTaskAction() const { return m_newTask; }
    QAction *quickCaptureAction() const { return m_quickCapture; }

Q_SIGNALS:
    // "Settings…": open the settings window, or bring it to the front.
    void settingsRequested();
    void aboutRequested();
    void quitRequested();

private:
    QAction *addItem(QMenu *menu, const QString &text, const QKeySequence &shortcut = {});
    void updateQuickCaptureShortcut();

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    QAction *m_newTask = nullptr;
    QAction *m_quickCapture = nullptr;
};

} // namespace kelvo
