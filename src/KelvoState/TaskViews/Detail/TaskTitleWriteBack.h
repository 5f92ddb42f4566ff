#pragma once

#include "KelvoState/Common/DebounceSlot.h"

#include <QObject>
#include <QPointer>
#include <chrono>

namespace kelvo {

class TodoTask;
class WorkspaceState;

// Copies a task's title into its task line (WorkspaceState::
// updateNoteTaskTitle: the note's line, or the linked file's) once the title
// has stopped changing for delay(): a burst of keystrokes gives one write,
// carrying the title of that moment.
//
// At most one write waits. A title change of another task than the waiting
// one writes the waiting one at once, so that switching the panel to another
// task never drops the last edits of the previous one; quitting writes it
// too. The workspace is held weakly (a write whose workspace is gone does
// nothing); the task is held by pointer, which the store's context keeps
// valid for its whole life (deleted records stay as tombstones).
//
// Owned by the panel factory, so that closing the panel does not cancel a
// waiting write. Main thread only.
class TaskTitleWriteBack final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskTitleWriteBack)

public:
    explicit TaskTitleWriteBack(WorkspaceState &workspace, QObject *parent = nullptr);
    ~TaskTitleWriteBack() override;

    // The title of `task` changed.
    void titleChanged(TodoTask &task);
    // Writes the waiting title now; nothing when none waits.
    void flush();
    // Drops the waiting write.
    void cancel();
    bool isPending() const { return m_slot.isPending(); }
    // The task whose write waits, or null.
    const TodoTask *pendingTask() const { return m_slot.isPending() ? m_task : nullptr; }

    // 0.6 s; tests shorten it.
    std::chrono::milliseconds delay() const { return m_delay; }
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

private:
    void write();

    QPointer<WorkspaceState> m_workspace;
    TodoTask *m_task = nullptr; // not owned; see the class comment
    DebounceSlot m_slot;
    std::chrono::milliseconds m_delay { 600 };
};

} // namespace kelvo
