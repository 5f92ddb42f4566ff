#include "FileAccessKit/CoordinatedFile.h"

#include "FileAccessKit/FolderBoundary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kelvo::CoordinatedFile {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CoordinatedFile", text);
}

// One mutex per path while some call uses it. Entries live only as long as a
// call holds or waits for them, so the table stays as small as the number of
// operations in flight.
class PathLocks
{
    struct Entry
    {
        std::mutex mutex;
        int users = 0;
    };

public:
    class Guard
    {
    public:
        Guard(PathLocks &locks, QStringList paths)
            : m_locks(locks)
            , m_paths(std::move(paths))
        {
            std::sort(m_paths.begin(), m_paths.end());
            m_paths.erase(std::unique(m_paths.begin(), m_paths.end()), m_paths.end());
            {
                std::lock_guard tableLock(m_locks.m_mutex);
                for (const QString &path : m_paths) {
                    std::unique_ptr<Entry> &entry = m_locks.m_entries[path];
                    if (!entry)
                        entry = std::make_unique<Entry>();
                    ++entry->users;
                    m_held.push_back(entry.get());
                }
            }
            // Always in path order, so that two moves over the same pair
            // cannot wait for each other.
            for (Entry *entry : m_held)
                entry->mutex.lock();
        }
        ~Guard()
        {
            for (Entry *entry : m_held)
                entry->mutex.unlock();
            std::lock_guard tableLock(m_locks.m_mutex);
            for (const QString &path : std::as_const(m_paths)) {
                auto it = m_locks.m_entries.find(path);
                if (it != m_locks.m_entries.end() && --it->second->users == 0)
                    m_locks.m_entries.erase(it);
            }
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        PathLocks &m_locks;
        QStringList m_paths;
        std::vector<Entry *> m_held;
    };

    static PathLocks &instance()
    {
        static PathLocks locks;
        return locks;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<QString, std::unique_ptr<Entry>> m_entries;
};

// The path an operation acts on: checked against options.within when that is
// set (and then resolved), else the path as given.
FileResult<QString> confined(const QString &path, bool followFinalLink, const Options &options)
{
    if (options.within.isEmpty())
        return path;
    const auto root = FolderBoundary::resolve(options.within, true);
    const auto resolved = FolderBoundary::resolve(path, followFinalLink);
    if (!root || !resolved || !FolderBoundary::contains(*root, *resolved))
        return FileError::refusal(FileError::Kind::outsideFolder, path,
            tr("“%1” lies outside the linked folder “%2”.").arg(path, options.within));
    return *resolved;
}

QString lockKey(const QString &path)
{
    return QDir::cleanPath(path);
}

// Reads the file open as `fd`, which it closes; `path` names it in errors.
// A file larger than maxBytes (when not 0), now or by the time it has been
// read that far, is refused.
FileResult<QByteArray> readOpenFile(int fd, const QString &path, qint64 maxBytes = 0)
{
    const QString what = tr("Could not read “%1”").arg(path);
    if (fd < 0)
        return FileError::fromSystem(errno, path, what);
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    struct stat info;
    if (::fstat(fd, &info) != 0)
        return FileError::fromSystem(errno, path, what);
    if (S_ISDIR(info.st_mode))
        return FileError::fromSystem(EISDIR, path, what);
    if (!S_ISREG(info.st_mode))
        return FileError::refusal(
            FileError::Kind::io, path, tr("Could not read “%1”: it is not a regular file.").arg(path));

    const auto tooLarge = [&] {
        return FileError::refusal(FileError::Kind::tooLarge, path,
            tr("“%1” is larger than %2 bytes.").arg(path, QString::number(maxBytes)));
    };
    if (maxBytes > 0 && info.st_size > maxBytes)
        return tooLarge();

    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return FileError::fromSystem(errno, path, what);
        }
        bytes.append(buffer, qsizetype(count));
        if (maxBytes > 0 && bytes.size() > maxBytes)
            return tooLarge();
    }
    return bytes;
}

FileResult<QByteArray> readBytes(const QString &path, qint64 maxBytes = 0)
{
    // Non-blocking, so that a FIFO in the folder cannot hang the caller;
    // anything but a regular file is refused before it is read.
    return readOpenFile(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path, maxBytes);
}

// Stateless: the bytes are the whole file, so a sequence cut off at the end
// is an error (and U+FFFD), not the start of more input to wait for.
constexpr auto decoderFlags = QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, decoderFlags);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Replaces the file at `target` by `bytes` through a synced temporary file
// renamed over it; `path` is the name the caller gave, for the message.
FileStatus saveAtomically(const QByteArray &bytes, const QString &target, const QString &path)
{
    const QString what = tr("Could not save “%1”").arg(path);
    QSaveFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return FileError::fromSystem(errno, path, what, file.errorString());
    // QSaveFile buffers small writes and commits even when flushing them at
    // commit fails (Qt 6.4), which would replace the file with a truncated
    // one: flush first, and fail on that.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const int error = errno;
        const QString message = file.errorString();
        file.cancelWriting();
        return FileError::fromSystem(error, path, what, message);
    }
    if (!file.commit())
        return FileError::fromSystem(errno, path, what, file.errorString());
    return std::nullopt;
}

} // namespace

FileText decode(const QByteArray &bytes)
{
    // The decoder reports ill-formed input and still gives U+FFFD for it, so
    // one pass serves both readings.
    QStringDecoder decoder(QStringDecoder::Utf8, decoderFlags);
    FileText result;
    result.text = decoder(bytes);
    result.repaired = decoder.hasError();
    return result;
}

FileResult<FileText> read(const QString &path, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    auto bytes = readBytes(target.value(), options.maxBytes);
    if (!bytes)
        return bytes.error();
    return decode(bytes.value());
}

FileResult<FileText> readAt(int folder, const QByteArray &name, const QString &path)
{
    auto bytes = readOpenFile(::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW), path);
    if (!bytes)
        return bytes.error();
    return decode(bytes.value());
}

FileStatus write(const QString &text, const QString &path, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    const QString what = tr("Could not save “%1”").arg(path);

    const QByteArray bytes = text.toUtf8();
    struct stat info;
    const bool exists = ::stat(QFile::encodeName(target.value()).constData(), &info) == 0;
    if (!exists && errno == ENOENT && options.mustExist)
        return FileError::refusal(FileError::Kind::notFound, path,
            tr("“%1” is not there any more: another program moved, renamed or deleted it.").arg(path));
    if (exists) {
        if (S_ISDIR(info.st_mode))
            return FileError::fromSystem(EISDIR, path, what);
        if (S_ISREG(info.st_mode) && (options.expectedContent || !options.replaceUndecodableBytes)) {
            // A file that cannot be read now is left to QSaveFile to fail
            // on; one that another program changed, or one that reads but
            // is not UTF-8, is protected.
            const auto old = readBytes(target.value());
            if (old && options.expectedContent && old.value() != *options.expectedContent
                && old.value() != bytes)
                return FileError::refusal(FileError::Kind::changedOnDisk, path,
                    tr("“%1” was changed by another program.").arg(path));
            if (old && !options.replaceUndecodableBytes && !isValidUtf8(old.value()))
                return FileError::refusal(FileError::Kind::undecodableBytes, path,
                    tr("“%1” contains text that is not UTF-8. Saving it would replace those characters "
                       "with “\uFFFD” for good.")
                        .arg(path));
        }
    }

    return saveAtomically(bytes, target.value(), path);
}

FileResult<QByteArray> readData(const QString &path, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    return readBytes(target.value(), options.maxBytes);
}

FileStatus writeData(const QByteArray &data, const QString &path, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    struct stat info;
    if (::stat(QFile::encodeName(target.value()).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return FileError::fromSystem(EISDIR, path, tr("Could not save “%1”").arg(path));
    return saveAtomically(data, target.value(), path);
}

FileStatus move(const QString &source, const QString &destination, const Options &options)
{
    auto from = confined(source, false, options);
    if (!from)
        return from.error();
    auto to = confined(destination, false, options);
    if (!to)
        return to.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(from.value()), lockKey(to.value()) });
    const QString what = tr("Could not move “%1” to “%2”").arg(source, destination);
    const QByteArray fromBytes = QFile::encodeName(from.value());
    const QByteArray toBytes = QFile::encodeName(to.value());

    if (::renameat2(AT_FDCWD, fromBytes.constData(), AT_FDCWD, toBytes.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    const int error = errno;
    const bool unsupported = error == ENOSYS || error == EOPNOTSUPP
        || (error == EINVAL
            && !FolderBoundary::contains(QDir::cleanPath(from.value()), QDir::cleanPath(to.value())));
    if (!unsupported)
        return FileError::fromSystem(error, source, what);

    // A file system without RENAME_NOREPLACE (some network and FUSE file
    // systems): look before moving. Another program could take the name in
    // the moment between, which the kernel call above rules out.
    if (exists(to.value()))
        return FileError::fromSystem(EEXIST, source, what);
    if (::rename(fromBytes.constData(), toBytes.constData()) != 0)
        return FileError::fromSystem(errno, source, what);
    return std::nullopt;
}

FileStatus trash(const QString &path, const Options &options)
{
    auto target = confined(path, false, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    const QString what = tr("Could not move “%1” to the Trash").arg(path);
    if (!exists(target.value()))
        return FileError::fromSystem(ENOENT, path, what);
    QFile file(target.value());
    errno = 0;
    if (!file.moveToTrash())
        return FileError::fromSystem(errno, path, what, file.errorString());
    return std::nullopt;
}

FileStatus createDirectory(const QString &path, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(target.value()).toStdString()), error);
    if (error)
        return FileError::fromSystem(error.value(), path, tr("Could not create the folder “%1”").arg(path));
    return std::nullopt;
}

} // namespace kelvo::CoordinatedFile
