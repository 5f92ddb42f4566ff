#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace kelvo {

// The desktop's notification server as the tests play it: it owns
// org.freedesktop.Notifications on a connection of its own to the test's
// private session bus, records every Notify and lets the test click.
class FakeNotificationServer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString appName;
        uint replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    QStringList capabilities { QStringLiteral("actions"), QStringLiteral("body") };
    QList<Notification> notifications;
    QList<uint> closeRequests; // the ids CloseNotification was asked for, in order
    int capabilityQueries = 0;

    FakeNotificationServer()
        : m_bus(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
    }

    bool isRegistered() const { return m_registered; }

    // The user clicks notification `id` (the number Notify answered).
    // A server that hands out activation tokens sends one just before the
    // action.
    void click(uint id, const QString &action = QStringLiteral("default"), const QString &activationToken = {})
    {
        if (!activationToken.isEmpty())
            Q_EMIT ActivationToken(id, activationToken);
        Q_EMIT ActionInvoked(id, action);
    }
    void close(uint id) { Q_EMIT NotificationClosed(id, 2); }

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        ++capabilityQueries;
        return capabilities;
    }

    uint Notify(const QString &appName, uint replacesID, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        notifications.append({ appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout });
        return uint(notifications.size()) + 100;
    }

    void CloseNotification(uint id)
    {
        closeRequests.append(id);
        Q_EMIT NotificationClosed(id, 3);
    }

    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("Kelvo tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action_key);
    void NotificationClosed(uint id, uint reason);
    void ActivationToken(uint id, const QString &activation_token);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace kelvo
