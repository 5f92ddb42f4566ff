#pragma once

#include "PersistenceKit/SqliteDatabase.h"
#include "PersistenceKit/StoreConfiguration.h"
#include "PersistenceKit/StoreTables.h"
#include "PersistenceKit/StoredTextReader.h"

#include <functional>
#include <vector>

class QLockFile;

namespace kelvo {

// What one save writes: rows to insert or replace, rows to remove, and large
// byte fields to write.
struct WriteBatch
{
    std::vector<Record *> upserts;
    std::vector<std::pair<const EntityType *, qint64>> deletes;
    std::vector<Record *> externalBytes;
};

// The SQLite side of the object store: one database per configuration (two
// files on disk, or one private in-memory database), a table per record type
// keyed by the store key, and a side table per large byte field
// (StoreTables).
//
// Every file is checked, reading only, before any is opened for writing
// (StoreFileCheck): a file that is not one of our stores, is damaged, or
// whose write-ahead log does not continue it is refused, and left byte for
// byte as it was. A store file that is a symbolic link is the file it leads
// to, for the checks as for SQLite. Once every part is open, what makes the
// files faster to load or smaller is done when the disk has room for it
// (StoreUpkeep); it never costs the opening.
//
// Files this user may not write are opened for reading only, and nothing is
// made beside them or changed in them (saveRefusal() says why nothing can be
// saved; every write fails as a read-only database's). What such a file
// lacks of this version's tables and columns (an older version wrote it) is
// not added: a table it lacks reads as empty, a column as the default a
// writable open would give it (StoreTables::Missing). The last save's
// device-local part that its file lacks (recoverDeviceLocal()) is applied to
// a copy of that file in memory.
//
// The folder is made (or tightened) to be readable by its owner only, and so
// are the files in it (PrivateFiles); a folder that cannot be made or locked
// is refused with the system's reason, a full disk as such.
//
// One writer per folder: the backend holds an exclusive lock on the folder of
// its files ("store.lock") while it lives. Each writer hands out store keys
// from what it loaded, so two writers would overwrite each other's rows;
// opening a folder that another backend (in this or another process) holds
// fails with StoreError::Kind::lockedByAnotherProcess. A lock left by a
// process that died is taken over.
class SqliteBackend
{
public:
    enum class SimulatedFailure { none, readOnly, diskFull };

    static StoreResult<std::unique_ptr<SqliteBackend>> open(
        const QList<StoreConfiguration> &configurations, const QString &directory);
    ~SqliteBackend();

    // Calls `row` for every stored row of `type`, in key order. Columns: the
    // store key, then the type's attributes, then the keys of its to-one
    // relationships (NULL when absent).
    std::optional<StoreError> load(
        const EntityType &type, const std::function<void(qint64 key, const RowReader &row)> &row);
    // The largest store key of `type`'s rows (0 when there are none): at
    // least the number of rows, read without visiting them.
    qint64 largestKey(const EntityType &type);
    // Gives back the memory of the databases' page caches: a load reads
    // every row once and leaves megabytes of pages that nothing reads again
    // soon. Later reads fill the caches again as they need.
    void releaseCaches();
    // A large byte field; none when absent or unreadable.
    std::optional<QByteArray> readExternalBytes(const EntityType &type, qint64 key);
    // The stored text of the type's deferred text field (load() leaves its
    // column NULL); empty when absent or unreadable.
    QString readDeferredText(const EntityType &type, qint64 key);
    // The same for every stored row of `type`, in one pass, in key order.
    std::optional<StoreError> readDeferredTexts(
        const EntityType &type, const std::function<void(qint64 key, const QString &text)> &row);
    // A reader of those texts for another thread, over a connection of its
    // own that reads the file as the store's does; none for a type without a
    // deferred text, for a file that lacks the type's table, and for a store
    // in memory, which no other connection can read.
    std::optional<StoredTextReader> storedTextReader(const EntityType &type);
    // Writes the batch in one transaction per database. On failure nothing of
    // the failed database is written; the batch can be written again.
    std::optional<StoreError> write(const WriteBatch &batch);

    // Why no save can succeed, when a file of the store cannot be written
    // (its permissions): said when the store opens, not at the first save.
    const std::optional<QString> &saveRefusal() const { return m_saveRefusal; }

    // Makes every following write fail as a read-only database or a full disk
    // would; for tests of the failure paths.
    void simulateFailureForTesting(SimulatedFailure failure);

private:
    struct Part
    {
        StoreConfiguration configuration;
        std::unique_ptr<SqliteDatabase> database;
        // This user may not write the file: it is read as it is (or from a
        // copy in memory), and every write is refused.
        bool readOnly = false;
        // What the file lacks of this version's tables and columns.
        StoreTables::Missing missing;
    };

    SqliteBackend() = default;
    std::optional<StoreError> lockFolder(const QString &directory);
    int partIndexOf(const EntityType &type) const;
    Part *partOf(const EntityType &type);
    // Without the deferred text, for a record that does not hold it (its
    // stored text stays).
    SqliteStatement *upsertStatement(SqliteDatabase &db, const EntityType &type, bool withDeferred);
    static bool holdsDeferredText(const Record &record);
    // The statement that reads the key and the deferred text of every row of
    // `type` in key order from `part`; empty for a type without a deferred
    // text and for a table that the part's file lacks.
    static QString deferredTextsSelect(const Part &part, const EntityType &type);
    static void bindRow(const Record &record, RowWriter &writer);
    // Raises the save count of `db` and gives it a new save mark: every save
    // writes the page that holds the store's identity and the mark of the
    // state it was written on, so that every write-ahead log holds both.
    static std::optional<StoreError> countSave(SqliteDatabase &db);
    std::optional<StoreError> writeJournal(const WriteBatch &batch, qint64 sequence);
    static std::optional<StoreError> writeAppliedSequence(SqliteDatabase &db, qint64 sequence);
    std::optional<StoreError> recoverDeviceLocal(bool deviceLocalIsNew);
    std::optional<StoreError> writeRecord(SqliteDatabase &db, Record &record);
    std::optional<StoreError> writeBytes(SqliteDatabase &db, Record &record);
    std::optional<StoreError> deleteFrom(SqliteDatabase &db, const QString &table, qint64 key);
    std::optional<StoreError> deleteRow(SqliteDatabase &db, const EntityType &type, qint64 key);

    // Declared first, so the databases close before the folder is given free.
    std::unique_ptr<QLockFile> m_lock;
    std::vector<Part> m_parts;
    // Two files on disk: the first (synced) holds the journal of saves that
    // change both; m_sequence numbers those saves.
    bool m_hasJournal = false;
    std::optional<QString> m_saveRefusal;
    qint64 m_sequence = 0;
    QHash<const EntityType *, QString> m_upsertSql;
    QHash<const EntityType *, QString> m_upsertWithoutDeferredSql;
};

} // namespace kelvo
