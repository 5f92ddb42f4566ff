/*
 * Brings the tables of an opened SQLite file into line with the record types of a configuration,
 * or reports the difference without writing. Both paths take their table list from tablesOf() and
 * read a table's real columns through columnsIn(), so that missing() reports by the same measure
 * that prepare() adds by. prepare() works in one transaction, in a fixed order: tables, columns,
 * metadata rows, commit mark. An error after its BEGIN rolls all of that back.
 */
#include "PersistenceKit/StoreSchema.h"

#include "PersistenceKit/Schema.h"
#include "PersistenceKit/SqliteDatabase.h"
#include "PersistenceKit/StoreMetadata.h"

#include <QStringList>
#include <QUuid>

namespace kelvo::StoreSchema {

using StoreTables::bytesTable;
using StoreTables::columnsOf;
using StoreTables::journalTable;
using StoreTables::keyColumn;

namespace {

// The tables `configuration` keeps beside the metadata, each with its
// definition.
QList<std::pair<QString, QString>> tablesOf(const StoreConfiguration &configuration, bool holdsJournal)
{
    QList<std::pair<QString, QString>> tables;
    if (holdsJournal)
        tables.append({ journalTable, QStringLiteral("\"sequence\" INTEGER PRIMARY KEY, \"batch\" BLOB") });
    for (const EntityType *type : configuration.types) {
        // The stored order counts only when the table is created: IF NOT EXISTS leaves the column
        // order of an existing table alone.
        tables.append({ type->name(), StoreTables::columnDefinitions(StoreTables::storedColumnsOf(*type)) });
        if (type->hasExternalBytes()) {
            tables.append({ bytesTable(*type),
                QStringLiteral("%1 INTEGER PRIMARY KEY, %2 BLOB")
                    .arg(quotedName(keyColumn), quotedName(type->externalBytesName())) });
        }
    }
    return tables;
}

// The names of the columns of `table` in what `db` reads, none for a table
// it lacks; the error when they cannot be read.
StoreResult<QStringList> columnsIn(SqliteDatabase &db, const QString &table)
{
    QStringList present;
    std::unique_ptr<SqliteStatement> info
        = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(table)));
    if (!info)
        return db.lastError(db.path());
    while (info->step())
        present << info->text(1);
    // The loop also ends when a step fails. Without this check a partial list would pass for the
    // whole one, and columns that exist would count as lacking.
    if (info->failed())
        return db.lastError(db.path());
    return present;
}

} // namespace

std::optional<StoreError> prepare(SqliteDatabase &db, const StoreConfiguration &configuration, bool isFresh,
    bool holdsJournal, bool &identityAdded)
{
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)")
                      .arg(quotedName(StoreMetadata::table));
    for (const auto &[table, definition] : tablesOf(configuration, holdsJournal))
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quotedName(table), definition);
    // IMMEDIATE takes the write lock now, so no other writer can change the schema between the
    // checks below and the changes based on them. If it fails there is nothing to roll back.
    if (auto error = db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    // The result of the ROLLBACK is dropped, so the caller gets the error that caused it.
    auto fail = [&db](StoreError error) {
        db.exec(QStringLiteral("ROLLBACK"));
        return error;
    };
    // SQLite raises this number with each schema change, so comparing it before and after shows
    // whether a statement did anything: 12 and 12 when every table and column was there, 12 and 13
    // after one ADD COLUMN.
    const QString schemaVersion = QStringLiteral("PRAGMA schema_version");
    const std::optional<qint64> schemaBefore = db.queryInteger(schemaVersion);
    for (const QString &statement : std::as_const(statements)) {
        if (auto error = db.exec(statement))
            return fail(*error);
    }
    for (const EntityType *type : configuration.types) {
        StoreResult<QStringList> columns = columnsIn(db, type->name());
        if (!columns)
            return fail(columns.error());
        QStringList present = columns.take();
        for (const auto &[name, sqlType] : columnsOf(*type)) {
            if (present.contains(name))
                continue;
            // The new column goes behind the existing ones, and rows already stored read its
            // default, or NULL where the definition has none.
            if (auto error = db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                         .arg(quotedName(type->name()), quotedName(name), sqlType)))
                return fail(*error);
            // Keeps a name that columnsOf() gives twice from being added twice, which SQLite would
            // refuse.
            present << name;
        }
    }
    QList<std::pair<QString, QString>> rows;
    if (isFresh) {
        rows = { { QStringLiteral("schemaVersion"), Schema::versionString() },
            { QStringLiteral("configuration"), configuration.name } };
        if (auto error
            = db.exec(QStringLiteral("PRAGMA application_id = %1").arg(StoreMetadata::applicationId)))
            return fail(*error);
    }
    // The identity tells the store's own write-ahead log from another's
    // (StoreFileCheck); the save count, which every save raises, makes every
    // log hold the page with the identity.
    identityAdded = !StoreMetadata::identity(db);
    // Set before the commit, so the caller can rely on `identityAdded` only when no error is
    // returned.
    if (identityAdded) {
        rows.append({ QStringLiteral("storeIdentity"), QUuid::createUuid().toString(QUuid::WithoutBraces) });
        rows.append({ QStringLiteral("saveCount"), QStringLiteral("0") });
    }
    for (const auto &[key, value] : std::as_const(rows)) {
        if (auto error = StoreMetadata::setValue(db, key, value))
            return fail(*error);
    }
    // A commit that changes the file is marked as every save is; one that
    // changes nothing writes nothing.
    const bool changed = !rows.isEmpty() || db.queryInteger(schemaVersion) != schemaBefore;
    // A file without a mark is marked even if nothing else changed.
    const bool unmarked = !StoreMetadata::value(db, QStringLiteral("saveMark"));
    if (changed || unmarked) {
        if (auto error = StoreMetadata::markCommit(db))
            return fail(*error);
    }
    // A COMMIT can fail and leave the transaction open, so this too goes through the rollback.
    if (auto error = db.exec(QStringLiteral("COMMIT")))
        return fail(*error);
    return std::nullopt;
}

StoreResult<StoreTables::Missing> missing(
    SqliteDatabase &db, const StoreConfiguration &configuration, bool holdsJournal)
{
    // The metadata table is not asked for: the file check refuses a file
    // without it.
    StoreTables::Missing missing;
    QHash<QString, QStringList> present;
    for (const auto &[table, definition] : tablesOf(configuration, holdsJournal)) {
        StoreResult<QStringList> columns = columnsIn(db, table);
        if (!columns)
            return columns.error();
        // An SQLite table has at least one column, so an empty list means that the table is
        // absent.
        if (columns->isEmpty())
            missing.tables.insert(table);
        present.insert(table, columns.take());
    }
    for (const EntityType *type : configuration.types) {
        // An absent table is reported once, as a table; its columns are not listed as well.
        if (missing.lacksTable(type->name()))
            continue;
        for (const auto &[name, sqlType] : columnsOf(*type)) {
            if (!present.value(type->name()).contains(name))
                missing.columns[type->name()].insert(name);
        }
    }
    return missing;
}

} // namespace kelvo::StoreSchema
