#pragma once

#include "PersistenceKit/EntityType.h"
#include "PersistenceKit/StoreError.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvo {

// One prepared statement. Values are only ever bound as parameters; SQL text
// is made from the schema's names, never from a value. Parameters and columns
// are counted from 0.
class SqliteStatement final : public RowReader, public RowWriter
{
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *statement);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // True while rows come; false when done or failed (see failed()).
    bool step();
    bool failed() const { return m_failed; }
    // Ready to bind and run again.
    void reset();
    // Runs a statement that returns no rows; returns the error, if any.
    std::optional<StoreError> run();

    // The statement itself, for a reader that asks SQLite for a row's values
    // directly (the store's load). Owned by this object.
    sqlite3_stmt *handle() const { return m_statement; }

    bool isNull(int column) const override;
    qint64 integer(int column) const override;
    QString text(int column) const override;
    // The column's text as SQLite holds it (UTF-8), valid until the next
    // step or read of that column.
    QByteArrayView textBytes(int column) const;
    QByteArray blob(int column) const override;
    QUuid uuid(int column) const override;

    void bindNull(int parameter) override;
    void bindInteger(int parameter, qint64 value) override;
    void bindText(int parameter, const QString &value) override;
    void bindBlob(int parameter, const QByteArray &value) override;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
    bool m_failed = false;
};

// The UUID an id column's text holds, as QUuid's parser reads it: the form
// the store writes (36 characters, hex digits of either case in groups of
// 8-4-4-4-12) is read in place, any other through QUuid::fromString().
QUuid uuidFromColumnText(QByteArrayView text);

// One SQLite connection with a cache of prepared statements.
class SqliteDatabase
{
public:
    // Opens (and with `create`, creates) the database at `path`; ":memory:"
    // gives a private in-memory database. Opening writes nothing to the
    // database; a file it makes is readable by its owner only, and the
    // permissions of a file there (its log and index too) are tightened to
    // that (PrivateFiles).
    static StoreResult<std::unique_ptr<SqliteDatabase>> open(const QString &path, bool create);
    // Opens the database at `path` for reading only, writing to none of its
    // files: not to the database, not to a write-ahead log left beside it and
    // not to that log's index (SQLite otherwise copies a log into the
    // database when the last connection closes, and rebuilds its index). An
    // index file that SQLite has to make for the check is removed at close.
    // With `fileAlone` the log is not read: the database as its file alone
    // holds it. Messages name `shownPath` (by default `path`), so that a copy
    // is checked under the name of what it copies.
    static StoreResult<std::unique_ptr<SqliteDatabase>> openForChecking(
        const QString &path, bool fileAlone = false, const QString &shownPath = QString());
    // Opens the database at `path` for reading only, for a run on files that
    // this user may not write, and leaves no file behind: without `readsLog`
    // the file alone is read and no log or index is made; with it, the log
    // beside the file is read too, and an index that SQLite makes for it is
    // removed at close.
    static StoreResult<std::unique_ptr<SqliteDatabase>> openForReading(const QString &path, bool readsLog);
    // A private database in memory that holds what this connection reads,
    // for changes that must not reach the file. Its messages name this
    // database's path.
    StoreResult<std::unique_ptr<SqliteDatabase>> copyInMemory() const;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    const QString &path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }
    // Whether the connection reads the write-ahead log beside its file:
    // false for one that reads the file alone (openForReading() without a
    // log, openForChecking() of a file without one) and for one in memory.
    // Another connection to the file opens it the same way.
    bool readsLog() const { return m_readsLog; }

    // The connection's last error as a store error, prefixed with `what`.
    StoreError lastError(const QString &what) const;
    // SQLite's primary result code of the connection's last failed call.
    int lastErrorCode() const;
    std::optional<StoreError> exec(const QString &sql);
    // A statement prepared once and kept; nullptr when it does not prepare
    // (lastError() tells why). Reset before it is handed out.
    SqliteStatement *cached(const QString &sql);
    // A statement for one use.
    std::unique_ptr<SqliteStatement> prepare(const QString &sql);

    // False between BEGIN and COMMIT/ROLLBACK.
    bool inTransaction() const;

    // The integer result of a one-value query, or none on error.
    std::optional<qint64> queryInteger(const QString &sql);

private:
    SqliteDatabase(sqlite3 *db, QString path);
    // Opens `path` for reading only, with the URI `options`; an index that
    // SQLite makes to read a log (`readsLog`) is removed at close.
    static StoreResult<std::unique_ptr<SqliteDatabase>> openReadOnly(
        const QString &path, const QString &shownPath, const QString &options, bool readsLog);

    sqlite3 *m_db;
    QString m_path;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_cache;
    // Removed after the connection closes; empty for none.
    QString m_removeAtClose;
    bool m_readsLog = true;
};

// What the write-ahead log at `path` adds to its database: the frames that
// SQLite reads, those up to the last commit frame of the unbroken run of
// frames that carry the log's salts and checksums. No frames for a missing
// log, for one without a valid header (SQLite ignores it and writes over it),
// for one that holds no complete commit (its writer stopped before its first
// commit was written) and for one that cannot be read, which says why.
struct LogContents
{
    qint64 frames = 0;
    qint64 pageSize = 0;
    // The size of the database in pages after the last commit.
    qint64 databasePages = 0;
    // The numbers of the pages that those frames hold.
    QSet<quint32> pages;
    // Whether one of those frames holds the bytes asked for.
    bool holdsBytes = false;
    // Why a log that is there cannot be read (then no frames are known);
    // none when it can be read or is not there.
    std::optional<QString> unreadable;
};

// Reads the log at `path`; with `bytes`, also looks for them in each frame.
LogContents readLog(const QString &path, QByteArrayView bytes = {});

// Quotes a schema name for SQL text. Only names from the schema are quoted;
// values never appear in SQL text.
QString quotedName(const QString &name);

} // namespace kelvo
