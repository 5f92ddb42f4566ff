/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the file's folder instead
 * when there is no session bus or the call fails.
 */
#include "KelvoState/SystemServices/FileManagerReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kelvo::FileManagerReveal {

namespace {

// Opens the parent folder, not the file: "/home/a/b.txt" opens "/home/a".
void openFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).path()));
}

} // namespace

void reveal(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) } << QString();
    // The watcher must outlive this function, so the application owns it until the answer arrives
    // and the handler deletes it. The handler holds its own copy of the path for the same reason.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *done) {
        if (done->isError())
            openFolder(path);
        done->deleteLater();
    });
}

} // namespace kelvo::FileManagerReveal
