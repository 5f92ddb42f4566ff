#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace kelvo {

// Whether the program may show notifications.
enum class NotificationAuthorization { notDetermined, denied, authorized, provisional, ephemeral };

// A notification waiting for its time: once `triggerDate` has come, the
// centre shows `title` and `body` (an empty body shows none). `userInfo`
// travels with the notification and comes back when the user clicks it.
// Adding a request with the identifier of a pending one replaces it.
struct NotificationRequest
{
    QString identifier;
    QString title;
    QString body;
    QVariantMap userInfo;
    QDateTime triggerDate;

    friend bool operator==(const NotificationRequest &, const NotificationRequest &) = default;
};

// The user clicked a notification (or one of its actions).
struct NotificationResponse
{
    QString requestIdentifier;
    QString actionIdentifier;
    QVariantMap userInfo;
    // What lets the program take the focus for the click (on Wayland an
    // xdg-activation token, on X11 a startup id), when the desktop gave one.
    QString activationToken;
};

// The desktop's notification service as the program's logic needs it: it
// keeps requests until their time and shows them then, and it reports clicks
// through responseReceived(). Tests implement it in memory.
//
// Main thread only. The tasks complete on the main thread; a caller that may
// be destroyed while one waits must not touch itself after the wait without
// checking.
class NotificationCenter : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationCenter)

public:
    using QObject::QObject;
    ~NotificationCenter() override;

    virtual QCoro::Task<NotificationAuthorization> authorizationStatus() = 0;
    // Asks for alerts with sound. False when refused or when asking failed.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // The requests whose time has not come, in no particular order.
    virtual QCoro::Task<QList<NotificationRequest>> pendingRequests() = 0;
    // Drops the pending requests with these identifiers; others stay.
    virtual void removePendingRequests(const QStringList &identifiers) = 0;
    // False when the request could not be added; nothing is pending for it then.
    virtual QCoro::Task<bool> add(NotificationRequest request) = 0;
    // The requests shown now and not closed since, in no particular order.
    virtual QCoro::Task<QList<NotificationRequest>> deliveredNotifications() = 0;
    // Takes the shown notifications of these identifiers off the screen;
    // others stay.
    virtual void removeDeliveredNotifications(const QStringList &identifiers) = 0;

Q_SIGNALS:
    void responseReceived(const kelvo::NotificationResponse &response);
};

} // namespace kelvo

Q_DECLARE_METATYPE(kelvo::NotificationResponse)
