#include "KelvoViews/Sidebar/SidebarDialogs.h"

#include "DesignSystem/DSAlert.h"

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Sidebar/LinkUpdateTexts.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/ViewKit/UnlinkFolderQuestion.h"

#include <QEvent>
#include <QPushButton>
#include <QTimer>

namespace kelvo {

SidebarDialogs::SidebarDialogs(WorkspaceState &workspace, LinkedFoldersState *linkedFolders, QWidget *host)
    : QObject(host)
    , m_workspace(workspace)
    , m_linkedFolders(linkedFolders)
    , m_host(host)
{
    connect(&workspace, &WorkspaceState::lastErrorMessageChanged, this, &SidebarDialogs::showNext);
    if (linkedFolders) {
        connect(linkedFolders, &LinkedFoldersState::pendingLinkUpdateChanged, this, &SidebarDialogs::showNext);
        connect(linkedFolders, &LinkedFoldersState::pendingUnlinkChanged, this, &SidebarDialogs::showNext);
        connect(linkedFolders, &LinkedFoldersState::lastErrorChanged, this, &SidebarDialogs::showNext);
    }
    // Once the view is in its window.
    QTimer::singleShot(0, this, &SidebarDialogs::showNext);
}

DSAlert *SidebarDialogs::current() const
{
    return m_current;
}

void SidebarDialogs::showNext()
{
    if (m_current) {
        // The alert on screen follows its error, and goes with it: a failed
        // save that a later try stored clears its message.
        std::optional<QString> error;
        if (m_currentKind == Kind::workspaceError)
            error = m_workspace.lastErrorMessage();
        else if (m_currentKind == Kind::linkedFolderError && m_linkedFolders)
            error = m_linkedFolders->lastError();
        else
            return;
        if (error)
            m_current->setMessage(*error);
        else
            m_current->reject(); // finished() shows what waits
        return;
    }
    // An error at start (a store that cannot be saved to) comes before the
    // window is shown: the alert waits for it, to open over it.
    if (!m_host->window()->isVisible()) {
        if (!m_waitingFor) {
            m_waitingFor = m_host->window();
            m_waitingFor->installEventFilter(this);
        }
        return;
    }
    DSAlert *dialog = nullptr;
    if (m_linkedFolders && m_linkedFolders->pendingLinkUpdate())
        dialog = makeLinkUpdateQuestion();
    else if (m_linkedFolders && m_linkedFolders->pendingUnlink())
        dialog = makeUnlinkQuestion();
    else if (m_linkedFolders && m_linkedFolders->lastError())
        dialog = makeAlert(*m_linkedFolders->lastError(), Kind::linkedFolderError);
    else if (m_workspace.lastErrorMessage())
        dialog = makeAlert(*m_workspace.lastErrorMessage(), Kind::workspaceError);
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const Kind kind = m_currentKind;
    connect(dialog, &QDialog::finished, this, [this, kind] { finished(kind); });
    m_current = dialog;
    dialog->open();
}

bool SidebarDialogs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_waitingFor && event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        m_waitingFor.clear();
        // Once the window is on screen, where the window manager put it.
        QTimer::singleShot(0, this, &SidebarDialogs::showNext);
    }
    return QObject::eventFilter(watched, event);
}

DSAlert *SidebarDialogs::makeAlert(const QString &message, Kind kind)
{
    auto *alert = new DSAlert(tr("Something went wrong"), message, m_host->window());
    // Errors come from delayed saves and watched folders too, while the
    // user may be typing.
    alert->setAppearsUnasked(true);
    alert->addButton(tr("OK"), DSAlert::Role::cancel);
    m_currentKind = kind;
    return alert;
}

DSAlert *SidebarDialogs::makeLinkUpdateQuestion()
{
    const LinkedFoldersState::PendingLinkUpdate &pending = *m_linkedFolders->pendingLinkUpdate();
    QStringList files;
    for (const LinkEdit &edit : pending.edits)
        files.append(edit.filePath);
    const QString title = LinkUpdateTexts::title(pending.edits.size());
    auto *question = new DSAlert(title, LinkUpdateTexts::message(pending.sourcePath, files), m_host->window());
    QPushButton *update = question->addButton(tr("Move and Update Links"), DSAlert::Role::action);
    QPushButton *plain = question->addButton(tr("Move Without Updating"), DSAlert::Role::action);
    question->addCancelButton();
    // The answer comes before the alert closes (finished() clears the
    // pending move); the pending move is read when it comes.
    connect(question, &DSAlert::buttonClicked, this, [this, update, plain](QPushButton *button) {
        if (button != update && button != plain)
            return;
        if (m_linkedFolders && m_linkedFolders->pendingLinkUpdate()) {
            const LinkedFoldersState::PendingLinkUpdate move = *m_linkedFolders->pendingLinkUpdate();
            m_linkedFolders->performMove(move, button == update);
        }
    });
    m_currentKind = Kind::linkUpdate;
    return question;
}

DSAlert *SidebarDialogs::makeUnlinkQuestion()
{
    m_currentKind = Kind::unlink;
    const LinkedFolder *folder = m_linkedFolders->folder(*m_linkedFolders->pendingUnlink());
    if (!folder) {
        // Unlinked meanwhile: nothing to ask (what else waits is shown as
        // the request goes).
        m_linkedFolders->setPendingUnlink(std::nullopt);
        return nullptr;
    }
    return makeUnlinkFolderQuestion(*m_linkedFolders, *folder, tr("Unlink"), m_host->window());
}

void SidebarDialogs::finished(Kind kind)
{
    m_current.clear();
    switch (kind) {
    case Kind::linkUpdate:
        if (m_linkedFolders && m_linkedFolders->pendingLinkUpdate())
            m_linkedFolders->setPendingLinkUpdate(std::nullopt);
        break;
    case Kind::unlink:
        if (m_linkedFolders)
            m_linkedFolders->setPendingUnlink(std::nullopt);
        break;
    case Kind::linkedFolderError:
        if (m_linkedFolders && m_linkedFolders->lastError())
            m_linkedFolders->setLastError(std::nullopt);
        break;
    case Kind::workspaceError:
        if (m_workspace.lastErrorMessage())
            m_workspace.setLastErrorMessage(std::nullopt);
        break;
    }
    // Whatever waited meanwhile.
    showNext();
}

} // namespace kelvo
