#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kelvo {

class PlainLineEdit;
class StepRow;
class TodoTask;
class WorkspaceState;

// The steps of the task detail panel, below the title row in its first
// card: a progress row ("2 of 5" with its bar) while the task has steps, one
// StepRow per step by step order, and the field that adds a step ("Add
// step", or "Next step" once there is one; Return adds the text without
// blanks and tabs at its ends and empties the field, a blank text stays).
// What is typed in the field belongs to the section, not the task: it stays
// when the panel shows another task. A row deleted while it has the keyboard
// hands it to the Delete button of the row that takes its place, else to
// the field. Main thread only.
class TaskStepsSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskStepsSection)

public:
    TaskStepsSection(TodoTask &task, WorkspaceState &workspace, QWidget *parent = nullptr);

    void setTask(TodoTask &task);
    // Reads the task's steps again; rows are made and dropped only when the
    // steps themselves change.
    void refresh();

    QWidget *progressRow() const { return m_progress; }
    QString progressText() const;
    // The width of the bar's fill, of 72.
    qreal progressFill() const;
    QList<StepRow *> rows() const { return m_rows; }
    PlainLineEdit *newStepField() const { return m_newStep; }

private:
    class ProgressBar;

    TodoTask *m_task;
    WorkspaceState &m_workspace;
    QWidget *m_progress = nullptr;
    ProgressBar *m_bar = nullptr;
    QLabel *m_progressText = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<StepRow *> m_rows;
    PlainLineEdit *m_newStep = nullptr;
};

} // namespace kelvo
