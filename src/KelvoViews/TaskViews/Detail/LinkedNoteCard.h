#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvo {

class DSAlert;
class DetailCard;
class DetailLabelButton;
class ExternalTaskMirror;
class TodoTask;
class WorkspaceState;

// Where the task's line lives, under "Linked note": the note of the store
// that holds it (opened in the content pane on a click), or else the
// Markdown file of a linked folder (opened likewise while its link is
// resolved). A broken file link ("Marker missing from the file") offers
// "Relink…" (pick the file that holds the line now; only a Markdown file in
// a linked folder is taken), "Recreate" (append the task's line to the file,
// after a confirmation) and "Remove Link" (forget the link; the task and the
// file stay as they are).
//
// hasContent() is false while the task has neither a live note nor a link:
// the host hides the card then. The mirror may be null (no linked folders):
// only notes show. Main thread only.
class LinkedNoteCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkedNoteCard)

public:
    LinkedNoteCard(TodoTask &task, WorkspaceState &workspace, ExternalTaskMirror *mirror, QWidget *parent = nullptr);
    ~LinkedNoteCard() override;

    void setTask(TodoTask &task);
    void refresh();
    bool hasContent() const { return m_hasContent; }

    DetailLabelButton *noteButton() const { return m_note; }
    DetailLabelButton *fileButton() const { return m_file; }
    DetailLabelButton *warning() const { return m_warning; }
    QPushButton *relinkButton() const { return m_relink; }
    QPushButton *recreateButton() const { return m_recreate; }
    QPushButton *removeLinkButton() const { return m_removeLink; }
    // The open "Recreate the task marker?" question, or null.
    DSAlert *recreateConfirmation() const;

private:
    void askToRecreate();

    TodoTask *m_task;
    WorkspaceState &m_workspace;
    QPointer<ExternalTaskMirror> m_mirror;
    bool m_hasContent = false;
    QLabel *m_caption = nullptr;
    DetailLabelButton *m_note = nullptr;
    DetailLabelButton *m_file = nullptr;
    DetailLabelButton *m_warning = nullptr;
    QWidget *m_repair = nullptr;
    QPushButton *m_relink = nullptr;
    QPushButton *m_recreate = nullptr;
    QPushButton *m_removeLink = nullptr;
    QPointer<DSAlert> m_confirmation;
};

} // namespace kelvo
