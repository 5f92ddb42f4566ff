#include "KelvoFeatures/Sidebar/Views/SidebarDialogs.h"

#include "KelvoFeatures/Workspace/WorkspaceState.h"

#include <QMessageBox>

namespace kelvo {

SidebarDialogs::SidebarDialogs(WorkspaceState &workspace, QWidget *host)
    : QObject(host)
    , m_workspace(workspace)
    , m_host(host)
{
    connect(&workspace, &WorkspaceState::lastErrorMessageChanged, this, &SidebarDialogs::showNext);
    showNext();
}

QMessageBox *SidebarDialogs::currentAlert() const
{
    return m_alert;
}

void SidebarDialogs::showNext()
{
    const std::optional<QString> &message = m_workspace.lastErrorMessage();
    if (m_alert) {
        // The alert on screen follows its error; a cleared error closes it.
        if (message)
            m_alert->setInformativeText(*message);
        else
            m_alert->close();
        return;
    }
    if (!message)
        return;
    // The title in the window's title and as the alert's first line (many
    // desktops show no title on a window-modal dialog); the error as it is.
    const QString title = tr("Something went wrong");
    auto *alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, m_host->window());
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(*message);
    alert->addButton(tr("OK"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this] {
        m_alert.clear();
        if (m_workspace.lastErrorMessage())
            m_workspace.setLastErrorMessage(std::nullopt);
    });
    m_alert = alert;
    alert->open();
}

} // namespace kelvo
