#pragma once

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QString>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Disks with little room, for the store tests and their child process.

namespace kelvo::test {

// A disk of its own for the folder `path`, holding `bytes`: a tmpfs mounted
// there in a mount namespace of the calling thread's own, which the
// processes that thread starts share. Nothing is mounted where this process
// may not mount (it is not root).
class SmallDisk
{
public:
    SmallDisk(const QString &path, qint64 bytes)
        : m_path(QFile::encodeName(path))
    {
        static const bool ownNamespace = ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ownNamespace
            && ::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// The bytes this user may still write on the disk of `path`.
inline qint64 freeBytes(const QString &path)
{
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(path).constData(), &disk) != 0)
        return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

// Fills the disk of the folder `folder` with a file there until `free`
// bytes are left.
inline bool leaveFree(const QString &folder, qint64 free)
{
    const qint64 fill = freeBytes(folder) - free;
    if (fill < 0)
        return false;
    if (fill == 0)
        return true;
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
        O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const bool filled = fd >= 0 && ::posix_fallocate(fd, 0, fill) == 0;
    if (fd >= 0)
        ::close(fd);
    return filled;
}

// What the files in `folder` and the folders in it take of a disk, in
// pages of 4 KB, each file once (a file linked under two names takes its
// room once).
inline qint64 folderUsage(const QString &folder)
{
    const auto inPages = [](qint64 bytes) { return (bytes + 4095) / 4096 * 4096; };
    qint64 used = 0;
    QSet<quint64> seen;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        struct stat status = {};
        if (::lstat(QFile::encodeName(files.next()).constData(), &status) != 0 || !S_ISREG(status.st_mode)
            || seen.contains(quint64(status.st_ino)))
            continue;
        seen.insert(quint64(status.st_ino));
        used += inPages(status.st_size);
    }
    return used;
}

} // namespace kelvo::test
