#pragma once

#include "KelvoState/SystemServices/AppUpdateInfo.h"
#include "KelvoState/SystemServices/SemanticVersion.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace kelvo {

class HttpTransport;
class UserDefaults;

// Asks the maker's web service which release is current and offers it when it
// is newer than the running program and runs on this system. The program
// downloads and installs nothing itself: "Download" opens the release's https
// address in the browser.
//
// Checks: checkAutomatically() once at launch (honours the version the user
// skipped, reports nothing when it fails), checkManually() from the menu and
// the settings (ignores the skipped version and always reports: an offer, up
// to date, or failed). A manual check started while another runs joins it
// instead of asking the service again.
//
// The endpoint is "https://kelvo.app/api/app-version" unless the user default
// "settings.api.appVersionURL" holds a URL; a configured URL that is not
// https makes the check fail (it does not fall back to the default).
//
// One instance, made at launch by the shell and handed to whoever checks or
// shows the results; main thread only. The defaults and the transport must
// outlive it.
class UpdateChecker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateChecker)

public:
    enum class ManualCheckStatus {
        upToDate, // the check succeeded and found nothing to offer
        failed, // the check got no record it could read
    };
    Q_ENUM(ManualCheckStatus)

    // What the checker needs of the running program and the desktop.
    struct Environment
    {
        // The program's short version ("0.1.0").
        QString currentVersion;
        SemanticVersion osVersion;
        // Opens an https address in the user's browser.
        std::function<void(const QUrl &)> openURL;

        // The running program, the distribution's release and the desktop's
        // URL handler.
        static Environment standard();
    };

    static inline const QString appVersionURLKey = QStringLiteral("settings.api.appVersionURL");
    static inline const QString skippedVersionKey = QStringLiteral("update.skippedVersion");
    static constexpr std::chrono::milliseconds requestTimeout { 15'000 };
    static QUrl defaultAppVersionURL();

    UpdateChecker(
        UserDefaults &defaults, HttpTransport &transport, Environment environment, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // The release to offer; the update alert is shown while it is set.
    const std::optional<AppUpdateInfo> &availableUpdate() const { return m_availableUpdate; }
    void setAvailableUpdate(const std::optional<AppUpdateInfo> &update);
    // The outcome of a manual check that offered nothing; its alert is shown
    // while it is set.
    const std::optional<ManualCheckStatus> &manualCheckStatus() const { return m_manualCheckStatus; }
    void setManualCheckStatus(const std::optional<ManualCheckStatus> &status);
    // Why the last manual check failed, in words for the user (no network,
    // the service's answer); empty unless the status is failed.
    const QString &failureReason() const { return m_failureReason; }
    // True while a manual check runs.
    bool isChecking() const { return m_isChecking; }

    QCoro::Task<> checkAutomatically();
    QCoro::Task<> checkManually();
    // Opens the offered release's address in the browser, then clears the offer.
    void downloadUpdate();
    // Remembers the offered version as skipped by the launch check, then
    // clears the offer.
    void skipThisVersion();

    // Where the check asks: the configured URL when "settings.api.appVersionURL"
    // holds text that reads as a URL, else the default; none when that is
    // not https.
    std::optional<QUrl> requestURL() const;
    // The record the service answers with; none for every failure (no
    // network, time-out, a status outside 200-299, a body that does not
    // decode, a configured address that is not https).
    QCoro::Task<std::optional<AppUpdateInfo>> fetchUpdateInfo();

Q_SIGNALS:
    void availableUpdateChanged();
    void manualCheckStatusChanged();
    void isCheckingChanged();

private:
    // A record, or why there is none.
    struct Fetched
    {
        std::optional<AppUpdateInfo> record;
        QString failureReason;
    };
    QCoro::Task<Fetched> fetch();
    // Sets the failed status with its reason.
    void fail(const QString &reason);
    void setChecking(bool checking);

    UserDefaults &m_defaults;
    HttpTransport &m_transport;
    Environment m_environment;
    std::optional<AppUpdateInfo> m_availableUpdate;
    std::optional<ManualCheckStatus> m_manualCheckStatus;
    QString m_failureReason;
    bool m_isChecking = false;
};

} // namespace kelvo
