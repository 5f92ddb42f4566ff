/*
 * Shows the sidebar's questions and errors one at a time. The state objects themselves are the
 * queue: each change signal leads to showNext(), which opens a box for the first pending field it
 * finds, or only refreshes the text if a box is already open. When a box closes, finished() clears
 * the field it stood for and calls showNext() again, so whatever was set meanwhile gets its turn.
 */
#include "KelvoFeatures/Sidebar/Views/SidebarDialogs.h"

#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"
#include "KelvoFeatures/Sidebar/LinkUpdateTexts.h"
#include "KelvoFeatures/Workspace/WorkspaceState.h"

#include <QMessageBox>
#include <QPushButton>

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
        connect(linkedFolders, &LinkedFoldersState::lastErrorChanged, this, &SidebarDialogs::showNext);
    }
    // Something may have been pending before the signals were connected.
    showNext();
}

QMessageBox *SidebarDialogs::current() const
{
    return m_current;
}

void SidebarDialogs::showNext()
{
    if (m_current) {
        // The alert on screen follows its error.
        if (m_currentKind == Kind::workspaceError && m_workspace.lastErrorMessage())
            m_current->setInformativeText(*m_workspace.lastErrorMessage());
        if (m_currentKind == Kind::linkedFolderError && m_linkedFolders && m_linkedFolders->lastError())
            m_current->setInformativeText(*m_linkedFolders->lastError());
        return;
    }
    QMessageBox *dialog = nullptr;
    // The order is the priority: the move question, then the folder error, then the workspace
    // error. With both errors set, the folder one shows first, and the workspace one follows once
    // it is dismissed.
    if (m_linkedFolders && m_linkedFolders->pendingLinkUpdate())
        dialog = makeLinkUpdateQuestion();
    else if (m_linkedFolders && m_linkedFolders->lastError())
        dialog = makeAlert(*m_linkedFolders->lastError(), Kind::linkedFolderError);
    else if (m_workspace.lastErrorMessage())
        dialog = makeAlert(*m_workspace.lastErrorMessage(), Kind::workspaceError);
    if (!dialog)
        return;
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The make functions have just set m_currentKind. The connection keeps its own copy, because
    // the member changes as soon as another box is made.
    const Kind kind = m_currentKind;
    connect(dialog, &QMessageBox::finished, this, [this, kind] { finished(kind); });
    m_current = dialog;
    // open() returns at once, so the answer arrives through signals and not as a return value.
    dialog->open();
}

QMessageBox *SidebarDialogs::makeAlert(const QString &message, Kind kind)
{
    // The title in the window's title and as the alert's first line (many
    // desktops show no title on a window-modal dialog); the error as it is.
    const QString title = tr("Something went wrong");
    auto *alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, m_host->window());
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    alert->addButton(tr("OK"), QMessageBox::RejectRole);
    m_currentKind = kind;
    return alert;
}

QMessageBox *SidebarDialogs::makeLinkUpdateQuestion()
{
    // This reference is used only while the box is being built; the answer handler looks the move
    // up again.
    const LinkedFoldersState::PendingLinkUpdate &pending = *m_linkedFolders->pendingLinkUpdate();
    QStringList files;
    for (const LinkEdit &edit : pending.edits)
        files.append(edit.filePath);
    const QString title = LinkUpdateTexts::title(pending.edits.size());
    auto *question = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, m_host->window());
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(LinkUpdateTexts::message(pending.sourcePath, files));
    QPushButton *update = question->addButton(tr("Move and Update Links"), QMessageBox::AcceptRole);
    QPushButton *plain = question->addButton(tr("Move Without Updating"), QMessageBox::AcceptRole);
    question->addButton(QMessageBox::Cancel);
    question->setDefaultButton(update);
    // The answer is taken from buttonClicked, which the box emits before it
    // closes: a button's own clicked signal reaches us only after the box
    // has finished, when finished() has cleared the pending move already.
    // The pending move is read when the answer comes.
    connect(question, &QMessageBox::buttonClicked, this, [this, update, plain](QAbstractButton *button) {
        // Cancel needs no work here, as finished() drops the pending move.
        if (button != update && button != plain)
            return;
        if (m_linkedFolders && m_linkedFolders->pendingLinkUpdate()) {
            // A copy, because performing the move may change or clear the pending value while it
            // is still being read.
            const LinkedFoldersState::PendingLinkUpdate move = *m_linkedFolders->pendingLinkUpdate();
            m_linkedFolders->performMove(move, button == update);
        }
    });
    m_currentKind = Kind::linkUpdate;
    return question;
}

void SidebarDialogs::finished(Kind kind)
{
    // Cleared before the field is, since clearing the field may signal showNext() straight away,
    // and that would stop at a box still counted as open. If a next box opens that way, the last
    // call below finds it and opens no second one.
    m_current.clear();
    switch (kind) {
    case Kind::linkUpdate:
        // The move may already have been taken off by performMove(), so the field is cleared only
        // if it is still set.
        if (m_linkedFolders && m_linkedFolders->pendingLinkUpdate())
            m_linkedFolders->setPendingLinkUpdate(std::nullopt);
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
