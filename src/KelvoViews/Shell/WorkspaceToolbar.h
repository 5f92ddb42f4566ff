#pragma once

#include "KelvoViews/Shell/ToolbarInsets.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace kelvo {

class AppSettings;
class PopoverFrame;
class ShellViewFactory;
class ToolbarIcon;
class WorkspaceState;

// The main window's toolbar: a transparent row laid over the top of the
// window, its leading end in step with the floating sidebar and its trailing
// end following what the content shows.
//
// Leading, after the space of the window-controls area and the toggle inset:
// the AI button (when the factory gives one), "Search" and the sidebar button
// 10 apart, then the create inset and the new-item button. While the sidebar
// is shown those three buttons lie over its dark top band and take its dark
// colours. Trailing, for a
// task selection: "Show completed" (flips the workspace's showsCompleted,
// drawn active while it holds) and "Background" (opens the background
// popover for the selected scope); for a note or a file: the AI editor menu,
// the heading menu and the eight editor buttons, which act on the
// workspace's editor controller and are disabled while no editor is there
// (a file too large to edit, one that could not be read, a note not
// found). Help texts quote the menus' shortcuts in the desktop's text.
// Every button only calls the workspace or its editor.
//
// "Search" and "Background" are disabled while the factory shows no palette
// or background picker (providesCommandPalette(), providesBackgroundPicker());
// the toolbar binds no key itself. Only its buttons take the pointer: between
// them, clicks reach what lies under the toolbar.
class WorkspaceToolbar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceToolbar)

public:
    static constexpr int height = 52;
    // Where the leading piece starts while the sidebar is shown: the room
    // window controls take at the leading edge of a window without a title
    // bar, kept so that the insets end the buttons just inside the sidebar's
    // trailing edge and put the new-item button just outside it.
    static constexpr int leadingOffset = 72;
    // Where it starts while the sidebar is hidden: a Linux window has its
    // controls in the title bar, so the buttons line up with the content's
    // leading margin instead of leaving that room empty.
    static constexpr int hiddenSidebarLeadingOffset = 20;

    WorkspaceToolbar(
        WorkspaceState &workspace, AppSettings &settings, ShellViewFactory &views, QWidget *parent = nullptr);
    ~WorkspaceToolbar() override;

    void setInsets(const ToolbarInsets &insets);
    const ToolbarInsets &insets() const { return m_insets; }

    // The buttons, for the window's own use and for tests.
    ToolbarIcon *searchButton() const { return m_search; }
    ToolbarIcon *sidebarButton() const { return m_sidebar; }
    // The current trailing buttons, in order (the factory's menus excluded).
    QList<ToolbarIcon *> trailingButtons() const;
    bool isBackgroundPickerPresented() const;

protected:
    bool event(QEvent *event) override;

private:
    enum class TrailingSet { none, tasks, editor };

    void updateLeading();
    void updateTrailing();
    void buildTrailing(TrailingSet set);
    ToolbarIcon *addTrailingButton(const QString &symbol, const QString &label);
    void openBackgroundPicker(ToolbarIcon *button);
    void updateActiveStates();

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    ShellViewFactory &m_views;
    ToolbarInsets m_insets;

    QHBoxLayout *m_layout = nullptr;
    QWidget *m_leadingGroup = nullptr;
    QWidget *m_toggleSpacer = nullptr;
    QWidget *m_createSpacer = nullptr;
    ToolbarIcon *m_search = nullptr;
    ToolbarIcon *m_sidebar = nullptr;
    QWidget *m_trailing = nullptr; // rebuilt when the set changes
    TrailingSet m_trailingSet = TrailingSet::none;
    ToolbarIcon *m_showCompleted = nullptr;
    ToolbarIcon *m_background = nullptr;
    ToolbarIcon *m_rawMarkdown = nullptr;
    QPointer<PopoverFrame> m_backgroundPopover;
};

} // namespace kelvo
