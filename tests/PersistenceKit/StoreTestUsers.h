#pragma once

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// The store tests' child processes as another user, where the tests run as
// root, and the files they leave.

namespace kelvo::test {

// Starts `process` as the user nobody when the tests run as root, so that
// file permissions hold for it.
inline void runAsNobody(QProcess &process)
{
    process.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            const gid_t nobodyGroup = 65534;
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
                ::_exit(90);
        }
    });
}

// Gives the folder `path`, and every file in it, to the user nobody when
// the tests run as root, so that the permissions a test sets hold for the
// owner (runAsNobody()).
inline bool giveToNobody(const QString &path)
{
    if (::geteuid() != 0)
        return true;
    const uid_t nobody = 65534;
    const gid_t nobodyGroup = 65534;
    bool given = ::chown(QFile::encodeName(path).constData(), nobody, nobodyGroup) == 0;
    for (const QString &name : QDir(path).entryList(QDir::Files | QDir::Hidden))
        given = ::chown(QFile::encodeName(path + u'/' + name).constData(), nobody, nobodyGroup) == 0 && given;
    return given;
}

inline bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Each file of a folder with a hash of its bytes.
inline QMap<QString, QByteArray> folderHashes(const QString &folder)
{
    QMap<QString, QByteArray> hashes;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder + u'/' + name);
        hashes.insert(name,
            file.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                : QByteArray("unreadable"));
    }
    return hashes;
}

// Each file of a folder with the time it was last written.
inline QMap<QString, QDateTime> folderTimes(const QString &folder)
{
    QMap<QString, QDateTime> times;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        times.insert(name, QFileInfo(folder + u'/' + name).lastModified());
    return times;
}

// The data folder "Kelvo" in `dir`, which the user nobody can reach
// (runAsNobody()).
inline QString dataFolderIn(const QTemporaryDir &dir)
{
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ExeGroup);
    return dir.filePath(QStringLiteral("Kelvo"));
}

} // namespace kelvo::test
