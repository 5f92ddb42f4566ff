#pragma once

#include "KelvoViews/TaskViews/Detail/HoverRow.h"

namespace kelvo {

class DSSymbolView;
class DetailLabelButton;
class DetailSymbolButton;
class TaskAttachment;
class TodoTask;
class WorkspaceState;

// One attachment of the task detail panel: its kind ("photo" for an image,
// "doc" otherwise), its name (cut in the middle, so the extension shows)
// over its size, which open it with the desktop's application
// (WorkspaceState::openAttachment, which refuses anything that could run),
// and a remove control shown while the row is hovered (no question asked).
// The attachment and the task belong to the store's context.
class AttachmentRow final : public HoverRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AttachmentRow)

public:
    AttachmentRow(TaskAttachment &attachment, TodoTask &task, WorkspaceState &workspace, QWidget *parent = nullptr);

    TaskAttachment &attachment() const { return *m_attachment; }
    void refresh();

    QString icon() const;
    DetailLabelButton *openButton() const { return m_open; }
    DetailSymbolButton *removeButton() const { return m_remove; }

private:
    TaskAttachment *m_attachment;
    TodoTask *m_task;
    WorkspaceState &m_workspace;
    DSSymbolView *m_icon = nullptr;
    DetailLabelButton *m_open = nullptr;
    DetailSymbolButton *m_remove = nullptr;
};

} // namespace kelvo
