#pragma once

#include "DesignSystem/DSFocusReturn.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace kelvo {

class AppSettings;
class ModalSurfaces;
class ShellViewFactory;
class SidebarColumn;
class WorkspaceState;
class WorkspaceToolbar;

// The content of the main window: the floating sidebar beside the screen of
// the current selection, over the view background, under the transparent
// toolbar, with the window's modal surfaces.
//
// Layout, back to front:
// - the view background of the selected task scope (none for a note or
//   file), filling the whole view;
// - the content row: while the sidebar is shown, a transparent spacer as wide
//   as the sidebar column (sidebarWidth + 16), then the selection's screen in
//   the rest, below the toolbar's height;
// - the sidebar column (SidebarColumn): the sidebar at sidebarWidth with an
//   8 px margin, from the top of the view (under the toolbar) to the bottom,
//   with its resize handle; it slides in from and out to the leading edge
//   when the workspace animates the change (toggleSidebarAnimated);
// - the toolbar (WorkspaceToolbar) across the top, given the insets of
//   ToolbarInsets;
// - the command palette over everything while the workspace shows it.
//
// The screen follows the workspace's selection by identity: the week board
// stays while the week scope stays selected; any other task scope, note id or
// file path gets a fresh screen when it changes (its local state starts
// over). The views come from the ShellViewFactory; where it has none yet the
// pane shows the selection's title (PlaceholderScreen). The screen that is
// replaced leaves in the same turn as the new one shows (hidden, disabled,
// its keyboard handed to the new one) but is deleted only once control is
// back in the event loop (retireWidget): its own click or key may be what
// changed the selection, its handler still running.
//
// Tab and Backtab follow the layout: the sidebar (the toolbar's buttons over
// it, its lines as one stop, its footer's buttons, top to bottom), then the
// screen (the toolbar's buttons over it first, then the screen's controls in
// their order), then the task detail panel from top to bottom, and round
// again. While the command palette is shown Tab stays the palette's; when it
// closes the keyboard goes back where it was (unless what the palette did put
// it elsewhere).
//
// Minimum size 900 × 600. Main thread only; the workspace, the settings and
// the factory must outlive the view.
class ContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)

public:
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 600;

    ContentView(WorkspaceState &workspace, AppSettings &settings, ShellViewFactory &views, QWidget *parent = nullptr);
    ~ContentView() override;

    // The pieces, for the window and for tests.
    QWidget *screen() const { return m_screen; }
    // The selection the screen was made for.
    const WorkspaceSelection &screenSelection() const { return m_screenSelection; }
    QWidget *background() const { return m_background; }
    SidebarColumn *sidebarColumn() const { return m_column; }
    WorkspaceToolbar *toolbar() const { return m_toolbar; }
    QWidget *palette() const { return m_palette; }
    ModalSurfaces *modalSurfaces() const { return m_modal; }
    // Whether the sidebar slide is running.
    bool isSidebarAnimating() const { return m_slide.state() == QAbstractAnimation::Running; }

    // The controls Tab visits, in their order.
    QList<QWidget *> tabOrder() const;
    // Gives the keyboard to the screen's first control: its new-task field
    // where it has one, else its focus proxy where it names one (a file's
    // editor), else the first that Tab reaches in it (the window when there
    // is none), so that what is typed first goes somewhere.
    void focusScreen();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void updateScreen();
    void updateBackground();
    void updateSidebar();
    void updatePalette();
    void updateInsets();
    void layoutChildren();
    void setReveal(double reveal);

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    ShellViewFactory &m_views;

    QPointer<QWidget> m_background;
    std::optional<std::optional<TaskScope>> m_backgroundScope; // none until the first is made
    QPointer<QWidget> m_screen;
    WorkspaceSelection m_screenSelection;
    SidebarColumn *m_column = nullptr; // child
    WorkspaceToolbar *m_toolbar = nullptr; // child
    QPointer<QWidget> m_palette;
    std::optional<DSFocusReturn> m_paletteFocusReturn; // while the palette is shown
    ModalSurfaces *m_modal = nullptr; // child object

    // 1 while the sidebar is shown, 0 while hidden; between during the slide.
    double m_reveal = 1;
    QVariantAnimation m_slide;
};

} // namespace kelvo
