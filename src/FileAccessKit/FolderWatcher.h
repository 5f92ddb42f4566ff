#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvo {

// Watches one linked folder and everything below it, and calls back when
// anything there changed, so that the folder can be rescanned.
//
// Linux has no recursive folder events, so the watcher keeps one inotify
// watch per folder of the tree (hidden folders and symbolic links left out:
// they never show in a linked folder's tree). It reads the events on a thread
// of its own and keeps the watches in step as the tree changes:
// - folders created or moved in after the start are watched at once (and,
//   since files may have landed in them before the watch, count as a change);
// - folders moved out of the tree lose their watches, so no watch follows
//   them outside the folder;
// - a rename, move or removal of the watched folder itself is reported, and
//   the watcher keeps an eye on the folder above it, so a folder that comes
//   back at the path is watched again and reported;
// - when the kernel's event queue overflows, every watch is set up anew and
//   the overflow counts as a change;
// - when no more watches can be had (the per-user inotify limit), the watcher
//   logs that once on the "files" logger, gives up its watches and instead
//   rescans the tree every few seconds (rescanInterval), reporting a change
//   when the names, sizes or modification times below it differ.
//
// Events are batched: the first event of a batch starts the latency, and one
// callback reports everything that happened until it ran out: the paths that
// changed, or that anything may have changed (see Changes). The callback
// runs on the thread that created the watcher (the main thread), through its
// event loop, and only while `receiver` (the object the callback works on)
// still exists: the worker hands each batch over through a QPointer to it. A
// batch that arrives while the previous callback is still waiting to run is
// folded into it. No callback runs once stop() has returned.
//
// Create and destroy a watcher on the same thread; stop() may be called from
// any thread, more than once. Destruction stops it.
class FolderWatcher final
{
public:
    // What one callback reports.
    struct Changes
    {
        // The files and folders that were created, written, changed in their
        // attributes, moved or removed, without duplicates, in no particular
        // order. A folder's path stands for everything below it (a folder
        // moved in, or one that went away).
        QStringList paths;
        // The watcher cannot tell what changed: its event queue overflowed, it
        // rescans instead of watching, the root itself moved or came back, or
        // too many paths changed at once to list. Treat everything as changed.
        bool everything = false;

        // Whether `path` may have changed: it, or a folder above it, is listed.
        bool covers(const QString &path) const;
    };
    using Callback = std::function<void()>;
    using ChangesCallback = std::function<void(const Changes &)>;

    struct Tuning
    {
        // How often a folder without watches (see above) is rescanned.
        std::chrono::milliseconds rescanInterval { 5000 };
        // For tests: behave as if the system's watch limit were reached
        // after this many watches of this watcher. 0: the system's limit.
        int watchLimit = 0;
    };

    // Starts watching `folderPath` at once: when it returns, every change
    // below the folder is reported. `receiver` must not be null. Gives null
    // when the folder cannot be listed (missing, not a folder, no
    // permission) or the watcher's thread cannot be started.
    [[nodiscard]] static std::unique_ptr<FolderWatcher> create(const QString &folderPath,
        std::chrono::milliseconds latency, QObject *receiver, Callback callback, const Tuning &tuning);
    [[nodiscard]] static std::unique_ptr<FolderWatcher> create(
        const QString &folderPath, std::chrono::milliseconds latency, QObject *receiver, Callback callback)
    {
        return create(folderPath, latency, receiver, std::move(callback), Tuning());
    }
    // The same, for a receiver that wants to know what changed.
    [[nodiscard]] static std::unique_ptr<FolderWatcher> create(const QString &folderPath,
        std::chrono::milliseconds latency, QObject *receiver, ChangesCallback callback, const Tuning &tuning);
    [[nodiscard]] static std::unique_ptr<FolderWatcher> create(
        const QString &folderPath, std::chrono::milliseconds latency, QObject *receiver, ChangesCallback callback)
    {
        return create(folderPath, latency, receiver, std::move(callback), Tuning());
    }
    ~FolderWatcher();
    Q_DISABLE_COPY_MOVE(FolderWatcher)

    // Stops watching and releases the watches. Safe to call twice, and from
    // several threads: the watch ends exactly once.
    void stop();

    bool isWatching() const;
    // Whether the watcher fell back to periodic rescans (see above).
    bool isRescanning() const;

private:
    FolderWatcher() = default;

    struct Delivery;
    struct Worker;
    std::shared_ptr<Delivery> m_delivery;
    std::unique_ptr<QObject> m_relay; // lives on the creating thread; receives the batches
    std::unique_ptr<Worker> m_worker; // owned; used by m_thread while it runs
    std::mutex m_mutex; // guards m_thread
    std::thread m_thread;
};

} // namespace kelvo
