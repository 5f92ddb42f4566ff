// Crash safety and quitting: a child process saves in a loop and is killed
// with SIGKILL at random moments; every time, the store opens with a state
// that one complete save left. A child that quits normally has saved its
// pending edit.

#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "StoreWriterSteps.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <grp.h>
#include <unistd.h>

using namespace kelvo;

namespace {

// Starts `process` as the user nobody when the tests run as root, so that
// file permissions hold for it.
void runAsNobody(QProcess &process)
{
    process.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            const gid_t nobodyGroup = 65534;
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
                ::_exit(90);
        }
    });
}

} // namespace

class TestStoreCrash : public QObject
{
    Q_OBJECT

private:
    static std::unique_ptr<KelvoStore> open(const QString &folder)
    {
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = folder;
        auto opened = KelvoStore::open(false, environment);
        if (!opened)
            return nullptr;
        opened.value()->mainContext().setAutosaveEnabled(false);
        return opened.take();
    }

    // The store opens, and holds what one complete save left: the save the
    // child reported last, or the next one, whose commit finished just before
    // the kill. Updates `committed` to the stored save.
    static void verifyStore(const QString &folder, qint64 &committed)
    {
        auto store = open(folder);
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
        auto store = open(dir.path());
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
        QVERIFY(QFile::setPermissions(
            dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ExeGroup));
        const QString data = dir.filePath(QStringLiteral("Kelvo"));
        {
            auto store = open(data);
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

    void unwritableFolderIsRefusedWithItsReason()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(
            dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ExeGroup));
        const QString data = dir.filePath(QStringLiteral("Kelvo"));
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
