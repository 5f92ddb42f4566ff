#include "FileAccessKit/CoordinatedFile.h"

#include "FileAccessKit/FolderBoundary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kelvo::CoordinatedFile {

namespace {

// The most one read asks for. A read of many megabytes is one call the
// kernel copies through without a break, and a thread sharing the core (the
// window's) waits for all of it.
constexpr qsizetype kReadPiece = qsizetype(1) << 20;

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

// Closes a file descriptor when it goes.
struct Closer
{
    int fd;
    ~Closer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The refusal of a file larger than a reader can take.
FileError tooLarge(const QString &path, qint64 maxBytes)
{
    return FileError::refusal(FileError::Kind::tooLarge, path,
        tr("“%1” is larger than %2 bytes.").arg(path, QString::number(maxBytes)));
}

// What every read checks of the file open as `fd` before it reads: a
// regular file, no larger than maxBytes (when not 0). Its size, or the error.
FileResult<qint64> readableSize(int fd, const QString &path, qint64 maxBytes)
{
    const QString what = tr("Could not read “%1”").arg(path);
    if (fd < 0)
        return FileError::fromSystem(errno, path, what);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return FileError::fromSystem(errno, path, what);
    if (S_ISDIR(info.st_mode))
        return FileError::fromSystem(EISDIR, path, what);
    if (!S_ISREG(info.st_mode))
        return FileError::refusal(
            FileError::Kind::io, path, tr("Could not read “%1”: it is not a regular file.").arg(path));
    if (maxBytes > 0 && info.st_size > maxBytes)
        return tooLarge(path, maxBytes);
    return qint64(info.st_size);
}

Stamp stampOf(const struct stat &info)
{
    const auto ns = [](const timespec &time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return { quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), ns(info.st_mtim),
        ns(info.st_ctim) };
}

// A digest of bytes fed in parts of any size, for telling whether a file
// still holds what was read from it or written to it: two chains of the
// system's fast hash over blocks of a megabyte, 128 bits. It is never
// stored or compared outside this process, and it guards against
// accidental changes (another program's edit), not against forgery: a
// cryptographic digest would cost a long file some tens of milliseconds of
// a core at every save, beside the typing.
class Digest
{
public:
    void addData(QByteArrayView part)
    {
        while (!part.isEmpty()) {
            if (m_pending.isEmpty() && part.size() >= kBlock) {
                block(part.first(kBlock));
                part = part.sliced(kBlock);
                continue;
            }
            const qsizetype taken = std::min(part.size(), kBlock - m_pending.size());
            m_pending += part.first(taken);
            part = part.sliced(taken);
            if (m_pending.size() == kBlock) {
                block(m_pending);
                m_pending.clear();
            }
        }
    }
    QByteArray result()
    {
        if (!m_pending.isEmpty())
            block(m_pending);
        m_pending.clear();
        QByteArray digest(2 * sizeof(std::size_t), Qt::Uninitialized);
        std::memcpy(digest.data(), &m_first, sizeof m_first);
        std::memcpy(digest.data() + sizeof m_first, &m_second, sizeof m_second);
        return digest;
    }
    static QByteArray of(QByteArrayView bytes)
    {
        Digest digest;
        digest.addData(bytes);
        return digest.result();
    }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 20;
    // A seed of 0 would choose a slower hash; each block's seed carries the
    // chain so far.
    void block(QByteArrayView bytes)
    {
        m_first = qHashBits(bytes.data(), std::size_t(bytes.size()), m_first | 1);
        m_second = qHashBits(bytes.data(), std::size_t(bytes.size()), (m_second ^ 0x9E3779B97F4A7C15u) | 1);
    }
    QByteArray m_pending;
    std::size_t m_first = 0x243F6A8885A308D3u;
    std::size_t m_second = 0x13198A2E03707344u;
};

// Reads the file open as `fd`, which it closes; `path` names it in errors.
// A file larger than maxBytes (when not 0), now or by the time it has been
// read that far, is refused. With `upTo` (not negative), no more than one
// byte past it is read (which tells whether the file goes on). `stamp`, when
// given, takes the file's stamp once it is read.
FileResult<QByteArray> readOpenFile(
    int fd, const QString &path, qint64 maxBytes = 0, qint64 upTo = -1, Stamp *stamp = nullptr)
{
    const Closer closer { fd };
    const FileResult<qint64> fileSize = readableSize(fd, path, maxBytes);
    if (!fileSize)
        return fileSize.error();
    const QString what = tr("Could not read “%1”").arg(path);

    // Read straight into the bytes, the size the file has now and more as
    // long as it grows.
    const qint64 limit = upTo < 0 ? std::numeric_limits<qint64>::max() : upTo + 1;
    QByteArray bytes(qsizetype(std::min<qint64>(fileSize.value() + 1, limit)), Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == bytes.size()) {
            if (size >= limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(size + std::max<qsizetype>(size / 2, 65536), limit)));
        }
        const ssize_t count
            = ::read(fd, bytes.data() + size, std::size_t(std::min<qsizetype>(bytes.size() - size, kReadPiece)));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return FileError::fromSystem(errno, path, what);
        }
        size += count;
        if (maxBytes > 0 && size > maxBytes)
            return tooLarge(path, maxBytes);
    }
    bytes.truncate(size);
    if (stamp) {
        struct stat info;
        if (::fstat(fd, &info) != 0)
            return FileError::fromSystem(errno, path, what);
        *stamp = stampOf(info);
    }
    return bytes;
}

// Reads the file open as `fd`, which it closes, a piece at a time (see
// readInLines()).
FileStatus readOpenFileInLines(int fd, const QString &path, qint64 maxBytes, qsizetype pieceBytes,
    const std::function<void(QByteArrayView)> &piece)
{
    const Closer closer { fd };
    if (const FileResult<qint64> fileSize = readableSize(fd, path, maxBytes); !fileSize)
        return fileSize.error();
    const QString what = tr("Could not read “%1”").arg(path);
    pieceBytes = std::max<qsizetype>(pieceBytes, 1);
    QByteArray buffer(pieceBytes, Qt::Uninitialized);
    qsizetype held = 0; // bytes in the buffer not handed on yet
    qint64 total = 0;
    for (;;) {
        if (held == buffer.size())
            buffer.resize(buffer.size() + pieceBytes); // a line longer than a piece
        const ssize_t count = ::read(fd, buffer.data() + held, std::size_t(buffer.size() - held));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return FileError::fromSystem(errno, path, what);
        }
        total += count;
        if (maxBytes > 0 && total > maxBytes)
            return tooLarge(path, maxBytes);
        held += count;
        if (count == 0) {
            if (held > 0)
                piece(QByteArrayView(buffer.constData(), held));
            return std::nullopt;
        }
        if (held < pieceBytes)
            continue;
        // Up to the last line feed read so far; the rest waits for its line's end.
        const qsizetype lineEnd = QByteArrayView(buffer.constData(), held).lastIndexOf('\n') + 1;
        if (lineEnd == 0)
            continue;
        piece(QByteArrayView(buffer.constData(), lineEnd));
        std::memmove(buffer.data(), buffer.constData() + lineEnd, std::size_t(held - lineEnd));
        held -= lineEnd;
    }
}

FileResult<QByteArray> readBytes(const QString &path, qint64 maxBytes = 0, Stamp *stamp = nullptr)
{
    // Non-blocking, so that a FIFO in the folder cannot hang the caller;
    // anything but a regular file is refused before it is read.
    return readOpenFile(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path,
        maxBytes, -1, stamp);
}

// Stateless: the bytes are the whole file, so a sequence cut off at the end
// is an error (and U+FFFD), not the start of more input to wait for.
constexpr auto decoderFlags = QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

// Checked in place: a long file is not decoded for this.
bool isValidUtf8(QByteArrayView bytes)
{
    return bytes.isValidUtf8();
}

bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The file the caller's path names when it is written: a symbolic link is
// written through (its target is replaced and the link stays).
QString writtenFile(const QString &target)
{
    QFileInfo info(target);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? target : info.filePath();
}

// The text of a write, in a new file beside the file it is to replace,
// written and synced to the disk before any look at what the file holds
// now, so that the look and the replacement follow each other at once.
// Removed unless it took the file's place. The file has no name until then
// where the system allows (O_TMPFILE): a program killed while it writes
// leaves nothing behind in the user's folder.
class ReplacementFile
{
public:
    explicit ReplacementFile(const QString &target)
        : m_target(target)
    { }
    ~ReplacementFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Makes the new file; the errno of a failure.
    int open()
    {
        // An unnamed file is named through /proc when it takes its place.
        static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
        const QByteArray folder = QFile::encodeName(QFileInfo(m_target).path());
        m_fd = canName ? ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
        if (m_fd >= 0)
            return 0;
        // A file system without unnamed files: a named one.
        QByteArray name = QFile::encodeName(m_target) + ".XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return errno;
        m_name = name;
        return 0;
    }

    // The bytes from `at` on (no further than the end) replaced by
    // `bytes`; the errno of a failure.
    int put(qint64 at, QByteArrayView bytes)
    {
        at = std::min(at, m_size);
        if (at < m_size && ::ftruncate(m_fd, off_t(at)) != 0)
            return errno;
        m_size = at;
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t count
                = ::pwrite(m_fd, bytes.data() + done, std::size_t(bytes.size() - done), off_t(m_size + done));
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                m_size += done;
                return errno;
            }
            done += count;
        }
        m_size += bytes.size();
        return 0;
    }

    // Gives the new file the old one's permissions (a new file gets those a
    // file made now gets) and syncs it; the errno of a failure.
    int sync()
    {
        struct stat info;
        mode_t mode = 0;
        if (::stat(QFile::encodeName(m_target).constData(), &info) == 0) {
            mode = info.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(m_fd, mode) != 0 || ::fdatasync(m_fd) != 0)
            return errno;
        return 0;
    }

    // The bytes written and synced; the errno of a failure.
    int write(QByteArrayView bytes)
    {
        if (const int error = open())
            return error;
        if (const int error = put(0, bytes))
            return error;
        return sync();
    }

    // The size and digest of what was written (UTF-8 validity is the
    // writer's to say), read back from the disk's cache; the errno of a
    // failure.
    int digest(Content &content) const
    {
        Digest digest;
        std::vector<char> buffer(std::size_t(1) << 20);
        for (qint64 offset = 0; offset < m_size;) {
            const ssize_t count = ::pread(m_fd, buffer.data(),
                std::size_t(std::min<qint64>(qint64(buffer.size()), m_size - offset)), off_t(offset));
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (count == 0)
                return EIO; // the file was cut short under us
            digest.addData(QByteArrayView(buffer.data(), count));
            offset += count;
        }
        content.size = m_size;
        content.digest = digest.result();
        return 0;
    }

    // Takes the file's place; the errno of a failure.
    int replace()
    {
        // An unnamed file gets a name beside the target first; only a kill
        // in the moment between leaves it there.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; m_name.isEmpty(); ++attempt) {
            const QByteArray name = QFile::encodeName(m_target) + '.'
                + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_name = name;
            else if (errno != EEXIST || attempt == 100)
                return errno;
        }
        if (::rename(m_name.constData(), QFile::encodeName(m_target).constData()) != 0)
            return errno;
        m_name.clear();
        return 0;
    }

private:
    QString m_target;
    QByteArray m_name;
    int m_fd = -1;
    qint64 m_size = 0;
};

// What a file holds, compared with two contents without reading it whole.
struct Comparison
{
    bool readable = false;
    bool isFirst = false;
    bool isSecond = false;
};

Comparison compareFile(const QString &path, const Content *first, const Content *second)
{
    Comparison result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return result;
    const Closer closer { fd };
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return result;
    result.isFirst = first && info.st_size == first->size;
    result.isSecond = second && info.st_size == second->size;
    Digest digest;
    std::vector<char> buffer(std::size_t(1) << 20);
    qint64 offset = 0;
    while (result.isFirst || result.isSecond) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        if (count == 0)
            break;
        digest.addData(QByteArrayView(buffer.data(), count));
        offset += count;
    }
    result.readable = true;
    // A file that grew or shrank while it was read is neither.
    const QByteArray seen = digest.result();
    result.isFirst = result.isFirst && offset == first->size && seen == first->digest;
    result.isSecond = result.isSecond && offset == second->size && seen == second->digest;
    return result;
}

// What write() refuses before it writes and again just before the new text
// takes the file's place: no file at the path when one must be there, or a
// folder.
FileStatus refusal(const QString &target, const QString &path, const Options &options)
{
    struct stat info;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &info) == 0;
    if (!exists && errno == ENOENT && options.mustExist)
        return FileError::refusal(FileError::Kind::notFound, path,
            tr("“%1” is not there any more: another program moved, renamed or deleted it.").arg(path));
    if (exists && S_ISDIR(info.st_mode))
        return FileError::fromSystem(EISDIR, path, tr("Could not save “%1”").arg(path));
    return std::nullopt;
}

} // namespace

Content Content::of(QByteArrayView bytes, std::optional<Stamp> stamp)
{
    return { bytes.size(), Digest::of(bytes), isValidUtf8(bytes), stamp };
}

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

FileResult<FileText> readBeginning(const QString &path, qint64 bytes, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    FileResult<QByteArray> read = readOpenFile(
        ::open(QFile::encodeName(target.value()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path, 0,
        bytes);
    if (!read)
        return read.error();
    QByteArray &beginning = read.value();
    const bool complete = beginning.size() <= bytes;
    if (!complete) {
        beginning.truncate(qsizetype(bytes));
        // A character cut off at the end is left out: go back to the byte
        // its encoding starts with (the last that is no continuation byte).
        qsizetype start = beginning.size();
        while (start > 0 && beginning.size() - start < 4 && (uchar(beginning[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const uchar lead = uchar(beginning[start - 1]);
            const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (beginning.size() - (start - 1) < length)
                beginning.truncate(start - 1);
        }
    }
    FileText text = decode(beginning);
    text.complete = complete;
    return text;
}

FileResult<FileText> readAt(int folder, const QByteArray &name, const QString &path)
{
    auto bytes = readOpenFile(
        ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW), path);
    if (!bytes)
        return bytes.error();
    return decode(bytes.value());
}

FileStatus write(const QString &text, const QString &path, const Options &options)
{
    return writeText(text.toUtf8(), path, options);
}

struct Replacement::Private
{
    Private(const QString &path, const QString &target, const Options &options)
        : path(path)
        , target(target)
        , options(options)
        , file(target)
    { }
    QString path; // as the caller named it
    QString target; // the file it replaces, links followed
    Options options;
    ReplacementFile file;
    std::vector<std::pair<qint64, bool>> parts; // where each part begins, whether it is UTF-8
    qint64 size = 0;

    FileError failure(int error) const
    {
        return FileError::fromSystem(error, path, tr("Could not save “%1”").arg(path));
    }
};

Replacement::Replacement(std::unique_ptr<Private> d)
    : d(std::move(d))
{ }

Replacement::~Replacement() = default;

FileResult<std::unique_ptr<Replacement>> Replacement::begin(const QString &path, const Options &options)
{
    auto confinedTarget = confined(path, true, options);
    if (!confinedTarget)
        return confinedTarget.error();
    auto d = std::make_unique<Private>(path, writtenFile(confinedTarget.value()), options);
    // What the file is: looked at before the text is written out beside it,
    // and again, with what it holds, just before the text takes its place.
    if (FileStatus refused = refusal(d->target, path, options))
        return *refused;
    if (const int error = d->file.open())
        return d->failure(error);
    return std::unique_ptr<Replacement>(new Replacement(std::move(d)));
}

FileStatus Replacement::put(qint64 at, QByteArrayView bytes)
{
    at = std::clamp<qint64>(at, 0, d->size);
    Q_ASSERT_X(at == d->size
            || std::any_of(
                d->parts.cbegin(), d->parts.cend(), [at](const auto &part) { return part.first == at; }),
        "Replacement::put", "a part replaces whole parts only");
    while (!d->parts.empty() && d->parts.back().first >= at)
        d->parts.pop_back();
    if (const int error = d->file.put(at, bytes))
        return d->failure(error);
    d->size = at + bytes.size();
    if (!bytes.isEmpty())
        d->parts.emplace_back(at, isValidUtf8(bytes));
    return std::nullopt;
}

FileStatus Replacement::commit(Content *stored)
{
    const QString &path = d->path;
    const QString &target = d->target;
    const Options &options = d->options;
    if (const int error = d->file.sync())
        return d->failure(error);
    Content written;
    if (const int error = d->file.digest(written))
        return d->failure(error);
    written.validUtf8
        = std::all_of(d->parts.cbegin(), d->parts.cend(), [](const auto &part) { return part.second; });

    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target) });
    if (FileStatus refused = refusal(target, path, options))
        return refused;
    struct stat info;
    if (::stat(QFile::encodeName(target).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && (options.expectedContent || !options.replaceUndecodableBytes)) {
        // A file that cannot be read now is left to the replacement to fail
        // on; one that another program changed, or one that reads but is not
        // UTF-8, is protected.
        const Content *expected = options.expectedContent ? &*options.expectedContent : nullptr;
        const Comparison seen = compareFile(target, expected, &written);
        if (seen.readable && options.expectedContent && !seen.isFirst && !seen.isSecond)
            return FileError::refusal(
                FileError::Kind::changedOnDisk, path, tr("“%1” was changed by another program.").arg(path));
        if (seen.readable && !options.replaceUndecodableBytes) {
            // What the file holds is known when it is one of the two texts;
            // otherwise it is read.
            bool valid = true;
            if (seen.isSecond)
                valid = written.validUtf8;
            else if (seen.isFirst)
                valid = expected->validUtf8;
            else if (const auto old = readBytes(target))
                valid = isValidUtf8(old.value());
            if (!valid)
                return FileError::refusal(FileError::Kind::undecodableBytes, path,
                    tr("“%1” contains text that is not UTF-8. Saving it would replace those characters "
                       "with “\uFFFD” for good.")
                        .arg(path));
        }
    }
    if (const int error = d->file.replace())
        return d->failure(error);
    if (stored) {
        // Written all the same when the stamp cannot be had: the content is
        // then compared by its digest only.
        if (::stat(QFile::encodeName(target).constData(), &info) == 0)
            written.stamp = stampOf(info);
        *stored = std::move(written);
    }
    return std::nullopt;
}

FileStatus writeText(QByteArrayView bytes, const QString &path, const Options &options, Content *stored)
{
    FileResult<std::unique_ptr<Replacement>> replacement = Replacement::begin(path, options);
    if (!replacement)
        return replacement.error();
    if (FileStatus failed = replacement.value()->put(0, bytes))
        return failed;
    return replacement.value()->commit(stored);
}

FileResult<bool> holds(const QString &path, const Content &content, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    struct stat info;
    if (::stat(QFile::encodeName(target.value()).constData(), &info) != 0)
        return FileError::fromSystem(errno, path, tr("Could not read “%1”").arg(path));
    if (content.stamp && *content.stamp == stampOf(info))
        return true;
    const Comparison seen = compareFile(target.value(), &content, nullptr);
    if (!seen.readable)
        return readBytes(target.value()).error();
    return seen.isFirst;
}

FileStatus readInLines(const QString &path, qsizetype pieceBytes,
    const std::function<void(QByteArrayView)> &piece, const Options &options)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    // The path's lock only while the file is opened: what is open is read
    // whole even when a write puts another file in its place, and the
    // reader's work on each part (on a thread of the lowest priority, say)
    // must not keep a save waiting.
    int fd = -1;
    int openError = 0;
    {
        PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
        fd = ::open(QFile::encodeName(target.value()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        openError = errno;
    }
    errno = openError;
    return readOpenFileInLines(fd, path, options.maxBytes, pieceBytes, piece);
}

FileResult<QByteArray> readData(const QString &path, const Options &options, Stamp *stamp)
{
    auto target = confined(path, true, options);
    if (!target)
        return target.error();
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target.value()) });
    return readBytes(target.value(), options.maxBytes, stamp);
}

FileStatus writeData(const QByteArray &data, const QString &path, const Options &options)
{
    auto confinedTarget = confined(path, true, options);
    if (!confinedTarget)
        return confinedTarget.error();
    const QString target = writtenFile(confinedTarget.value());
    const QString what = tr("Could not save “%1”").arg(path);
    const auto isFolder = [&] {
        struct stat info;
        return ::stat(QFile::encodeName(target).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    if (isFolder())
        return FileError::fromSystem(EISDIR, path, what);
    ReplacementFile replacement(target);
    if (const int error = replacement.write(data))
        return FileError::fromSystem(error, path, what);
    PathLocks::Guard guard(PathLocks::instance(), { lockKey(target) });
    if (isFolder())
        return FileError::fromSystem(EISDIR, path, what);
    if (const int error = replacement.replace())
        return FileError::fromSystem(error, path, what);
    return std::nullopt;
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
