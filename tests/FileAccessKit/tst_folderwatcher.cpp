#include "FileAccessKit/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <thread>
#include <utility>
#include <unistd.h>

using namespace kelvo;
using namespace std::chrono_literals;

namespace {

// Short enough to keep the suite quick, long enough that a burst of writes
// fits into one batch on a busy machine.
constexpr auto latency = 60ms;
// How long a test waits to be sure that no callback comes.
constexpr int quietMs = 4 * 60;

void put(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// A watcher that may set up only `watches` watches, rescanning quickly.
FolderWatcher::Tuning limitedTo(int watches)
{
    FolderWatcher::Tuning tuning;
    tuning.watchLimit = watches;
    tuning.rescanInterval = 50ms;
    return tuning;
}

// Counts the messages of the "files" logging category while it lives.
class FilesLog
{
public:
    FilesLog()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&FilesLog::handle);
    }
    ~FilesLog() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "files") == 0)
            ++s_count;
        else
            s_previous(type, context, message);
    }
    static inline std::atomic<int> s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class TestFolderWatcher : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    int m_calls = 0;
    bool m_calledOnMainThread = true;
    FolderWatcher::Changes m_changes; // everything reported since the last takeChanges()

    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }
    std::unique_ptr<FolderWatcher> watch(
        std::chrono::milliseconds delay = latency, FolderWatcher::Tuning tuning = {})
    {
        return FolderWatcher::create(
            m_root, delay, this,
            [this](const FolderWatcher::Changes &changes) {
                ++m_calls;
                m_calledOnMainThread = m_calledOnMainThread && QThread::currentThread() == thread();
                m_changes.everything = m_changes.everything || changes.everything;
                for (const QString &changed : changes.paths) {
                    if (!m_changes.paths.contains(changed))
                        m_changes.paths.append(changed);
                }
            },
            tuning);
    }
    FolderWatcher::Changes takeChanges()
    {
        FolderWatcher::Changes changes = std::exchange(m_changes, {});
        changes.paths.sort();
        return changes;
    }
    // Waits for the next callback; every callback so far was on the main thread.
    bool nextCall()
    {
        const int before = m_calls;
        return QTest::qWaitFor([&] { return m_calls > before; }, 5000) && m_calledOnMainThread;
    }
    bool staysQuiet()
    {
        const int before = m_calls;
        QTest::qWait(quietMs);
        return m_calls == before;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->filePath(QStringLiteral("Linked"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("a/b"))));
        m_calls = 0;
        m_calledOnMainThread = true;
        m_changes = {};
    }

    // Each callback says what changed: the paths, a folder's path for all
    // that came with it, or everything when the watcher cannot tell.
    void reportsWhatChanged()
    {
        put(path(QStringLiteral("a/old.md")));
        const QString outside = m_dir->filePath(QStringLiteral("Outside"));
        QVERIFY(QDir().mkpath(outside));
        put(outside + QStringLiteral("/x.md"));
        auto watcher = watch();
        QVERIFY(watcher);

        put(path(QStringLiteral("a/b/new.md")));
        put(path(QStringLiteral("a/old.md")), "changed");
        QVERIFY(QFile::remove(path(QStringLiteral("a/old.md"))));
        QTRY_COMPARE(m_changes.paths.size(), 2);
        QCOMPARE(takeChanges().paths, (QStringList { path(QStringLiteral("a/b/new.md")), path(QStringLiteral("a/old.md")) }));

        QVERIFY(QDir().rename(outside, path(QStringLiteral("a/in"))));
        QVERIFY(nextCall());
        FolderWatcher::Changes moved = takeChanges();
        QCOMPARE(moved.paths, QStringList { path(QStringLiteral("a/in")) });
        QVERIFY(!moved.everything);
        QVERIFY(moved.covers(path(QStringLiteral("a/in/x.md"))));
        QVERIFY(!moved.covers(path(QStringLiteral("a/include.md"))));
        QVERIFY(!moved.covers(path(QStringLiteral("a"))));

        QVERIFY(QDir().rename(m_root, m_dir->filePath(QStringLiteral("Aside"))));
        QTRY_VERIFY(m_changes.everything);
    }

    // A root named through a symbolic link is watched where it lies, and
    // its changes are reported under the name the caller gave it.
    void reportsUnderTheLinkedName()
    {
        const QString link = m_dir->filePath(QStringLiteral("Link"));
        QVERIFY(QFile::link(m_root, link));
        auto watcher = FolderWatcher::create(link, latency, this, [this](const FolderWatcher::Changes &changes) {
            ++m_calls;
            m_changes = changes;
        });
        QVERIFY(watcher);
        put(path(QStringLiteral("a/new.md")));
        QVERIFY(nextCall());
        QCOMPARE(m_changes.paths, QStringList { link + QStringLiteral("/a/new.md") });
    }

    // Past the watch limit there are no events to tell what changed.
    void rescanningReportsEverything()
    {
        FilesLog log;
        auto watcher = watch(latency, limitedTo(1));
        QVERIFY(watcher);
        QVERIFY(watcher->isRescanning());
        put(path(QStringLiteral("a/b/new.md")));
        QVERIFY(nextCall());
        QVERIFY(takeChanges().everything);
    }

    void burstFiresOnce()
    {
        auto watcher = watch(300ms);
        QVERIFY(watcher);
        for (int i = 0; i < 30; ++i)
            put(path(QStringLiteral("note %1.md").arg(i)));
        QVERIFY(nextCall());
        QTest::qWait(400);
        QCOMPARE(m_calls, 1);
    }

    void fileTwoLevelsDown()
    {
        auto watcher = watch();
        QVERIFY(watcher);
        put(path(QStringLiteral("a/b/deep.md")));
        QVERIFY(nextCall());
    }

    void subfolderCreatedAfterStart()
    {
        auto watcher = watch();
        QVERIFY(watcher);
        QVERIFY(QDir().mkpath(path(QStringLiteral("new/inner"))));
        QVERIFY(nextCall());
        put(path(QStringLiteral("new/inner/x.md")));
        QVERIFY(nextCall());
    }

    // A folder moved in is watched; one moved out no longer reports, and
    // neither does a folder reached only through a symbolic link.
    void foldersMovedInAndOut()
    {
        const QString outside = m_dir->filePath(QStringLiteral("Outside"));
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/sub")));
        QVERIFY(::symlink(QFile::encodeName(outside).constData(),
                    QFile::encodeName(path(QStringLiteral("link"))).constData())
            == 0);
        auto watcher = watch();
        QVERIFY(watcher);

        put(outside + QStringLiteral("/sub/x.md"));
        QVERIFY(staysQuiet());

        QVERIFY(QDir().rename(outside, path(QStringLiteral("a/moved-in"))));
        QVERIFY(nextCall());
        put(path(QStringLiteral("a/moved-in/sub/y.md")));
        QVERIFY(nextCall());

        QVERIFY(QDir().rename(path(QStringLiteral("a")), outside));
        QVERIFY(nextCall());
        put(outside + QStringLiteral("/b/z.md"));
        put(outside + QStringLiteral("/moved-in/sub/z.md"));
        QVERIFY(staysQuiet());
    }

    void rootRenamedAndBack()
    {
        auto watcher = watch();
        QVERIFY(watcher);
        const QString aside = m_dir->filePath(QStringLiteral("Renamed"));
        QVERIFY(QDir().rename(m_root, aside));
        QVERIFY(nextCall());
        put(aside + QStringLiteral("/a/elsewhere.md"));
        QVERIFY(staysQuiet());

        QVERIFY(QDir().rename(aside, m_root));
        QVERIFY(nextCall());
        put(path(QStringLiteral("a/b/back.md")));
        QVERIFY(nextCall());
    }

    void rootDeleted()
    {
        auto watcher = watch();
        QVERIFY(watcher);
        QVERIFY(QDir(m_root).removeRecursively());
        QVERIFY(nextCall());
        QVERIFY(watcher->isWatching());
    }

    void stopTwice()
    {
        auto watcher = watch();
        QVERIFY(watcher);
        QVERIFY(watcher->isWatching());
        watcher->stop();
        watcher->stop();
        QVERIFY(!watcher->isWatching());
        put(path(QStringLiteral("after-stop.md")));
        QVERIFY(staysQuiet());
    }

    void stopFromSeveralThreads()
    {
        auto watcher = watch();
        QVERIFY(watcher);
        std::thread first([&] { watcher->stop(); });
        std::thread second([&] { watcher->stop(); });
        first.join();
        second.join();
        QVERIFY(!watcher->isWatching());
        watcher.reset();
    }

    // A batch already on its way when stop() runs does nothing.
    void stopDropsAQueuedBatch()
    {
        auto watcher = watch(0ms);
        QVERIFY(watcher);
        put(path(QStringLiteral("x.md")));
        // Wait without an event loop, so the batch waits in the queue.
        QThread::msleep(200);
        watcher->stop();
        QVERIFY(staysQuiet());
    }

    void goneReceiverGetsNothing()
    {
        auto receiver = std::make_unique<QObject>();
        std::atomic<int> calls = 0;
        auto watcher = FolderWatcher::create(m_root, latency, receiver.get(), [&] { ++calls; });
        QVERIFY(watcher);
        receiver.reset();
        put(path(QStringLiteral("x.md")));
        QTest::qWait(quietMs);
        QCOMPARE(calls.load(), 0);
    }

    void missingFolderGivesNoWatcher()
    {
        QVERIFY(!FolderWatcher::create(m_dir->filePath(QStringLiteral("missing")), latency, this, [] {}));
        put(path(QStringLiteral("file.md")));
        QVERIFY(!FolderWatcher::create(path(QStringLiteral("file.md")), latency, this, [] {}));
    }

    // Without watches to be had, changes are still found, by rescanning.
    void watchLimitFallsBackToRescanning()
    {
        FilesLog log;
        auto watcher = watch(latency, limitedTo(2));
        QVERIFY(watcher);
        QVERIFY(watcher->isRescanning());
        QCOMPARE(log.count(), 1);
        QVERIFY(staysQuiet());

        put(path(QStringLiteral("a/b/deep.md")));
        QVERIFY(nextCall());
        put(path(QStringLiteral("a/b/deep.md")), "longer content");
        QVERIFY(nextCall());
        QCOMPARE(log.count(), 1);
    }

    // The limit reached later, by a new folder, switches to rescanning too.
    void watchLimitReachedByANewFolder()
    {
        FilesLog log;
        auto watcher = watch(latency, limitedTo(3));
        QVERIFY(watcher);
        QVERIFY(!watcher->isRescanning());
        QVERIFY(QDir().mkpath(path(QStringLiteral("c"))));
        QVERIFY(nextCall());
        QTRY_VERIFY(watcher->isRescanning());
        put(path(QStringLiteral("c/new.md")));
        QVERIFY(nextCall());
        QCOMPARE(log.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
