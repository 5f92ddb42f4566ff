/*
 * Reads and writes single rows of the key-value table through SQL with bound keys, and on each
 * commit moves the current save mark to the previous one before storing a new one; errors go back
 * to the caller, which owns the transaction.
 */
#include "PersistenceKit/StoreMetadata.h"

#include "PersistenceKit/SqliteDatabase.h"

#include <QUuid>

namespace kelvo::StoreMetadata {

std::optional<QString> value(SqliteDatabase &db, const QString &key)
{
    std::unique_ptr<SqliteStatement> query
        = db.prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = ?").arg(quotedName(table)));
    if (!query)
        return std::nullopt;
    query->bindText(0, key);
    // A missing row and a failed step both end here, so a caller that must tell them apart has to
    // ask the database for its last error.
    if (!query->step())
        return std::nullopt;
    return query->text(0);
}

std::optional<StoreError> setValue(
    SqliteDatabase &db, const QString &key, const std::optional<QString> &value)
{
    SqliteStatement *statement
        = db.cached(value ? QStringLiteral("INSERT OR REPLACE INTO %1 (\"key\", \"value\") VALUES (?, ?)")
                                .arg(quotedName(table))
                          : QStringLiteral("DELETE FROM %1 WHERE \"key\" = ?").arg(quotedName(table)));
    if (!statement)
        return db.lastError(db.path());
    statement->bindText(0, key);
    if (value)
        statement->bindText(1, *value);
    return statement->run();
}

std::optional<QString> identity(SqliteDatabase &db)
{
    return value(db, QStringLiteral("storeIdentity"));
}

std::optional<StoreError> markCommit(SqliteDatabase &db)
{
    // Without a saveCount row this matches nothing and creates no count.
    SqliteStatement *count
        = db.cached(QStringLiteral("UPDATE %1 SET \"value\" = \"value\" + 1 WHERE \"key\" = 'saveCount'")
                        .arg(quotedName(table)));
    if (!count)
        return db.lastError(db.path());
    if (auto error = count->run())
        return error;
    // Must run before the new mark is written, or the old one is lost: with mark A stored, A
    // becomes previousSaveMark, then B becomes saveMark. Without a saveMark row the SELECT inserts
    // nothing.
    SqliteStatement *keep
        = db.cached(QStringLiteral("INSERT OR REPLACE INTO %1 (\"key\", \"value\") SELECT "
                                   "'previousSaveMark', \"value\" FROM %1 WHERE \"key\" = 'saveMark'")
                        .arg(quotedName(table)));
    if (!keep)
        return db.lastError(db.path());
    if (auto error = keep->run())
        return error;
    return setValue(db, QStringLiteral("saveMark"), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace kelvo::StoreMetadata
