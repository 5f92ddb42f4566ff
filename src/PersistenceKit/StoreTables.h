#pragma once

#include "PersistenceKit/EntityType.h"

#include <QList>
#include <QString>
#include <utility>

// How the record types lie in a store's SQLite file: a table per record type
// named after it and keyed by the store key, and a side table per large byte
// field.
namespace kelvo::StoreTables {

// The key column of every table.
inline const QString keyColumn = QStringLiteral("pk");

// The side table of `type`'s large byte field.
QString bytesTable(const EntityType &type);

// Every column of `type`'s table after the key, in load order, with its
// definition: type and default.
QList<std::pair<QString, QString>> columnsOf(const EntityType &type);

// The columns of `type`'s table in the order the file stores them: as
// columnsOf(), but with the deferred texts behind every other column. SQLite
// reaches a column that a row stores behind a long text only by reading the
// text's overflow pages; with the long texts last, a load, which leaves them
// out, reads none of their pages.
QList<std::pair<QString, QString>> storedColumnsOf(const EntityType &type);

// The definitions of a table's key and `columns`, for CREATE TABLE.
QString columnDefinitions(const QList<std::pair<QString, QString>> &columns);

} // namespace kelvo::StoreTables
