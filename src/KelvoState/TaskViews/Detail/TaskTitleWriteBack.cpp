#include "KelvoState/TaskViews/Detail/TaskTitleWriteBack.h"

#include "KelvoState/Workspace/WorkspaceState.h"

#include <QCoreApplication>

namespace kelvo {

TaskTitleWriteBack::TaskTitleWriteBack(WorkspaceState &workspace, QObject *parent)
    : QObject(parent)
    , m_workspace(&workspace)
{
    // The store saves its own pending edits when the program quits; the
    // title's line would wait for a timer that never fires.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TaskTitleWriteBack::flush);
}

TaskTitleWriteBack::~TaskTitleWriteBack() = default;

void TaskTitleWriteBack::titleChanged(TodoTask &task)
{
    if (m_slot.isPending() && m_task != &task)
        flush();
    m_task = &task;
    m_slot.restart(m_delay, [this] { write(); });
}

void TaskTitleWriteBack::flush()
{
    if (!m_slot.isPending())
        return;
    m_slot.cancel();
    write();
}

void TaskTitleWriteBack::cancel()
{
    m_slot.cancel();
}

void TaskTitleWriteBack::write()
{
    if (!m_workspace || !m_task)
        return;
    m_workspace->updateNoteTaskTitle(*m_task);
}

} // namespace kelvo
