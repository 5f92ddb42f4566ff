#pragma once

#include <QDBusConnection>
#include <QString>

namespace kelvo {

// The count on the program's launcher icon, as docks and task bars of Linux
// desktops read it: the signal com.canonical.Unity.LauncherEntry.Update with
// the program's desktop entry ("application://<id>.desktop") and the
// properties "count" (64-bit) and "count-visible". Desktops without such a
// dock ignore the signal.
class LauncherBadge
{
public:
    static inline const QString interfaceName = QStringLiteral("com.canonical.Unity.LauncherEntry");

    // `desktopEntry` is the desktop file's id without ".desktop".
    LauncherBadge(QDBusConnection bus, const QString &desktopEntry);

    // "application://<id>.desktop".
    const QString &applicationURI() const { return m_applicationURI; }
    // Shows the label's number on the icon; an empty label, or one that is no
    // count above zero, removes the badge. False when the signal could not
    // be sent.
    bool setLabel(const QString &label);

private:
    QDBusConnection m_bus;
    QString m_applicationURI;
    QString m_objectPath;
};

} // namespace kelvo
