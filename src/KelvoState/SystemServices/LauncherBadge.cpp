#include "KelvoState/SystemServices/LauncherBadge.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace kelvo {

LauncherBadge::LauncherBadge(QDBusConnection bus, const QString &desktopEntry)
    : m_bus(std::move(bus))
    , m_applicationURI(QStringLiteral("application://") + desktopEntry + QStringLiteral(".desktop"))
{
    // Docks match the signal by its application URI, not by its path; the
    // path only has to be valid, so it takes the id with its dots replaced.
    QString pathElement = desktopEntry;
    for (QChar &c : pathElement) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = u'_';
    }
    if (pathElement.isEmpty())
        pathElement = QStringLiteral("_");
    m_objectPath = QStringLiteral("/com/canonical/unity/launcherentry/") + pathElement;
}

bool LauncherBadge::setLabel(const QString &label)
{
    bool isNumber = false;
    const qint64 count = label.toLongLong(&isNumber);
    const bool visible = isNumber && count > 0;
    QDBusMessage signal = QDBusMessage::createSignal(m_objectPath, interfaceName, QStringLiteral("Update"));
    const QVariantMap properties {
        { QStringLiteral("count"), visible ? count : qint64(0) },
        { QStringLiteral("count-visible"), visible },
    };
    signal.setArguments({ m_applicationURI, properties });
    return m_bus.send(signal);
}

} // namespace kelvo
