// The store on disks with little room left: every start of a store whose
// data is whole opens, whatever room the disk has for the work that opening
// may do, or, without room for what opening must write, says that the disk
// is full. The disks are a tmpfs of the size wanted, where the tests may
// mount one (as root), and a disk that SQLite's own writes find full
// (store_writer) everywhere.

#include "OlderStoreFiles.h"
#include "OpenStore.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TodoTask.h"
#include "SmallDisk.h"
#include "StoreTestUsers.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <optional>

using namespace kelvo;
using namespace kelvo::test;

class TestStoreDisk : public QObject
{
    Q_OBJECT

private:
    // A store as an earlier version left it (test::makeOlderStore()) whose
    // notes take about a third of its file, as in a library of tasks, notes
    // and attachments: 300 notes of 5 KB, and 3 tasks with an attachment of
    // 1 MB. Made once; the tests copy its files.
    struct OlderLibrary
    {
        static constexpr int notes = 300;
        QTemporaryDir folder;
        qint64 size = 0; // of the synced file
        QString error;
    };

    static const OlderLibrary &olderLibrary()
    {
        static const std::unique_ptr<OlderLibrary> library = [] {
            auto made = std::make_unique<OlderLibrary>();
            {
                auto store = openStoreIn(made->folder.path());
                if (!store) {
                    made->error = QStringLiteral("cannot open the store");
                    return made;
                }
                ModelContext &context = store->mainContext();
                for (int i = 0; i < OlderLibrary::notes; ++i)
                    context.insert(
                        std::make_shared<Note>(test::numberedNoteText(i), QStringLiteral("Note %1").arg(i)));
                for (int i = 0; i < 3; ++i) {
                    TodoTask *task
                        = context.insert(std::make_shared<TodoTask>(QStringLiteral("task %1").arg(i)));
                    context
                        .insert(std::make_shared<TaskAttachment>(QStringLiteral("scan.pdf"), AssetKind::file,
                            QByteArray(1024 * 1024, char('0' + i))))
                        ->setTask(task);
                }
                if (auto error = context.save()) {
                    made->error = error->message;
                    return made;
                }
            }
            const QString synced = made->folder.filePath(QStringLiteral("default.store"));
            made->error = test::makeOlderStore(synced);
            made->size = QFileInfo(synced).size();
            return made;
        }();
        return *library;
    }

    // Starts the store writer's first start (store_writer.cpp) on `data`;
    // what it printed, or "killed".
    static QString firstStart(const QString &data, const QString &kill, qint64 diskBytes, QProcess &child)
    {
        child.start(QStringLiteral(KELVO_STORE_WRITER),
            { QStringLiteral("firststart"), data, kill, QString::number(diskBytes) });
        if (!child.waitForFinished(60000))
            return QStringLiteral("still running");
        if (child.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("killed");
        return QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError()).trimmed();
    }

private Q_SLOTS:
    // The first start of a store that an earlier version wrote copies the
    // notes' table into the newer layout (the file grows by the notes' size
    // while both copies are in it) and then gives the space back (a rewrite
    // of the whole file through its log). On a disk with little room left,
    // neither may cost the opening: every start opens with every note, also
    // after a kill at any of those steps, and once there is room for the
    // rewrite the file gives the copy's space back. The disk is a tmpfs of
    // that size where the tests may mount one, and otherwise a disk that
    // SQLite's own writes find full (store_writer).
    void firstStartOfAnOlderStoreOnASmallDisk_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::addColumn<double>("free"); // times the store's size
        QTest::addColumn<QString>("kill");
        for (const bool tmpfs : { false, true }) {
            const char *disk = tmpfs ? "a tmpfs" : "SQLite's writes";
            for (const double free : { 0.3, 0.7 })
                QTest::addRow("%s, %.2g times free", disk, free) << tmpfs << free << QStringLiteral("none");
            for (const double free : { 1.2, 1.6 }) {
                QTest::addRow("%s, %.2g times free", disk, free) << tmpfs << free << QStringLiteral("none");
                QTest::addRow("%s, %.2g times free, killed as the copy is checkpointed", disk, free)
                    << tmpfs << free << QStringLiteral("file:0");
                QTest::addRow("%s, %.2g times free, killed during the rewrite", disk, free)
                    << tmpfs << free << QStringLiteral("rewrite");
            }
        }
    }

    void firstStartOfAnOlderStoreOnASmallDisk()
    {
        QFETCH(bool, tmpfs);
        QFETCH(double, free);
        QFETCH(QString, kill);
        const OlderLibrary &older = olderLibrary();
        QVERIFY2(older.error.isEmpty(), qPrintable(older.error));
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        const QString data = disk + QStringLiteral("/Kelvo");
        QVERIFY(QDir().mkpath(disk));
        const qint64 room = qint64(free * double(older.size));
        std::optional<test::SmallDisk> small;
        if (tmpfs) {
            small.emplace(disk, test::folderUsage(older.folder.path()) + room + 4 * 1024 * 1024);
            if (!small->mounted())
                QSKIP("needs a tmpfs of its own (root)");
        }
        QVERIFY(QDir().mkpath(data));
        for (const char *name : { "default.store", "device-local.store" })
            QVERIFY(QFile::copy(
                older.folder.filePath(QLatin1StringView(name)), data + u'/' + QLatin1StringView(name)));
        qint64 diskBytes = 0;
        if (tmpfs)
            QVERIFY(test::leaveFree(disk, room));
        else
            diskBytes = test::folderUsage(data) + room;
        if (kill == u"rewrite")
            kill = QStringLiteral("rewrite:%1").arg(older.size / 4096 / 2);

        const QString everyNote = QStringLiteral("opened %1 0").arg(OlderLibrary::notes);
        {
            QProcess child;
            const QString first = firstStart(data, kill, diskBytes, child);
            QVERIFY2(first == everyNote || (first == u"killed" && kill != u"none"), qPrintable(first));
        }
        {
            QProcess child;
            const QString next = firstStart(data, QStringLiteral("none"), diskBytes, child);
            QVERIFY2(next == everyNote, qPrintable(next));
        }
        if (free >= 1.6)
            QCOMPARE_LE(QFileInfo(data + QStringLiteral("/default.store")).size(), older.size);
    }

    // A store whose last run ended without closing it is checked with its
    // log before anything is written. The check reads both through links
    // of its own, so that a log larger than the room left on the disk is no
    // obstacle. A log that may not be linked (another user's, where the
    // system lets users link only files they may write) is copied for the
    // check; where the copy cannot fit, the start says that the disk is full
    // and how much room the check needs, with every file left as it was.
    void crashTimeCheckOnASmallDisk_data()
    {
        QTest::addColumn<bool>("anotherUsersLog");
        QTest::newRow("the store's own log") << false;
        QTest::newRow("another user's log, which may not be linked") << true;
    }

    void crashTimeCheckOnASmallDisk()
    {
        QFETCH(bool, anotherUsersLog);
        QTemporaryDir dir;
        const QString disk = dataFolderIn(dir);
        QVERIFY(QDir().mkpath(disk));
        test::SmallDisk small(disk, 48 * 1024 * 1024);
        if (!small.mounted())
            QSKIP("needs a tmpfs of its own (root)");
        if (anotherUsersLog) {
            std::ifstream protection("/proc/sys/fs/protected_hardlinks");
            int protectedLinks = 0;
            if (!(protection >> protectedLinks) || protectedLinks != 1)
                QSKIP("needs links limited to a user's own files (fs.protected_hardlinks)");
        }
        const QString data = disk + QStringLiteral("/Kelvo");
        const OlderLibrary &older = olderLibrary();
        QVERIFY2(older.error.isEmpty(), qPrintable(older.error));
        QVERIFY(QDir().mkpath(data));
        for (const char *name : { "default.store", "device-local.store" })
            QVERIFY(QFile::copy(
                older.folder.filePath(QLatin1StringView(name)), data + u'/' + QLatin1StringView(name)));
        {
            // The copy into the newer layout, once, and a clean close.
            QProcess child;
            QCOMPARE(firstStart(data, QStringLiteral("none"), 0, child),
                QStringLiteral("opened %1 0").arg(OlderLibrary::notes));
        }
        // Two saves that rewrote every note and back, left in the log by a
        // kill.
        const QString synced = data + QStringLiteral("/default.store");
        const QString log = synced + QStringLiteral("-wal");
        QCOMPARE(
            test::runSql(synced,
                QByteArray("PRAGMA wal_autocheckpoint = 0;"
                    + test::asSave("UPDATE \"Note\" SET \"content\" = \"content\" || '.'")
                    + test::asSave(
                        "UPDATE \"Note\" SET \"content\" = substr(\"content\", 1, length(\"content\") - 1)"))
                    .constData(),
                true),
            QString());
        const qint64 logSize = QFileInfo(log).size();
        QVERIFY2(logSize > older.size / 4, qPrintable(QString::number(logSize)));
        QProcess child;
        if (anotherUsersLog) {
            QVERIFY(giveToNobody(data));
            QVERIFY(::chown(QFile::encodeName(log).constData(), 0, 0) == 0);
            QVERIFY(setMode(log, 0644));
            runAsNobody(child);
        }
        QVERIFY(test::leaveFree(disk, logSize / 2));
        const QMap<QString, QByteArray> before = folderHashes(data);

        const QString opened = firstStart(data, QStringLiteral("none"), 0, child);
        if (!anotherUsersLog) {
            QCOMPARE(opened, QStringLiteral("opened %1 0").arg(OlderLibrary::notes));
            return;
        }
        QCOMPARE(child.exitCode(), 2);
        const QString expected = QStringLiteral(
            "open failed: The disk that holds the Kelvo data store %1 is too full to check it: its "
            "write-ahead log %1-wal (%2) must be copied beside it to be read, which needs %2 of free space")
                                     .arg(synced,
                                         QLocale::c().formattedDataSize(
                                             logSize, 1, QLocale::DataSizeSIFormat));
        QVERIFY2(opened.startsWith(expected), qPrintable(opened));
        QCOMPARE(folderHashes(data), before);
        QCOMPARE(QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A start on a disk without room for what opening writes (the lock
    // file, the logs and their indexes) says that the disk is full, and
    // where, at whichever step the room runs out; the store's files keep
    // what they held, and once there is room the store opens with it.
    void fullDiskAtStartIsToldAsSuch()
    {
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        test::SmallDisk small(disk, 4 * 1024 * 1024);
        if (!small.mounted())
            QSKIP("needs a tmpfs of its own (root)");
        const QString data = disk + QStringLiteral("/Kelvo");
        {
            auto store = openStoreIn(data);
            QVERIFY(store);
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("kept")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        QStringList answers;
        for (qint64 free = 0; free <= 64 * 1024; free += 8 * 1024) {
            QFile::remove(disk + QStringLiteral("/filler"));
            QVERIFY(test::leaveFree(disk, free));
            QProcess child;
            const QString answer = firstStart(data, QStringLiteral("none"), 0, child);
            const bool toldFull
                = answer.startsWith(u"open failed: ") && answer.contains(u"No space left on device");
            QVERIFY2(answer == u"opened 0 0" || toldFull,
                qPrintable(QStringLiteral("%1 bytes free: %2").arg(free).arg(answer)));
            answers << answer.section(u':', 0, 1);
        }
        // Every step was met: the lock, each part's files, and none.
        answers.removeDuplicates();
        QCOMPARE_GE(answers.size(), 3);
        QVERIFY(QFile::remove(disk + QStringLiteral("/filler")));
        auto store = openStoreIn(data);
        QVERIFY(store);
        QCOMPARE(store->mainContext().fetch<TodoTask>().value(0)->title(), QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(TestStoreDisk)
#include "tst_storedisk.moc"
