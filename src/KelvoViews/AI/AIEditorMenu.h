#pragma once

#include <QPointer>
#include <QWidget>

class QMenu;

namespace kelvo {

class AIBusyStack;
class AppSettings;
class ToolbarIcon;
class WorkspaceState;

// The editor's "AI actions" menu in the window toolbar: a sparkles button
// that opens a menu with the text transforms under "Selection" and the note
// actions under "Note", built from the action catalogue when it opens, so it
// always offers what is open now. While any AI request runs the button is
// disabled and shows a small spinner instead. Hidden while the settings give
// no AI service.
//
// The workspace and the settings must outlive it.
class AIEditorMenu final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIEditorMenu)

public:
    AIEditorMenu(WorkspaceState &workspace, AppSettings &settings, QWidget *parent = nullptr);
    ~AIEditorMenu() override;

    ToolbarIcon *button() const { return m_button; }
    bool isBusy() const;
    // Fills `menu` with the two sections as the catalogue gives them now.
    void populate(QMenu &menu) const;
    // The open menu, if any.
    QMenu *menu() const;
    void showMenu();

private:
    void updateState();

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    AIBusyStack *m_stack = nullptr;
    ToolbarIcon *m_button = nullptr;
    QPointer<QMenu> m_menu; // deletes itself when closed
};

} // namespace kelvo
