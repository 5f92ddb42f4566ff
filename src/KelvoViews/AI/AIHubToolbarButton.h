#pragma once

#include <QWidget>

namespace kelvo {

class AppSettings;
class ToolbarIcon;
class WorkspaceState;

// The toolbar's AI button: opens the command palette with the AI actions,
// drawn active while the palette shows them. Hidden (taking no room) while
// the settings give no AI service.
//
// The workspace and the settings must outlive it.
class AIHubToolbarButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIHubToolbarButton)

public:
    AIHubToolbarButton(WorkspaceState &workspace, AppSettings &settings, QWidget *parent = nullptr);
    ~AIHubToolbarButton() override;

    ToolbarIcon *button() const { return m_button; }

private:
    void updateState();

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    ToolbarIcon *m_button = nullptr;
};

} // namespace kelvo
