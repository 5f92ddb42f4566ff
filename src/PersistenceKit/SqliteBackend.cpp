#include "PersistenceKit/SqliteBackend.h"

#include "PersistenceKit/DiskSpace.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/PrivateFiles.h"
#include "PersistenceKit/RecordAccess.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/StoreFileCheck.h"
#include "PersistenceKit/StoreMetadata.h"
#include "PersistenceKit/StoreSchema.h"
#include "PersistenceKit/StoreTables.h"
#include "PersistenceKit/StoreUpkeep.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

using StoreFileCheck::failureOf;
using StoreTables::bytesTable;
using StoreTables::columnsOf;
using StoreTables::journalTable;
using StoreTables::keyColumn;

namespace {

// The rows of a load, read through `statement`.
//
// Each row's values are taken from SQLite once (takeRow()), one call per
// column; the questions a record's fields ask of a column (is it NULL, its
// number, its text and that text's length) then read the value SQLite holds
// without calling through its checks again, which asking the statement does
// at every question. The values are those SQLite keeps for the row the
// statement stands on, read on the thread that steps it: the store's
// connections are used by one thread at a time (SQLITE_OPEN_NOMUTEX).
//
// A short text equal to the one the column held in the row before is that
// string again rather than a new one. Columns such as a task's repeat rule or
// source hold the same few words in every row; with tens of thousands of
// rows, a string per row is tens of thousands of allocations of fresh memory
// at start-up, where one shared string gives the same values.
class LoadRowReader final : public RowReader
{
public:
    explicit LoadRowReader(SqliteStatement &statement)
        : m_statement(statement.handle())
        , m_values(std::size_t(std::max(sqlite3_column_count(m_statement), 0)))
        , m_last(m_values.size())
    { }

    // Takes the values of the row the statement has just stepped to.
    void takeRow()
    {
        for (std::size_t i = 0; i < m_values.size(); ++i)
            m_values[i] = sqlite3_column_value(m_statement, int(i));
    }

    bool isNull(int column) const override { return sqlite3_value_type(value(column)) == SQLITE_NULL; }
    qint64 integer(int column) const override { return sqlite3_value_int64(value(column)); }
    QUuid uuid(int column) const override { return uuidFromColumnText(textBytes(column)); }

    QByteArray blob(int column) const override
    {
        const void *data = sqlite3_value_blob(value(column));
        const int size = sqlite3_value_bytes(value(column));
        // A zero-length blob is an empty value, not an absent one.
        return size > 0 ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
    }

    QString text(int column) const override
    {
        const QByteArrayView bytes = textBytes(column);
        if (bytes.size() > shortText)
            return QString::fromUtf8(bytes);
        LastText &last = m_last[std::size_t(column)];
        const bool same = last.held && last.null == bytes.isNull() && last.size == bytes.size()
            && (bytes.isEmpty() || std::memcmp(last.bytes.data(), bytes.data(), std::size_t(bytes.size())) == 0);
        if (!same) {
            if (!bytes.isEmpty())
                std::memcpy(last.bytes.data(), bytes.data(), std::size_t(bytes.size()));
            last.size = bytes.size();
            last.null = bytes.isNull();
            last.value = QString::fromUtf8(bytes);
            last.held = true;
        }
        return last.value;
    }

private:
    // Longer texts (titles, names) rarely repeat; comparing them would only
    // cost time.
    static constexpr qsizetype shortText = 32;

    struct LastText
    {
        std::array<char, shortText> bytes {};
        qsizetype size = 0;
        QString value;
        bool null = false;
        bool held = false;
    };

    sqlite3_value *value(int column) const { return m_values[std::size_t(column)]; }

    // The column's text as UTF-8, as sqlite3_column_text() and
    // sqlite3_column_bytes() give it.
    QByteArrayView textBytes(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(value(column)));
        return QByteArrayView(data, sqlite3_value_bytes(value(column)));
    }

    sqlite3_stmt *m_statement;
    std::vector<sqlite3_value *> m_values;
    mutable std::vector<LastText> m_last;
};

// A row's values kept for writing later.
class CapturedRow final : public RowWriter
{
public:
    QVariantList values;

    void bindNull(int) override { values.append(QVariant()); }
    void bindInteger(int, qint64 value) override { values.append(value); }
    void bindText(int, const QString &value) override { values.append(value); }
    void bindBlob(int, const QByteArray &value) override { values.append(value); }

    static void bind(const QVariantList &values, RowWriter &writer)
    {
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &value = values[i];
            if (value.isNull())
                writer.bindNull(i);
            else if (value.typeId() == QMetaType::LongLong)
                writer.bindInteger(i, value.toLongLong());
            else if (value.typeId() == QMetaType::QString)
                writer.bindText(i, value.toString());
            else
                writer.bindBlob(i, value.toByteArray());
        }
    }
};

// Makes way for a writer in the place of what a run that could not write
// left beside the store file at `path`: an index (-shm) this user may not
// write, and a log this user may not write that it can read and that adds
// nothing to the file.
// Neither holds anything the file lacks; SQLite would open them read-only and
// refuse every write. The folder's lock is ours, so no other writer uses
// them.
void replaceUnwritableLeftovers(const QString &path)
{
    const auto writable
        = [](const QString &file) { return ::access(QFile::encodeName(file).constData(), W_OK) == 0; };
    const QString index = path + QStringLiteral("-shm");
    if (QFileInfo::exists(index) && !writable(index))
        QFile::remove(index);
    const QString log = path + QStringLiteral("-wal");
    if (!QFileInfo::exists(log) || writable(log))
        return;
    const LogContents contents = readLog(log);
    if (!contents.unreadable && contents.frames == 0)
        QFile::remove(log);
}

// A store file opened for the backend.
struct OpenedFile
{
    std::unique_ptr<SqliteDatabase> database;
    // Opened for reading only: this user may not write the file.
    bool readOnly = false;
    // What such a file lacks of this version's tables and columns.
    StoreTables::Missing missing;
};

// Opens the store file at `path` (":memory:" for a store in memory) for
// writing, once StoreFileCheck::check() has accepted it, and makes its tables
// fit this version (StoreSchema::prepare()). A file this user may not write
// is opened for reading only, and nothing is made beside it
// (SqliteDatabase::openForReading()) or changed in it: what it lacks of the
// tables and columns is noted instead (StoreSchema::missing()).
StoreResult<OpenedFile> openDatabase(
    const StoreConfiguration &configuration, const QString &path, bool holdsJournal, bool isFresh)
{
    const bool onDisk = !configuration.isStoredInMemoryOnly;
    const bool readOnly
        = onDisk && !isFresh && ::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT;
    if (onDisk && !readOnly)
        replaceUnwritableLeftovers(path);
    StoreResult<std::unique_ptr<SqliteDatabase>> opened = readOnly
        ? SqliteDatabase::openForReading(path, readLog(path + QStringLiteral("-wal")).frames > 0)
        : SqliteDatabase::open(path, true);
    if (!opened)
        return opened.error();
    OpenedFile file { opened.take() };
    SqliteDatabase &db = *file.database;
    // SQLite also opens a file for reading only, unasked, when it cannot be
    // opened for writing.
    file.readOnly = readOnly || sqlite3_db_readonly(db.handle(), "main") == 1;

    QStringList pragmas { QStringLiteral("PRAGMA busy_timeout = 5000"),
        QStringLiteral("PRAGMA foreign_keys = OFF") };
    if (onDisk && !readOnly) {
        // A checkpoint copies pages into the file in page order, the first
        // page (which states the database's size) first; the file only
        // reaches that size with the last page. With a chunk size, SQLite
        // makes the file as long as the database before it copies a page, so
        // that a file shorter than its first page says is only left by a
        // crash where the log holds the missing pages (StoreFileCheck). Set
        // before anything is written, the journal mode too.
        int chunk = int(db.queryInteger(QStringLiteral("PRAGMA page_size")).value_or(4096));
        sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
        // WAL keeps the last committed state across a crash; FULL also keeps
        // it across a power loss.
        pragmas << QStringLiteral("PRAGMA journal_mode = WAL") << QStringLiteral("PRAGMA synchronous = FULL");
    }
    for (const QString &pragma : std::as_const(pragmas)) {
        if (auto error = db.exec(pragma))
            return *error;
    }
    if (file.readOnly) {
        StoreResult<StoreTables::Missing> missing = StoreSchema::missing(db, configuration, holdsJournal);
        if (!missing)
            return missing.error();
        file.missing = missing.take();
        return file;
    }
    bool identityAdded = false;
    if (auto error = StoreSchema::prepare(db, configuration, isFresh, holdsJournal, identityAdded))
        return *error;
    // The file itself holds the identity from now on, not only the log.
    if (onDisk && identityAdded)
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    if (!configuration.allowsSave)
        db.exec(QStringLiteral("PRAGMA query_only = 1"));
    return file;
}

// Why no lock file can be written in the folder `directory`, where a test
// write failed with `error` (0 when it did not: the lock file itself could
// not be written). QLockFile tells only that it failed. A full disk is told
// as such; otherwise `cannot` (with %1 for the folder and %2 for the
// reason) says what failed.
StoreError lockFailure(const QString &directory, int error, const QString &cannot)
{
    if (DiskSpace::isFull(error))
        return DiskSpace::fullDiskError(directory, error);
    return StoreError { StoreError::Kind::io,
        cannot.arg(directory,
            error == 0 ? QStringLiteral("the lock file could not be written") : qt_error_string(error)) };
}

} // namespace

StoreResult<std::unique_ptr<SqliteBackend>> SqliteBackend::open(
    const QList<StoreConfiguration> &configurations, const QString &directory)
{
    std::unique_ptr<SqliteBackend> backend(new SqliteBackend);
    // The file that SQLite opens for each part: a symbolic link in the folder
    // leads to its file, beside which SQLite keeps the log. Every check looks
    // there.
    QStringList paths;
    for (const StoreConfiguration &configuration : configurations) {
        paths << (configuration.isStoredInMemoryOnly
                ? QStringLiteral(":memory:")
                : StoreFileCheck::resolved(QDir(directory).filePath(configuration.fileName())));
    }
    const bool onDisk = std::any_of(configurations.cbegin(), configurations.cend(),
        [](const StoreConfiguration &configuration) { return !configuration.isStoredInMemoryOnly; });
    if (onDisk) {
        if (auto error = backend->lockFolder(directory))
            return *error;
        // A check keeps its folder beside the file it checks.
        QStringList folders { directory };
        QStringList files;
        for (qsizetype i = 0; i < configurations.size(); ++i) {
            if (configurations[i].isStoredInMemoryOnly)
                continue;
            folders << QFileInfo(paths[i]).absolutePath();
            files << QFileInfo(paths[i]).fileName();
        }
        folders.removeDuplicates();
        for (const QString &folder : std::as_const(folders))
            StoreFileCheck::removeLeftovers(folder, files);
    }
    backend->m_hasJournal = configurations.size() == 2 && !configurations[0].isStoredInMemoryOnly
        && !configurations[1].isStoredInMemoryOnly;
    // Every file is checked before any is opened for writing: closing one
    // part because the other is refused would already change the first.
    std::vector<bool> fresh;
    for (qsizetype i = 0; i < configurations.size(); ++i) {
        bool isFresh = configurations[i].isStoredInMemoryOnly;
        if (!isFresh) {
            if (auto error = StoreFileCheck::check(configurations[i], paths[i], isFresh))
                return *error;
        }
        fresh.push_back(isFresh);
    }
    for (qsizetype i = 0; i < configurations.size(); ++i) {
        const bool holdsJournal = backend->m_hasJournal && backend->m_parts.empty();
        StoreResult<OpenedFile> file
            = openDatabase(configurations[i], paths[i], holdsJournal, fresh[std::size_t(i)]);
        if (!file)
            return file.error();
        OpenedFile opened = file.take();
        backend->m_parts.push_back(Part {
            configurations[i], std::move(opened.database), opened.readOnly, std::move(opened.missing) });
    }
    if (backend->m_hasJournal) {
        if (auto error = backend->recoverDeviceLocal(fresh[1]))
            return *error;
    }
    // SQLite opens a file that this user may not write for reading only, and
    // says so only when a save fails.
    for (const Part &part : backend->m_parts) {
        if (!part.readOnly)
            continue;
        const QByteArray name = QFile::encodeName(part.database->path());
        const QString reason = ::access(name.constData(), W_OK) == 0
            ? QStringLiteral("SQLite opened it for reading only")
            : qt_error_string(errno);
        backend->m_saveRefusal
            = QStringLiteral("The Kelvo data store %1 cannot be written: changes cannot be saved (%2)")
                  .arg(part.database->path(), reason);
        break;
    }
    // What makes the files faster to load or smaller runs once every part is
    // open, so that it never costs the opening.
    for (Part &part : backend->m_parts) {
        if (!part.configuration.isStoredInMemoryOnly && part.configuration.allowsSave && !part.readOnly)
            StoreUpkeep::run(*part.database, part.configuration);
    }
    return backend;
}

SqliteBackend::~SqliteBackend() = default;

std::optional<StoreError> SqliteBackend::lockFolder(const QString &directory)
{
    if (const std::optional<QString> reason = PrivateFiles::makeFolder(directory)) {
        return StoreError { StoreError::Kind::io,
            QStringLiteral("Cannot create the folder %1 (%2)").arg(directory, *reason) };
    }
    const QString lockPath = QDir(directory).filePath(QStringLiteral("store.lock"));
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Only a lock whose process has died is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        PrivateFiles::tighten(lockPath);
        return std::nullopt;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString hostName;
        QString appName;
        m_lock->getLockInfo(&pid, &hostName, &appName);
        // QLockFile takes over the lock of a process that has ended by
        // writing a lock file of its own beside it; when that cannot be
        // written (a full disk), the lock stays the ended process's.
        const bool holderEnded = pid > 0 && (hostName.isEmpty() || hostName == QSysInfo::machineHostName())
            && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (holderEnded) {
            const int writeError = DiskSpace::writeError(directory);
            if (writeError == 0 && m_lock->tryLock(0)) {
                PrivateFiles::tighten(lockPath);
                return std::nullopt;
            }
            return lockFailure(directory, writeError,
                QStringLiteral("Cannot lock the Kelvo data store in %1 (the lock that process ")
                    + QString::number(pid) + QStringLiteral(" left when it ended cannot be replaced: %2)"));
        }
        return StoreError { StoreError::Kind::lockedByAnotherProcess,
            QStringLiteral("The Kelvo data store in %1 is already open in another process (%2, process %3)")
                .arg(directory, appName.isEmpty() ? QStringLiteral("unknown program") : appName)
                .arg(pid) };
    }
    return lockFailure(directory, DiskSpace::writeError(directory),
        QStringLiteral("Cannot lock the Kelvo data store in %1 (%2)"));
}

int SqliteBackend::partIndexOf(const EntityType &type) const
{
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].configuration.types.contains(&type))
            return int(i);
    }
    return -1;
}

SqliteBackend::Part *SqliteBackend::partOf(const EntityType &type)
{
    const int index = partIndexOf(type);
    return index < 0 ? nullptr : &m_parts[std::size_t(index)];
}

std::optional<StoreError> SqliteBackend::load(
    const EntityType &type, const std::function<void(qint64, const RowReader &)> &row)
{
    Part *part = partOf(type);
    if (!part || part->missing.lacksTable(type.name()))
        return std::nullopt;
    QStringList columns { quotedName(keyColumn) };
    columns << StoreTables::selectedColumns(type, part->missing);
    // A deferred text is read when asked for (readDeferredText); its place
    // stays, so that the columns keep their numbers.
    for (std::size_t i = 0; i < type.attributes().size(); ++i) {
        if (type.attributes()[i].deferred)
            columns[qsizetype(i) + 1] = QStringLiteral("NULL");
    }
    std::unique_ptr<SqliteStatement> select = part->database->prepare(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(columns.join(QStringLiteral(", ")), quotedName(type.name()), quotedName(keyColumn)));
    if (!select)
        return failureOf(*part->database);
    LoadRowReader reader(*select);
    while (select->step()) {
        reader.takeRow();
        row(reader.integer(0), reader);
    }
    if (select->failed())
        return failureOf(*part->database);
    return std::nullopt;
}

void SqliteBackend::releaseCaches()
{
    for (Part &part : m_parts)
        sqlite3_db_release_memory(part.database->handle());
}

qint64 SqliteBackend::largestKey(const EntityType &type)
{
    Part *part = partOf(type);
    if (!part || part->missing.lacksTable(type.name()))
        return 0;
    std::unique_ptr<SqliteStatement> select = part->database->prepare(
        QStringLiteral("SELECT max(%1) FROM %2").arg(quotedName(keyColumn), quotedName(type.name())));
    if (!select || !select->step() || select->isNull(0))
        return 0;
    return select->integer(0);
}

std::optional<QByteArray> SqliteBackend::readExternalBytes(const EntityType &type, qint64 key)
{
    Part *part = partOf(type);
    if (!part || !type.hasExternalBytes() || part->missing.lacksTable(bytesTable(type)))
        return std::nullopt;
    SqliteStatement *select = part->database->cached(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(quotedName(type.externalBytesName()), quotedName(bytesTable(type)), quotedName(keyColumn)));
    if (!select)
        return std::nullopt;
    select->bindInteger(0, key);
    std::optional<QByteArray> bytes;
    if (select->step() && !select->isNull(0))
        bytes = select->blob(0);
    select->reset();
    return bytes;
}

QString SqliteBackend::deferredTextsSelect(const Part &part, const EntityType &type)
{
    const auto attribute = std::find_if(type.attributes().cbegin(), type.attributes().cend(),
        [](const Attribute &candidate) { return candidate.deferred; });
    if (attribute == type.attributes().cend() || part.missing.lacksTable(type.name()))
        return QString();
    // A text column that the file lacks holds the empty text.
    const QString text = part.missing.lacksColumn(type.name(), attribute->name) ? attribute->defaultLiteral
                                                                                : quotedName(attribute->name);
    return QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
        .arg(quotedName(keyColumn), text, quotedName(type.name()));
}

std::optional<StoreError> SqliteBackend::readDeferredTexts(
    const EntityType &type, const std::function<void(qint64, const QString &)> &row)
{
    Part *part = partOf(type);
    if (!part)
        return std::nullopt;
    const QString sql = deferredTextsSelect(*part, type);
    if (sql.isEmpty())
        return std::nullopt;
    std::unique_ptr<SqliteStatement> select = part->database->prepare(sql);
    if (!select)
        return failureOf(*part->database);
    while (select->step())
        row(select->integer(0), select->isNull(1) ? QString() : select->text(1));
    if (select->failed())
        return failureOf(*part->database);
    return std::nullopt;
}

std::optional<StoredTextReader> SqliteBackend::storedTextReader(const EntityType &type)
{
    Part *part = partOf(type);
    if (!part || part->configuration.isStoredInMemoryOnly)
        return std::nullopt;
    const QString sql = deferredTextsSelect(*part, type);
    if (sql.isEmpty())
        return std::nullopt;
    // The reader's connection reads the file as the part's own does.
    return StoredTextReader(part->database->path(), sql, part->database->readsLog());
}

QString SqliteBackend::readDeferredText(const EntityType &type, qint64 key)
{
    Part *part = partOf(type);
    if (!part)
        return QString();
    const auto attribute = std::find_if(type.attributes().cbegin(), type.attributes().cend(),
        [](const Attribute &candidate) { return candidate.deferred; });
    if (attribute == type.attributes().cend() || part->missing.lacksTable(type.name())
        || part->missing.lacksColumn(type.name(), attribute->name))
        return QString();
    SqliteStatement *select = part->database->cached(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(quotedName(attribute->name), quotedName(type.name()), quotedName(keyColumn)));
    if (!select)
        return QString();
    select->bindInteger(0, key);
    QString text;
    if (select->step() && !select->isNull(0))
        text = select->text(0);
    select->reset();
    return text;
}

SqliteStatement *SqliteBackend::upsertStatement(SqliteDatabase &db, const EntityType &type, bool withDeferred)
{
    QString &sql = withDeferred ? m_upsertSql[&type] : m_upsertWithoutDeferredSql[&type];
    if (sql.isEmpty()) {
        // Insert or update in place, so that columns this version does not
        // know (written by a later one) keep their values. Without the
        // deferred text, the row's stored text stays as it is.
        QStringList names { quotedName(keyColumn) };
        QStringList updates;
        const QList<std::pair<QString, QString>> columns = columnsOf(type);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (!withDeferred && i < qsizetype(type.attributes().size()) && type.attributes()[std::size_t(i)].deferred)
                continue;
            const QString &name = columns[i].first;
            names << quotedName(name);
            updates << quotedName(name) + QStringLiteral(" = excluded.") + quotedName(name);
        }
        const QStringList placeholders(names.size(), QStringLiteral("?"));
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(%4) DO UPDATE SET %5")
                  .arg(quotedName(type.name()), names.join(QStringLiteral(", ")),
                      placeholders.join(QStringLiteral(", ")), quotedName(keyColumn),
                      updates.join(QStringLiteral(", ")));
    }
    return db.cached(sql);
}

bool SqliteBackend::holdsDeferredText(const Record &record)
{
    const EntityType &type = record.entityType();
    return !type.hasDeferredText() || type.deferredText(record).isHeld();
}

void SqliteBackend::bindRow(const Record &record, RowWriter &writer)
{
    const EntityType &type = record.entityType();
    const bool withDeferred = holdsDeferredText(record);
    int parameter = 0;
    writer.bindInteger(parameter++, RecordAccess::storeKey(record));
    for (const Attribute &attribute : type.attributes()) {
        if (attribute.deferred && !withDeferred)
            continue;
        attribute.write(record, writer, parameter++);
    }
    for (const Relationship *relationship : type.toOne()) {
        if (Record *parent = relationship->parentOf(record))
            writer.bindInteger(parameter++, RecordAccess::storeKey(*parent));
        else
            writer.bindNull(parameter++);
    }
}

std::optional<StoreError> SqliteBackend::writeRecord(SqliteDatabase &db, Record &record)
{
    SqliteStatement *upsert = upsertStatement(db, record.entityType(), holdsDeferredText(record));
    if (!upsert)
        return db.lastError(db.path());
    bindRow(record, *upsert);
    return upsert->run();
}

std::optional<StoreError> SqliteBackend::writeBytes(SqliteDatabase &db, Record &record)
{
    const EntityType &type = record.entityType();
    const std::optional<QByteArray> &bytes = type.externalBytes(record).loadedValue();
    if (!bytes)
        return deleteFrom(db, bytesTable(type), RecordAccess::storeKey(record));
    SqliteStatement *upsert = db.cached(
        QStringLiteral("INSERT OR REPLACE INTO %1 (%2, %3) VALUES (?, ?)")
            .arg(quotedName(bytesTable(type)), quotedName(keyColumn), quotedName(type.externalBytesName())));
    if (!upsert)
        return db.lastError(db.path());
    upsert->bindInteger(0, RecordAccess::storeKey(record));
    upsert->bindBlob(1, *bytes);
    return upsert->run();
}

std::optional<StoreError> SqliteBackend::deleteFrom(SqliteDatabase &db, const QString &table, qint64 key)
{
    SqliteStatement *remove = db.cached(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quotedName(table), quotedName(keyColumn)));
    if (!remove)
        return db.lastError(db.path());
    remove->bindInteger(0, key);
    return remove->run();
}

std::optional<StoreError> SqliteBackend::deleteRow(SqliteDatabase &db, const EntityType &type, qint64 key)
{
    if (auto error = deleteFrom(db, type.name(), key))
        return error;
    if (type.hasExternalBytes())
        return deleteFrom(db, bytesTable(type), key);
    return std::nullopt;
}

std::optional<StoreError> SqliteBackend::write(const WriteBatch &batch)
{
    std::vector<bool> touched(m_parts.size(), false);
    auto partFor = [&](const EntityType &type) -> Part * {
        const int index = partIndexOf(type);
        if (index < 0)
            return nullptr;
        touched[std::size_t(index)] = true;
        return &m_parts[std::size_t(index)];
    };
    auto rollback = [this](StoreError error) {
        for (Part &part : m_parts) {
            if (part.database->inTransaction())
                part.database->exec(QStringLiteral("ROLLBACK"));
        }
        return error;
    };
    auto begin = [](Part *part) -> std::optional<StoreError> {
        if (!part)
            return StoreError { StoreError::Kind::io, QStringLiteral("No store holds this record type") };
        // A file this user may not write refuses the write as SQLite refuses
        // one to a read-only database, before a statement names a table or
        // column that it lacks (or its copy in memory takes it).
        if (part->readOnly) {
            return StoreError { StoreError::Kind::readOnly,
                part->database->path() + QStringLiteral(": ")
                    + QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)) };
        }
        // The first statement against a database opens its transaction.
        if (!part->database->inTransaction())
            return part->database->exec(QStringLiteral("BEGIN IMMEDIATE"));
        return std::nullopt;
    };

    for (const auto &[type, key] : batch.deletes) {
        Part *part = partFor(*type);
        if (auto error = begin(part))
            return rollback(*error);
        if (auto error = deleteRow(*part->database, *type, key))
            return rollback(*error);
    }
    for (Record *record : batch.upserts) {
        Part *part = partFor(record->entityType());
        if (auto error = begin(part))
            return rollback(*error);
        if (auto error = writeRecord(*part->database, *record))
            return rollback(*error);
    }
    for (Record *record : batch.externalBytes) {
        Part *part = partFor(record->entityType());
        if (auto error = begin(part))
            return rollback(*error);
        if (auto error = writeBytes(*part->database, *record))
            return rollback(*error);
    }

    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (!touched[i])
            continue;
        if (auto error = countSave(*m_parts[i].database))
            return rollback(*error);
    }

    // SQLite cannot commit two WAL databases atomically. A save that changes
    // both files therefore also writes the device-local part of the batch
    // into the synced file's transaction; should the program die between the
    // two commits, opening the store applies it again (recoverDeviceLocal()).
    const bool journaled = m_hasJournal && touched[0] && touched[1];
    const qint64 sequence = m_sequence + 1;
    if (journaled) {
        if (auto error = writeJournal(batch, sequence))
            return rollback(*error);
    }
    // Commit in configuration order: the synced file (with the journal) first.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (!touched[i])
            continue;
        if (auto error = m_parts[i].database->exec(QStringLiteral("COMMIT")))
            return rollback(*error);
    }
    if (journaled)
        m_sequence = sequence;
    return std::nullopt;
}

std::optional<StoreError> SqliteBackend::countSave(SqliteDatabase &db)
{
    return StoreMetadata::markCommit(db);
}

std::optional<StoreError> SqliteBackend::writeJournal(const WriteBatch &batch, qint64 sequence)
{
    SqliteDatabase &synced = *m_parts[0].database;
    SqliteDatabase &deviceLocal = *m_parts[1].database;
    const StoreConfiguration &local = m_parts[1].configuration;

    QByteArray journal;
    QDataStream out(&journal, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    QList<std::pair<QString, qint64>> deletes;
    for (const auto &[type, key] : batch.deletes) {
        if (local.types.contains(type))
            deletes.append({ type->name(), key });
    }
    QList<std::pair<QString, QVariantList>> upserts;
    for (Record *record : batch.upserts) {
        if (!local.types.contains(&record->entityType()))
            continue;
        CapturedRow row;
        bindRow(*record, row);
        upserts.append({ record->entityName(), row.values });
    }
    out << deletes << upserts;

    if (auto error = synced.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(journalTable))))
        return error;
    SqliteStatement *insert
        = synced.cached(QStringLiteral("INSERT INTO %1 (\"sequence\", \"batch\") VALUES (?, ?)")
                            .arg(quotedName(journalTable)));
    if (!insert)
        return synced.lastError(synced.path());
    insert->bindInteger(0, sequence);
    insert->bindBlob(1, journal);
    if (auto error = insert->run())
        return error;
    return writeAppliedSequence(deviceLocal, sequence);
}

std::optional<StoreError> SqliteBackend::writeAppliedSequence(SqliteDatabase &db, qint64 sequence)
{
    SqliteStatement *applied
        = db.cached(QStringLiteral("INSERT OR REPLACE INTO %1 (\"key\", \"value\") VALUES "
                                   "('appliedSequence', ?)")
                        .arg(quotedName(StoreMetadata::table)));
    if (!applied)
        return db.lastError(db.path());
    applied->bindText(0, QString::number(sequence));
    return applied->run();
}

std::optional<StoreError> SqliteBackend::recoverDeviceLocal(bool deviceLocalIsNew)
{
    SqliteDatabase &synced = *m_parts[0].database;
    Part &local = m_parts[1];

    qint64 applied = 0;
    std::unique_ptr<SqliteStatement> readApplied
        = local.database->prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = 'appliedSequence'")
                                      .arg(quotedName(StoreMetadata::table)));
    if (readApplied && readApplied->step())
        applied = readApplied->text(0).toLongLong();
    readApplied.reset();
    // A synced file that cannot be written and lacks the journal's table
    // holds no journal.
    if (m_parts[0].missing.lacksTable(journalTable)) {
        m_sequence = applied;
        return std::nullopt;
    }
    std::unique_ptr<SqliteStatement> readJournal = synced.prepare(
        QStringLiteral("SELECT \"sequence\", \"batch\" FROM %1 ORDER BY \"sequence\" DESC LIMIT 1")
            .arg(quotedName(journalTable)));
    if (!readJournal)
        return synced.lastError(synced.path());
    if (!readJournal->step()) {
        m_sequence = applied;
        return std::nullopt;
    }
    const qint64 sequence = readJournal->integer(0);
    const QByteArray journal = readJournal->blob(1);
    m_sequence = std::max(sequence, applied);
    if (sequence <= applied)
        return std::nullopt;

    QList<std::pair<QString, qint64>> deletes;
    QList<std::pair<QString, QVariantList>> upserts;
    QDataStream in(journal);
    in.setVersion(QDataStream::Qt_6_4);
    in >> deletes >> upserts;
    if (in.status() != QDataStream::Ok) {
        return StoreError { StoreError::Kind::io,
            QStringLiteral("The last save of %1 cannot be completed: its record is damaged")
                .arg(local.database->path()) };
    }
    // A device-local file that cannot be written is read from a copy in
    // memory that the save completes, with what this version adds to its
    // tables; the file keeps the journal's save missing until a run that
    // may write it.
    if (local.readOnly) {
        StoreResult<std::unique_ptr<SqliteDatabase>> copy = local.database->copyInMemory();
        if (!copy)
            return copy.error();
        bool identityAdded = false;
        if (auto error
            = StoreSchema::prepare(*copy.value(), local.configuration, false, false, identityAdded))
            return error;
        local.database = copy.take();
        local.missing = {};
    }
    SqliteDatabase &deviceLocal = *local.database;
    if (auto error = deviceLocal.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    auto fail = [&deviceLocal](StoreError error) {
        deviceLocal.exec(QStringLiteral("ROLLBACK"));
        return error;
    };
    // A device-local file made anew (it was removed) gets no partial state.
    if (!deviceLocalIsNew) {
        const QList<const EntityType *> &types = local.configuration.types;
        auto typeNamed = [&types](const QString &name) -> const EntityType * {
            const EntityType *type = Schema::shared().entity(name);
            return type && types.contains(type) ? type : nullptr;
        };
        for (const auto &[name, key] : std::as_const(deletes)) {
            if (const EntityType *type = typeNamed(name)) {
                if (auto error = deleteRow(deviceLocal, *type, key))
                    return fail(*error);
            }
        }
        for (const auto &[name, values] : std::as_const(upserts)) {
            const EntityType *type = typeNamed(name);
            if (!type)
                continue;
            SqliteStatement *upsert = upsertStatement(deviceLocal, *type, true);
            if (!upsert)
                return fail(deviceLocal.lastError(deviceLocal.path()));
            CapturedRow::bind(values, *upsert);
            if (auto error = upsert->run())
                return fail(*error);
        }
    }
    if (auto error = writeAppliedSequence(deviceLocal, sequence))
        return fail(*error);
    if (auto error = StoreMetadata::markCommit(deviceLocal))
        return fail(*error);
    if (auto error = deviceLocal.exec(QStringLiteral("COMMIT")))
        return fail(*error);
    return std::nullopt;
}

void SqliteBackend::simulateFailureForTesting(SimulatedFailure failure)
{
    for (Part &part : m_parts) {
        SqliteDatabase &db = *part.database;
        db.exec(QStringLiteral("PRAGMA query_only = %1").arg(failure == SimulatedFailure::readOnly ? 1 : 0));
        if (failure == SimulatedFailure::diskFull) {
            // No page beyond those the database has now: SQLite reports the
            // database or disk as full.
            const qint64 pages = db.queryInteger(QStringLiteral("PRAGMA page_count")).value_or(1);
            db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
        } else {
            db.exec(QStringLiteral("PRAGMA max_page_count = 4294967294"));
        }
    }
}

} // namespace kelvo
