#include "KelvoViews/TaskViews/Detail/TaskDetailPanels.h"

#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"
#include "KelvoState/TaskViews/Detail/TaskTitleWriteBack.h"
#include "KelvoState/Workspace/WorkspaceState.h"

namespace kelvo {

TaskDetailPanels::TaskDetailPanels(const ViewEnvironment &environment)
    : m_environment(environment)
    , m_titleWriteBack(std::make_unique<TaskTitleWriteBack>(*environment.workspace))
{
}

TaskDetailPanels::~TaskDetailPanels()
{
    // A title still waiting goes to its line before the factory goes.
    m_titleWriteBack->flush();
}

QWidget *TaskDetailPanels::makeTaskDetailPanel(TodoTask &task, QWidget *parent)
{
    // A panel made for another task than the one waiting writes it first.
    if (const TodoTask *pending = m_titleWriteBack->pendingTask(); pending && pending != &task)
        m_titleWriteBack->flush();
    auto *panel = new TaskDetailPanel(task, m_environment, *m_titleWriteBack, parent);
    WorkspaceState *workspace = m_environment.workspace;
    QObject::connect(panel, &TaskDetailPanel::closeRequested, workspace,
        [workspace] { workspace->setSelectedTaskID(std::nullopt); });
    return panel;
}

bool TaskDetailPanels::showTaskInPanel(QWidget *panel, TodoTask &task)
{
    auto *detail = qobject_cast<TaskDetailPanel *>(panel);
    if (!detail)
        return false;
    detail->setTask(task);
    return true;
}

} // namespace kelvo
