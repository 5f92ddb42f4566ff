#pragma once

#include "KelvoViews/TaskViews/Detail/HoverRow.h"

namespace kelvo {

class CompletionCircle;
class DetailSymbolButton;
class PlainLineEdit;
class TaskStep;
class TodoTask;
class WorkspaceState;

// One step of the task detail panel: its completion circle, its title field
// (muted and struck through while done) and a delete control shown while
// the row is hovered. Typing writes the step's title at once; Return stamps
// the task and saves. The step and the task belong to the store's context,
// which keeps them alive; the workspace must outlive the row.
class StepRow final : public HoverRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StepRow)

public:
    StepRow(TaskStep &step, TodoTask &task, WorkspaceState &workspace, QWidget *parent = nullptr);

    TaskStep &step() const { return *m_step; }
    // Reads the step again.
    void refresh();

    CompletionCircle *completionButton() const { return m_circle; }
    PlainLineEdit *titleField() const { return m_title; }
    DetailSymbolButton *deleteButton() const { return m_delete; }

private:
    TaskStep *m_step;
    TodoTask *m_task;
    WorkspaceState &m_workspace;
    CompletionCircle *m_circle = nullptr;
    PlainLineEdit *m_title = nullptr;
    DetailSymbolButton *m_delete = nullptr;
};

} // namespace kelvo
