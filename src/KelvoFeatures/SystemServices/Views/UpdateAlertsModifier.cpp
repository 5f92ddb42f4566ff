/*
 * Shows the update checker's state as two window-modal message boxes, one for an offered update
 * and one for the outcome of a manual check. The checker holds the state: on each change signal
 * followOffer or followResult reads the value again and opens, rewrites or closes its alert. The
 * user's answer travels the other way, from the alert's finished signal into the checker, which
 * may signal back here.
 */
#include "KelvoFeatures/SystemServices/Views/UpdateAlertsModifier.h"

#include "KelvoFeatures/SystemServices/AppUpdateInfo.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace kelvo {

namespace {

// The alert's title in bold above its message, as desktops set alerts.
void setTitle(QMessageBox *alert, const QString &title)
{
    // Rich text is needed for the bold tag, so the title itself has to be escaped or a "<" in it
    // would be read as markup.
    alert->setTextFormat(Qt::RichText);
    alert->setText(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>"));
}

// Keeps a short message from wrapping after a few words.
void setMinimumTextWidth(QMessageBox *alert, int width)
{
    // QMessageBox lays out its parts in a grid. A spacer without height, spanning all columns of a
    // new last row, forces the columns together to at least `width`; with any other layout nothing
    // changes.
    if (auto *grid = qobject_cast<QGridLayout *>(alert->layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
            0, 1, grid->columnCount());
    }
}

} // namespace

UpdateAlertsModifier::UpdateAlertsModifier(
    UpdateChecker &checker, QWidget *window, QString currentVersion, QObject *parent)
    : QObject(parent)
    , m_checker(checker)
    , m_window(window)
    , m_currentVersion(std::move(currentVersion))
{
    // The signals report later changes only, so the two direct calls below show an offer or a
    // result that was already set.
    connect(&m_checker, &UpdateChecker::availableUpdateChanged, this, &UpdateAlertsModifier::followOffer);
    connect(&m_checker, &UpdateChecker::manualCheckStatusChanged, this, &UpdateAlertsModifier::followResult);
    followOffer();
    followResult();
}

UpdateAlertsModifier::~UpdateAlertsModifier()
{
    // The alerts are children of the window, not of this object, and would otherwise outlive it.
    // If the window went first, the guarded pointers are null and the deletes do nothing.
    delete m_offerAlert;
    delete m_resultAlert;
}

// Plain text, which followOffer escapes. Version 2.1 offered to a user of 2.0 gives "Kelvo 2.1 is
// available — you have 2.0."; release notes follow after a blank line, and missing or empty ones
// add nothing.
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
    // Without a default case, compilers can warn when a status is added that has no title here.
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
        if (m_offerAlert)
            m_offerAlert->deleteLater();
        // Cleared at once although the deletion waits for the event loop: an offer arriving in
        // between gets a new alert, and a late finished signal from the old one fails the
        // comparison in its handler.
        m_offerAlert.clear();
        return;
    }
    // The service's texts are shown as they are, line breaks and spaces
    // included, never read as markup.
    const QString message = QStringLiteral("<p style=\"white-space:pre-wrap\">")
        + updateMessage(*offer, m_currentVersion).toHtmlEscaped() + QStringLiteral("</p>");
    // A changed offer rewrites the open alert, so a second one never stacks on top of it.
    if (m_offerAlert) {
        m_offerAlert->setInformativeText(message);
        return;
    }
    auto *alert = new QMessageBox(m_window);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(tr("Update Available"));
    setTitle(alert, tr("Update Available"));
    alert->setInformativeText(message);
    setMinimumTextWidth(alert, 380);
    QPushButton *download = alert->addButton(tr("Download"), QMessageBox::AcceptRole);
    QPushButton *skip = alert->addButton(tr("Skip This Version"), QMessageBox::ActionRole);
    QPushButton *later = alert->addButton(tr("Later"), QMessageBox::RejectRole);
    alert->setDefaultButton(download);
    alert->setEscapeButton(later);
    connect(alert, &QMessageBox::finished, this, [this, alert, download, skip] {
        if (alert != m_offerAlert)
            return;
        // Forgotten before the checker is told, because its change signal can re-enter
        // followOffer, which must not find the alert that has just been answered.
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
    // open() returns at once, unlike exec(); the answer arrives in the handler above, which
    // compares against the member set just before.
    alert->open();
}

void UpdateAlertsModifier::followResult()
{
    const std::optional<UpdateChecker::ManualCheckStatus> &status = m_checker.manualCheckStatus();
    if (!status) {
        if (m_resultAlert)
            m_resultAlert->deleteLater();
        m_resultAlert.clear();
        return;
    }
    if (m_resultAlert) {
        setTitle(m_resultAlert, resultTitle(*status));
        return;
    }
    auto *alert = new QMessageBox(m_window);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(*status == UpdateChecker::ManualCheckStatus::failed ? QMessageBox::Warning
                                                                       : QMessageBox::Information);
    alert->setWindowTitle(resultTitle(*status));
    setTitle(alert, resultTitle(*status));
    // The single button is also the default and the escape button, so Enter, Escape and closing
    // the window all acknowledge the result.
    QPushButton *ok = alert->addButton(tr("OK"), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (alert != m_resultAlert)
            return;
        m_resultAlert.clear();
        alert->deleteLater();
        // Acknowledging resets the status, so a later followResult does not bring the same result
        // up again.
        m_checker.setManualCheckStatus(std::nullopt);
    });
    m_resultAlert = alert;
    alert->open();
}

} // namespace kelvo
