#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kelvo {

class AttachmentRow;
class DetailLabelButton;
class TodoTask;
class WorkspaceState;

// The attachments of the task detail panel: one AttachmentRow per
// attachment, oldest first, each followed by a hairline, then the "Paste
// file or image" row, which attaches what the clipboard holds
// (WorkspaceState::pasteAttachments; nothing happens when it holds nothing
// to attach). Ctrl+V while the focus is in the card does the same; the
// host installs it on the card (pasteShortcutHost). A row removed while it
// has the keyboard hands it to the Remove button of the row that takes its
// place, else to "Paste file or image". Main thread only.
class TaskAttachmentsSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskAttachmentsSection)

public:
    TaskAttachmentsSection(TodoTask &task, WorkspaceState &workspace, QWidget *parent = nullptr);

    void setTask(TodoTask &task);
    void refresh();
    // Makes Ctrl+V paste while the focus is in `card` or inside it.
    void installPasteShortcut(QWidget *card);
    void paste();

    QList<AttachmentRow *> rows() const { return m_rows; }
    DetailLabelButton *pasteButton() const { return m_paste; }

private:
    TodoTask *m_task;
    WorkspaceState &m_workspace;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<AttachmentRow *> m_rows;
    QList<QWidget *> m_separators;
    DetailLabelButton *m_paste = nullptr;
};

} // namespace kelvo
