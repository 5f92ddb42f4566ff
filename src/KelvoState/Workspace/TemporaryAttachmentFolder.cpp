#include "KelvoState/Workspace/TemporaryAttachmentFolder.h"

#include "PersistenceKit/UuidString.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace kelvo {

namespace {

constexpr QFileDevice::Permissions kPrivateFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes `path` a folder that only this user can enter, or checks that the one
// there is such a folder (a real folder, not a link, owned by this user) and
// closes it to others.
bool ensurePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (!info.exists()) {
        const QFileInfo parent(info.absolutePath());
        if (!parent.isDir() && !QDir().mkpath(parent.absoluteFilePath()))
            return false;
        // mkdir fails when something appeared at the path meanwhile; the
        // checks below then judge what is there.
        QDir().mkdir(path, kPrivateFolder);
    }
    const QFileInfo made(path);
    if (made.isSymLink() || !made.isDir() || made.ownerId() != ::geteuid())
        return false;
    return QFile::setPermissions(path, kPrivateFolder);
}

bool fileHolds(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (file.size() != data.size() || !file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash onDisk(QCryptographicHash::Sha256);
    if (!onDisk.addData(&file))
        return false;
    return onDisk.result() == QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

} // namespace

QString TemporaryAttachmentFolder::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/KelvoAttachments";
}

std::optional<QString> TemporaryAttachmentFolder::write(
    const QString &folder, const QUuid &attachmentID, const QString &fileName, const QByteArray &data)
{
    const QString subfolder = folder + u'/' + uuidString(attachmentID);
    if (!ensurePrivateFolder(folder) || !ensurePrivateFolder(subfolder))
        return std::nullopt;

    const QString path = subfolder + u'/' + fileName;
    const QFileInfo existing(path);
    if (existing.isSymLink() || existing.exists()) {
        if (!existing.isSymLink() && existing.isFile() && fileHolds(path, data))
            return path;
        // A link or a stale copy goes; a folder in the way cannot be removed
        // by QFile::remove and the exclusive create below then fails.
        QFile::remove(path);
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile))
        return std::nullopt;
    if (file.write(data) != data.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

void TemporaryAttachmentFolder::remove(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        QFile::remove(folder);
        return;
    }
    QDir(folder).removeRecursively();
}

} // namespace kelvo
