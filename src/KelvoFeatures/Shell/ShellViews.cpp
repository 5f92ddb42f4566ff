#include "KelvoFeatures/Shell/ShellViews.h"

#include "KelvoFeatures/Workspace/TaskScope.h"

namespace kelvo {

ShellViews::ShellViews(const ViewEnvironment &environment)
    : m_environment(environment)
{ }

ShellViews::~ShellViews() = default;

QWidget *ShellViews::makeTaskBoard(const TaskScope &, QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeWeekBoard(QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeNoteScreen(const QUuid &, QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeFileScreen(const QString &, QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeSidebar(QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeBackground(const std::optional<TaskScope> &, QWidget *)
{
    return nullptr;
}

bool ShellViews::providesBackgroundPicker() const
{
    return false;
}

QWidget *ShellViews::makeBackgroundPicker(const TaskScope &, QWidget *)
{
    return nullptr;
}

bool ShellViews::providesCommandPalette() const
{
    return false;
}

QWidget *ShellViews::makeCommandPalette(QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeNewItemButton(QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeAIHubButton(QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeAIEditorMenu(QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeHeadingMenu(EditorController *, QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeAIResultSheet(const AIController::AIResult &, QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeVoiceCaptureSheet(std::function<void()>, QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeAssistantSheet(QWidget *)
{
    return nullptr;
}

QWidget *ShellViews::makeSettingsView(QWidget *)
{
    return nullptr;
}

} // namespace kelvo
