#pragma once

class QWidget;

namespace kelvo {

class TodoTask;

// Makes the detail panel that the task board shows right of its list for
// the selected task. The panel sets its own width and closes by setting the
// workspace's selectedTaskID to none.
//
// The task detail panel is a later part of the program: until it lands the
// shell hands the board no factory, and selecting a task only highlights its
// row. The panel's work implements this interface and passes it to the
// board in ShellViews::makeTaskBoard.
class TaskDetailPanelFactory
{
public:
    virtual ~TaskDetailPanelFactory() = default;
    // A new panel for `task`, owned by `parent`.
    virtual QWidget *makeTaskDetailPanel(TodoTask &task, QWidget *parent) = 0;
};

} // namespace kelvo
