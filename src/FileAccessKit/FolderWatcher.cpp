#include "FileAccessKit/FolderWatcher.h"

#include "FileAccessKit/DirectoryListing.h"
#include "FileAccessKit/FolderBoundary.h"
#include "PersistenceKit/Logging.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvo {

namespace {

using Clock = std::chrono::steady_clock;

// What a watched folder reports: anything that changes its entries or the
// content and attributes of its files, and its own move or removal.
constexpr uint32_t treeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// The folder above the root: only what happens to the root's own name.
constexpr uint32_t parentMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

QByteArray joined(const QByteArray &folder, const char *name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

bool isInside(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

// More changed paths than this in one batch are reported as everything.
constexpr qsizetype pathLimit = 4096;

} // namespace

bool FolderWatcher::Changes::covers(const QString &path) const
{
    if (everything)
        return true;
    return std::any_of(paths.cbegin(), paths.cend(), [&path](const QString &changed) {
        return path.startsWith(changed) && (path.size() == changed.size() || path.at(changed.size()) == QLatin1Char('/'));
    });
}

struct FolderWatcher::Delivery
{
    std::atomic<bool> alive { true };
    std::atomic<bool> queued { false };
    QPointer<QObject> receiver;
    ChangesCallback callback;

    // The watched folder where it lies, and as the caller named it (through
    // a symbolic link, say): paths are reported under the caller's name.
    QByteArray realRoot;
    QString namedRoot;

    // What changed since the last callback took it; the worker adds, the
    // callback on the receiver's thread takes.
    std::mutex mutex;
    QSet<QByteArray> paths;
    bool everything = false;

    void note(const QByteArray &path)
    {
        std::lock_guard lock(mutex);
        if (everything)
            return;
        paths.insert(path);
        if (paths.size() > pathLimit)
            noteEverythingLocked();
    }
    void noteEverything()
    {
        std::lock_guard lock(mutex);
        noteEverythingLocked();
    }
    Changes take()
    {
        std::lock_guard lock(mutex);
        Changes changes;
        changes.everything = everything;
        changes.paths.reserve(paths.size());
        for (const QByteArray &path : std::as_const(paths))
            changes.paths.append(namedRoot + QFile::decodeName(path.mid(realRoot.size())));
        paths.clear();
        everything = false;
        return changes;
    }

private:
    void noteEverythingLocked()
    {
        everything = true;
        paths.clear();
    }
};

// Everything the worker thread owns. Set up by create() before the thread
// starts; afterwards touched only by the thread (the atomics excepted).
struct FolderWatcher::Worker
{
    QByteArray root;
    QByteArray parent; // empty for "/"
    QByteArray rootName;
    std::chrono::milliseconds latency { 0 };
    Tuning tuning;
    std::shared_ptr<Delivery> delivery;
    QObject *relay = nullptr; // not owned; outlives the thread

    int inotifyFd = -1;
    int wakeFd = -1;
    QHash<int, QByteArray> folders; // watch descriptor -> folder path
    int rootWatch = -1;
    int parentWatch = -1;
    int watchesAdded = 0;
    std::atomic<bool> rescanning { false };
    quint64 snapshot = 0;
    Clock::time_point nextRescan;
    bool pending = false;
    Clock::time_point deadline;

    ~Worker()
    {
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void run();
    void readEvents(Clock::time_point now);
    bool addTree(const QByteArray &top);
    void removeTree(const QByteArray &top);
    void removeAllTreeWatches();
    void startRescanning();
    quint64 takeSnapshot() const;
    void changed(Clock::time_point now);
    void deliver();
};

void FolderWatcher::Worker::changed(Clock::time_point now)
{
    if (!pending) {
        pending = true;
        deadline = now + latency;
    }
}

void FolderWatcher::Worker::deliver()
{
    // One queued callback at a time: a batch that comes while the last one
    // waits for the main thread is folded into it.
    if (delivery->queued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        relay,
        [delivery = delivery] {
            delivery->queued = false;
            if (delivery->alive && delivery->receiver)
                delivery->callback(delivery->take());
        },
        Qt::QueuedConnection);
}

// Watches `top` and every folder below it. False when the watch limit was
// reached on the way (the caller then falls back to rescanning).
bool FolderWatcher::Worker::addTree(const QByteArray &top)
{
    std::vector<QByteArray> stack { top };
    while (!stack.empty()) {
        const QByteArray folder = std::move(stack.back());
        stack.pop_back();
        if (tuning.watchLimit > 0 && watchesAdded >= tuning.watchLimit)
            return false;
        const int watch = ::inotify_add_watch(inotifyFd, folder.constData(), treeMask);
        if (watch < 0) {
            if (errno == ENOSPC)
                return false;
            continue; // vanished or unreadable meanwhile: nothing to watch
        }
        ++watchesAdded;
        folders.insert(watch, folder);
        if (folder == root)
            rootWatch = watch;
        DirectoryListing::forEach(folder, [&](const char *name, DirectoryListing::EntryType type) {
            if (type == DirectoryListing::EntryType::directory && !DirectoryListing::isHidden(name))
                stack.push_back(joined(folder, name));
        });
    }
    return true;
}

void FolderWatcher::Worker::removeTree(const QByteArray &top)
{
    for (auto it = folders.begin(); it != folders.end();) {
        if (isInside(it.value(), top)) {
            ::inotify_rm_watch(inotifyFd, it.key());
            if (it.key() == rootWatch)
                rootWatch = -1;
            it = folders.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatcher::Worker::removeAllTreeWatches()
{
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        ::inotify_rm_watch(inotifyFd, it.key());
    folders.clear();
    rootWatch = -1;
}

void FolderWatcher::Worker::startRescanning()
{
    qCCritical(filesLog, "Folder watch limit reached; rescanning %s every %lld ms instead", root.constData(),
        static_cast<long long>(tuning.rescanInterval.count()));
    // Closing the instance releases every watch it holds.
    if (inotifyFd >= 0)
        ::close(inotifyFd);
    inotifyFd = -1;
    folders.clear();
    rootWatch = -1;
    parentWatch = -1;
    rescanning = true;
    // What happened between the last watch and the first snapshot is lost.
    delivery->noteEverything();
    snapshot = takeSnapshot();
    nextRescan = Clock::now() + tuning.rescanInterval;
}

// A fingerprint of the tree: every entry's path, type, size and modification
// time, in the walk's order.
quint64 FolderWatcher::Worker::takeSnapshot() const
{
    size_t hash = qHash(root);
    std::vector<QByteArray> stack { root };
    while (!stack.empty()) {
        const QByteArray folder = std::move(stack.back());
        stack.pop_back();
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DirectoryListing::forEach(folder, [&](const char *name, DirectoryListing::EntryType type) {
            struct stat info
            {
            };
            if (folderFd >= 0)
                ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW);
            hash = qHashMulti(hash, QByteArrayView(name), int(type), qint64(info.st_size),
                qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec));
            if (type == DirectoryListing::EntryType::directory && !DirectoryListing::isHidden(name))
                stack.push_back(joined(folder, name));
        });
        if (folderFd >= 0)
            ::close(folderFd);
    }
    return hash;
}

void FolderWatcher::Worker::readEvents(Clock::time_point now)
{
    alignas(inotify_event) char buffer[64 * 1024];
    bool rebuild = false;
    bool limitReached = false;
    for (;;) {
        const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
        if (length <= 0)
            break; // EAGAIN: drained
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            const char *name = event->len > 0 ? event->name : "";
            const bool isFolder = event->mask & IN_ISDIR;

            if (event->mask & IN_Q_OVERFLOW) {
                rebuild = true;
                delivery->noteEverything();
                changed(now);
                continue;
            }
            if (event->wd == parentWatch && parentWatch >= 0) {
                if (event->mask & IN_IGNORED) {
                    parentWatch = -1;
                    continue;
                }
                if (rootName != name)
                    continue;
                delivery->noteEverything();
                changed(now);
                // The root came back at its path: watch it again.
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && isFolder && rootWatch < 0)
                    limitReached = !addTree(root) || limitReached;
                continue;
            }
            if (event->mask & IN_IGNORED) {
                if (event->wd == rootWatch)
                    rootWatch = -1;
                folders.remove(event->wd);
                continue;
            }
            const auto folder = folders.constFind(event->wd);
            if (folder == folders.cend())
                continue; // a watch removed a moment ago
            changed(now);
            if (event->wd == rootWatch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
                delivery->noteEverything();
            else
                delivery->note(event->len > 0 ? joined(folder.value(), name) : folder.value());
            if (event->wd == rootWatch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
                // The root left its path. Its watches would follow it to the
                // new place, outside what was linked: drop them all.
                removeAllTreeWatches();
                continue;
            }
            if (!isFolder || event->len == 0 || DirectoryListing::isHidden(name))
                continue;
            const QByteArray path = joined(folder.value(), name);
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                limitReached = !addTree(path) || limitReached;
            else if (event->mask & IN_MOVED_FROM)
                removeTree(path);
        }
    }
    if (limitReached) {
        startRescanning();
        return;
    }
    if (rebuild) {
        removeAllTreeWatches();
        if (!addTree(root))
            startRescanning();
    }
}

void FolderWatcher::Worker::run()
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        int timeout = -1;
        auto wait = [&](Clock::time_point until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            const int ms = int(std::max<long long>(0, left));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        if (pending)
            wait(deadline);
        if (rescanning)
            wait(nextRescan);

        pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { inotifyFd, POLLIN, 0 } };
        const int ready = ::poll(fds, inotifyFd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return; // stop()
        const Clock::time_point after = Clock::now();
        if (inotifyFd >= 0 && fds[1].revents)
            readEvents(after);
        if (rescanning && after >= nextRescan) {
            const quint64 fingerprint = takeSnapshot();
            if (fingerprint != snapshot) {
                delivery->noteEverything();
                changed(after);
            }
            snapshot = fingerprint;
            nextRescan = after + tuning.rescanInterval;
        }
        if (pending && after >= deadline) {
            pending = false;
            deliver();
        }
    }
}

std::unique_ptr<FolderWatcher> FolderWatcher::create(const QString &folderPath,
    std::chrono::milliseconds latency, QObject *receiver, Callback callback, const Tuning &tuning)
{
    return create(
        folderPath, latency, receiver, ChangesCallback([callback = std::move(callback)](const Changes &) { callback(); }),
        tuning);
}

std::unique_ptr<FolderWatcher> FolderWatcher::create(const QString &folderPath,
    std::chrono::milliseconds latency, QObject *receiver, ChangesCallback callback, const Tuning &tuning)
{
    Q_ASSERT(receiver);
    // The real folder: a root reached through a symbolic link is watched
    // where it lies (watches never follow links themselves).
    const auto root = FolderBoundary::resolve(folderPath, true);
    struct stat info;
    if (!root || ::stat(QFile::encodeName(*root).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;

    std::unique_ptr<FolderWatcher> watcher(new FolderWatcher);
    watcher->m_delivery = std::make_shared<Delivery>();
    watcher->m_delivery->receiver = receiver;
    watcher->m_delivery->callback = std::move(callback);
    watcher->m_delivery->realRoot = QFile::encodeName(*root);
    watcher->m_delivery->namedRoot = QDir::cleanPath(folderPath);
    watcher->m_relay = std::make_unique<QObject>();

    auto worker = std::make_unique<Worker>();
    worker->root = QFile::encodeName(*root);
    const qsizetype slash = worker->root.lastIndexOf('/');
    if (worker->root.size() > 1) {
        worker->parent = slash == 0 ? QByteArray("/") : worker->root.left(slash);
        worker->rootName = worker->root.mid(slash + 1);
    }
    worker->latency = latency;
    worker->tuning = tuning;
    worker->delivery = watcher->m_delivery;
    worker->relay = watcher->m_relay.get();
    worker->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (worker->wakeFd < 0)
        return nullptr;

    // Set up before the thread starts, so that a change made right after
    // create() returns is seen.
    worker->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (worker->inotifyFd < 0) {
        if (errno != EMFILE && errno != ENFILE)
            return nullptr;
        worker->startRescanning(); // no inotify instance left for us
    } else {
        if (!worker->parent.isEmpty())
            worker->parentWatch
                = ::inotify_add_watch(worker->inotifyFd, worker->parent.constData(), parentMask);
        if (!worker->addTree(worker->root))
            worker->startRescanning();
        else if (worker->rootWatch < 0)
            return nullptr; // the root cannot be watched (no permission)
    }

    try {
        watcher->m_thread = std::thread(&Worker::run, worker.get());
    } catch (const std::system_error &) {
        return nullptr;
    }
    watcher->m_worker = std::move(worker);
    return watcher;
}

FolderWatcher::~FolderWatcher()
{
    stop();
}

void FolderWatcher::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (m_delivery)
        m_delivery->alive = false;
    if (!thread.joinable())
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_worker->wakeFd, &one, sizeof one);
    thread.join();
}

bool FolderWatcher::isWatching() const
{
    return m_delivery && m_delivery->alive;
}

bool FolderWatcher::isRescanning() const
{
    return m_worker && m_worker->rescanning;
}

} // namespace kelvo
