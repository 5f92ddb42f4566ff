// Crash safety and quitting: a child process saves in a loop and is killed
// with SIGKILL at random moments; every time, the store opens with a state
// that one complete save left. A child that quits normally has saved its
// pending edit.

#include "OlderStoreFiles.h"
#include "OpenStore.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "RecordDump.h"
#include "StoreTestUsers.h"
#include "StoreWriterSteps.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvo;
using namespace kelvo::test;

class TestStoreCrash : public QObject
{
    Q_OBJECT

private:
    // The store opens, and holds what one complete save left: the save the
    // child reported last, or the next one, whose commit finished just before
    // the kill. Updates `committed` to the stored save.
    static void verifyStore(const QString &folder, qint64 &committed)
    {
        auto store = openStoreIn(folder);
        QVERIFY2(store, "the store must open after every crash");
        ModelContext &context = store->mainContext();
        const QList<TodoTask *> tasks = context.fetch<TodoTask>();
        QCOMPARE(tasks.size(), 1);
        const qint64 step = tasks[0]->title().toLongLong();
        QVERIFY2(step == committed || step == committed + 1,
            qPrintable(QStringLiteral("stored %1, reported %2").arg(step).arg(committed)));
        QList<qint64> steps;
        for (TaskStep *s : tasks[0]->steps())
            steps << s->manualOrder();
        std::sort(steps.begin(), steps.end());
        QCOMPARE(steps, storeWriterSteps(step));
        QCOMPARE(context.fetchCount<TaskStep>(), steps.size());
        QCOMPARE(tasks[0]->attachments().size(), 1);
        QCOMPARE(tasks[0]->attachments()[0]->data(), storeWriterPayload(step));
        // The device-local half of a save is never lost, even when the kill
        // came between the commits of the two files.
        QCOMPARE(context.fetchCount<GraphOutboxOp>(), step);
        committed = step;
    }

private Q_SLOTS:
    void killedWhileSavingKeepsLastCommittedState()
    {
        // Five stores side by side, each killed ten times: 50 kills, while
        // the start-up of the children overlaps.
        constexpr int stores = 5;
        constexpr int rounds = 10;
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        for (int i = 0; i < stores; ++i) {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            QVERIFY(dirs.back()->isValid());
        }
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);

        std::vector<qint64> committed(stores, 0); // the last save each child reported as done
        int killedWhileRunning = 0;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::unique_ptr<QProcess>> writers;
            for (int i = 0; i < stores; ++i) {
                writers.push_back(std::make_unique<QProcess>());
                writers.back()->start(
                    QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("loop"), dirs[i]->path() });
            }
            // Kill while saves are under way: after a child's first save, at a
            // random moment within its next few saves.
            for (int i = 0; i < stores; ++i) {
                QProcess &writer = *writers[i];
                QVERIFY2(writer.waitForReadyRead(10000),
                    qPrintable(QString::fromLocal8Bit(writer.readAllStandardError())));
                QTest::qSleep(int(random.bounded(8)));
                ::kill(pid_t(writer.processId()), SIGKILL);
            }
            for (int i = 0; i < stores; ++i) {
                QProcess &writer = *writers[i];
                QVERIFY(writer.waitForFinished(5000));
                if (writer.exitStatus() == QProcess::CrashExit)
                    ++killedWhileRunning;
                const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
                for (const QByteArray &line : lines) {
                    if (!line.isEmpty())
                        committed[i] = line.toLongLong();
                }
                verifyStore(dirs[i]->path(), committed[i]);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        QCOMPARE(killedWhileRunning, stores * rounds);
    }

    void normalQuitSavesPendingEdits()
    {
        QTemporaryDir dir;
        QProcess writer;
        writer.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("quit"), dir.path() });
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        auto store = openStoreIn(dir.path());
        QVERIFY(store);
        const QList<TodoTask *> tasks = store->mainContext().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0]->title(), QStringLiteral("edited, then quit"));
        QCOMPARE(tasks[0]->attachments().size(), 1);
    }

    // A data folder the program may not write to stops the start with the
    // system's reason, as the other store errors give theirs. The child runs
    // as an unprivileged user, for whom the folder's permissions hold.
    // A store whose files this user may not write (the folder may be) opens,
    // and says at once that nothing can be saved, and why.
    void readOnlyStoreSaysSoAtOpening()
    {
        QTemporaryDir dir;
        const QString data = dataFolderIn(dir);
        {
            auto store = openStoreIn(data);
            QVERIFY(store);
            QVERIFY(!store->container().saveRefusal());
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("0")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        const QFileDevice::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        for (const char *name : { "default.store", "device-local.store" })
            QVERIFY(QFile::setPermissions(data + u'/' + QLatin1StringView(name), readOnly));
        QVERIFY(QFile::setPermissions(data, QFile::permissions(data) | QFile::WriteOther | QFile::ExeOther));

        QProcess writer;
        runAsNobody(writer);
        writer.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("refusal"), data });
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(writer.readAllStandardOutput()).split(u'\n');
        QCOMPARE(lines.value(0),
            QStringLiteral("The Kelvo data store %1/default.store cannot be written: changes cannot be saved "
                           "(Permission denied)")
                .arg(data));
        QCOMPARE(lines.value(1), QStringLiteral("save failed"));
    }

    // A store that an earlier version wrote, whose files this user may not
    // write (the folder may be), opens for reading: it reads as a run that
    // may write it reads it once it has added what this version keeps, a
    // column that the file lacks as the default an added column carries
    // (NULL where there is none), a table as empty, and the last save's
    // device-local part that only the journal holds as saved. Nothing in
    // the folder changes, not a byte nor a file's time, also while the note
    // texts are read on a connection of their own (the tag index's), and a
    // save is refused as a read-only database refuses it.
    void olderStoreOpensForReading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("entity");
        // Empty: the entity reads no record.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("reads");
        const QString synced = QStringLiteral("default.store");
        const QString local = QStringLiteral("device-local.store");
        const auto column = [](const QString &file, const char *table, const char *name, const char *reads) {
            QTest::addRow("%s.%s", table, name)
                << file << QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(table, name)
                << QString::fromLatin1(table) << QString::fromLatin1(name) << QString::fromLatin1(reads);
        };
        // Every column added since the oldest layout that opens.
        column(synced, "TodoTask", "repeatRule", "\"Never\"");
        column(synced, "TodoTask", "sourceRaw", "\"local\"");
        column(local, "LinkedFolderRef", "assetFolderName", "\"assets\"");
        column(local, "LinkedFolderRef", "showsGitStatus", "1");
        for (const char *name : { "nextTryAt", "waitReason", "notFoundSince", "syncedData", "listName" })
            column(local, "GraphOutboxOp", name, "<null>");
        column(local, "MicrosoftAccount", "unreadTasksData", "<null>");
        QTest::newRow("the notes' older layout, without save marks")
            << synced
            << QString::fromLatin1(test::olderNoteLayout)
                + "DELETE FROM \"KelvoMetadata\" WHERE \"key\" IN ('saveMark', 'previousSaveMark'); VACUUM"
            << "Note"
            << "title"
            << "\"Plans\"";
        QTest::newRow("no outbox table") << local << "DROP TABLE \"GraphOutboxOp\""
                                         << "GraphOutboxOp"
                                         << ""
                                         << "";
        QTest::newRow("no note table") << synced << "DROP TABLE \"Note\""
                                       << "Note"
                                       << ""
                                       << "";
        QTest::newRow("no table of the assets' bytes") << synced << "DROP TABLE \"Asset.data\""
                                                       << "Asset"
                                                       << "data"
                                                       << "<none>";
        QTest::newRow("no journal table") << synced << "DROP TABLE \"KelvoDeviceLocalJournal\""
                                          << "GraphOutboxOp"
                                          << "listName"
                                          << "\"Errands\"";
        QTest::newRow("the last save's device-local part in the journal alone")
            << local
            << "DELETE FROM \"GraphOutboxOp\"; UPDATE \"KelvoMetadata\" SET \"value\" = \"value\" - 1 "
               "WHERE \"key\" = 'appliedSequence'"
            << "GraphOutboxOp"
            << "listName"
            << "\"Errands\"";
    }

    void olderStoreOpensForReading()
    {
        QFETCH(QString, file);
        QFETCH(QString, older);
        QFETCH(QString, entity);
        QFETCH(QString, field);
        QFETCH(QString, reads);
        QTemporaryDir dir;
        const QString data = dataFolderIn(dir);
        {
            // One save that changes both files: the journal holds its
            // device-local part. No field holds its default.
            auto store = openStoreIn(data);
            QVERIFY(store);
            ModelContext &context = store->mainContext();
            auto task = std::make_shared<TodoTask>(QStringLiteral("Call #Bob"));
            task->setRepeatRule(RepeatRule::weekly);
            task->setSource(TaskSourceKind::microsoft);
            context.insert(task);
            context.insert(std::make_shared<Note>(QStringLiteral("Plans #garden"), QStringLiteral("Plans")));
            context.insert(
                std::make_shared<Asset>(QStringLiteral("a.png"), AssetKind::image, QByteArray("\x89PNG", 4)));
            auto folder
                = std::make_shared<LinkedFolderRef>(QStringLiteral("Docs"), QByteArray("/home/u/Docs"));
            folder->setAssetFolderName(QStringLiteral(".attachments"));
            folder->setShowsGitStatus(false);
            context.insert(folder);
            auto op = std::make_shared<GraphOutboxOp>(QStringLiteral("acc"), GraphOutboxOp::Kind::deleteList);
            op->setNextTryAt(QDateTime::fromMSecsSinceEpoch(1000, QTimeZone::utc()));
            op->setWaitReason(QStringLiteral("throttled"));
            op->setNotFoundSince(QDateTime::fromMSecsSinceEpoch(2000, QTimeZone::utc()));
            op->setSyncedData(QByteArray("{}"));
            op->setListName(QStringLiteral("Errands"));
            context.insert(op);
            auto account = std::make_shared<MicrosoftAccount>(QStringLiteral("acc"), QStringLiteral("u@x"));
            account->setUnreadTasksData(QByteArray(R"({"t":{"list":"l"}})"));
            context.insert(account);
            QVERIFY(context.save() == std::nullopt);
        }
        QCOMPARE(test::runSql(data + u'/' + file, older.toUtf8().constData()), QString());
        const QStringList files { QStringLiteral("default.store"), QStringLiteral("device-local.store") };
        QVERIFY(giveToNobody(data));
        for (const QString &name : files)
            QVERIFY(setMode(data + u'/' + name, 0444));
        const QMap<QString, QByteArray> before = folderHashes(data);
        const QMap<QString, QDateTime> times = folderTimes(data);

        QProcess reader;
        runAsNobody(reader);
        reader.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("read"), data });
        QVERIFY(reader.waitForFinished(10000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        QStringList lines
            = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0),
            QStringLiteral("The Kelvo data store %1/default.store cannot be written: changes cannot be saved "
                           "(Permission denied)")
                .arg(data));
        const bool noNotes = entity == u"Note" && field.isEmpty();
        QCOMPARE(lines.value(lines.size() - 2), noNotes ? u"texts 0"_qs : u"texts 1"_qs);
        QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("save refused as read-only"));
        lines = lines.mid(1, lines.size() - 3);
        QCOMPARE(folderHashes(data), before);
        QCOMPARE(folderTimes(data), times);

        const QStringList read
            = lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(entity) + u' '));
        if (field.isEmpty()) {
            QCOMPARE(read, QStringList());
        } else {
            QCOMPARE(read.size(), 1);
            QVERIFY2(QString(read[0] + u' ').contains(u' ' + field + u'=' + reads + u' '), qPrintable(read[0]));
        }
        // What a run that may write the files reads.
        for (const QString &name : files)
            QVERIFY(setMode(data + u'/' + name, 0600));
        auto store = openStoreIn(data);
        QVERIFY(store);
        QCOMPARE(lines, recordLines(store->mainContext()));
    }

    // The first start of a store that an earlier version wrote copies its
    // notes into the newer layout, a commit as large as the notes, and the
    // checkpoint after it copies that into the file. Killed as the
    // checkpoint writes into the file, its first page or the first page
    // beyond the file's old end, the next start opens with every note's
    // text, and gives back the free pages the copy left.
    void killedDuringTheFirstStartOfAnOlderStore_data()
    {
        QTest::addColumn<bool>("pastTheOldEnd");
        QTest::newRow("as the checkpoint writes its first page") << false;
        QTest::newRow("as the file grows past its old end") << true;
    }

    void killedDuringTheFirstStartOfAnOlderStore()
    {
        QFETCH(bool, pastTheOldEnd);
        QTemporaryDir dir;
        constexpr int count = 2000;
        {
            auto store = openStoreIn(dir.path());
            QVERIFY(store);
            for (int i = 0; i < count; ++i)
                store->mainContext().insert(
                    std::make_shared<Note>(test::numberedNoteText(i), QStringLiteral("Note %1").arg(i)));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        const QString synced = dir.filePath(QStringLiteral("default.store"));
        QCOMPARE(test::makeOlderStore(synced), QString());
        const qint64 olderSize = QFileInfo(synced).size();

        QProcess writer;
        writer.start(QStringLiteral(KELVO_STORE_WRITER),
            { QStringLiteral("firststart"), dir.path(),
                QStringLiteral("file:%1").arg(pastTheOldEnd ? olderSize : 0), QStringLiteral("0") });
        QVERIFY(writer.waitForFinished(30000));
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
            qPrintable(
                QString::fromLocal8Bit(writer.readAllStandardOutput() + writer.readAllStandardError())));
        QVERIFY(QFileInfo(synced + QStringLiteral("-wal")).size() > 0);

        {
            auto store = openStoreIn(dir.path());
            QVERIFY2(store, "the store must open after the kill");
            const QList<Note *> notes = store->mainContext().fetch<Note>();
            QCOMPARE(notes.size(), count);
            for (Note *note : notes) {
                const int i = note->title().mid(5).toInt();
                QCOMPARE(note->title(), QStringLiteral("Note %1").arg(i));
                QCOMPARE(note->content(), test::numberedNoteText(i));
            }
        }
        // The copy's free pages went back: the file is no larger than the
        // older one it was made from.
        QCOMPARE(test::runSql(synced, "SELECT 1"), QString());
        QCOMPARE_LE(QFileInfo(synced).size(), olderSize);
    }

    // A write-ahead log that this user may not read (one that another
    // user's run left, such as a tool run with sudo) may hold saves that the
    // file lacks: the start is refused, in those words, with every file left
    // as it was, and once the log may be read the store opens with them.
    void logThatCannotBeReadIsLeftAsItIs()
    {
        QTemporaryDir dir;
        const QString data = dataFolderIn(dir);
        {
            auto store = openStoreIn(data);
            QVERIFY(store);
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("in the file")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        const QString synced = data + QStringLiteral("/default.store");
        const QString log = synced + QStringLiteral("-wal");
        QCOMPARE(test::runSql(synced,
                     test::asSave("UPDATE \"TodoTask\" SET \"title\" = 'in the log'").constData(), true),
            QString());
        // Another user's log where the tests run as root; this user's own,
        // made unreadable, elsewhere.
        const bool anotherUser = ::geteuid() == 0;
        QProcess child;
        if (anotherUser) {
            QVERIFY(giveToNobody(data));
            QVERIFY(::chown(QFile::encodeName(log).constData(), 0, 0) == 0);
            QVERIFY(setMode(log, 0600));
            runAsNobody(child);
        } else {
            QVERIFY(setMode(log, 0));
        }
        const QMap<QString, QByteArray> before = folderHashes(data);
        const QStringList names
            = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const qint64 logSize = QFileInfo(log).size();

        child.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("refusal"), data });
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(child.readAllStandardError()).trimmed(),
            QStringLiteral("open failed: The Kelvo data store %1 was left as it is: its write-ahead log "
                           "%1-wal cannot be read (Permission denied)")
                .arg(synced));
        QCOMPARE(folderHashes(data), before);
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
        QCOMPARE(QFileInfo(log).size(), logSize);

        QVERIFY(setMode(log, 0600));
        auto store = openStoreIn(data);
        QVERIFY(store);
        QCOMPARE(store->mainContext().fetch<TodoTask>().value(0)->title(), QStringLiteral("in the log"));
    }

    // A run on store files that this user may not write opens the store,
    // says that nothing can be saved, and leaves nothing beside them; once
    // the files may be written again, the store opens and saves. Files that
    // an earlier version's read-only run left (an empty log and an index
    // that may not be written) are replaced then: they hold nothing the
    // file lacks.
    void readOnlyRunLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("earlierLeftovers");
        QTest::newRow("a read-only run") << false;
        QTest::newRow("what an earlier version's read-only run left") << true;
    }

    void readOnlyRunLeavesNothingBehind()
    {
        QFETCH(bool, earlierLeftovers);
        QTemporaryDir dir;
        const QString data = dataFolderIn(dir);
        {
            auto store = openStoreIn(data);
            QVERIFY(store);
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("0")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        const QStringList files { QStringLiteral("default.store"), QStringLiteral("device-local.store") };
        const auto run = [&data](const char *expectedFirstLine) -> QStringList {
            QProcess writer;
            runAsNobody(writer);
            writer.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("refusal"), data });
            writer.waitForFinished(10000);
            const QStringList lines = QString::fromLocal8Bit(writer.readAllStandardOutput()).split(u'\n');
            if (lines.value(0) != QLatin1StringView(expectedFirstLine) && qstrlen(expectedFirstLine) > 0)
                qWarning("%s", qPrintable(QString::fromLocal8Bit(writer.readAllStandardError())));
            return lines;
        };
        if (earlierLeftovers) {
            for (const QString &name : files) {
                const QString file = data + u'/' + name;
                // An index as SQLite makes it, and a log that holds nothing.
                QCOMPARE(
                    test::runSql(file, "PRAGMA wal_autocheckpoint = 0; SELECT count(*) FROM sqlite_master"),
                    QString());
                sqlite3 *db = nullptr;
                QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
                QCOMPARE(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
                QCOMPARE(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                    SQLITE_OK);
                sqlite3_close(db);
                QVERIFY(QFileInfo::exists(file + QStringLiteral("-shm")));
                QFile log(file + QStringLiteral("-wal"));
                QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
                log.close();
            }
            QVERIFY(giveToNobody(data));
            for (const QString &name : files) {
                for (const char *suffix : { "-wal", "-shm" })
                    QVERIFY(setMode(data + u'/' + name + QLatin1StringView(suffix), 0400));
            }
        } else {
            QVERIFY(giveToNobody(data));
            for (const QString &name : files)
                QVERIFY(setMode(data + u'/' + name, 0444));
            const QMap<QString, QByteArray> before = folderHashes(data);
            const QStringList lines = run("");
            QCOMPARE(lines.value(0),
                QStringLiteral(
                    "The Kelvo data store %1/default.store cannot be written: changes cannot be saved "
                    "(Permission denied)")
                    .arg(data));
            QCOMPARE(lines.value(1), QStringLiteral("save failed"));
            // Nothing made, nothing changed.
            QCOMPARE(folderHashes(data), before);
            for (const QString &name : files)
                QVERIFY(setMode(data + u'/' + name, 0600));
        }

        const QStringList lines = run("none");
        QCOMPARE(lines.value(0), QStringLiteral("none"));
        QCOMPARE(lines.value(1), QStringLiteral("save succeeded"));
        auto store = openStoreIn(data);
        QVERIFY(store);
        QCOMPARE(store->mainContext().fetch<TodoTask>().value(0)->title(), QStringLiteral("edited"));
    }

    // A lock that a process left when it ended is taken over; when that
    // cannot be done, the start says why, not that the ended process has the
    // store open: the folder may not be written, or its disk is full. A disk
    // too full for a new lock is told as such too.
    void lockThatCannotBeWrittenIsExplained_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("lockLeft");
        QTest::newRow("a folder that may not be written, the lock of an ended process") << false << true;
        QTest::newRow("a full disk, the lock of an ended process") << true << true;
        QTest::newRow("a full disk, no lock left") << true << false;
    }

    void lockThatCannotBeWrittenIsExplained()
    {
        QFETCH(bool, diskFull);
        QFETCH(bool, lockLeft);
        QTemporaryDir dir;
        const QString data = dataFolderIn(dir);
        QVERIFY(QDir().mkpath(data));
        QProcess program;
        if (diskFull) {
            // A small disk of its own, in a mount namespace of its own: the
            // store is opened and crashes there (or not), the disk is
            // filled, and the store is opened again.
            const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
            if (unshare.isEmpty()
                || QProcess::execute(unshare, { QStringLiteral("-m"), QStringLiteral("true") }) != 0)
                QSKIP("needs a mount namespace of its own (unshare -m)");
            const QString crash = lockLeft
                ? QStringLiteral("exec 3>&2 2>/dev/null; \"$2\" crash \"$1\"; exec 2>&3; "
                                 "test -e \"$1/store.lock\" || exit 91; ")
                : QString();
            program.start(unshare,
                { QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount -t tmpfs -o size=2m tmpfs \"$1\" || exit 90; ") + crash
                        + QStringLiteral(
                            "cat /dev/zero > \"$1/filler\" 2>/dev/null; exec \"$2\" refusal \"$1\""),
                    QStringLiteral("sh"), data, QStringLiteral(KELVO_STORE_WRITER) });
        } else {
            QProcess crash;
            runAsNobody(crash);
            QVERIFY(giveToNobody(data));
            crash.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("crash"), data });
            QVERIFY(crash.waitForFinished(10000));
            QCOMPARE(crash.exitStatus(), QProcess::CrashExit);
            QVERIFY(QFileInfo::exists(data + QStringLiteral("/store.lock")));
            QVERIFY(setMode(data, 0500));
            runAsNobody(program);
            program.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("refusal"), data });
        }
        QVERIFY(program.waitForFinished(20000));
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitCode(), 2);
        QVERIFY2(!error.contains(u"already open in another process"), qPrintable(error));
        const QString expected = diskFull
            ? QStringLiteral(
                "open failed: The disk that holds the Kelvo data store in %1 is full: the store cannot "
                "be opened (No space left on device)")
                  .arg(data)
            : QStringLiteral("open failed: Cannot lock the Kelvo data store in %1 (the lock that process ")
                  .arg(data);
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        if (!diskFull)
            QVERIFY2(error.contains(u"left when it ended cannot be replaced: Permission denied)"),
                qPrintable(error));
    }

    void unwritableFolderIsRefusedWithItsReason()
    {
        QTemporaryDir dir;
        const QString data = dataFolderIn(dir);
        QVERIFY(QDir().mkdir(data));
        const QFileDevice::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(data, readOnly));
        QProcess writer;
        runAsNobody(writer);
        writer.start(QStringLiteral(KELVO_STORE_WRITER), { QStringLiteral("quit"), data });
        QVERIFY(writer.waitForFinished(10000));
        const QString error = QString::fromLocal8Bit(writer.readAllStandardError());
        QCOMPARE(writer.exitCode(), 2);
        QVERIFY2(error.contains(
                     QStringLiteral("Cannot lock the Kelvo data store in %1 (Permission denied)").arg(data)),
            qPrintable(error));
        QVERIFY(QDir(data).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
};

QTEST_GUILESS_MAIN(TestStoreCrash)
#include "tst_storecrash.moc"
