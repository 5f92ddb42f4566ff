#pragma once

#include "PersistenceKit/EntityType.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

// How the record types lie in a store's SQLite file: a table per record type
// named after it and keyed by the store key, and a side table per large byte
// field.
namespace kelvo::StoreTables {

// The key column of every table.
inline const QString keyColumn = QStringLiteral("pk");

// In the synced file: the device-local part of the last save that changed
// both files.
inline const QString journalTable = QStringLiteral("KelvoDeviceLocalJournal");

// The side table of `type`'s large byte field.
QString bytesTable(const EntityType &type);

// What a store file lacks of the tables and columns this version keeps, when
// it is read as it is: an older version wrote it, and this user may not write
// it, so nothing can be added. A table it lacks reads as empty, a column as
// the default a column added to it would carry (NULL where there is none), so
// that the file reads as it would once a writable open had added them.
struct Missing
{
    QSet<QString> tables;
    // The columns each table lacks, by the table's name.
    QHash<QString, QSet<QString>> columns;

    bool lacksTable(const QString &table) const { return tables.contains(table); }
    bool lacksColumn(const QString &table, const QString &column) const
    {
        return columns.value(table).contains(column);
    }
};

// Every column of `type`'s table after the key, in load order, with its
// definition: type and default.
QList<std::pair<QString, QString>> columnsOf(const EntityType &type);

// The columns of `type`'s table in the order the file stores them: as
// columnsOf(), but with the deferred texts behind every other column. SQLite
// reaches a column that a row stores behind a long text only by reading the
// text's overflow pages; with the long texts last, a load, which leaves them
// out, reads none of their pages.
QList<std::pair<QString, QString>> storedColumnsOf(const EntityType &type);

// What a load selects for each column of columnsOf(type), in that order: the
// column, or for one that the file lacks (`missing`), its default as a
// literal (NULL where there is none).
QStringList selectedColumns(const EntityType &type, const Missing &missing);

// The definitions of a table's key and `columns`, for CREATE TABLE.
QString columnDefinitions(const QList<std::pair<QString, QString>> &columns);

} // namespace kelvo::StoreTables
