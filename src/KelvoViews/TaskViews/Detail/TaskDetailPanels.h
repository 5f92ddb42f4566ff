#pragma once

#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoViews/TaskViews/TaskDetailPanelFactory.h"

#include <memory>

namespace kelvo {

class TaskTitleWriteBack;

// The program's task detail panels: makes a TaskDetailPanel for the task
// board, closes it through the workspace (selectedTaskID to none) and keeps
// the one title write-back that outlives a closed panel. The environment's
// objects must outlive the factory, and the factory every panel it made.
// Main thread only.
class TaskDetailPanels final : public TaskDetailPanelFactory
{
public:
    explicit TaskDetailPanels(const ViewEnvironment &environment);
    ~TaskDetailPanels() override;
    TaskDetailPanels(const TaskDetailPanels &) = delete;
    TaskDetailPanels &operator=(const TaskDetailPanels &) = delete;

    QWidget *makeTaskDetailPanel(TodoTask &task, QWidget *parent) override;
    bool showTaskInPanel(QWidget *panel, TodoTask &task) override;

    TaskTitleWriteBack &titleWriteBack() const { return *m_titleWriteBack; }

private:
    ViewEnvironment m_environment;
    std::unique_ptr<TaskTitleWriteBack> m_titleWriteBack;
};

} // namespace kelvo
