/*
 * Opens the AI palette from the toolbar and mirrors the palette's state. A click goes straight to
 * the workspace and does not mark the button active; that happens when the workspace reports the
 * change, so the button also follows a palette opened or closed by other means.
 */
#include "KelvoViews/AI/AIHubToolbarButton.h"

#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QHBoxLayout>

namespace kelvo {

AIHubToolbarButton::AIHubToolbarButton(WorkspaceState &workspace, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(settings)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new ToolbarIcon(QStringLiteral("sparkles"), tr("AI — ask the assistant or pick an action"), this);
    layout->addWidget(m_button);
    connect(m_button, &ToolbarIcon::clicked, &m_workspace, &WorkspaceState::openAIPalette);
    connect(&m_workspace, &WorkspaceState::paletteVisibleChanged, this, &AIHubToolbarButton::updateState);
    connect(&m_workspace, &WorkspaceState::paletteModeChanged, this, &AIHubToolbarButton::updateState);
    connect(&m_settings, &AppSettings::aiServiceInputsChanged, this, &AIHubToolbarButton::updateState);
    updateState();
}

AIHubToolbarButton::~AIHubToolbarButton() = default;

void AIHubToolbarButton::updateState()
{
    // Both must hold: a palette showing another mode, or a hidden one whose mode is still ai,
    // leaves the button inactive.
    m_button->setActive(
        m_workspace.isPaletteVisible() && m_workspace.paletteMode() == WorkspaceState::PaletteMode::ai);
    setVisible(m_settings.aiService() != nullptr);
}

} // namespace kelvo
