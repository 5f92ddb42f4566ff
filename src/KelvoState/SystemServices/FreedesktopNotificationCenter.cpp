/*
 * Keeps notification requests until their time comes, hands them to the desktop's notification
 * server over D-Bus and passes the user's clicks on. A request waits in m_pending under its own
 * identifier; one shared timer, set by arm(), leads to deliverDue(), which takes due requests out
 * and starts show() for each. Once the server has answered with an id, the request sits in m_shown
 * under that id, which is how the server's later signals are matched to it. Code that changes
 * m_pending must call arm() afterwards, or the timer keeps following the old set.
 */
#include "KelvoState/SystemServices/FreedesktopNotificationCenter.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>

namespace kelvo {

FreedesktopNotificationCenter::FreedesktopNotificationCenter(
    QDBusConnection bus, Identity identity, ServiceClock &clock, QObject *parent)
    : NotificationCenter(parent)
    , m_bus(std::move(bus))
    , m_identity(std::move(identity))
    , m_clock(clock)
{
    // Naming the service makes QtDBus accept the signals only from the
    // current owner of the server's name, not from any peer on the bus.
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
        SLOT(actionInvoked(uint, QString)));
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
        SLOT(notificationClosed(uint, uint)));
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActivationToken"), this,
        SLOT(activationTokenReceived(uint, QString)));
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter()
{
    m_bus.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
        SLOT(actionInvoked(uint, QString)));
    m_bus.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
        SLOT(notificationClosed(uint, uint)));
    m_bus.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActivationToken"), this,
        SLOT(activationTokenReceived(uint, QString)));
}

QCoro::Task<std::optional<QStringList>> FreedesktopNotificationCenter::capabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, objectPath, interfaceName, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await m_bus.asyncCall(call);
    // An error reply or a reply without arguments counts as no server. An empty capability list is
    // still an answer, so authorizationStatus() reports authorized for it.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply.arguments().constFirst().toStringList();
}

QCoro::Task<NotificationAuthorization> FreedesktopNotificationCenter::authorizationStatus()
{
    const std::optional<QStringList> answered = co_await capabilities();
    co_return answered ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
}

QCoro::Task<bool> FreedesktopNotificationCenter::requestAuthorization()
{
    co_return co_await authorizationStatus() == NotificationAuthorization::authorized;
}

QCoro::Task<QList<NotificationRequest>> FreedesktopNotificationCenter::pendingRequests()
{
    co_return m_pending.values();
}

void FreedesktopNotificationCenter::removePendingRequests(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers)
        m_pending.remove(identifier);
    // The removed request may have been the earliest, so the timer is set again for what is left.
    arm();
}

QCoro::Task<bool> FreedesktopNotificationCenter::add(NotificationRequest request)
{
    if (!request.triggerDate.isValid())
        co_return false;
    // A request whose identifier is already waiting replaces the earlier one, so each identifier
    // fires once at most per add().
    m_pending.insert(request.identifier, std::move(request));
    arm();
    co_return true;
}

QCoro::Task<QList<NotificationRequest>> FreedesktopNotificationCenter::deliveredNotifications()
{
    co_return m_shown.values();
}

void FreedesktopNotificationCenter::removeDeliveredNotifications(const QStringList &identifiers)
{
    // m_shown is keyed by the server's id, so the identifiers are found by walking all entries; if
    // several shown notifications share an identifier, each of them is closed.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!identifiers.contains(it->identifier)) {
            ++it;
            continue;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            serviceName, objectPath, interfaceName, QStringLiteral("CloseNotification"));
        call.setArguments({ it.key() });
        // Nothing to do with the answer: a notification the user closed
        // meanwhile is an error the server may report.
        m_bus.send(call);
        it = m_shown.erase(it);
    }
}

// Sets the single timer for the earliest waiting request, replacing the former timer, or drops it
// when nothing waits.
void FreedesktopNotificationCenter::arm()
{
    std::optional<QDateTime> earliest;
    for (const NotificationRequest &request : std::as_const(m_pending)) {
        if (!earliest || request.triggerDate < *earliest)
            earliest = request.triggerDate;
    }
    if (!earliest) {
        m_timer.reset();
        return;
    }
    // An overdue request gives a negative wait, which is raised to 0. A request 150 seconds away
    // gives waits of 60, 60 and 30 seconds: the first two wake-ups find nothing due and only arm
    // the timer again.
    const auto wait = std::chrono::milliseconds(m_clock.now().msecsTo(*earliest));
    m_timer = m_clock.callAfter(
        std::clamp(wait, std::chrono::milliseconds(0), longestWait), [this] { deliverDue(); });
}

void FreedesktopNotificationCenter::deliverDue()
{
    // Read once, so that all requests in this pass are measured against the same moment.
    const QDateTime now = m_clock.now();
    QList<NotificationRequest> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->triggerDate <= now) {
            due.append(std::move(*it));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // The hash has no order of its own; sorting starts the notifications from the oldest date to
    // the newest when several are due at once.
    std::sort(due.begin(), due.end(), [](const NotificationRequest &a, const NotificationRequest &b) {
        return a.triggerDate < b.triggerDate;
    });
    // The task is not awaited: show() runs up to its first await and goes on by itself later. It
    // takes the request by value because the list here is gone by then.
    for (NotificationRequest &request : due)
        show(std::move(request));
    arm();
}

QCoro::Task<> FreedesktopNotificationCenter::show(NotificationRequest request)
{
    // The centre can be destroyed during either await below, so members may be touched only after
    // checking this pointer again.
    QPointer<FreedesktopNotificationCenter> self(this);
    const std::optional<QStringList> serverCapabilities = co_await capabilities();
    // With no server the request ends here; deliverDue() has already taken it out of m_pending,
    // and it is not put back.
    if (!self || !serverCapabilities)
        co_return;
    // Servers with "body-markup" read the body as a subset of HTML: a list
    // named "R&D <2025>" must not turn into markup.
    const QString body = serverCapabilities->contains(QStringLiteral("body-markup"))
        ? request.body.toHtmlEscaped()
        : request.body;
    QDBusMessage call
        = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // The desktop's sound for a new message: servers play none of their own.
    const QVariantMap hints {
        { QStringLiteral("desktop-entry"), m_identity.desktopEntry },
        { QStringLiteral("sound-name"), QStringLiteral("message-new-instant") },
    };
    // Notify fixes both the order and the D-Bus types of its arguments, hence the explicit uint
    // and qint32. An id of 0 asks for a new notification instead of replacing one, and -1 leaves
    // the display time to the server. Actions are listed in pairs, the key first and then its
    // label.
    call.setArguments({ m_identity.applicationName, uint(0), m_identity.iconName, request.title, body,
        QStringList { defaultAction, tr("Open") }, hints, qint32(-1) });
    const QDBusMessage reply = co_await m_bus.asyncCall(call);
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return;
    m_shown.insert(reply.arguments().constFirst().toUInt(), std::move(request));
}

void FreedesktopNotificationCenter::actionInvoked(uint notificationID, const QString &actionKey)
{
    const auto found = m_shown.constFind(notificationID);
    if (found == m_shown.cend())
        return;
    // take() removes the token along with reading it, so it serves one response; without a token
    // the response gets an empty string. The notification itself stays in m_shown until it is
    // closed.
    Q_EMIT responseReceived(
        { found->identifier, actionKey, found->userInfo, m_activationTokens.take(notificationID) });
}

void FreedesktopNotificationCenter::activationTokenReceived(uint notificationID, const QString &token)
{
    // Ids that are not in m_shown are ignored, so no tokens pile up for notifications of other
    // programs.
    if (m_shown.contains(notificationID))
        m_activationTokens.insert(notificationID, token);
}

// Removing an unknown id from either hash does nothing, so this may also run for a notification
// that removeDeliveredNotifications() has already forgotten.
void FreedesktopNotificationCenter::notificationClosed(uint notificationID, uint reason)
{
    Q_UNUSED(reason)
    m_shown.remove(notificationID);
    m_activationTokens.remove(notificationID);
}

} // namespace kelvo
