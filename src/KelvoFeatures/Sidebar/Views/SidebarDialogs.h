#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace kelvo {

class WorkspaceState;

// The error alerts the sidebar shows for the workspace: "Something went
// wrong" with the error text while WorkspaceState's lastErrorMessage is set,
// one "OK" that clears it. Alerts that arrive while one is shown wait their
// turn, one at a time.
//
// Not shown yet, waiting for the linked folders' state: the link-update
// question (its texts are LinkUpdateTexts) and the linked folders' error
// alert; they join this queue when that state offers them.
//
// Owned by the sidebar view; the workspace must outlive it. Main thread only.
class SidebarDialogs final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarDialogs)

public:
    SidebarDialogs(WorkspaceState &workspace, QWidget *host);

    // The alert on screen, or null.
    QMessageBox *currentAlert() const;

private:
    void showNext();

    WorkspaceState &m_workspace;
    QWidget *m_host; // the sidebar view, our parent
    QPointer<QMessageBox> m_alert;
};

} // namespace kelvo
