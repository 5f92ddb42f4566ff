#include "KelvoViews/SystemServices/UpdateAlertsModifier.h"

#include "DesignSystem/DSAlert.h"
#include "KelvoState/SystemServices/AppUpdateInfo.h"

#include <QApplication>
#include <QPushButton>

namespace kelvo {

UpdateAlertsModifier::UpdateAlertsModifier(
    UpdateChecker &checker, QWidget *window, QString currentVersion, QObject *parent)
    : QObject(parent)
    , m_checker(checker)
    , m_window(window)
    , m_currentVersion(std::move(currentVersion))
{
    connect(&m_checker, &UpdateChecker::availableUpdateChanged, this, &UpdateAlertsModifier::followOffer);
    connect(&m_checker, &UpdateChecker::manualCheckStatusChanged, this, &UpdateAlertsModifier::followResult);
    // A manual check is asked for in the window the user is in (the
    // settings, or the main window's menu): its outcome answers there.
    connect(&m_checker, &UpdateChecker::isCheckingChanged, this, [this] {
        if (m_checker.isChecking())
            m_requestWindow = QApplication::activeWindow();
    });
    followOffer();
    followResult();
}

UpdateAlertsModifier::~UpdateAlertsModifier()
{
    delete m_offerAlert;
    delete m_resultAlert;
}

QWidget *UpdateAlertsModifier::requestWindow() const
{
    return m_requestWindow && m_requestWindow->isVisible() ? m_requestWindow.data() : m_window.data();
}

QString UpdateAlertsModifier::updateMessage(const AppUpdateInfo &record, const QString &currentVersion)
{
    QString message = QStringLiteral("Kelvo ") + record.version + QStringLiteral(" is available — you have ")
        + currentVersion + u'.';
    if (record.releaseNotes && !record.releaseNotes->isEmpty())
        message += QStringLiteral("\n\n") + *record.releaseNotes;
    return message;
}

QString UpdateAlertsModifier::resultTitle(UpdateChecker::ManualCheckStatus status)
{
    switch (status) {
    case UpdateChecker::ManualCheckStatus::upToDate:
        return tr("You're up to date");
    case UpdateChecker::ManualCheckStatus::failed:
        return tr("Could not check for updates");
    }
    return {};
}

void UpdateAlertsModifier::followOffer()
{
    const std::optional<AppUpdateInfo> &offer = m_checker.availableUpdate();
    if (!offer) {
        // Cleared by a button, another check or the owner: close quietly.
        if (m_offerAlert) {
            m_offerAlert->hide();
            m_offerAlert->deleteLater();
        }
        m_offerAlert.clear();
        return;
    }
    // The service's texts are shown as they are, line breaks and spaces
    // included, never read as markup (the alert shows plain text).
    const QString message = updateMessage(*offer, m_currentVersion);
    if (m_offerAlert) {
        m_offerAlert->setMessage(message);
        return;
    }
    // The launch check runs by itself: its offer may come while the user
    // types. A manual check's offer answers the user's request.
    const bool asked = m_checker.isChecking();
    auto *alert = new DSAlert(tr("Update Available"), message, asked ? requestWindow() : m_window.data());
    alert->setAppearsUnasked(!asked);
    QPushButton *download = alert->addButton(tr("Download"), DSAlert::Role::action);
    QPushButton *skip = alert->addButton(tr("Skip This Version"), DSAlert::Role::action);
    alert->addButton(tr("Later"), DSAlert::Role::cancel);
    connect(alert, &QDialog::finished, this, [this, alert, download, skip] {
        if (alert != m_offerAlert)
            return;
        m_offerAlert.clear();
        alert->deleteLater();
        // "Later", Escape and closing the window all dismiss the offer.
        if (alert->clickedButton() == download)
            m_checker.downloadUpdate();
        else if (alert->clickedButton() == skip)
            m_checker.skipThisVersion();
        else
            m_checker.setAvailableUpdate(std::nullopt);
    });
    m_offerAlert = alert;
    alert->open();
}

void UpdateAlertsModifier::followResult()
{
    const std::optional<UpdateChecker::ManualCheckStatus> &status = m_checker.manualCheckStatus();
    if (!status) {
        if (m_resultAlert) {
            m_resultAlert->hide();
            m_resultAlert->deleteLater();
        }
        m_resultAlert.clear();
        return;
    }
    // A failure says why: no network, or what the service answered.
    const QString message = *status == UpdateChecker::ManualCheckStatus::failed ? m_checker.failureReason() : QString();
    if (m_resultAlert) {
        m_resultAlert->setTitle(resultTitle(*status));
        m_resultAlert->setMessage(message);
        return;
    }
    // The outcome of the user's own request: an ordinary alert that takes
    // the keyboard (Return and Escape are OK) over the window it was asked
    // in.
    auto *alert = new DSAlert(resultTitle(*status), message, requestWindow());
    alert->addButton(tr("OK"), DSAlert::Role::cancel);
    connect(alert, &QDialog::finished, this, [this, alert] {
        if (alert != m_resultAlert)
            return;
        m_resultAlert.clear();
        alert->deleteLater();
        m_checker.setManualCheckStatus(std::nullopt);
    });
    m_resultAlert = alert;
    alert->open();
}

} // namespace kelvo
