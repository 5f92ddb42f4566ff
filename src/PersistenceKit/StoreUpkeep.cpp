#include "PersistenceKit/StoreUpkeep.h"

#include "PersistenceKit/DiskSpace.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/SqliteDatabase.h"
#include "PersistenceKit/StoreMetadata.h"
#include "PersistenceKit/StoreTables.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <sqlite3.h>

namespace kelvo::StoreUpkeep {

namespace {

const QString giveBackKey = QStringLiteral("freePagesToGiveBack");

// The bytes that a log takes for `pages` pages of `db`.
qint64 logBytes(SqliteDatabase &db, qint64 pages)
{
    constexpr qint64 headerSize = 32;
    constexpr qint64 frameHeaderSize = 24;
    const qint64 pageSize = db.queryInteger(QStringLiteral("PRAGMA page_size")).value_or(4096);
    return headerSize + pages * (pageSize + frameHeaderSize);
}

// The pages that `db`'s tables and indexes use.
qint64 pagesInUse(SqliteDatabase &db)
{
    return db.queryInteger(QStringLiteral("PRAGMA page_count")).value_or(0)
        - db.queryInteger(QStringLiteral("PRAGMA freelist_count")).value_or(0);
}

// The pages of the table `name`, its overflow pages too; every page in use
// where SQLite cannot tell (it was built without its statistics table).
qint64 pagesOf(SqliteDatabase &db, const QString &name)
{
    std::unique_ptr<SqliteStatement> count
        = db.prepare(QStringLiteral("SELECT count(*) FROM \"dbstat\" WHERE \"name\" = ?"));
    if (!count)
        return pagesInUse(db);
    count->bindText(0, name);
    return count->step() ? count->integer(0) : pagesInUse(db);
}

// Copies the log into the file and starts it again empty, so that the room
// it took goes back to the disk. Whether it did: it cannot while the file
// has no room to take the log's pages.
bool restartLog(SqliteDatabase &db)
{
    std::unique_ptr<SqliteStatement> checkpoint
        = db.prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return checkpoint && checkpoint->step() && checkpoint->integer(0) == 0;
}

// Ends a step that failed: what it wrote is rolled back, and the log's
// frames give their room back.
void abandon(SqliteDatabase &db, const char *step, const StoreError &error)
{
    qCWarning(storeLog) << "Cannot" << step << "in" << db.path() << ":" << error.message;
    if (db.inTransaction())
        db.exec(QStringLiteral("ROLLBACK"));
    restartLog(db);
}

// Whether `type`'s table stores its deferred texts in front of other
// columns, as older versions made it. A table with a column this version
// does not know (written by a later one) is left as it is.
bool holdsTextsInFront(SqliteDatabase &db, const EntityType &type)
{
    QStringList present;
    std::unique_ptr<SqliteStatement> info
        = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(type.name())));
    while (info && info->step())
        present << info->text(1);
    QStringList stored { StoreTables::keyColumn };
    for (const auto &column : StoreTables::storedColumnsOf(type))
        stored << column.first;
    return present != stored && present.size() == stored.size()
        && std::is_permutation(present.cbegin(), present.cend(), stored.cbegin());
}

// Copies `type`'s table into one of the stored order, in the transaction
// under way.
std::optional<StoreError> copyInStoredOrder(SqliteDatabase &db, const EntityType &type)
{
    const QList<std::pair<QString, QString>> columns = StoreTables::storedColumnsOf(type);
    QStringList names { quotedName(StoreTables::keyColumn) };
    for (const auto &column : columns)
        names << quotedName(column.first);
    const QString list = names.join(QStringLiteral(", "));
    const QString copy = type.name() + QStringLiteral(".reordered");
    const QString statements[] = {
        QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(copy), StoreTables::columnDefinitions(columns)),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
            .arg(quotedName(copy), list, quotedName(type.name())),
        QStringLiteral("DROP TABLE %1").arg(quotedName(type.name())),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(copy), quotedName(type.name())),
    };
    for (const QString &statement : statements) {
        if (auto error = db.exec(statement))
            return error;
    }
    return std::nullopt;
}

void moveDeferredTextsLast(SqliteDatabase &db, const StoreConfiguration &configuration)
{
    QList<const EntityType *> tables;
    qint64 pages = 0;
    for (const EntityType *type : configuration.types) {
        if (type->hasDeferredText() && holdsTextsInFront(db, *type)) {
            tables << type;
            pages += pagesOf(db, type->name());
        }
    }
    if (tables.isEmpty())
        return;
    // The copy's commit goes into the log, and the checkpoint after it
    // copies the new table into the file, which grows by as much. A copy
    // that fails before its commit gives back what its log took; a commit
    // that the file then had no room for would keep its log, and the log's
    // room, until a start finds room for the file. So the file's room is
    // taken first (the system's count of free space knows no quotas).
    sqlite3_int64 grown = (db.queryInteger(QStringLiteral("PRAGMA page_count")).value_or(0) + pages)
        * db.queryInteger(QStringLiteral("PRAGMA page_size")).value_or(4096);
    if (!DiskSpace::leavesRoom(
            DiskSpace::freeBytes(QFileInfo(db.path()).absolutePath()), 2 * logBytes(db, pages))
        || sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_SIZE_HINT, &grown) != SQLITE_OK) {
        qCDebug(storeLog) << "No room to move the long texts of" << db.path() << "last";
        return;
    }
    const auto copy = [&]() -> std::optional<StoreError> {
        if (auto error = db.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return error;
        for (const EntityType *type : std::as_const(tables)) {
            if (auto error = copyInStoredOrder(db, *type))
                return error;
        }
        if (auto error = StoreMetadata::setValue(db, giveBackKey, QStringLiteral("1")))
            return error;
        if (auto error = StoreMetadata::markCommit(db))
            return error;
        return db.exec(QStringLiteral("COMMIT"));
    };
    if (std::optional<StoreError> error = copy())
        abandon(db, "move the long texts last", *error);
}

// Whether the disks have room to rewrite `db` (VACUUM): its log takes the
// pages in use, and SQLite's temporary copy of the database takes them
// again, on the disk of SQLite's temporary folder.
bool roomForRewrite(SqliteDatabase &db)
{
    const qint64 pages = pagesInUse(db);
    const qint64 log = logBytes(db, pages);
    const qint64 copy = pages * db.queryInteger(QStringLiteral("PRAGMA page_size")).value_or(4096);
    const QString folder = QFileInfo(db.path()).absolutePath();
    const QString temporary = DiskSpace::sqliteTemporaryFolder();
    if (DiskSpace::sameDisk(folder, temporary))
        return DiskSpace::leavesRoom(DiskSpace::freeBytes(folder), log + copy);
    return DiskSpace::leavesRoom(DiskSpace::freeBytes(folder), log)
        && DiskSpace::leavesRoom(DiskSpace::freeBytes(temporary), copy);
}

void giveBackFreePages(SqliteDatabase &db)
{
    if (!StoreMetadata::value(db, giveBackKey))
        return;
    // The copy's commit may still be in the log (a kill stopped the start
    // that made it before its checkpoint): the rewrite goes into an empty
    // log, not after it.
    if (!restartLog(db) || !roomForRewrite(db)) {
        qCDebug(storeLog) << "No room to give the free pages of" << db.path() << "back";
        return;
    }
    if (std::optional<StoreError> error = db.exec(QStringLiteral("VACUUM"))) {
        abandon(db, "give the free pages back", *error);
        return;
    }
    const auto finish = [&db]() -> std::optional<StoreError> {
        if (auto error = db.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return error;
        if (auto error = StoreMetadata::setValue(db, giveBackKey, std::nullopt))
            return error;
        if (auto error = StoreMetadata::markCommit(db))
            return error;
        return db.exec(QStringLiteral("COMMIT"));
    };
    if (std::optional<StoreError> error = finish()) {
        abandon(db, "note that the free pages went back", *error);
        return;
    }
    restartLog(db);
}

} // namespace

void run(SqliteDatabase &db, const StoreConfiguration &configuration)
{
    moveDeferredTextsLast(db, configuration);
    giveBackFreePages(db);
}

} // namespace kelvo::StoreUpkeep
