#pragma once

#include "DesignSystem/DSAlert.h"
#include "KelvoState/SystemServices/UpdateChecker.h"

#include <QObject>
#include <QPointer>

namespace kelvo {

struct AppUpdateInfo;

// The two alerts of the update check: "Update Available" while the checker
// offers a release ("Download", "Skip This Version", "Later"), and the result
// of a manual check that offered nothing ("You're up to date", or "Could not
// check for updates" with the reason, with "OK"). Each alert follows its
// property of the checker: it opens when the property is set, closes when it
// is cleared, and clears it when the user dismisses it.
//
// What answers the user's own "Check for Updates…" (its result, or the offer
// it found) is an ordinary alert over the window the check was asked in (the
// settings window, or the main window's menu): it takes the keyboard, and
// Return and Escape answer it. The offer of the launch check comes by itself
// over the main window (DSAlert::setAppearsUnasked).
//
// Made by the shell for the main window; the checker and the window must
// outlive it.
class UpdateAlertsModifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateAlertsModifier)

public:
    // `currentVersion` is the running program's short version, quoted in
    // the offer.
    UpdateAlertsModifier(
        UpdateChecker &checker, QWidget *window, QString currentVersion, QObject *parent = nullptr);
    ~UpdateAlertsModifier() override;

    // "Kelvo 2.1.0 is available — you have 2.0.3." and, when the record has
    // release notes that are not empty, an empty line and the notes as they
    // are.
    static QString updateMessage(const AppUpdateInfo &record, const QString &currentVersion);
    // The result alert's title.
    static QString resultTitle(UpdateChecker::ManualCheckStatus status);

    // The alerts while they are open; null otherwise.
    DSAlert *offerAlert() const { return m_offerAlert; }
    DSAlert *resultAlert() const { return m_resultAlert; }

private:
    void followOffer();
    void followResult();
    // The window the last manual check was asked in, while it is shown; else
    // the main window.
    QWidget *requestWindow() const;

    UpdateChecker &m_checker;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_requestWindow;
    QString m_currentVersion;
    QPointer<DSAlert> m_offerAlert;
    QPointer<DSAlert> m_resultAlert;
};

} // namespace kelvo
