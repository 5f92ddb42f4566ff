#include "PersistenceKit/SqliteBackend.h"

#include "PersistenceKit/Logging.h"
#include "PersistenceKit/PrivateFiles.h"
#include "PersistenceKit/RecordAccess.h"
#include "PersistenceKit/Schema.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

namespace {

// "Klvo": marks a SQLite file as one of our stores.
constexpr qint64 applicationId = 0x4B6C766F;
const QString metadataTable = QStringLiteral("KelvoMetadata");
const QString keyColumn = QStringLiteral("pk");
// In the synced file: the device-local part of the last save that changed
// both files.
const QString journalTable = QStringLiteral("KelvoDeviceLocalJournal");

// The rows of a load, read through `statement`, where a short text equal to
// the one the column held in the row before is that string again rather than
// a new one. Columns such as a task's repeat rule or source hold the same few
// words in every row; with tens of thousands of rows, a string per row is
// tens of thousands of allocations of fresh memory at start-up, where one
// shared string gives the same values.
class LoadRowReader final : public RowReader
{
public:
    explicit LoadRowReader(SqliteStatement &statement)
        : m_statement(statement)
    { }

    bool isNull(int column) const override { return m_statement.isNull(column); }
    qint64 integer(int column) const override { return m_statement.integer(column); }
    QByteArray blob(int column) const override { return m_statement.blob(column); }
    QUuid uuid(int column) const override { return m_statement.uuid(column); }

    QString text(int column) const override
    {
        // The bytes as SqliteStatement::text() would read them; asked for
        // once, since each column call goes through SQLite's checks.
        const QByteArrayView bytes = m_statement.textBytes(column);
        if (column < 0 || bytes.size() > shortText)
            return QString::fromUtf8(bytes);
        if (std::size_t(column) >= m_last.size())
            m_last.resize(std::size_t(column) + 1);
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

    SqliteStatement &m_statement;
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

QString columnTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::integer:
        return QStringLiteral("INTEGER");
    case ColumnType::text:
        return QStringLiteral("TEXT");
    case ColumnType::blob:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

QString bytesTable(const EntityType &type)
{
    return type.name() + u'.' + type.externalBytesName();
}

// Every column of a record type's table after the key, in load order, with
// its definition: type and default.
QList<std::pair<QString, QString>> columnsOf(const EntityType &type)
{
    QList<std::pair<QString, QString>> columns;
    for (const Attribute &attribute : type.attributes()) {
        QString definition = columnTypeName(attribute.columnType);
        if (!attribute.defaultLiteral.isEmpty())
            definition += QStringLiteral(" DEFAULT ") + attribute.defaultLiteral;
        columns.append({ attribute.name, definition });
    }
    for (const Relationship *relationship : type.toOne())
        columns.append({ relationship->toOneName, QStringLiteral("INTEGER") });
    return columns;
}

// The columns of a record type's table in the order the file stores them: as
// columnsOf(), but with the deferred texts behind every other column. SQLite
// reaches a column that a row stores behind a long text only by reading the
// text's overflow pages; with the long texts last, a load, which leaves them
// out, reads none of their pages.
QList<std::pair<QString, QString>> storedColumnsOf(const EntityType &type)
{
    QList<std::pair<QString, QString>> columns = columnsOf(type);
    std::stable_partition(columns.begin(), columns.end(), [&type](const std::pair<QString, QString> &column) {
        return std::none_of(type.attributes().cbegin(), type.attributes().cend(), [&column](const Attribute &a) {
            return a.deferred && a.name == column.first;
        });
    });
    return columns;
}

// The definitions of a table's key and `columns`, for CREATE TABLE.
QString columnDefinitions(const QList<std::pair<QString, QString>> &columns)
{
    QStringList definitions { quotedName(keyColumn) + QStringLiteral(" INTEGER PRIMARY KEY") };
    for (const auto &[name, sqlType] : columns)
        definitions << quotedName(name) + u' ' + sqlType;
    return definitions.join(QStringLiteral(", "));
}

// Moves the deferred texts of `type`'s table behind its other columns where
// an older file stores them in front (storedColumnsOf()): the table is copied
// once into one of the stored order. Runs inside the open's transaction; a
// copy that fails leaves the table as it was, which loads the same, only
// slower. A table with a column this version does not know (written by a
// later one) is left as it is. Returns whether the table was copied.
bool moveDeferredTextsLast(SqliteDatabase &db, const EntityType &type, const QStringList &present)
{
    const QList<std::pair<QString, QString>> columns = storedColumnsOf(type);
    QStringList stored { keyColumn };
    for (const auto &column : columns)
        stored << column.first;
    if (present == stored || present.size() != stored.size()
        || !std::is_permutation(present.cbegin(), present.cend(), stored.cbegin()))
        return false;
    const QString copy = type.name() + QStringLiteral(".reordered");
    QStringList names;
    for (const QString &name : std::as_const(stored))
        names << quotedName(name);
    const QString list = names.join(QStringLiteral(", "));
    const QString statements[] = {
        QStringLiteral("SAVEPOINT reorder"),
        QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(copy), columnDefinitions(columns)),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
            .arg(quotedName(copy), list, quotedName(type.name())),
        QStringLiteral("DROP TABLE %1").arg(quotedName(type.name())),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(copy), quotedName(type.name())),
        QStringLiteral("RELEASE reorder"),
    };
    for (const QString &statement : statements) {
        if (std::optional<StoreError> error = db.exec(statement)) {
            qCWarning(storeLog) << "Cannot move the long texts of" << type.name() << "last:" << error->message;
            db.exec(QStringLiteral("ROLLBACK TO reorder"));
            db.exec(QStringLiteral("RELEASE reorder"));
            return false;
        }
    }
    return true;
}

// Compares "1.0.0"-style versions; none when `text` is not one.
std::optional<int> compareVersion(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const int ours[3] = { Schema::versionMajor, Schema::versionMinor, Schema::versionPatch };
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (value != ours[i])
            return value < ours[i] ? -1 : 1;
    }
    return 0;
}

// SQLite's own words stay in the message: they tell what is wrong with the file.
StoreError damageError(const SqliteDatabase &db)
{
    return StoreError { StoreError::Kind::damaged,
        QStringLiteral("The Kelvo data store %1 is damaged and was left as it is (%2)")
            .arg(db.path(), db.lastError(QStringLiteral("SQLite")).message) };
}

// The error of the last statement, told as damage when SQLite found the file
// malformed.
StoreError failureOf(const SqliteDatabase &db)
{
    const StoreError error = db.lastError(db.path());
    return error.kind == StoreError::Kind::damaged ? damageError(db) : error;
}

// Checks that an existing database is one of our stores, the part that
// `configuration` names, and not newer than this program. Reads only.
std::optional<StoreError> validate(SqliteDatabase &db, const StoreConfiguration &configuration, bool &isFresh)
{
    const std::optional<qint64> id = db.queryInteger(QStringLiteral("PRAGMA application_id"));
    if (!id) {
        StoreError error = db.lastError(db.path());
        if (error.kind == StoreError::Kind::damaged)
            return damageError(db);
        if (error.kind == StoreError::Kind::notADatabase) {
            error.message = QStringLiteral("The file %1 is not a Kelvo data store (not a SQLite database)")
                                .arg(db.path());
            return error;
        }
        // A lock, the locking protocol of the log's index, a read that the
        // system refused: nothing of that says what the file holds.
        error.message = QStringLiteral("The Kelvo data store %1 could not be read to check it (%2)")
                            .arg(db.path(), db.lastError(QStringLiteral("SQLite")).message);
        return error;
    }
    if (*id == 0) {
        const std::optional<qint64> objects
            = db.queryInteger(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (!objects)
            return failureOf(db);
        if (*objects == 0) {
            isFresh = true;
            return std::nullopt;
        }
    }
    if (*id != applicationId) {
        return StoreError { StoreError::Kind::notAKelvoStore,
            QStringLiteral("The file %1 is a SQLite database but not a Kelvo data store").arg(db.path()) };
    }
    std::unique_ptr<SqliteStatement> query
        = db.prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = 'schemaVersion'")
                         .arg(quotedName(metadataTable)));
    if (!query || !query->step()) {
        if (db.lastError(db.path()).kind == StoreError::Kind::damaged)
            return damageError(db);
        return StoreError { StoreError::Kind::notAKelvoStore,
            QStringLiteral("The Kelvo data store %1 has no schema version").arg(db.path()) };
    }
    const QString version = query->text(0);
    const std::optional<int> order = compareVersion(version);
    if (!order || *order > 0) {
        return StoreError { StoreError::Kind::newerSchema,
            QStringLiteral("The Kelvo data store %1 was written by a newer version of Kelvo (store "
                           "version %2; this version reads %3)")
                .arg(db.path(), version, Schema::versionString()) };
    }
    // The two parts are told apart by their content only: a file of the one
    // part in the place of the other would be given the other's tables.
    std::unique_ptr<SqliteStatement> part
        = db.prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = 'configuration'")
                         .arg(quotedName(metadataTable)));
    if (part && part->step() && part->text(0) != configuration.name) {
        return StoreError { StoreError::Kind::notAKelvoStore,
            QStringLiteral("The file %1 holds another part of a Kelvo data store (\"%2\")")
                .arg(db.path(), part->text(0)) };
    }
    if (part && part->failed())
        return failureOf(db);
    return std::nullopt;
}

// The value of `key` in the metadata of what `db` reads; none when it holds
// none (or cannot be read).
std::optional<QString> metadataValue(SqliteDatabase &db, const QString &key)
{
    std::unique_ptr<SqliteStatement> query = db.prepare(
        QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = ?").arg(quotedName(metadataTable)));
    if (!query)
        return std::nullopt;
    query->bindText(0, key);
    if (!query->step())
        return std::nullopt;
    return query->text(0);
}

// The identity of the store that `db` reads, written when the store was made
// (or first opened by a version that keeps one); none when it holds none.
std::optional<QString> storeIdentity(SqliteDatabase &db)
{
    return metadataValue(db, QStringLiteral("storeIdentity"));
}

// Every commit to a store file raises its save count and gives it a new
// random save mark, keeping the mark it replaces beside it
// ("previousSaveMark"). A write-ahead log therefore holds the mark of the
// file state it was written on, and the marks of its own commits: a log
// whose commits hold none of the marks of the file beside it was written on
// another state of the store (a copy that went its own way) and does not
// continue this file (checkFile()).
std::optional<StoreError> markCommit(SqliteDatabase &db)
{
    const QString table = quotedName(metadataTable);
    SqliteStatement *count = db.cached(
        QStringLiteral("UPDATE %1 SET \"value\" = \"value\" + 1 WHERE \"key\" = 'saveCount'").arg(table));
    if (!count)
        return db.lastError(db.path());
    if (auto error = count->run())
        return error;
    SqliteStatement *keep
        = db.cached(QStringLiteral("INSERT OR REPLACE INTO %1 (\"key\", \"value\") SELECT "
                                   "'previousSaveMark', \"value\" FROM %1 WHERE \"key\" = 'saveMark'")
                        .arg(table));
    if (!keep)
        return db.lastError(db.path());
    if (auto error = keep->run())
        return error;
    SqliteStatement *mark = db.cached(
        QStringLiteral("INSERT OR REPLACE INTO %1 (\"key\", \"value\") VALUES ('saveMark', ?)").arg(table));
    if (!mark)
        return db.lastError(db.path());
    mark->bindText(0, QUuid::createUuid().toString(QUuid::WithoutBraces));
    return mark->run();
}

// What the store file refuses a write-ahead log with that does not belong to
// it: the log of another store, or of a copy of this one that went its own
// way. `path` is the store file.
StoreError logOfAnotherStore(const QString &path)
{
    return StoreError { StoreError::Kind::damaged,
        QStringLiteral("The Kelvo data store %1 was left as it is: the write-ahead log beside it (%2) "
                       "belongs to another store. Move that file away to open the store as its "
                       "file holds it.")
            .arg(path, path + QStringLiteral("-wal")) };
}

// Checks what `db` reads: the store file `file` alone, or with `readsLog` the
// file and the write-ahead log beside it. Messages name db.path().
std::optional<StoreError> checkDatabase(SqliteDatabase &db, const StoreConfiguration &configuration,
    const QString &file, bool readsLog, bool &isFresh)
{
    if (auto error = validate(db, configuration, isFresh))
        return error;
    if (!readsLog)
        return std::nullopt;
    // A log left by a process that ended without closing the store is copied
    // into the file at the next close; it must fit the file first. One of
    // another database, or a file cut short beneath it, leaves pages that do
    // not fit together.
    std::unique_ptr<SqliteStatement> check = db.prepare(QStringLiteral("PRAGMA quick_check"));
    if (!check || !check->step())
        return failureOf(db);
    const QString result = check->text(0);
    if (result != u"ok") {
        return StoreError { StoreError::Kind::damaged,
            QStringLiteral("The Kelvo data store %1 is damaged and was left as it is (%2)")
                .arg(db.path(), result) };
    }
    // The log of another store fits together as well as the store's own.
    // Every save writes the page that holds the store's identity, so a log
    // always holds that page: the identity read through the log is the one of
    // the store that wrote the log. A file from before identities has none,
    // and its log is taken as its own.
    StoreResult<std::unique_ptr<SqliteDatabase>> alone
        = SqliteDatabase::openForChecking(file, true, db.path());
    if (!alone)
        return alone.error();
    const std::optional<QString> own = storeIdentity(*alone.value());
    if (own && storeIdentity(db) != own)
        return logOfAnotherStore(db.path());
    return std::nullopt;
}

// The file that marks a folder as a check's own (checkWithLog()): only a
// folder that holds it is ever removed as a check's leftover.
const char checkMarker[] = ".kelvo-check";

// Checks the store file at `path` with the log beside it. SQLite reads a log
// through its index (-shm), which the writer keeps; a writer that was killed
// leaves an index that can be older than the log (a commit ends with the
// index), and read-only, SQLite trusts it: it then reads the file alone and
// never sees the log's commits, or, when the index names salts that the log
// no longer has, gives up with SQLITE_PROTOCOL, however often it is asked.
// No writer is left (the folder's lock is ours), and the next one rebuilds
// the index from the log. So the check does the same: it reads a link to
// (or a copy of) the file and a copy of the log in a private folder beside
// them, marked as the check's own, where SQLite makes an index of its own.
// The folder goes when the check ends; the store's own files stay as they
// are.
std::optional<StoreError> checkWithLog(
    const StoreConfiguration &configuration, const QString &path, bool &isFresh)
{
    const QFileInfo file(path);
    QTemporaryDir folder(file.absolutePath() + QStringLiteral("/.check-XXXXXX"));
    const QString copy = folder.filePath(file.fileName());
    const bool copied = folder.isValid()
        && QFile(folder.filePath(QLatin1StringView(checkMarker))).open(QIODevice::WriteOnly)
        && (::link(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) == 0
            || QFile::copy(path, copy))
        && QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));
    if (!copied) {
        return StoreError { StoreError::Kind::io,
            QStringLiteral("The Kelvo data store %1 could not be read to check it (its write-ahead log "
                           "could not be copied into %2 to be read)")
                .arg(path, file.absolutePath()) };
    }
    StoreResult<std::unique_ptr<SqliteDatabase>> opened = SqliteDatabase::openForChecking(copy, false, path);
    if (!opened)
        return opened.error();
    return checkDatabase(*opened.value(), configuration, copy, true, isFresh);
}

// Removes the check folder `name` in the folder `parent` when a check made
// it: a folder, not a symbolic link, that holds the check's marker. Only
// what is directly in it goes, never a folder within; a folder that still
// holds something afterwards stays.
void removeCheckFolder(int parent, const QByteArray &name)
{
    const int folder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat status = {};
    DIR *entries = nullptr;
    if (::fstatat(folder, checkMarker, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
        entries = ::fdopendir(::dup(folder));
    if (!entries) {
        ::close(folder);
        return;
    }
    // The marker goes last: a removal cut short leaves a folder that is
    // still known as the check's.
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArrayView entryName(entry->d_name);
        if (entryName == "." || entryName == ".." || entryName == checkMarker)
            continue;
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
    ::unlinkat(folder, checkMarker, 0);
    ::close(folder);
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

// Removes the private folders of checks (checkWithLog()) that a process
// killed while checking left beside the store. Only a process that holds the
// folder's lock checks, so once the lock is ours, every such folder is stale.
// Only folders with a check's name and marker are removed (removeCheckFolder()).
void removeChecksLeftBehind(const QString &directory)
{
    static const QRegularExpression checkName(QStringLiteral("^\\.check-[A-Za-z0-9]{6}$"));
    const int parent = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const QStringList names = QDir(directory).entryList(
        { QStringLiteral(".check-*") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (checkName.match(name).hasMatch())
            removeCheckFolder(parent, QFile::encodeName(name));
    }
    ::close(parent);
}

// The page size that the file's first page states; `header` holds the
// file's first 100 bytes.
qint64 pageSizeOf(const QByteArray &header)
{
    const auto *b = reinterpret_cast<const unsigned char *>(header.constData() + 16);
    const qint64 field = qint64(b[0]) << 8 | qint64(b[1]);
    return field == 1 ? 65536 : field;
}

// The size of the database that the file's first page states, when SQLite
// keeps it there (the page's change counter and the counter the size is valid
// for agree); `header` holds the file's first 100 bytes.
std::optional<qint64> statedSize(const QByteArray &header)
{
    if (header.size() < 100)
        return std::nullopt;
    const auto number = [&header](qsizetype offset) {
        const auto *b = reinterpret_cast<const unsigned char *>(header.constData() + offset);
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    };
    const quint32 pages = number(28);
    if (pages == 0 || number(24) != number(92))
        return std::nullopt;
    return pageSizeOf(header) * qint64(pages);
}

// Checks that every page of the database lies in the store file at `path`
// (`size` bytes long, starting with `header`) or in the committed part of
// the log beside it (`log`). A file is shorter than its database while its
// log holds the pages it gained, and after a checkpoint that was stopped
// before it had copied them all (a checkpoint writes the first page, which
// states the database's size, first): SQLite reads those pages from the log
// and copies them into the file at the next checkpoint. A page in neither
// file is lost, and SQLite would read it as empty: such a file was cut
// short.
std::optional<StoreError> checkLength(
    const QString &path, qint64 size, const QByteArray &header, const LogContents &log)
{
    const auto cutShort = [&path, size](qint64 databaseSize, const QString &why) {
        return StoreError { StoreError::Kind::damaged,
            QStringLiteral("The Kelvo data store %1 is damaged and was left as it is (the file is cut "
                           "short: it holds %2 bytes, %3)")
                .arg(path)
                .arg(size)
                .arg(why.arg(databaseSize)) };
    };
    if (log.frames == 0) {
        const std::optional<qint64> stated = statedSize(header);
        if (stated && size < *stated)
            return cutShort(*stated, QStringLiteral("its first page says %1"));
        return std::nullopt;
    }
    const qint64 pageSize = pageSizeOf(header);
    const qint64 pagesInFile = pageSize > 0 ? size / pageSize : 0;
    for (qint64 page = pagesInFile + 1; page <= log.databasePages; ++page) {
        if (log.pageSize != pageSize || !log.pages.contains(quint32(page))) {
            return cutShort(log.databasePages * pageSize,
                QStringLiteral("the store takes %1 and its write-ahead log does not hold the rest"));
        }
    }
    return std::nullopt;
}

// The save mark (markCommit()) that the store file at `path` holds alone,
// without a log; none when it holds none or cannot be read.
std::optional<QString> fileSaveMark(const QString &path)
{
    StoreResult<std::unique_ptr<SqliteDatabase>> alone = SqliteDatabase::openForChecking(path, true);
    if (!alone)
        return std::nullopt;
    return metadataValue(*alone.value(), QStringLiteral("saveMark"));
}

// Whether the store file at `path` is sound as its file alone holds it.
bool soundAlone(const StoreConfiguration &configuration, const QString &path)
{
    StoreResult<std::unique_ptr<SqliteDatabase>> alone = SqliteDatabase::openForChecking(path, true);
    if (!alone)
        return false;
    bool isFresh = false;
    if (validate(*alone.value(), configuration, isFresh))
        return false;
    std::unique_ptr<SqliteStatement> check = alone.value()->prepare(QStringLiteral("PRAGMA quick_check"));
    return check && check->step() && check->text(0) == u"ok";
}

// Decides, reading only, whether the store file at `path` may be opened for
// writing: one of our stores, or nothing yet. Whatever SQLite notices while
// checking, the file, a write-ahead log beside it and that log's index are
// left exactly as they were: opened for writing, SQLite would delete a log
// whose file is empty and, when the connection closes, copy a log into the
// file, whatever the file holds.
std::optional<StoreError> checkFile(
    const StoreConfiguration &configuration, const QString &path, bool &isFresh)
{
    const QString log = path + QStringLiteral("-wal");
    const QFileInfo file(path);
    if (file.isDir()) {
        return StoreError { StoreError::Kind::io,
            QStringLiteral("A folder stands where the file of the Kelvo data store should be: %1")
                .arg(path) };
    }
    if (!file.exists() || file.size() == 0) {
        // A log holds the changes since the last copy into the file: with the
        // file gone, starting afresh would throw them away.
        if (QFileInfo::exists(log)) {
            return StoreError { StoreError::Kind::damaged,
                QStringLiteral(
                    "The Kelvo data store %1 is damaged and was left as it is (the file is empty or "
                    "missing, but its write-ahead log %2 is there)")
                    .arg(path, log) };
        }
        isFresh = true;
        return std::nullopt;
    }
    // Checked by hand first: with a log beside it, SQLite reads the pages the
    // log holds from the log and never looks at them in the file.
    QFile headerFile(path);
    if (!headerFile.open(QIODevice::ReadOnly)) {
        return StoreError { StoreError::Kind::io,
            QStringLiteral("The Kelvo data store %1 cannot be read (%2)")
                .arg(path, headerFile.errorString()) };
    }
    const QByteArray header = headerFile.read(100);
    headerFile.close();
    if (!header.startsWith(QByteArrayView("SQLite format 3\0", 16)) || header.size() < 100) {
        return StoreError { StoreError::Kind::notADatabase,
            QStringLiteral("The file %1 is not a Kelvo data store (not a SQLite database)").arg(path) };
    }

    const std::optional<QString> mark = QFileInfo::exists(log) ? fileSaveMark(path) : std::nullopt;
    const LogContents contents = readLog(log, mark ? mark->toUtf8() : QByteArray());
    if (contents.frames == 0) {
        // A log without a complete commit adds nothing to the file (its
        // writer was stopped before the first commit of a new log): the file
        // alone is the store, and SQLite finds it so.
        StoreResult<std::unique_ptr<SqliteDatabase>> opened = SqliteDatabase::openForChecking(path, true);
        if (!opened)
            return opened.error();
        if (auto error = checkDatabase(*opened.value(), configuration, path, false, isFresh))
            return error;
        return checkLength(path, file.size(), header, contents);
    }
    if (auto error = checkLength(path, file.size(), header, contents))
        return error;
    // Each commit of a log holds the mark of the state it was written on and
    // its own (markCommit()); the file holds the mark of the state the log
    // began on, or, after a checkpoint, of one of the log's commits. A log
    // that holds no mark of the file's was written on another state of the
    // store (a copy that went its own way), however well its pages fit. A
    // file without a mark was written by a version that kept none.
    if (mark && !contents.holdsBytes)
        return logOfAnotherStore(path);
    std::optional<StoreError> error = checkWithLog(configuration, path, isFresh);
    // A log whose frames all carry its checksums was written whole; when
    // what it makes of a file that is sound alone is damaged or no store of
    // this part, it was written on another file.
    using Kind = StoreError::Kind;
    if (error
        && (error->kind == Kind::damaged || error->kind == Kind::notAKelvoStore
            || error->kind == Kind::notADatabase)
        && error->message != logOfAnotherStore(path).message && soundAlone(configuration, path))
        return logOfAnotherStore(path);
    return error;
}

// Creates the tables this configuration needs, adding columns that an older
// file of the same major version lacks, and gives a store that has none its
// identity (`identityAdded`). Runs in one transaction, which marks the
// commit (markCommit()) when it changes the file. A store that refuses
// writes is only read.
std::optional<StoreError> prepareSchema(SqliteDatabase &db, const StoreConfiguration &configuration,
    bool isFresh, bool holdsJournal, bool &identityAdded)
{
    const bool readOnly = sqlite3_db_readonly(db.handle(), "main") == 1;
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)")
                      .arg(quotedName(metadataTable));
    if (holdsJournal) {
        statements << QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1 (\"sequence\" INTEGER PRIMARY KEY, \"batch\" BLOB)")
                          .arg(quotedName(journalTable));
    }
    for (const EntityType *type : configuration.types) {
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                          .arg(quotedName(type->name()), columnDefinitions(storedColumnsOf(*type)));
        if (type->hasExternalBytes()) {
            statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 INTEGER PRIMARY KEY, %3 BLOB)")
                              .arg(quotedName(bytesTable(*type)), quotedName(keyColumn),
                                  quotedName(type->externalBytesName()));
        }
    }
    if (auto error = db.exec(readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    auto fail = [&db](StoreError error) {
        db.exec(QStringLiteral("ROLLBACK"));
        return error;
    };
    const QString schemaVersion = QStringLiteral("PRAGMA schema_version");
    const std::optional<qint64> schemaBefore = db.queryInteger(schemaVersion);
    for (const QString &statement : std::as_const(statements)) {
        if (auto error = db.exec(statement))
            return fail(*error);
    }
    bool reordered = false;
    for (const EntityType *type : configuration.types) {
        QStringList present;
        std::unique_ptr<SqliteStatement> info
            = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(type->name())));
        while (info && info->step())
            present << info->text(1);
        const auto columns = columnsOf(*type);
        for (const auto &[name, sqlType] : columns) {
            if (present.contains(name))
                continue;
            if (auto error = db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                         .arg(quotedName(type->name()), quotedName(name), sqlType)))
                return fail(*error);
            present << name;
        }
        if (type->hasDeferredText() && configuration.allowsSave && !readOnly)
            reordered = moveDeferredTextsLast(db, *type, present) || reordered;
    }
    QList<std::pair<QString, QString>> rows;
    if (isFresh) {
        rows = { { QStringLiteral("schemaVersion"), Schema::versionString() },
            { QStringLiteral("configuration"), configuration.name } };
        if (auto error = db.exec(QStringLiteral("PRAGMA application_id = %1").arg(applicationId)))
            return fail(*error);
    }
    // The identity tells the store's own write-ahead log from another's
    // (checkDatabase()); the save count, which every save raises, makes every
    // log hold the page with the identity.
    // A store that refuses writes keeps going without one.
    identityAdded = !storeIdentity(db) && !readOnly;
    if (identityAdded) {
        rows.append({ QStringLiteral("storeIdentity"), QUuid::createUuid().toString(QUuid::WithoutBraces) });
        rows.append({ QStringLiteral("saveCount"), QStringLiteral("0") });
    }
    // The copy leaves the pages of the table it replaced free; the space goes
    // back to the system once it is committed (giveBackFreePages()), and
    // this row says so until then, also to a run that follows a crash.
    if (reordered)
        rows.append({ QStringLiteral("freePagesToGiveBack"), QStringLiteral("1") });
    if (!rows.isEmpty()) {
        std::unique_ptr<SqliteStatement> insert
            = db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (\"key\", \"value\") VALUES (?, ?)")
                             .arg(quotedName(metadataTable)));
        if (!insert)
            return fail(db.lastError(db.path()));
        for (const auto &[key, value] : std::as_const(rows)) {
            insert->reset();
            insert->bindText(0, key);
            insert->bindText(1, value);
            if (auto error = insert->run())
                return fail(*error);
        }
    }
    // A commit that changes the file is marked as every save is; one that
    // changes nothing writes nothing.
    const bool changed = !rows.isEmpty() || db.queryInteger(schemaVersion) != schemaBefore;
    const bool unmarked = !readOnly && !metadataValue(db, QStringLiteral("saveMark"));
    if (changed || unmarked) {
        if (auto error = markCommit(db))
            return fail(*error);
    }
    if (auto error = db.exec(QStringLiteral("COMMIT")))
        return fail(*error);
    return std::nullopt;
}

// Gives the free pages of the file back to the system when the file says
// it has some to give (prepareSchema()): the file is rewritten without them
// in one transaction (VACUUM), so that a crash leaves it whole, before or
// after, and the next start tries again. A failure (no room for the
// rewrite) leaves the file as it is, only larger.
void giveBackFreePages(SqliteDatabase &db)
{
    const QString key = QStringLiteral("freePagesToGiveBack");
    if (!metadataValue(db, key))
        return;
    if (std::optional<StoreError> error = db.exec(QStringLiteral("VACUUM"))) {
        qCWarning(storeLog) << "Cannot give the free pages of" << db.path() << "back:" << error->message;
        return;
    }
    const auto finish = [&db, &key]() -> std::optional<StoreError> {
        if (auto error = db.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return error;
        std::unique_ptr<SqliteStatement> remove
            = db.prepare(QStringLiteral("DELETE FROM %1 WHERE \"key\" = ?").arg(quotedName(metadataTable)));
        if (!remove)
            return db.lastError(db.path());
        remove->bindText(0, key);
        if (auto error = remove->run())
            return error;
        if (auto error = markCommit(db))
            return error;
        return db.exec(QStringLiteral("COMMIT"));
    };
    if (std::optional<StoreError> error = finish()) {
        db.exec(QStringLiteral("ROLLBACK"));
        qCWarning(storeLog) << "Cannot note that" << db.path()
                            << "gave its free pages back:" << error->message;
        return;
    }
    // The rewrite passed through the log, which keeps its size until the
    // next checkpoint that starts it again: it starts again now.
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Makes way for a writer in the place of what a run that could not write
// left beside the store file at `path`: an index (-shm) this user may not
// write, and a log this user may not write that adds nothing to the file.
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
    if (QFileInfo::exists(log) && !writable(log) && readLog(log).frames == 0)
        QFile::remove(log);
}

// Opens a store file for writing, once checkFile() has accepted it. A file
// this user may not write is opened for reading only, and nothing is made
// beside it (SqliteDatabase::openForReading()).
StoreResult<std::unique_ptr<SqliteDatabase>> openDatabase(
    const StoreConfiguration &configuration, const QString &directory, bool holdsJournal, bool isFresh)
{
    const bool onDisk = !configuration.isStoredInMemoryOnly;
    QString path = QStringLiteral(":memory:");
    if (onDisk)
        path = QDir(directory).filePath(configuration.fileName());
    const bool readOnly
        = onDisk && !isFresh && ::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT;
    if (onDisk && !readOnly)
        replaceUnwritableLeftovers(path);
    StoreResult<std::unique_ptr<SqliteDatabase>> opened = readOnly
        ? SqliteDatabase::openForReading(path, readLog(path + QStringLiteral("-wal")).frames > 0)
        : SqliteDatabase::open(path, true);
    if (!opened)
        return opened;
    SqliteDatabase &db = *opened.value();

    QStringList pragmas { QStringLiteral("PRAGMA busy_timeout = 5000"),
        QStringLiteral("PRAGMA foreign_keys = OFF") };
    if (onDisk && !readOnly) {
        // A checkpoint copies pages into the file in page order, the first
        // page (which states the database's size) first; the file only
        // reaches that size with the last page. With a chunk size, SQLite
        // makes the file as long as the database before it copies a page, so
        // that a file shorter than its first page says is only left by a
        // crash where the log holds the missing pages (checkFile()). Set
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
    bool identityAdded = false;
    if (auto error = prepareSchema(db, configuration, isFresh, holdsJournal, identityAdded))
        return *error;
    if (onDisk && !readOnly) {
        giveBackFreePages(db);
        // The file itself holds the identity from now on, not only the log.
        if (identityAdded)
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }
    if (!configuration.allowsSave)
        db.exec(QStringLiteral("PRAGMA query_only = 1"));
    return opened;
}

// Why the lock file at `path` cannot be made. QLockFile tells only that it
// failed; making the file once more gives the system's reason.
QString lockFailureReason(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return qt_error_string(errno);
    // It can be made now: it could not be written a moment ago.
    ::close(fd);
    ::unlink(name.constData());
    return QStringLiteral("the lock file could not be written");
}

// The error (errno) with which a small new file cannot be written in the
// folder `directory`, as a lock file would be; 0 when it can.
int fileWriteError(const QString &directory)
{
    QByteArray name = QFile::encodeName(QDir(directory).filePath(QStringLiteral(".write-test-XXXXXX")));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    const QByteArray bytes(64, '\n');
    int error = 0;
    if (::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
        error = errno != 0 ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(name.constData());
    return error;
}

} // namespace

StoreResult<std::unique_ptr<SqliteBackend>> SqliteBackend::open(
    const QList<StoreConfiguration> &configurations, const QString &directory)
{
    std::unique_ptr<SqliteBackend> backend(new SqliteBackend);
    const bool onDisk = std::any_of(configurations.cbegin(), configurations.cend(),
        [](const StoreConfiguration &configuration) { return !configuration.isStoredInMemoryOnly; });
    if (onDisk) {
        if (auto error = backend->lockFolder(directory))
            return *error;
        removeChecksLeftBehind(directory);
    }
    backend->m_hasJournal = configurations.size() == 2 && !configurations[0].isStoredInMemoryOnly
        && !configurations[1].isStoredInMemoryOnly;
    // Every file is checked before any is opened for writing: closing one
    // part because the other is refused would already change the first.
    std::vector<bool> fresh;
    for (const StoreConfiguration &configuration : configurations) {
        bool isFresh = configuration.isStoredInMemoryOnly;
        if (!isFresh) {
            if (auto error
                = checkFile(configuration, QDir(directory).filePath(configuration.fileName()), isFresh))
                return *error;
        }
        fresh.push_back(isFresh);
    }
    for (std::size_t i = 0; i < std::size_t(configurations.size()); ++i) {
        const bool holdsJournal = backend->m_hasJournal && backend->m_parts.empty();
        StoreResult<std::unique_ptr<SqliteDatabase>> db
            = openDatabase(configurations[qsizetype(i)], directory, holdsJournal, fresh[i]);
        if (!db)
            return db.error();
        backend->m_parts.push_back(Part { configurations[qsizetype(i)], db.take() });
    }
    if (backend->m_hasJournal) {
        if (auto error = backend->recoverDeviceLocal(fresh[1]))
            return *error;
    }
    // SQLite opens a file that this user may not write for reading only, and
    // says so only when a save fails.
    for (const Part &part : backend->m_parts) {
        if (part.configuration.isStoredInMemoryOnly
            || sqlite3_db_readonly(part.database->handle(), "main") != 1)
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
            const int writeError = fileWriteError(directory);
            if (writeError == 0 && m_lock->tryLock(0)) {
                PrivateFiles::tighten(lockPath);
                return std::nullopt;
            }
            if (writeError == ENOSPC || writeError == EDQUOT) {
                return StoreError { StoreError::Kind::diskFull,
                    QStringLiteral("The disk that holds the Kelvo data store in %1 is full: the store cannot "
                                   "be opened (%2)")
                        .arg(directory, qt_error_string(writeError)) };
            }
            return StoreError { StoreError::Kind::io,
                QStringLiteral("Cannot lock the Kelvo data store in %1 (the lock that process %2 left when "
                               "it ended cannot be replaced: %3)")
                    .arg(directory)
                    .arg(pid)
                    .arg(writeError == 0 ? QStringLiteral("the lock file could not be written")
                                         : qt_error_string(writeError)) };
        }
        return StoreError { StoreError::Kind::lockedByAnotherProcess,
            QStringLiteral("The Kelvo data store in %1 is already open in another process (%2, process %3)")
                .arg(directory, appName.isEmpty() ? QStringLiteral("unknown program") : appName)
                .arg(pid) };
    }
    return StoreError { StoreError::Kind::io,
        QStringLiteral("Cannot lock the Kelvo data store in %1 (%2)")
            .arg(directory, lockFailureReason(lockPath)) };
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
    if (!part)
        return std::nullopt;
    QStringList columns { quotedName(keyColumn) };
    for (const auto &column : columnsOf(type))
        columns << quotedName(column.first);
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
    const LoadRowReader reader(*select);
    while (select->step())
        row(select->integer(0), reader);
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
    if (!part)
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
    if (!part || !type.hasExternalBytes())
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

std::optional<StoreError> SqliteBackend::readDeferredTexts(
    const EntityType &type, const std::function<void(qint64, const QString &)> &row)
{
    Part *part = partOf(type);
    const auto attribute = std::find_if(type.attributes().cbegin(), type.attributes().cend(),
        [](const Attribute &candidate) { return candidate.deferred; });
    if (!part || attribute == type.attributes().cend())
        return std::nullopt;
    std::unique_ptr<SqliteStatement> select = part->database->prepare(
        QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
            .arg(quotedName(keyColumn), quotedName(attribute->name), quotedName(type.name())));
    if (!select)
        return failureOf(*part->database);
    while (select->step())
        row(select->integer(0), select->isNull(1) ? QString() : select->text(1));
    if (select->failed())
        return failureOf(*part->database);
    return std::nullopt;
}

QString SqliteBackend::readDeferredText(const EntityType &type, qint64 key)
{
    Part *part = partOf(type);
    if (!part)
        return QString();
    const auto attribute = std::find_if(type.attributes().cbegin(), type.attributes().cend(),
        [](const Attribute &candidate) { return candidate.deferred; });
    if (attribute == type.attributes().cend())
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
    auto databaseOf = [&](const EntityType &type) -> SqliteDatabase * {
        const int index = partIndexOf(type);
        if (index < 0)
            return nullptr;
        touched[std::size_t(index)] = true;
        return m_parts[std::size_t(index)].database.get();
    };
    auto rollback = [this](StoreError error) {
        for (Part &part : m_parts) {
            if (part.database->inTransaction())
                part.database->exec(QStringLiteral("ROLLBACK"));
        }
        return error;
    };
    auto begin = [](SqliteDatabase *db) -> std::optional<StoreError> {
        // The first statement against a database opens its transaction.
        if (!db)
            return StoreError { StoreError::Kind::io, QStringLiteral("No store holds this record type") };
        if (!db->inTransaction())
            return db->exec(QStringLiteral("BEGIN IMMEDIATE"));
        return std::nullopt;
    };

    for (const auto &[type, key] : batch.deletes) {
        SqliteDatabase *db = databaseOf(*type);
        if (auto error = begin(db))
            return rollback(*error);
        if (auto error = deleteRow(*db, *type, key))
            return rollback(*error);
    }
    for (Record *record : batch.upserts) {
        SqliteDatabase *db = databaseOf(record->entityType());
        if (auto error = begin(db))
            return rollback(*error);
        if (auto error = writeRecord(*db, *record))
            return rollback(*error);
    }
    for (Record *record : batch.externalBytes) {
        SqliteDatabase *db = databaseOf(record->entityType());
        if (auto error = begin(db))
            return rollback(*error);
        if (auto error = writeBytes(*db, *record))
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
    return markCommit(db);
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
                        .arg(quotedName(metadataTable)));
    if (!applied)
        return db.lastError(db.path());
    applied->bindText(0, QString::number(sequence));
    return applied->run();
}

std::optional<StoreError> SqliteBackend::recoverDeviceLocal(bool deviceLocalIsNew)
{
    SqliteDatabase &synced = *m_parts[0].database;
    SqliteDatabase &deviceLocal = *m_parts[1].database;

    qint64 applied = 0;
    std::unique_ptr<SqliteStatement> readApplied
        = deviceLocal.prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = 'appliedSequence'")
                                  .arg(quotedName(metadataTable)));
    if (readApplied && readApplied->step())
        applied = readApplied->text(0).toLongLong();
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
                .arg(deviceLocal.path()) };
    }
    if (auto error = deviceLocal.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    auto fail = [&deviceLocal](StoreError error) {
        deviceLocal.exec(QStringLiteral("ROLLBACK"));
        return error;
    };
    // A device-local file made anew (it was removed) gets no partial state.
    if (!deviceLocalIsNew) {
        const QList<const EntityType *> &types = m_parts[1].configuration.types;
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
    if (auto error = markCommit(deviceLocal))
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
