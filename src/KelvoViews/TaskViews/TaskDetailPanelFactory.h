#pragma once

class QWidget;

namespace kelvo {

class TodoTask;

// Makes the detail panel that the task board shows right of its list for
// the selected task. The panel sets its own width and closes by setting the
// workspace's selectedTaskID to none. The shell passes the program's
// factory (TaskDetailPanels) to the board in ShellViews::makeTaskBoard.
class TaskDetailPanelFactory
{
public:
    virtual ~TaskDetailPanelFactory() = default;
    // A new panel for `task`, owned by `parent`.
    virtual QWidget *makeTaskDetailPanel(TodoTask &task, QWidget *parent) = 0;
    // Shows `task` in `panel`, one this factory made, keeping the panel and
    // what it holds; false when the panel cannot (the host then makes a new
    // one).
    virtual bool showTaskInPanel(QWidget *panel, TodoTask &task)
    {
        (void)panel;
        (void)task;
        return false;
    }
};

} // namespace kelvo
