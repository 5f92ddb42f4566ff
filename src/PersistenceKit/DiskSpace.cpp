/*
 * Answers questions about disk room through direct POSIX calls and keeps no state of its own. A
 * failed trial write in writeError gives an errno value, which isFull classifies and fullDiskError
 * puts into the message for the user.
 */
#include "PersistenceKit/DiskSpace.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kelvo::DiskSpace {

std::optional<qint64> freeBytes(const QString &path)
{
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(path).constData(), &disk) != 0)
        return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes that an unprivileged user may take, so 1000 blocks
    // of 4096 give 4096000. Widening both before multiplying keeps the product in 64 bits.
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

bool leavesRoom(std::optional<qint64> free, qint64 needed)
{
    // For 800 needed bytes, 900 must be free. The division drops the remainder, so fewer than 8
    // bytes add no margin.
    return !free || *free >= needed + needed / 8;
}

bool sameDisk(const QString &a, const QString &b)
{
    struct stat first = {};
    struct stat second = {};
    // A path that cannot be examined gives false, the same answer as two different disks.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev;
}

QString sqliteTemporaryFolder()
{
    // SQLite's order: the folder the program set, the two environment
    // variables, then fixed folders; the first folder it may write to.
    QList<QByteArray> candidates;
    if (sqlite3_temp_directory)
        candidates << QByteArray(sqlite3_temp_directory);
    for (const char *variable : { "SQLITE_TMPDIR", "TMPDIR" }) {
        if (const char *value = std::getenv(variable))
            candidates << QByteArray(value);
    }
    candidates << "/var/tmp"
               << "/usr/tmp"
               << "/tmp";
    for (const QByteArray &folder : std::as_const(candidates)) {
        struct stat status = {};
        // Creating a file in a folder takes both write and search permission, hence the two flags.
        if (!folder.isEmpty() && ::stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode)
            && ::access(folder.constData(), W_OK | X_OK) == 0)
            return QFile::decodeName(folder);
    }
    return QStringLiteral(".");
}

int writeError(const QString &folder)
{
    // mkostemp overwrites the six X characters in this buffer, which therefore holds the real name
    // for unlink.
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    const QByteArray bytes(64, '\n');
    // Kept apart from errno, which close and unlink may change before the return.
    int error = 0;
    if (::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
        error = errno != 0 ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(name.constData());
    return error;
}

QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

bool isFull(int error)
{
    // A used-up quota counts as full even if the disk itself has room.
    return error == ENOSPC || error == EDQUOT;
}

StoreError fullDiskError(const QString &folder, int error)
{
    return StoreError { StoreError::Kind::diskFull,
        QStringLiteral(
            "The disk that holds the Kelvo data store in %1 is full: the store cannot be opened (%2)")
            .arg(folder, qt_error_string(error)) };
}

} // namespace kelvo::DiskSpace
