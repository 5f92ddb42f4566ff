#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kelvo {

class DSAlert;
class LinkedFoldersState;
class WorkspaceState;

// The questions and alerts the sidebar shows for the workspace and the
// linked folders, one at a time, in this order of precedence:
// - the link-update question while LinkedFoldersState's pendingLinkUpdate is
//   set: "Move and Update Links", "Move Without Updating" or Cancel; however
//   it closes, the pending update is cleared afterwards;
// - the unlink question (makeUnlinkFolderQuestion) while pendingUnlink names
//   a linked folder: "Unlink" or Cancel; however it closes, pendingUnlink is
//   cleared afterwards;
// - "Something went wrong" with the linked folders' lastError;
// - "Something went wrong" with the workspace's lastErrorMessage.
// An error that comes before the window is shown waits for it. Each alert's
// OK clears its error; an error cleared otherwise (a failed
// save that a later try stored) closes its alert. What arrives while one is
// shown waits for it to close.
//
// Owned by the sidebar view; the state objects must outlive it (the linked
// folders may be absent). Main thread only.
class SidebarDialogs final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarDialogs)

public:
    SidebarDialogs(WorkspaceState &workspace, LinkedFoldersState *linkedFolders, QWidget *host);

    // The dialog on screen, or null.
    DSAlert *current() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { linkUpdate, unlink, linkedFolderError, workspaceError };

    void showNext();
    DSAlert *makeAlert(const QString &message, Kind kind);
    DSAlert *makeLinkUpdateQuestion();
    DSAlert *makeUnlinkQuestion();
    void finished(Kind kind);

    WorkspaceState &m_workspace;
    QPointer<LinkedFoldersState> m_linkedFolders;
    QWidget *m_host; // the sidebar view, our parent
    QPointer<DSAlert> m_current;
    // The window whose showing an alert waits for, if any.
    QPointer<QWidget> m_waitingFor;
    Kind m_currentKind = Kind::workspaceError;
};

} // namespace kelvo
