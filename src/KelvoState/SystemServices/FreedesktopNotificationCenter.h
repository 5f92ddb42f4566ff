#pragma once

#include "KelvoState/SystemServices/NotificationCenter.h"
#include "KelvoState/SystemServices/ServiceClock.h"

#include <QDBusConnection>
#include <QHash>
#include <memory>

namespace kelvo {

// The notification centre of a Linux desktop: the desktop's notification
// server (org.freedesktop.Notifications on the session bus) shows the
// notifications, and this object keeps the requests that wait for their time
// itself and hands each to the server when it comes. The requests live only
// in this process: a reminder whose time comes while the program is not
// running is not shown.
//
// - Permission: there is no permission prompt on Linux. The centre counts as
//   authorised while the server answers (GetCapabilities), as denied when
//   none does; it never reports notDetermined.
// - A notification carries the action "default" (labelled "Open"), so that a
//   click on it reports back, the "desktop-entry" hint so that the server
//   shows the program's name and icon, and the sound "message-new-instant". The body is escaped for servers that
//   read markup in it (the "body-markup" capability).
// - ActionInvoked for one of the notifications shown by this centre becomes
//   responseReceived; signals are taken only from the owner of the server's
//   name. The ActivationToken signal that a server sends just before
//   ActionInvoked gives the response its activationToken, so that the
//   program may bring its window forward (servers without it give none).
// - A notification counts as delivered from the server's answer to Notify
//   until NotificationClosed, or until the program closes it.
//
// Main thread only; the clock must outlive the centre.
class FreedesktopNotificationCenter final : public NotificationCenter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotificationCenter)

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString defaultAction = QStringLiteral("default");

    // How the program names itself to the server: its name, its icon (a theme
    // icon name or a file path) and its desktop entry id without ".desktop".
    struct Identity
    {
        QString applicationName;
        QString iconName;
        QString desktopEntry;
    };

    FreedesktopNotificationCenter(
        QDBusConnection bus, Identity identity, ServiceClock &clock, QObject *parent = nullptr);
    ~FreedesktopNotificationCenter() override;

    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<QList<NotificationRequest>> pendingRequests() override;
    void removePendingRequests(const QStringList &identifiers) override;
    // False for a request without a valid trigger date.
    QCoro::Task<bool> add(NotificationRequest request) override;
    QCoro::Task<QList<NotificationRequest>> deliveredNotifications() override;
    // Asks the server to close them (CloseNotification) and forgets them.
    void removeDeliveredNotifications(const QStringList &identifiers) override;

    // The longest the centre sleeps before it looks at the clock again, so
    // that a suspended computer or a changed clock delays a reminder by a
    // minute at most.
    static constexpr std::chrono::milliseconds longestWait { 60'000 };

private Q_SLOTS:
    // Connected by name: QtDBus delivers signals only to slots.
    void actionInvoked(uint notificationID, const QString &actionKey);
    void activationTokenReceived(uint notificationID, const QString &token);
    void notificationClosed(uint notificationID, uint reason);

private:
    // The server's capabilities; none when no server answers.
    QCoro::Task<std::optional<QStringList>> capabilities();
    void deliverDue();
    void arm();
    QCoro::Task<> show(NotificationRequest request);

    QDBusConnection m_bus;
    Identity m_identity;
    ServiceClock &m_clock;
    QHash<QString, NotificationRequest> m_pending;
    // The notifications the server shows now, by the server's id.
    QHash<uint, NotificationRequest> m_shown;
    // The token given for a shown notification, until its action comes.
    QHash<uint, QString> m_activationTokens;
    std::unique_ptr<ServiceClock::Timer> m_timer;
};

} // namespace kelvo
