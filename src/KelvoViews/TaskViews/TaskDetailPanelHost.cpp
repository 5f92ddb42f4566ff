#include "KelvoViews/TaskViews/TaskDetailPanelHost.h"

#include "KelvoViews/TaskViews/TaskDetailPanelFactory.h"
#include "KelvoViews/ViewKit/WidgetRetirement.h"

#include <QBoxLayout>
#include <QWidget>

namespace kelvo {

bool TaskDetailPanelHost::show(TodoTask *task)
{
    if (!m_factory)
        task = nullptr;
    if (task == m_panelTask && (m_panel || !task))
        return false;
    // Another task: the panel stays when it can show it.
    if (m_panel && task && m_factory->showTaskInPanel(m_panel, *task)) {
        m_panelTask = task;
        return false;
    }
    const bool closed = m_panel && !task;
    // The panel may be what asked for this (its Close button, a task
    // deleted from it): it goes once its handler is done.
    retireWidget(m_panel);
    m_panel = nullptr;
    m_panelTask = task;
    if (!task)
        return closed;
    m_panel = m_factory->makeTaskDetailPanel(*task, &m_owner);
    if (m_panel)
        m_layout.addWidget(m_panel, 0);
    return false;
}

} // namespace kelvo
