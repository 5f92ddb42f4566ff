/*
 * Keeps folders and files to their owner by creating them with a narrow mode and passing those
 * already there to tighten(). Failures to create come back as the system's error text, and an
 * empty optional means success. replacementPermissions() changes nothing and only reads the mode.
 */
#include "PersistenceKit/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::PrivateFiles {

namespace {

constexpr mode_t othersBits = S_IRWXG | S_IRWXO;

} // namespace

void tighten(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    // lstat looks at a link itself rather than its target, so a link is left alone here.
    if (::lstat(name.constData(), &status) != 0 || S_ISLNK(status.st_mode) || status.st_uid != ::geteuid())
        return;
    // 07777 drops the file type bits, which chmod does not take: 0755 becomes 0700 and 0640
    // becomes 0600.
    if ((status.st_mode & othersBits) != 0)
        ::chmod(name.constData(), status.st_mode & 07777 & ~othersBits);
}

std::optional<QString> makeFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folders that are missing, outermost first.
    QStringList missing;
    for (QString at = absolute; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        // The root is its own parent, so this ends the walk.
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Made meanwhile by someone else: the check below judges it.
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return qt_error_string(errno);
    }
    // stat follows links: a link to a folder passes this check, and tighten() then leaves it as it
    // is.
    struct stat status = {};
    if (::stat(QFile::encodeName(absolute).constData(), &status) != 0)
        return qt_error_string(errno);
    if (!S_ISDIR(status.st_mode))
        return qt_error_string(ENOTDIR);
    tighten(absolute);
    return std::nullopt;
}

std::optional<QString> makeFile(const QString &path)
{
    // O_EXCL makes the call fail with EEXIST rather than open a file already there, which is how
    // the two cases are told apart.
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno != EEXIST)
        return qt_error_string(errno);
    tighten(path);
    return std::nullopt;
}

QFileDevice::Permissions replacementPermissions(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Group and other bits are not carried over: 0755 yields read, write and execute for the owner
    // alone.
    QFileDevice::Permissions permissions;
    if ((status.st_mode & S_IRUSR) != 0)
        permissions |= QFileDevice::ReadOwner;
    if ((status.st_mode & S_IWUSR) != 0)
        permissions |= QFileDevice::WriteOwner;
    if ((status.st_mode & S_IXUSR) != 0)
        permissions |= QFileDevice::ExeOwner;
    return permissions;
}

} // namespace kelvo::PrivateFiles
