// The store on disk: what reaches the files, which files are refused, and how
// the store is opened when CloudKit is or is not available.

#include "PersistenceKit/Asset.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/SqliteDatabase.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/ViewBackground.h"
#include "OlderStoreFiles.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <csignal>
#include <thread>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvo;

namespace {

// Captures what the schema would write for a record: every stored field.
class FieldDump final : public RowWriter
{
public:
    QStringList values;
    void bindNull(int) override { values << QStringLiteral("<null>"); }
    void bindInteger(int, qint64 value) override { values << QString::number(value); }
    void bindText(int, const QString &value) override { values << u'"' + value + u'"'; }
    void bindBlob(int, const QByteArray &value) override { values << QString::fromLatin1(value.toHex()); }
};

QString dump(const Record &record)
{
    FieldDump writer;
    int parameter = 0;
    for (const Attribute &attribute : record.entityType().attributes())
        attribute.write(record, writer, parameter++);
    return record.entityName() + u' ' + writer.values.join(u' ');
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs SQL against a file behind the store's back.
void execRaw(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const QString error = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(error));
}

// Writes `sql` through a connection that ends as a killed process would:
// the change stays in the write-ahead log, which is left beside the file with
// its index.
void leaveLog(const QString &path, const char *sql)
{
    QCOMPARE(test::runSql(path, sql, true), QString());
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));
}

// Writes `sql` as a save of the store leaves it when its process is killed
// after the save, in the write-ahead log.
void leaveSave(const QString &path, const char *sql)
{
    leaveLog(path, test::asSave(sql).constData());
}

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

// SQLite's checksum of a log, over pairs of 32-bit words in the byte order
// that the log's magic number names (big-endian, or the writer's own).
void addToLogChecksum(quint32 (&sum)[2], QByteArrayView bytes, bool bigEndian = true)
{
    const auto word = [&bytes, bigEndian](qsizetype at) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        return bigEndian ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3])
                         : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | quint32(b[0]);
    };
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        sum[0] += word(i) + sum[1];
        sum[1] += word(i + 4) + sum[0];
    }
}

quint32 bigEndianAt(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

void putBigEndian(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
}

// Damages one page of the write-ahead log at `path` as a fault in its writer
// would, and gives every frame its checksums again, so that SQLite reads the
// log as written whole: the last copy in the log of a table's leaf page
// other than the schema's says that it holds more cells than fit.
bool damageAPageOfTheLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray log = file.readAll();
    const qsizetype pageSize = bigEndianAt(log, 8);
    const qsizetype frameSize = 24 + pageSize;
    qsizetype damaged = -1;
    QSet<quint32> later;
    for (qsizetype frame = 32 + (log.size() - 32) / frameSize * frameSize - frameSize; frame >= 32;
         frame -= frameSize) {
        const quint32 page = bigEndianAt(log, frame);
        if (damaged < 0 && page != 1 && !later.contains(page) && log[frame + 24] == char(0x0d))
            damaged = frame;
        later.insert(page);
    }
    if (damaged < 0)
        return false;
    log[damaged + 24 + 3] = char(0xff);
    log[damaged + 24 + 4] = char(0xff);
    const bool bigEndian = (bigEndianAt(log, 0) & 1) != 0;
    quint32 sum[2] = { 0, 0 };
    addToLogChecksum(sum, QByteArrayView(log).first(24), bigEndian);
    putBigEndian(log, 24, sum[0]);
    putBigEndian(log, 28, sum[1]);
    for (qsizetype frame = 32; frame + frameSize <= log.size(); frame += frameSize) {
        addToLogChecksum(sum, QByteArrayView(log).sliced(frame, 8), bigEndian);
        addToLogChecksum(sum, QByteArrayView(log).sliced(frame + 24, pageSize), bigEndian);
        putBigEndian(log, frame + 16, sum[0]);
        putBigEndian(log, frame + 20, sum[1]);
    }
    return file.seek(0) && file.write(log) == log.size();
}

// The start of a new write-ahead log as SQLite writes it, with new salts: its
// header, and with `uncommittedFrame` one frame of a commit not yet finished.
QByteArray newLogStart(bool uncommittedFrame)
{
    constexpr quint32 pageSize = 4096;
    QByteArray log;
    appendBigEndian(log, 0x377f0683);
    appendBigEndian(log, 3007000);
    appendBigEndian(log, pageSize);
    appendBigEndian(log, 0);
    appendBigEndian(log, QRandomGenerator::global()->generate());
    appendBigEndian(log, QRandomGenerator::global()->generate());
    quint32 sum[2] = { 0, 0 };
    addToLogChecksum(sum, log);
    appendBigEndian(log, sum[0]);
    appendBigEndian(log, sum[1]);
    if (uncommittedFrame) {
        QByteArray frame;
        appendBigEndian(frame, 2); // the page
        appendBigEndian(frame, 0); // not a commit
        frame.append(log.mid(16, 8));
        const QByteArray page(pageSize, '\x5a');
        addToLogChecksum(sum, QByteArrayView(frame).first(8));
        addToLogChecksum(sum, page);
        appendBigEndian(frame, sum[0]);
        appendBigEndian(frame, sum[1]);
        log += frame + page;
    }
    return log;
}

// A process that has the store at `path` open (its log index made) is killed
// after it wrote `log` as the store's write-ahead log.
void killAfterWritingLog(const QString &path, const QByteArray &log)
{
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK
            || sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(1);
        QFile file(path + QStringLiteral("-wal"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(log) != log.size())
            ::_exit(2);
        file.close();
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the writer must be killed");
    QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), log.size());
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));
}

// Each file of a store folder with its bytes; a missing file is "absent".
// `synced` names the synced file when it has another name (the file a link
// leads to).
QMap<QString, QByteArray> folderBytes(
    const QString &folder, const QString &synced = QStringLiteral("default.store"))
{
    QMap<QString, QByteArray> bytes;
    for (const QString &file : { synced, QStringLiteral("device-local.store") }) {
        for (const char *suffix : { "", "-wal", "-shm" }) {
            const QString name = file + QLatin1StringView(suffix);
            QFile read(QDir(folder).filePath(name));
            bytes.insert(name, read.open(QIODevice::ReadOnly) ? read.readAll() : "absent");
        }
    }
    return bytes;
}

// The permission bits of the file or folder at `path`; -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QStringList g_storeMessages;
void collectStoreMessages(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArrayView(context.category) == "store")
        g_storeMessages << message;
}

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()).addSecs(minutes * 60);
}

} // namespace

class TestStoreFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    KelvoStore::Environment environment() const
    {
        KelvoStore::Environment environment = KelvoStore::Environment::standard();
        environment.directory = m_dir->path();
        return environment;
    }

    std::unique_ptr<KelvoStore> open()
    {
        auto opened = KelvoStore::open(false, environment());
        if (!opened)
            qFatal("Cannot open the test store: %s", qUtf8Printable(opened.error().message));
        opened.value()->mainContext().setAutosaveEnabled(false);
        return opened.take();
    }

    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }

    // Opening the store is refused, each time it is tried, because the log
    // beside `file` belongs to another store, in those words; every file of
    // the folder stays as it was. `file` is a name in the data folder, or the
    // path of the file that a link there leads to.
    void verifyLogIsRefusedAsAnotherStores(const QString &file)
    {
        const QString shown = QDir(m_dir->path()).filePath(file);
        const QStringList folders { m_dir->path(), QFileInfo(shown).absolutePath() };
        QList<QMap<QString, QByteArray>> before;
        QList<QStringList> filesBefore;
        for (const QString &folder : folders) {
            before << folderBytes(folder, QFileInfo(shown).fileName());
            filesBefore << QDir(folder).entryList(QDir::Files | QDir::System);
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = KelvoStore::open(false, environment());
            QVERIFY2(!opened, "the records of the log's store must not be shown");
            QCOMPARE(opened.error().kind, StoreError::Kind::damaged);
            QCOMPARE(opened.error().message,
                QStringLiteral(
                    "The Kelvo data store %1 was left as it is: the write-ahead log beside it (%1-wal) "
                    "belongs to another store, or to a copy of this one that went its own way. To "
                    "open the store as its file holds it, move that log into another folder, and keep "
                    "it: it holds that store's last changes.")
                    .arg(shown));
        }
        for (qsizetype i = 0; i < folders.size(); ++i) {
            QCOMPARE(folderBytes(folders[i], QFileInfo(shown).fileName()), before[i]);
            QCOMPARE(QDir(folders[i]).entryList(QDir::Files | QDir::System), filesBefore[i]);
        }
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Every field of every record type, and every relationship, comes back
    // from the files as it was saved.
    void everyRecordTypeRoundTrips()
    {
        QStringList before;
        {
            auto store = open();
            ModelContext &context = store->mainContext();
            auto group = std::make_shared<ListGroup>(QStringLiteral("Work"), -3);
            group->setIconName(QStringLiteral("folder"));
            group->setGraphAccountID(QStringLiteral("acc"));
            auto list = std::make_shared<TaskList>(QStringLiteral("Projects"), 4);
            list->setSource(TaskSourceKind::microsoft);
            list->setGraphAccountID(QStringLiteral("acc"));
            list->setGraphID(QStringLiteral("AAMk"));
            list->setGraphWellKnownName(QStringLiteral("defaultList"));
            list->setBackgroundID(QStringLiteral("photo:ABC"));
            list->setGroup(group.get());
            auto task = std::make_shared<TodoTask>(QStringLiteral("Write the report #work"));
            task->setNoteText(QStringLiteral("line one\r\nline two\u00a0with NBSP"));
            task->setIsCompleted(true);
            task->setCompletedAt(at(1));
            task->setDueDate(at(2));
            task->setReminderDate(at(3));
            task->setPlannedFor(at(4));
            task->setIsImportant(true);
            task->setManualOrder(std::numeric_limits<qint64>::min());
            task->setRepeatRule(RepeatRule::monthly);
            task->setSource(TaskSourceKind::microsoft);
            task->setGraphID(QStringLiteral("g1"));
            task->setGraphListID(QStringLiteral("AAMk"));
            task->setGraphRecurrenceData(QByteArray("{\"pattern\":{}}"));
            task->setNoteMarkerID(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
            task->setNoteID(QUuid::createUuid());
            task->setDeletedAt(at(5));
            task->setList(list.get());
            auto step = std::make_shared<TaskStep>(QStringLiteral("Outline"), 7);
            step->setIsCompleted(true);
            step->setGraphID(QStringLiteral("c1"));
            step->setTask(task.get());
            auto attachment = std::make_shared<TaskAttachment>(
                QStringLiteral("../scan.pdf"), AssetKind::file, QByteArray("%PDF", 4));
            attachment->setGraphID(QStringLiteral("att"));
            attachment->setTask(task.get());
            auto parent = std::make_shared<Notebook>(QStringLiteral("Home"));
            parent->setIconName(QStringLiteral("house"));
            parent->setManualOrder(2);
            auto notebook = Notebook::create(QStringLiteral("Recipes"), parent.get());
            auto note
                = std::make_shared<Note>(QStringLiteral("# Soup\n- [ ] Buy leeks"), QStringLiteral("Soup"));
            note->setDeletedAt(at(6));
            note->setNotebook(notebook.get());
            auto asset = std::make_shared<Asset>(
                QStringLiteral("drawing-1.png"), AssetKind::drawing, QByteArray("\x89PNG", 4));
            asset->setDrawingData(QByteArray(""));
            asset->setNote(note.get());
            auto photo = std::make_shared<BackgroundPhoto>(QStringLiteral("ABC"), QByteArray(""));
            auto background
                = std::make_shared<ViewBackground>(QStringLiteral("tag:Work"), QStringLiteral("sand"));
            auto folder
                = std::make_shared<LinkedFolderRef>(QStringLiteral("Docs"), QByteArray("/home/u/Docs"));
            folder->setAssetFolderName(QStringLiteral("attachments"));
            folder->setShowsGitStatus(false);
            folder->setManualOrder(1);
            auto link = std::make_shared<TaskNoteLink>(
                task->id(), QStringLiteral("abc"), QStringLiteral("/x/a.md"));
            link->setState(TaskNoteLinkState::broken);
            auto account = std::make_shared<MicrosoftAccount>(
                QStringLiteral("acc"), QStringLiteral("me@x.org"), QStringLiteral("Me"), false);
            account->setIsHidden(true);
            account->setDefaultListGraphID(QStringLiteral("AAMk"));
            account->setDeltaTokens({ { QStringLiteral("AAMk"), QStringLiteral("https://delta") } });
            auto op = std::make_shared<GraphOutboxOp>(QStringLiteral("acc"), GraphOutboxOp::Kind::deleteTask);
            op->setTaskID(task->id());
            op->setListID(list->id());
            op->setGraphListID(QStringLiteral("AAMk"));
            op->setGraphTaskID(QStringLiteral("g1"));
            op->setAttempts(3);

            const std::initializer_list<std::shared_ptr<Record>> records { task, step, attachment, list,
                group, note, notebook, parent, asset, photo, background, folder, link, account, op };
            for (const auto &record : records) {
                context.insertRecord(record);
                before << dump(*record);
            }
            QVERIFY(context.save() == std::nullopt);
        }
        QVERIFY(QFile::exists(path("default.store")));
        QVERIFY(QFile::exists(path("device-local.store")));

        auto store = open();
        ModelContext &context = store->mainContext();
        QStringList after;
        for (const EntityType *type : KelvoStore::allModelTypes()) {
            // One record of each type, two notebooks.
            for (const PersistentIdentifier &id :
                { PersistentIdentifier { type->name(), 1 }, PersistentIdentifier { type->name(), 2 } }) {
                if (Record *record = context.model(id))
                    after << dump(*record);
            }
        }
        before.sort();
        after.sort();
        QCOMPARE(after, before);

        TodoTask *task = context.fetch<TodoTask>()[0];
        QCOMPARE(task->repeatRule(), RepeatRule::monthly);
        QCOMPARE(task->list()->group()->name(), QStringLiteral("Work"));
        QCOMPARE(task->steps()[0]->title(), QStringLiteral("Outline"));
        QCOMPARE(task->attachments()[0]->data(), QByteArray("%PDF"));
        Note *note = context.fetch<Note>()[0];
        QCOMPARE(note->notebook()->parent()->name(), QStringLiteral("Home"));
        QCOMPARE(note->assets()[0]->data(), QByteArray("\x89PNG", 4));
        QCOMPARE(note->assets()[0]->drawingData(), QByteArray("")); // empty, not absent
        QCOMPARE(context.fetch<BackgroundPhoto>()[0]->data(), QByteArray(""));
        QCOMPARE(context.fetch<MicrosoftAccount>()[0]->deltaTokens().value(QStringLiteral("AAMk")),
            QStringLiteral("https://delta"));
    }

    // Texts come back as they were stored, in every order of equal and
    // different values from one row to the next: short ones that repeat,
    // empty ones beside absent ones, ones that differ only in a late byte
    // or in multi-byte characters, and long ones. Changing one loaded value
    // leaves the others alone, also where the stored texts were equal.
    void repeatedTextsComeBackAsStored()
    {
        const QString longTitle(40, u'x');
        const QList<std::pair<QString, std::optional<QString>>> rows {
            { QStringLiteral("Same"), QStringLiteral("a") },
            { QStringLiteral("Same"), QStringLiteral("a") },
            { QString(), QString() },
            { QString(), std::nullopt },
            { QStringLiteral("Same"), QString() },
            { QStringLiteral("Samf"), QStringLiteral("café") },
            { QStringLiteral("Samf"), QStringLiteral("cafè") },
            { longTitle, QStringLiteral("cafè") },
            { longTitle + u'y', std::nullopt },
            { QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("a") },
            { QStringLiteral("0123456789abcdef0123456789abcdeg"), QStringLiteral("a") },
        };
        {
            auto store = open();
            ModelContext &context = store->mainContext();
            int order = 0;
            for (const auto &[title, graphID] : rows) {
                auto task = std::make_shared<TodoTask>(title);
                task->setGraphID(graphID);
                task->setManualOrder(order++);
                context.insert(task);
            }
            QVERIFY(!context.save());
        }
        auto store = open();
        QList<TodoTask *> tasks = store->mainContext().fetch<TodoTask>();
        std::sort(tasks.begin(), tasks.end(),
            [](const TodoTask *a, const TodoTask *b) { return a->manualOrder() < b->manualOrder(); });
        QCOMPARE(tasks.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(tasks[i]->title(), rows[i].first);
            QCOMPARE(tasks[i]->graphID().has_value(), rows[i].second.has_value());
            QCOMPARE(tasks[i]->graphID().value_or(QStringLiteral("<none>")),
                rows[i].second.value_or(QStringLiteral("<none>")));
        }
        tasks[0]->setGraphID(QStringLiteral("changed"));
        QCOMPARE(tasks[1]->graphID(), std::optional(QStringLiteral("a")));
    }

    // The load links a child whose parent's type comes earlier, later or is
    // its own; either way every to-many end comes back in the children's key
    // order, whatever order the parents have.
    void relationshipsComeBackInKeyOrder()
    {
        {
            auto store = open();
            ModelContext &context = store->mainContext();
            auto task = std::make_shared<TodoTask>(QStringLiteral("Trip"));
            context.insert(task);
            for (const QString &title : { QStringLiteral("Book"), QStringLiteral("Pack"), QStringLiteral("Go") }) {
                auto step = std::make_shared<TaskStep>(title);
                step->setTask(task.get());
            }
            auto second = std::make_shared<TodoTask>(QStringLiteral("Tickets"));
            context.insert(second);
            auto list = std::make_shared<TaskList>(QStringLiteral("Travel"));
            context.insert(list);
            second->setList(list.get());
            task->setList(list.get());
            // A notebook whose parent is stored after it.
            auto child = std::make_shared<Notebook>(QStringLiteral("Recipes"));
            context.insert(child);
            auto parent = std::make_shared<Notebook>(QStringLiteral("Home"));
            context.insert(parent);
            child->setParent(parent.get());
            QVERIFY(!context.save());
        }
        auto store = open();
        ModelContext &context = store->mainContext();
        const QList<TodoTask *> tasks = context.fetch<TodoTask>();
        QCOMPARE(tasks.size(), 2);
        TodoTask *task = tasks[0]->title() == QStringLiteral("Trip") ? tasks[0] : tasks[1];
        QStringList steps;
        for (const TaskStep *step : task->steps()) {
            QCOMPARE(step->task(), task);
            steps << step->title();
        }
        QCOMPARE(steps, (QStringList { "Book", "Pack", "Go" }));
        TaskList *list = task->list();
        QVERIFY(list);
        QStringList listed;
        for (const TodoTask *member : list->tasks())
            listed << member->title();
        QCOMPARE(listed, (QStringList { "Trip", "Tickets" }));
        for (const Notebook *notebook : context.fetch<Notebook>()) {
            if (notebook->name() == QStringLiteral("Recipes"))
                QCOMPARE(notebook->parent() ? notebook->parent()->name() : QString(), QStringLiteral("Home"));
        }
    }

    // A stored raw value that this version does not know reads with its
    // fallback and stays in the file until the field is written.
    void unknownStoredValuesSurvive()
    {
        {
            auto store = open();
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("t")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        execRaw(path("default.store"), "UPDATE \"TodoTask\" SET \"repeatRule\" = 'Fortnightly'");
        // A column written by a later version keeps its value through saves.
        execRaw(path("default.store"), "ALTER TABLE \"TodoTask\" ADD COLUMN \"future\" TEXT");
        execRaw(path("default.store"), "UPDATE \"TodoTask\" SET \"future\" = 'kept'");
        {
            auto store = open();
            TodoTask *task = store->mainContext().fetch<TodoTask>()[0];
            QCOMPARE(task->repeatRule(), RepeatRule::never);
            task->setTitle(QStringLiteral("renamed"));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path("default.store").toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT \"repeatRule\", \"future\", \"title\" FROM \"TodoTask\"", -1, &statement, nullptr);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        QCOMPARE(
            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))), "Fortnightly");
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))), "kept");
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 2))), "renamed");
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    // A column that an older file lacks is added with the record's default:
    // the rows already there, and rows an older version writes later without
    // the column, read the default rather than an empty value.
    void addedColumnsCarryTheDefault()
    {
        {
            auto store = open();
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("old")));
            store->mainContext().insert(
                std::make_shared<LinkedFolderRef>(QStringLiteral("Docs"), QByteArray("bm")));
            auto deletion
                = std::make_shared<GraphOutboxOp>(QStringLiteral("acc"), GraphOutboxOp::Kind::deleteList);
            deletion->setListName(QStringLiteral("Errands"));
            store->mainContext().insert(deletion);
            store->mainContext().insert(std::make_shared<MicrosoftAccount>(QStringLiteral("acc")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        // The file as an older version would have left it.
        execRaw(path("default.store"), "ALTER TABLE \"TodoTask\" DROP COLUMN \"sourceRaw\"");
        execRaw(path("default.store"), "ALTER TABLE \"TodoTask\" DROP COLUMN \"repeatRule\"");
        execRaw(path("device-local.store"), "ALTER TABLE \"LinkedFolderRef\" DROP COLUMN \"showsGitStatus\"");
        execRaw(path("device-local.store"), "ALTER TABLE \"LinkedFolderRef\" DROP COLUMN \"assetFolderName\"");
        execRaw(path("device-local.store"), "ALTER TABLE \"GraphOutboxOp\" DROP COLUMN \"listName\"");
        execRaw(
            path("device-local.store"), "ALTER TABLE \"MicrosoftAccount\" DROP COLUMN \"unreadTasksData\"");
        open().reset();
        execRaw(path("default.store"), "INSERT INTO \"TodoTask\" (\"pk\", \"title\") VALUES (99, 'older')");

        auto store = open();
        const QList<TodoTask *> tasks = store->mainContext().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 2);
        for (TodoTask *task : tasks) {
            QCOMPARE(task->sourceRaw(), QStringLiteral("local"));
            QCOMPARE(task->repeatRuleRaw(), QStringLiteral("Never"));
            QCOMPARE(task->manualOrder(), 0);
        }
        LinkedFolderRef *folder = store->mainContext().fetch<LinkedFolderRef>()[0];
        QVERIFY(folder->showsGitStatus());
        QCOMPARE(folder->assetFolderName(), QStringLiteral("assets"));
        const QList<GraphOutboxOp *> outbox = store->mainContext().fetch<GraphOutboxOp>();
        QCOMPARE(outbox.size(), 1);
        QCOMPARE(outbox.first()->kind(), GraphOutboxOp::Kind::deleteList);
        QCOMPARE(outbox.first()->listName(), std::nullopt);
        const QList<MicrosoftAccount *> accounts = store->mainContext().fetch<MicrosoftAccount>();
        QCOMPARE(accounts.size(), 1);
        QVERIFY(accounts.first()->unreadTasks().isEmpty());
    }

    // A note's text is stored behind its other columns, so that reading
    // them (the load) never walks the text's pages. A file that stores it in
    // front, as older versions made it, is brought into that order at
    // opening with every value kept; one with a column a later version
    // added is left as it is.
    void longTextsAreStoredLast_data()
    {
        QTest::addColumn<bool>("olderLayout");
        QTest::addColumn<bool>("laterColumn");
        QTest::addColumn<QStringList>("columns");
        const QStringList last { "pk", "id", "title", "createdAt", "modifiedAt", "deletedAt", "notebook",
            "content" };
        const QStringList front { "pk", "id", "content", "title", "createdAt", "modifiedAt", "deletedAt",
            "notebook" };
        QTest::newRow("new file") << false << false << last;
        QTest::newRow("older file") << true << false << last;
        QTest::newRow("older file with a later column") << true << true << (QStringList(front) << "future");
    }

    void longTextsAreStoredLast()
    {
        QFETCH(bool, olderLayout);
        QFETCH(bool, laterColumn);
        QFETCH(QStringList, columns);
        const QString longText = QStringLiteral("# Soup ünd Brot\n") + QString(9000, u'x');
        {
            auto store = open();
            auto notebook = std::make_shared<Notebook>(QStringLiteral("Recipes"));
            auto soup = std::make_shared<Note>(longText, QStringLiteral("Soup"));
            soup->setNotebook(notebook.get());
            auto gone = std::make_shared<Note>(QStringLiteral("old"), QStringLiteral("Gone"));
            gone->setDeletedAt(at(5));
            store->mainContext().insert(notebook);
            store->mainContext().insert(soup);
            store->mainContext().insert(gone);
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        if (olderLayout)
            QCOMPARE(test::makeOlderStore(path("default.store")), QString());
        if (laterColumn) {
            execRaw(path("default.store"),
                "ALTER TABLE \"Note\" ADD COLUMN \"future\" TEXT; UPDATE \"Note\" SET \"future\" = 'kept'");
        }

        auto store = open();
        QList<Note *> notes = store->mainContext().fetch<Note>();
        std::sort(notes.begin(), notes.end(), [](const Note *a, const Note *b) { return a->title() > b->title(); });
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0]->title(), QStringLiteral("Soup"));
        QCOMPARE(notes[0]->content(), longText);
        QVERIFY(notes[0]->notebook());
        QCOMPARE(notes[0]->notebook()->name(), QStringLiteral("Recipes"));
        QVERIFY(!notes[0]->deletedAt());
        QCOMPARE(notes[1]->title(), QStringLiteral("Gone"));
        QCOMPARE(notes[1]->content(), QStringLiteral("old"));
        QCOMPARE(notes[1]->deletedAt(), std::optional<QDateTime>(at(5)));
        // Saves go on into the table as it now stands.
        notes[0]->setTitle(QStringLiteral("Stew"));
        QVERIFY(store->mainContext().save() == std::nullopt);
        store.reset();

        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path("default.store").toUtf8().constData(), &db), SQLITE_OK);
        const auto count = [db](const char *sql) {
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            const int result = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
            sqlite3_finalize(statement);
            return result;
        };
        QStringList stored;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA table_info(\"Note\")", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            stored << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
        sqlite3_finalize(statement);
        const int leftOver = count("SELECT count(*) FROM sqlite_master WHERE name LIKE '%reordered%'");
        const int kept = laterColumn ? count("SELECT count(*) FROM \"Note\" WHERE \"future\" = 'kept'") : 2;
        // The copy gave the pages of the table it replaced back: the file
        // holds no free page (the later column's raw update left some
        // behind, which are not the copy's), and nothing is left to give
        // back.
        const int freePages = count("PRAGMA freelist_count");
        const int toGiveBack
            = count("SELECT count(*) FROM \"KelvoMetadata\" WHERE \"key\" = 'freePagesToGiveBack'");
        sqlite3_close(db);
        QCOMPARE(stored, columns);
        QCOMPARE(leftOver, 0);
        QCOMPARE(kept, 2);
        if (!laterColumn)
            QCOMPARE(freePages, 0);
        QCOMPARE(toGiveBack, 0);
        QCOMPARE(open()->mainContext().fetch<Note>().size(), 2);
    }

    // The bytes of an attachment are read on first access, not at opening.
    void largeBytesAreReadOnFirstAccess()
    {
        {
            auto store = open();
            auto task = std::make_shared<TodoTask>(QStringLiteral("t"));
            auto attachment = std::make_shared<TaskAttachment>(
                QStringLiteral("a.bin"), AssetKind::file, QByteArray(1024 * 1024, 'a'));
            attachment->setTask(task.get());
            store->mainContext().insert(task);
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        auto store = open();
        TaskAttachment *attachment = store->mainContext().fetch<TaskAttachment>()[0];
        QCOMPARE(attachment->filename(), QStringLiteral("a.bin"));
        // Changed behind the store's back after opening: the first read sees it.
        execRaw(path("default.store"), "UPDATE \"TaskAttachment.data\" SET \"data\" = x'4242'");
        QCOMPARE(attachment->data(), QByteArray("BB"));

        // Editing another field does not write the bytes again; clearing them does.
        attachment->setFilename(QStringLiteral("b.bin"));
        QVERIFY(store->mainContext().save() == std::nullopt);
        attachment->setData(std::nullopt);
        QVERIFY(store->mainContext().save() == std::nullopt);
        store.reset();
        store = open();
        QCOMPARE(store->mainContext().fetchCount<TaskAttachment>(), 1);
        attachment = store->mainContext().fetch<TaskAttachment>()[0];
        QCOMPARE(attachment->filename(), QStringLiteral("b.bin"));
        QVERIFY(!attachment->data());
    }

    // Opening reads every row once; the pages that read leaves in SQLite's
    // caches are given back, not kept beside the records for the whole run.
    void openingKeepsNoPagesOfTheLoad()
    {
        {
            auto store = open();
            const QString text = QStringLiteral("Some notes of a task. ").repeated(50);
            for (int i = 0; i < 3000; ++i) {
                auto task = std::make_shared<TodoTask>(QStringLiteral("Task %1").arg(i));
                task->setNoteText(text);
                store->mainContext().insert(task);
            }
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        QVERIFY(QFileInfo(path("default.store")).size() > 3 * 1024 * 1024);
        const sqlite3_int64 before = sqlite3_memory_used();
        auto store = open();
        QCOMPARE(store->mainContext().fetchCount<TodoTask>(), 3000);
        // SQLite's own statements and schema stay; a page cache of the default
        // size alone would be 2 MB.
        QCOMPARE_LT(sqlite3_memory_used() - before, 512 * 1024);
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: made with SQL below
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");

        QTest::newRow("not a SQLite database")
            << QByteArray("These are my notes, not a database.\n").repeated(200) << QByteArray()
            << int(StoreError::Kind::notADatabase) << "not a Kelvo data store (not a SQLite database)";
        QTest::newRow("another program's database")
            << QByteArray() << QByteArray("CREATE TABLE songs (title TEXT); INSERT INTO songs VALUES ('x');")
            << int(StoreError::Kind::notAKelvoStore) << "a SQLite database but not a Kelvo data store";
        QTest::newRow("newer schema")
            << QByteArray()
            << QByteArray("UPDATE \"KelvoMetadata\" SET \"value\" = '2.0.0' WHERE \"key\" = 'schemaVersion'")
            << int(StoreError::Kind::newerSchema) << "written by a newer version of Kelvo";
        QTest::newRow("newer minor version")
            << QByteArray()
            << QByteArray("UPDATE \"KelvoMetadata\" SET \"value\" = '1.1.0' WHERE \"key\" = 'schemaVersion'")
            << int(StoreError::Kind::newerSchema) << "store version 1.1.0";
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, sql);
        QFETCH(int, kind);
        QFETCH(QString, message);

        const QString synced = path("default.store");
        if (!contents.isEmpty()) {
            QFile file(synced);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        } else if (sql.startsWith("UPDATE")) {
            open().reset(); // a real store, then marked as newer
            execRaw(synced, "PRAGMA journal_mode = DELETE");
            execRaw(synced, sql.constData());
        } else {
            execRaw(synced, sql.constData());
        }
        const QByteArray hash = fileHash(synced);
        const QDateTime modified = QFileInfo(synced).lastModified();
        // The other part may be opened or made; only this file matters.
        auto files = [this] {
            return QDir(m_dir->path()).entryList({ QStringLiteral("default.store*") }, QDir::Files);
        };
        const QStringList filesBefore = files();

        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = KelvoStore::open(false, environment());
            QVERIFY(!opened);
            QCOMPARE(int(opened.error().kind), kind);
            QVERIFY2(opened.error().message.contains(message), qPrintable(opened.error().message));
            QVERIFY(opened.error().message.contains(synced));
        }
        // Never overwritten, never deleted, nothing written beside it.
        QCOMPARE(fileHash(synced), hash);
        QCOMPARE(QFileInfo(synced).lastModified(), modified);
        QCOMPARE(files(), filesBefore);
    }

    // A damaged file is told apart from a file that is not a store, with
    // SQLite's own words, and is left exactly as it was.
    void damagedFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "truncate";
        QTest::newRow("pages overwritten") << "overwrite";
    }

    void damagedFile()
    {
        QFETCH(QString, damage);
        {
            auto store = open();
            for (int i = 0; i < 400; ++i) {
                auto task = std::make_shared<TodoTask>(QStringLiteral("task %1").arg(i));
                task->setNoteText(QString(200, u'n'));
                store->mainContext().insert(task);
            }
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        const QString synced = path("default.store");
        {
            QFile file(synced);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 16 * 4096);
            if (damage == u"truncate") {
                QVERIFY(file.resize(3 * 4096));
            } else {
                file.seek(4096);
                file.write(QByteArray(8 * 4096, '\xa5'));
            }
        }
        const QByteArray hash = fileHash(synced);
        const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files);

        auto opened = KelvoStore::open(false, environment());
        QVERIFY(!opened);
        QCOMPARE(opened.error().kind, StoreError::Kind::damaged);
        QVERIFY2(opened.error().message.contains(u"is damaged"), qPrintable(opened.error().message));
        QVERIFY2(opened.error().message.contains(u"malformed"), qPrintable(opened.error().message));
        QVERIFY(opened.error().message.contains(synced));
        QCOMPARE(fileHash(synced), hash);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), filesBefore);
    }

    // A store whose last run ended without closing it has its changes in the
    // write-ahead log beside each file. SQLite copies a log into its file
    // when the store is closed, whatever the file holds, and forgets a log
    // whose file is empty: a damaged store must be refused before that, with
    // all six files left byte for byte as they were.
    void damagedStoreWithALogIsLeftAsItIs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");

        const int notADatabase = int(StoreError::Kind::notADatabase);
        const int damaged = int(StoreError::Kind::damaged);
        const int notAKelvoStore = int(StoreError::Kind::notAKelvoStore);
        for (const QString &file :
            { QStringLiteral("default.store"), QStringLiteral("device-local.store") }) {
            const auto row = [&file](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", qPrintable(file), name);
            };
            row("random file with a log") << file << "random" << notADatabase << "not a SQLite database";
            row("file cut short with a log")
                << file << "cut short" << damaged << "is damaged and was left as it is";
            row("empty file with a log") << file << "empty" << damaged << "its write-ahead log";
            row("missing file with a log") << file << "missing" << damaged << "its write-ahead log";
            // The file is a sound store; the log is what does not belong.
            row("log of another database") << file << "foreign log" << damaged << "belongs to another store";
            // The log may hold the store's own last saves: it is named as
            // what it is, and kept.
            row("its own log with a damaged page")
                << file << "damaged log" << damaged << "while the file alone is sound. The log holds";
        }
        QTest::newRow("log of the other part beside the synced file")
            << "default.store"
            << "other part's log" << damaged << "belongs to another store";
        QTest::newRow("the other part's file and log in the synced file's place")
            << "default.store"
            << "other part" << notAKelvoStore << "another part of a Kelvo data store";
    }

    void damagedStoreWithALogIsLeftAsItIs()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QFETCH(int, kind);
        QFETCH(QString, message);

        {
            auto store = open();
            for (int i = 0; i < 400; ++i) {
                auto task = std::make_shared<TodoTask>(QStringLiteral("task %1").arg(i));
                task->setNoteText(QString(200, u'n'));
                store->mainContext().insert(task);
                store->mainContext().insert(std::make_shared<LinkedFolderRef>(
                    QStringLiteral("folder %1").arg(i), QByteArray(200, 'b')));
            }
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        leaveSave(
            path("default.store"), "UPDATE \"TodoTask\" SET \"title\" = 'changed' WHERE \"pk\" % 7 = 0");
        leaveSave(path("device-local.store"),
            "UPDATE \"LinkedFolderRef\" SET \"displayName\" = 'changed' WHERE \"pk\" % 7 = 0");

        const QString damaged = m_dir->filePath(file);
        if (damage == u"random") {
            QFile target(damaged);
            QVERIFY(target.open(QIODevice::ReadWrite));
            QByteArray noise(int(target.size()), Qt::Uninitialized);
            QRandomGenerator random(55);
            for (char &byte : noise)
                byte = char(random.bounded(256));
            target.write(noise);
        } else if (damage == u"cut short") {
            QFile target(damaged);
            QVERIFY(target.size() > 16 * 4096);
            QVERIFY(target.resize(3 * 4096));
        } else if (damage == u"empty") {
            QVERIFY(QFile(damaged).resize(0));
        } else if (damage == u"missing") {
            QVERIFY(QFile::remove(damaged));
        } else if (damage == u"foreign log") {
            const QString other = m_dir->filePath(QStringLiteral("other/songs.db"));
            QVERIFY(QDir().mkpath(QFileInfo(other).absolutePath()));
            execRaw(other, "PRAGMA journal_mode = WAL; CREATE TABLE songs (title TEXT)");
            leaveLog(other, "INSERT INTO songs VALUES ('one'); CREATE TABLE albums (title TEXT)");
            QVERIFY(QFile::remove(damaged + QStringLiteral("-wal")));
            QVERIFY(QFile::copy(other + QStringLiteral("-wal"), damaged + QStringLiteral("-wal")));
        } else if (damage == u"damaged log") {
            QVERIFY(damageAPageOfTheLog(damaged + QStringLiteral("-wal")));
        } else if (damage == u"other part's log") {
            QVERIFY(QFile::remove(damaged + QStringLiteral("-wal")));
            QVERIFY(QFile::copy(path("device-local.store-wal"), damaged + QStringLiteral("-wal")));
        } else {
            for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
                QVERIFY(QFile::remove(damaged + suffix));
                QVERIFY(QFile::copy(path("device-local.store") + suffix, damaged + suffix));
            }
        }
        const QMap<QString, QByteArray> before = folderBytes(m_dir->path());
        const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files);

        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = KelvoStore::open(false, environment());
            QVERIFY(!opened);
            QVERIFY2(opened.error().message.contains(message), qPrintable(opened.error().message));
            QVERIFY2(opened.error().message.contains(damaged), qPrintable(opened.error().message));
            QCOMPARE(int(opened.error().kind), kind);
        }
        const QMap<QString, QByteArray> after = folderBytes(m_dir->path());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), filesBefore);
    }

    // The log of a run that ended without closing the store is the store's
    // last saves: it is checked with the file and kept.
    void logLeftBehindIsKept()
    {
        {
            auto store = open();
            for (int i = 0; i < 40; ++i)
                store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("task %1").arg(i)));
            store->mainContext().insert(
                std::make_shared<LinkedFolderRef>(QStringLiteral("Docs"), QByteArray("bm")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        leaveSave(path("default.store"), "UPDATE \"TodoTask\" SET \"title\" = 'changed' WHERE \"pk\" = 3");
        leaveSave(path("device-local.store"), "UPDATE \"LinkedFolderRef\" SET \"displayName\" = 'Notes'");
        QFile::remove(path("device-local.store-shm")); // an index is made again from its log

        auto store = open();
        ModelContext &context = store->mainContext();
        QCOMPARE(context.fetchCount<TodoTask>(), 40);
        QCOMPARE(context.model<TodoTask>(PersistentIdentifier { QStringLiteral("TodoTask"), 3 })->title(),
            QStringLiteral("changed"));
        QCOMPARE(context.fetch<LinkedFolderRef>()[0]->displayName(), QStringLiteral("Notes"));
    }

    // A process killed while it checked a store with a log leaves its private
    // folder beside the store, marked as a check's: links to the file and
    // the log, and the index SQLite made. The next start clears it away and
    // leaves the store's own files as they are, and everything else in the
    // data folder: folders that only look alike, what a symbolic link of that
    // name leads to, and a file of the user's in a check's folder.
    void checkLeftByAKillIsCleared()
    {
        {
            auto store = open();
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("kept")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        leaveSave(path("default.store"), "UPDATE \"TodoTask\" SET \"title\" = 'from the log'");
        const QDir dir(m_dir->path());
        QVERIFY(dir.mkdir(QStringLiteral(".check-a1B2c3")));
        QCOMPARE(::link(QFile::encodeName(path("default.store")).constData(),
                     QFile::encodeName(path(".check-a1B2c3/default.store")).constData()),
            0);
        QVERIFY(QFile::copy(path("default.store-wal"), path(".check-a1B2c3/default.store-wal")));
        QFile marker(path(".check-a1B2c3/.kelvo-check"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // The user's: folders that only look alike, one of them with the
        // exact name of a check's, and a link to a folder elsewhere.
        QVERIFY(dir.mkdir(QStringLiteral(".check-notes-2026")));
        QVERIFY(dir.mkdir(QStringLiteral("check-a1B2c3")));
        QVERIFY(dir.mkdir(QStringLiteral(".check-backup")));
        QVERIFY(writeFile(path(".check-backup/letter.txt"), "Dear Ann"));
        QTemporaryDir elsewhere;
        QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("photo.jpg")), "JFIF"));
        QVERIFY(writeFile(elsewhere.filePath(QStringLiteral(".kelvo-check")), ""));
        QVERIFY(QFile::link(elsewhere.path(), path(".check-photos")));
        // A check's folder where the user put a file of their own.
        QVERIFY(dir.mkdir(QStringLiteral(".check-x9Y8z7")));
        QVERIFY(QFile::copy(path("default.store-wal"), path(".check-x9Y8z7/default.store-wal")));
        QVERIFY(writeFile(path(".check-x9Y8z7/.kelvo-check"), ""));
        QVERIFY(writeFile(path(".check-x9Y8z7/shopping.txt"), "Milk"));

        auto store = open();
        QCOMPARE(store->mainContext().fetch<TodoTask>()[0]->title(), QStringLiteral("from the log"));
        const QStringList left
            = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        QVERIFY2(!left.contains(u".check-a1B2c3"), qPrintable(left.join(u' ')));
        for (const char *name : { ".check-notes-2026", "check-a1B2c3", ".check-backup", ".check-photos" })
            QVERIFY2(left.contains(QLatin1StringView(name)), qPrintable(left.join(u' ')));
        QCOMPARE(readFile(path(".check-backup/letter.txt")), QByteArray("Dear Ann"));
        QCOMPARE(readFile(path(".check-x9Y8z7/shopping.txt")), QByteArray("Milk"));
        QCOMPARE(
            QDir(path(".check-x9Y8z7")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("shopping.txt") });
        QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("photo.jpg"))), QByteArray("JFIF"));
        QVERIFY(QFileInfo(path(".check-photos")).isSymLink());
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral(".kelvo-check"))));
    }

    // A writer killed as it began a new log leaves the log with no complete
    // commit, or with commits that its index does not know yet (the index is
    // brought up to date at the end of a commit). Either way the store opens
    // with everything that a completed save wrote.
    void killedAsANewLogBeganOpens_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("title");
        QTest::newRow("log header only") << "header"
                                         << "task 3";
        QTest::newRow("frame of an unfinished commit") << "frame"
                                                       << "task 3";
        QTest::newRow("finished commit that the index does not know") << "commit"
                                                                      << "logged";
    }

    void killedAsANewLogBeganOpens()
    {
        QFETCH(QString, log);
        QFETCH(QString, title);
        {
            auto store = open();
            for (int i = 0; i < 40; ++i)
                store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("task %1").arg(i)));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        const QString synced = path("default.store");
        QVERIFY(!QFileInfo::exists(synced + QStringLiteral("-wal")));
        QByteArray written;
        if (log == u"commit") {
            // A commit of this very file, made on a copy of it.
            const QString copy = m_dir->filePath(QStringLiteral("copy/default.store"));
            QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
            QVERIFY(QFile::copy(synced, copy));
            leaveSave(copy, "UPDATE \"TodoTask\" SET \"title\" = 'logged' WHERE \"pk\" = 4");
            QFile file(copy + QStringLiteral("-wal"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            written = file.readAll();
            QVERIFY(QDir(QFileInfo(copy).absolutePath()).removeRecursively());
        } else {
            written = newLogStart(log == u"frame");
        }
        killAfterWritingLog(synced, written);
        const QByteArray fileBefore = fileHash(synced);

        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = KelvoStore::open(false, environment());
            QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().message));
            ModelContext &context = opened.value()->mainContext();
            context.setAutosaveEnabled(false);
            QCOMPARE(context.fetchCount<TodoTask>(), 40);
            QCOMPARE(context.model<TodoTask>(PersistentIdentifier { QStringLiteral("TodoTask"), 4 })->title(),
                title);
            if (attempt == 0 && log != u"commit") // the log added nothing to the file
                QCOMPARE(fileHash(synced), fileBefore);
        }
        // The check leaves nothing behind in the folder.
        QCOMPARE(
            QDir(m_dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A log that another store left, put beside a store that was closed (a
    // folder restored file by file), fits together as well as the store's
    // own; it is refused, and every file stays as it was.
    void logOfAnotherStoreIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("index");
        for (const char *file : { "default.store", "device-local.store" }) {
            QTest::addRow("%s, log and its index", file) << QString::fromLatin1(file) << "its own";
            QTest::addRow("%s, log alone", file) << QString::fromLatin1(file) << "none";
            // The index that a run of this store killed as it began a new log
            // leaves: it knows no frame of any log.
            QTest::addRow("%s, log and this store's index", file) << QString::fromLatin1(file) << "stale";
        }
    }

    void logOfAnotherStoreIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, index);
        const auto fill = [](ModelContext &context, const QString &name) {
            for (int i = 0; i < 50; ++i) {
                context.insert(std::make_shared<TodoTask>(QStringLiteral("%1 task %2").arg(name).arg(i)));
                context.insert(std::make_shared<LinkedFolderRef>(
                    QStringLiteral("%1 folder %2").arg(name).arg(i), QByteArray("bm")));
            }
            QVERIFY(context.save() == std::nullopt);
        };
        {
            auto store = open();
            fill(store->mainContext(), QStringLiteral("mine"));
        }
        QVERIFY(!QFileInfo::exists(m_dir->filePath(file + QStringLiteral("-wal"))));

        // The other store is left as a kill after a save leaves it: its log
        // and index are taken while it is open.
        QTemporaryDir other;
        KelvoStore::Environment otherEnvironment = environment();
        otherEnvironment.directory = other.path();
        {
            auto opened = KelvoStore::open(false, otherEnvironment);
            QVERIFY(opened);
            opened.value()->mainContext().setAutosaveEnabled(false);
            fill(opened.value()->mainContext(), QStringLiteral("other"));
            QVERIFY(QFileInfo(other.filePath(file + QStringLiteral("-wal"))).size() > 0);
            if (index == u"stale") {
                QFile log(other.filePath(file + QStringLiteral("-wal")));
                QVERIFY(log.open(QIODevice::ReadOnly));
                killAfterWritingLog(m_dir->filePath(file), log.readAll());
            } else {
                QVERIFY(QFile::copy(other.filePath(file + QStringLiteral("-wal")),
                    m_dir->filePath(file + QStringLiteral("-wal"))));
            }
            if (index == u"its own") {
                QVERIFY(QFile::copy(other.filePath(file + QStringLiteral("-shm")),
                    m_dir->filePath(file + QStringLiteral("-shm"))));
            }
        }
        verifyLogIsRefusedAsAnotherStores(file);
        if (QTest::currentTestFailed())
            return;

        // With the stray log moved away, the store is as it was closed.
        QVERIFY(QFile::remove(m_dir->filePath(file + QStringLiteral("-wal"))));
        QFile::remove(m_dir->filePath(file + QStringLiteral("-shm")));
        auto store = open();
        const QList<TodoTask *> tasks = store->mainContext().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 50);
        for (const TodoTask *task : tasks)
            QVERIFY2(task->title().startsWith(u"mine"), qPrintable(task->title()));
        QCOMPARE(store->mainContext().fetchCount<LinkedFolderRef>(), 50);
    }

    // A copy of a store (a data folder restored from a backup, or synced to
    // another computer and back) holds the store's identity, and so does
    // every log the copy writes. A log of a copy that went its own way since
    // does not continue the file beside it, whose own saves since the copy
    // it would overwrite: it is refused as another store's, with every file
    // left as it was. A log that continues the file (nothing was saved to
    // the file since the copy) is the file's next saves, and opens.
    void logOfADivergedCopy_data()
    {
        QTest::addColumn<bool>("fileSavedSinceTheCopy");
        QTest::addColumn<bool>("throughALink");
        for (const bool link : { false, true }) {
            const char *how = link ? ", the store a symbolic link to its file" : "";
            QTest::addRow("both saved since the copy%s", how) << true << link;
            QTest::addRow("the file unchanged since the copy%s", how) << false << link;
        }
    }

    // A store file reached through a symbolic link (the data folder holds a
    // link to a file in a synced folder) is the file it leads to, with the
    // log beside that file, as SQLite reads it.
    void logOfADivergedCopy()
    {
        QFETCH(bool, fileSavedSinceTheCopy);
        QFETCH(bool, throughALink);
        const auto add = [](ModelContext &context, const QString &name, int count) {
            for (int i = 0; i < count; ++i) {
                context.insert(std::make_shared<TodoTask>(QStringLiteral("%1 %2").arg(name).arg(i)));
                if (i % 10 == 9)
                    QVERIFY(context.save() == std::nullopt);
            }
            QVERIFY(context.save() == std::nullopt);
        };
        {
            auto store = open();
            add(store->mainContext(), QStringLiteral("shared"), 300);
        }
        QTemporaryDir synced;
        QString file = path("default.store");
        if (throughALink) {
            const QString target = synced.filePath(QStringLiteral("library.kelvo"));
            QVERIFY(QFile::rename(file, target));
            QVERIFY(QFile::link(
                QStringLiteral("%1/library.kelvo").arg(QDir(m_dir->path()).relativeFilePath(synced.path())),
                file));
            QVERIFY(QFileInfo(file).isSymLink());
            file = target;
        }
        QTemporaryDir copy;
        QVERIFY(QFile::copy(file, copy.filePath(QStringLiteral("default.store"))));
        QVERIFY(QFile::copy(path("device-local.store"), copy.filePath(QStringLiteral("device-local.store"))));
        if (fileSavedSinceTheCopy) {
            auto store = open();
            add(store->mainContext(), QStringLiteral("mine"), 100);
        }
        // The copy adds 50 and is killed after its save: its log is taken
        // while it is open, and put beside the store's file.
        KelvoStore::Environment copyEnvironment = environment();
        copyEnvironment.directory = copy.path();
        {
            auto opened = KelvoStore::open(false, copyEnvironment);
            QVERIFY(opened);
            opened.value()->mainContext().setAutosaveEnabled(false);
            add(opened.value()->mainContext(), QStringLiteral("copy"), 50);
            QVERIFY(QFile::copy(
                copy.filePath(QStringLiteral("default.store-wal")), file + QStringLiteral("-wal")));
        }
        const auto titles = [](ModelContext &context) {
            QStringList names;
            for (const TodoTask *task : context.fetch<TodoTask>())
                names << task->title().section(u' ', 0, 0);
            names.removeDuplicates();
            names.sort();
            return names;
        };
        if (!fileSavedSinceTheCopy) {
            auto store = open();
            QCOMPARE(store->mainContext().fetchCount<TodoTask>(), 350);
            QCOMPARE(titles(store->mainContext()), (QStringList { "copy", "shared" }));
            return;
        }
        verifyLogIsRefusedAsAnotherStores(file);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(QFile::remove(file + QStringLiteral("-wal")));
        // A check that a kill stopped left its folder beside the file it
        // checked, which goes at the next start.
        const QString check = QFileInfo(file).absolutePath() + QStringLiteral("/.check-Zz9Yy8");
        QVERIFY(QDir().mkdir(check));
        QVERIFY(writeFile(check + QStringLiteral("/.kelvo-check"), ""));
        auto store = open();
        QCOMPARE(store->mainContext().fetchCount<TodoTask>(), 400);
        QCOMPARE(titles(store->mainContext()), (QStringList { "mine", "shared" }));
        QCOMPARE(QFileInfo(path("default.store")).isSymLink(), throughALink);
        QVERIFY(!QFileInfo::exists(check));
    }

    // A log that a store from before identities left, put beside a store
    // that has one, is told as another store's log, which can be moved away:
    // its pages do not fit the file, which is sound without it.
    void logOfAStoreWithoutIdentityIsRefused()
    {
        {
            auto store = open();
            for (int i = 0; i < 50; ++i)
                store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("mine %1").arg(i)));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        QTemporaryDir other;
        KelvoStore::Environment otherEnvironment = environment();
        otherEnvironment.directory = other.path();
        {
            auto opened = KelvoStore::open(false, otherEnvironment);
            QVERIFY(opened);
            ModelContext &context = opened.value()->mainContext();
            context.setAutosaveEnabled(false);
            for (int i = 0; i < 400; ++i) {
                auto task = std::make_shared<TodoTask>(QStringLiteral("other %1").arg(i));
                task->setNoteText(QString(300, u'o'));
                context.insert(task);
            }
            QVERIFY(context.save() == std::nullopt);
        }
        const QString otherFile = other.filePath(QStringLiteral("default.store"));
        execRaw(otherFile,
            "DELETE FROM \"KelvoMetadata\" WHERE \"key\" IN ('storeIdentity', 'saveCount', "
            "'saveMark', 'previousSaveMark')");
        leaveLog(otherFile, "UPDATE \"TodoTask\" SET \"title\" = 'other, changed'");
        QVERIFY(QFile::copy(otherFile + QStringLiteral("-wal"), path("default.store-wal")));
        verifyLogIsRefusedAsAnotherStores(QStringLiteral("default.store"));
    }

    // A store written before stores had an identity opens with the log its
    // last run left, and is given an identity that its file holds.
    void storeWithoutIdentityOpensWithItsLog()
    {
        {
            auto store = open();
            for (int i = 0; i < 10; ++i)
                store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("task %1").arg(i)));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        execRaw(path("default.store"),
            "DELETE FROM \"KelvoMetadata\" WHERE \"key\" IN ('storeIdentity', 'saveCount', 'saveMark', "
            "'previousSaveMark')");
        leaveLog(path("default.store"), "UPDATE \"TodoTask\" SET \"title\" = 'changed' WHERE \"pk\" = 2");

        auto store = open();
        QCOMPARE(store->mainContext().fetchCount<TodoTask>(), 10);
        QCOMPARE(store->mainContext()
                     .model<TodoTask>(PersistentIdentifier { QStringLiteral("TodoTask"), 2 })
                     ->title(),
            QStringLiteral("changed"));
        auto alone = SqliteDatabase::openForChecking(path("default.store"), true);
        QVERIFY(alone);
        auto identity = alone.value()->prepare(
            QStringLiteral("SELECT \"value\" FROM \"KelvoMetadata\" WHERE \"key\" = 'storeIdentity'"));
        QVERIFY(identity && identity->step());
        QVERIFY(!QUuid::fromString(identity->text(0)).isNull());
    }

    // A store file shorter than the database it holds is what a checkpoint
    // stopped part-way leaves when it grows the file a page at a time, as
    // earlier versions did when they first opened a file whose notes they
    // copied into the newer layout: the log then holds every page beyond
    // the file's end, and the store opens with all of it. A file whose
    // missing pages are in neither file was cut short, and is refused with
    // all three files left as they were.
    void fileShorterThanItsDatabase_data()
    {
        QTest::addColumn<bool>("logHoldsTheRest");
        QTest::newRow("an earlier version's first start, killed as the file grew") << true;
        QTest::newRow("cut to half its size beneath a log of one change") << false;
    }

    void fileShorterThanItsDatabase()
    {
        QFETCH(bool, logHoldsTheRest);
        const QString synced = path("default.store");
        constexpr int count = 300;
        {
            auto store = open();
            for (int i = 0; i < count; ++i) {
                auto task = std::make_shared<TodoTask>(QStringLiteral("task %1").arg(i));
                task->setNoteText(QString(200, u'n'));
                store->mainContext().insert(task);
                store->mainContext().insert(
                    std::make_shared<Note>(test::numberedNoteText(i), QStringLiteral("Note %1").arg(i)));
            }
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        if (logHoldsTheRest) {
            QCOMPARE(test::makeOlderStore(synced), QString());
            const qint64 olderSize = QFileInfo(synced).size();
            // The copy commits into the log; the checkpoint then copies the
            // log into the file page by page and is stopped half-way
            // through the pages beyond the file's old end. The pages it
            // writes are those of the database the log makes of the file.
            const QString run = m_dir->filePath(QStringLiteral("run/default.store"));
            const QString whole = m_dir->filePath(QStringLiteral("whole/default.store"));
            for (const QString &folder : { run, whole })
                QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QVERIFY(QFile::copy(synced, run));
            leaveLog(run,
                QByteArray(QByteArray("PRAGMA wal_autocheckpoint = 0;") + test::olderNoteCopy).constData());
            QVERIFY(QFile::copy(run, whole)
                && QFile::copy(run + QStringLiteral("-wal"), whole + QStringLiteral("-wal")));
            QCOMPARE(test::runSql(whole, "SELECT count(*) FROM \"Note\""), QString());
            QVERIFY(!QFileInfo::exists(whole + QStringLiteral("-wal")));
            QFile database(whole);
            QVERIFY(database.open(QIODevice::ReadOnly));
            const QByteArray pages = database.readAll();
            const qint64 cut = (olderSize + (pages.size() - olderSize) / 2) / 4096 * 4096;
            QVERIFY2(olderSize < cut && cut < pages.size(),
                qPrintable(QStringLiteral("%1 %2").arg(olderSize).arg(pages.size())));
            QFile file(synced);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(pages.first(cut));
            file.close();
            for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
                QVERIFY(QFile::copy(run + suffix, synced + suffix));
            QVERIFY(QDir(m_dir->filePath(QStringLiteral("run"))).removeRecursively());
            QVERIFY(QDir(m_dir->filePath(QStringLiteral("whole"))).removeRecursively());
        } else {
            // The next run changes one task and is killed: the files are
            // taken while it is open.
            QMap<QString, QByteArray> killed;
            {
                auto store = open();
                store->mainContext().fetch<TodoTask>().constFirst()->setTitle(QStringLiteral("changed"));
                QVERIFY(store->mainContext().save() == std::nullopt);
                killed = folderBytes(m_dir->path());
            }
            for (auto it = killed.cbegin(); it != killed.cend(); ++it) {
                QFile file(m_dir->filePath(it.key()));
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(it.value());
            }
            QVERIFY(QFile(synced).resize(QFileInfo(synced).size() / 2 / 4096 * 4096));
        }
        // The file is shorter than its first page says.
        {
            QFile file(synced);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray header = file.read(100);
            const qint64 stated = qint64(quint8(header[28])) << 24 | qint64(quint8(header[29])) << 16
                | qint64(quint8(header[30])) << 8 | qint64(quint8(header[31]));
            QCOMPARE_LT(file.size(), stated * 4096);
        }
        QVERIFY(QFileInfo(synced + QStringLiteral("-wal")).size() > 0);
        const QMap<QString, QByteArray> before = folderBytes(m_dir->path());
        const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files);

        if (!logHoldsTheRest) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                auto opened = KelvoStore::open(false, environment());
                QVERIFY(!opened);
                QCOMPARE(opened.error().kind, StoreError::Kind::damaged);
                QVERIFY2(opened.error().message.contains(
                             u"is damaged and was left as it is (the file is cut short"),
                    qPrintable(opened.error().message));
                QVERIFY(opened.error().message.contains(synced));
            }
            QCOMPARE(folderBytes(m_dir->path()), before);
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), filesBefore);
            return;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = KelvoStore::open(false, environment());
            QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().message));
            ModelContext &context = opened.value()->mainContext();
            context.setAutosaveEnabled(false);
            QCOMPARE(context.fetchCount<TodoTask>(), count);
            const QList<Note *> notes = context.fetch<Note>();
            QCOMPARE(notes.size(), count);
            for (Note *note : notes) {
                const int i = note->title().mid(5).toInt();
                QCOMPARE(note->title(), QStringLiteral("Note %1").arg(i));
                QCOMPARE(note->content(), test::numberedNoteText(i));
            }
        }
    }

    // A folder where a store file should be is told as such.
    void folderInPlaceOfTheFileIsNamed()
    {
        QVERIFY(QDir().mkpath(path("default.store")));
        auto opened = KelvoStore::open(false, environment());
        QVERIFY(!opened);
        QCOMPARE(opened.error().message,
            QStringLiteral("A folder stands where the file of the Kelvo data store should be: %1")
                .arg(path("default.store")));
        QVERIFY(QFileInfo(path("default.store")).isDir());
    }

    // The store holds personal data: with the usual umask its folder (and a
    // missing folder above it) is made 0700 and its files 0600, and a folder
    // and files that were made looser before are tightened when it opens.
    void storeFilesArePrivate()
    {
        const mode_t umaskBefore = ::umask(022);
        const auto restore = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        const QString share = m_dir->filePath(QStringLiteral("share"));
        const QString folder = share + QStringLiteral("/Kelvo");
        KelvoStore::Environment environment = this->environment();
        environment.directory = folder;
        const QStringList files { QStringLiteral("default.store"), QStringLiteral("default.store-wal"),
            QStringLiteral("default.store-shm"), QStringLiteral("device-local.store"),
            QStringLiteral("device-local.store-wal"), QStringLiteral("device-local.store-shm"),
            QStringLiteral("store.lock") };

        const auto openAndCheck = [&](int shareMode) {
            auto opened = KelvoStore::open(false, environment);
            QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().message));
            opened.value()->mainContext().setAutosaveEnabled(false);
            opened.value()->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("private")));
            opened.value()->mainContext().insert(
                std::make_shared<LinkedFolderRef>(QStringLiteral("Docs"), QByteArray("bm")));
            QVERIFY(opened.value()->mainContext().save() == std::nullopt);
            QCOMPARE(modeOf(share), shareMode);
            QCOMPARE(modeOf(folder), 0700);
            for (const QString &file : files)
                QVERIFY2(modeOf(folder + u'/' + file) == 0600, qPrintable(file));
        };
        openAndCheck(0700);
        if (QTest::currentTestFailed())
            return;

        // Made looser by an earlier version, and left with its logs as a
        // killed run leaves them: a folder above the store's own is not the
        // program's and stays as it is.
        for (const QString &made : { share, folder })
            QVERIFY(::chmod(QFile::encodeName(made).constData(), 0755) == 0);
        for (const char *name : { "default.store", "device-local.store" })
            QVERIFY(
                ::chmod(QFile::encodeName(folder + u'/' + QLatin1StringView(name)).constData(), 0644) == 0);
        leaveSave(folder + QStringLiteral("/default.store"), "UPDATE \"TodoTask\" SET \"title\" = 'logged'");
        leaveSave(folder + QStringLiteral("/device-local.store"),
            "UPDATE \"LinkedFolderRef\" SET \"displayName\" = 'x'");
        QCOMPARE(modeOf(folder + QStringLiteral("/default.store-wal")), 0644);
        QCOMPARE(modeOf(folder + QStringLiteral("/device-local.store-shm")), 0644);
        openAndCheck(0755);
    }

    // A folder that cannot be made is refused with the system's reason.
    void unusableFolderIsRefusedWithItsReason()
    {
        QFile blocker(path("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        KelvoStore::Environment environment = this->environment();
        environment.directory = path("blocker") + QStringLiteral("/Kelvo");
        auto opened = KelvoStore::open(false, environment);
        QVERIFY(!opened);
        QCOMPARE(opened.error().message,
            QStringLiteral("Cannot create the folder %1 (Not a directory)").arg(environment.directory));
    }

    // One writer per folder: a second store on the same folder is refused
    // with its own kind of error until the first one closes.
    void secondStoreOnOneFolderIsRefused()
    {
        auto first = open();
        first->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("mine")));

        auto second = KelvoStore::open(false, environment());
        QVERIFY(!second);
        QCOMPARE(second.error().kind, StoreError::Kind::lockedByAnotherProcess);
        QVERIFY2(second.error().message.contains(m_dir->path()), qPrintable(second.error().message));
        QVERIFY(second.error().message.contains(u"already open in another process"));

        // The in-memory store shares no folder and is never refused.
        QVERIFY(KelvoStore::open(true, environment()));

        QVERIFY(first->mainContext().save() == std::nullopt);
        first.reset();
        auto third = KelvoStore::open(false, environment());
        QVERIFY(third);
        QCOMPARE(third.value()->mainContext().fetchCount<TodoTask>(), 1);
    }

    void openingWithAndWithoutCloudKit_data()
    {
        QTest::addColumn<bool>("entitled");
        QTest::addColumn<bool>("localFails");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("error"); // empty: opens

        QTest::newRow("no entitlement: local at once, nothing logged")
            << false << false << QStringList() << QString();
        QTest::newRow("mirrored fails, local opens")
            << true << false
            << QStringList { "CloudKit container unavailable, using local store: CloudKit mirroring is not "
                             "available "
                             "on this system" }
            << QString();
        QTest::newRow("both fail: the second error")
            << true << true
            << QStringList { "CloudKit container unavailable, using local store: CloudKit mirroring is not "
                             "available "
                             "on this system" }
            << "local store failed";
    }

    void openingWithAndWithoutCloudKit()
    {
        QFETCH(bool, entitled);
        QFETCH(bool, localFails);
        QFETCH(QStringList, log);
        QFETCH(QString, error);

        {
            auto store = open();
            store->mainContext().insert(std::make_shared<TodoTask>(QStringLiteral("saved earlier")));
            QVERIFY(store->mainContext().save() == std::nullopt);
        }
        KelvoStore::Environment environment = this->environment();
        environment.hasICloudContainerEntitlement = [entitled] { return entitled; };
        QList<QList<StoreConfiguration>> attempts;
        environment.openContainer
            = [&](const QList<StoreConfiguration> &configurations,
                  const QString &directory) -> StoreResult<std::unique_ptr<ModelContainer>> {
            attempts << configurations;
            const bool mirrored
                = configurations[0].cloudKitDatabase == StoreConfiguration::CloudKitDatabase::automatic;
            if (!mirrored && localFails)
                return StoreError { StoreError::Kind::io, QStringLiteral("local store failed") };
            return ModelContainer::open(configurations, directory);
        };

        g_storeMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectStoreMessages);
        auto opened = KelvoStore::open(false, environment);
        qInstallMessageHandler(previous);

        QCOMPARE(g_storeMessages, log);
        QCOMPARE(attempts.size(), entitled ? 2 : 1);
        const QList<StoreConfiguration> &last = attempts.last();
        QCOMPARE(last.size(), 2);
        QCOMPARE(last[0].name, QString());
        QCOMPARE(last[0].types, KelvoStore::syncedModelTypes());
        QCOMPARE(last[1].name, QStringLiteral("device-local"));
        QCOMPARE(last[1].types, KelvoStore::deviceLocalModelTypes());
        if (!error.isEmpty()) {
            QVERIFY(!opened);
            QCOMPARE(opened.error().message, error);
            return;
        }
        QVERIFY(opened);
        QVERIFY(!opened.value()->usesCloudKit());
        QCOMPARE(
            opened.value()->mainContext().fetch<TodoTask>()[0]->title(), QStringLiteral("saved earlier"));
    }

    void inMemoryStoreWritesNothing()
    {
        KelvoStore::Environment environment = this->environment();
        environment.hasICloudContainerEntitlement = [] { return true; };
        auto opened = KelvoStore::open(true, environment);
        QVERIFY(opened);
        QVERIFY(!opened.value()->usesCloudKit());
        ModelContext &context = opened.value()->mainContext();
        context.insert(std::make_shared<TodoTask>(QStringLiteral("t")));
        context.insert(std::make_shared<GraphOutboxOp>(QStringLiteral("a"), GraphOutboxOp::Kind::createTask));
        QVERIFY(context.save() == std::nullopt);
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }

    // A reader on another thread, while the store is open and goes on
    // changing, gets each note's text as the saves left it in the file (the
    // write-ahead log included): an edit not saved yet is not in it, one
    // saved after the reader was made is. A store in memory gives none.
    void storedTextsReadOnAnotherThread()
    {
        auto store = open();
        ModelContext &context = store->mainContext();
        context.setAutosaveEnabled(false);
        Note *saved = context.insert(std::make_shared<Note>(QStringLiteral("as saved")));
        Note *edited = context.insert(std::make_shared<Note>(QStringLiteral("before the edit")));
        Note *empty = context.insert(std::make_shared<Note>(QString()));
        QVERIFY(!context.save());
        edited->setContent(QStringLiteral("edited, saved after the reader was made"));
        const std::optional<StoredTextReader> reader = context.storedTextReader<Note>();
        QVERIFY(reader);
        Note *later = context.insert(std::make_shared<Note>(QStringLiteral("saved after")));
        QVERIFY(!context.save());
        // Not yet written into the file itself.
        QVERIFY(QFileInfo(path("default.store-wal")).size() > 0);
        edited->setContent(QStringLiteral("edited again, not saved"));

        QHash<qint64, QString> texts;
        std::optional<StoreError> error;
        std::thread([&] {
            error = reader->read([&texts](qint64 key, const QString &text) {
                texts.insert(key, text);
                return true;
            });
        }).join();
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        const auto keyOf = [](const Note *note) { return note->persistentModelID().storeKey; };
        const QHash<qint64, QString> expected { { keyOf(saved), QStringLiteral("as saved") },
            { keyOf(edited), QStringLiteral("edited, saved after the reader was made") },
            { keyOf(empty), QString() }, { keyOf(later), QStringLiteral("saved after") } };
        QCOMPARE(texts, expected);

        // A reader asked to stop stops at once.
        int rows = 0;
        QVERIFY(!reader->read([&rows](qint64, const QString &) { return ++rows < 1; }));
        QCOMPARE(rows, 1);

        KelvoStore::Environment inMemory = environment();
        auto memory = KelvoStore::open(true, inMemory);
        QVERIFY(memory);
        QVERIFY(!memory.value()->mainContext().storedTextReader<Note>());
        QVERIFY(!context.storedTextReader<TodoTask>());
    }

    // An id column reads as QUuid's parser reads its text: the form the store
    // writes, and whatever else a file may hold there.
    void idTextReadsAsQUuidParsesIt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("stored form") << QByteArray("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
        QTest::newRow("capitals") << QByteArray("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        QTest::newRow("mixed case") << QByteArray("e621E1f8-C36c-495A-93fC-0c247A3e6E5f");
        QTest::newRow("every digit") << QByteArray("01234567-89ab-cdef-ABCD-EF0123456789");
        QTest::newRow("null id") << QByteArray("00000000-0000-0000-0000-000000000000");
        QTest::newRow("all ones") << QByteArray("ffffffff-ffff-ffff-ffff-ffffffffffff");
        QTest::newRow("braces") << QByteArray("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}");
        QTest::newRow("no dashes") << QByteArray("e621e1f8c36c495a93fc0c247a3e6e5f");
        QTest::newRow("letter past f") << QByteArray("e621e1f8-c36c-495a-93fc-0c247a3e6e5g");
        QTest::newRow("dash a place early") << QByteArray("e621e1f-8c36c-495a-93fc-0c247a3e6e5f");
        QTest::newRow("dash for a digit") << QByteArray("-621e1f8-c36c-495a-93fc-0c247a3e6e5f");
        QTest::newRow("dash for a digit, dashes kept") << QByteArray("e621e1f8-c36c-495a-93fc-0c247a3e6e-f");
        QTest::newRow("space for a digit") << QByteArray("e621e1f8-c36c-495a-93fc-0c247a3e6e5 ");
        QTest::newRow("plus for a digit") << QByteArray("+621e1f8-c36c-495a-93fc-0c247a3e6e5f");
        QTest::newRow("byte past ASCII") << QByteArray("e621e1f8-c36c-495a-93fc-0c247a3e6e\xc3\xa9");
        QTest::newRow("one digit short") << QByteArray("e621e1f8-c36c-495a-93fc-0c247a3e6e5");
        QTest::newRow("one digit long") << QByteArray("e621e1f8-c36c-495a-93fc-0c247a3e6e5f0");
        QTest::newRow("empty") << QByteArray("");
    }

    void idTextReadsAsQUuidParsesIt()
    {
        QFETCH(QByteArray, text);
        auto opened = SqliteDatabase::open(QStringLiteral(":memory:"), true);
        QVERIFY(opened);
        const std::unique_ptr<SqliteDatabase> db = opened.take();
        // The bytes go in as they are, not through a QString.
        std::unique_ptr<SqliteStatement> select = db->prepare(QStringLiteral("SELECT CAST(? AS TEXT)"));
        QVERIFY(select);
        select->bindBlob(0, text.isEmpty() ? QByteArray("") : text);
        QVERIFY(select->step());
        QCOMPARE(select->textBytes(0), QByteArrayView(text));
        QCOMPARE(select->uuid(0), QUuid::fromString(QUtf8StringView(text)));
    }
};

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "tst_storefiles.moc"
