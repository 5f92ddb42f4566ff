#pragma once

#include "PersistenceKit/StoreError.h"

#include <QString>
#include <optional>

namespace kelvo {
class SqliteDatabase;
}

// The table of keys and values that each file of a store keeps about
// itself: the schema version, which part of the store it holds, the store's
// identity, the save count and marks of its commits, and what is left to do.
namespace kelvo::StoreMetadata {

// "Klvo": marks a SQLite file as one of our stores.
inline constexpr qint64 applicationId = 0x4B6C766F;
inline const QString table = QStringLiteral("KelvoMetadata");

// The value of `key` in what `db` reads; none when it holds none (or cannot
// be read).
std::optional<QString> value(SqliteDatabase &db, const QString &key);

// Writes `value` under `key`, or removes `key` when `value` is none.
std::optional<StoreError> setValue(
    SqliteDatabase &db, const QString &key, const std::optional<QString> &value);

// The identity of the store that `db` reads, written when the store was made
// (or first opened by a version that keeps one); none when it holds none.
std::optional<QString> identity(SqliteDatabase &db);

// Every commit to a store file raises its save count and gives it a new
// random save mark, keeping the mark it replaces beside it
// ("previousSaveMark"). A write-ahead log therefore holds the mark of the
// file state it was written on, and the marks of its own commits: a log
// whose commits hold none of the marks of the file beside it was written on
// another state of the store (a copy that went its own way) and does not
// continue this file (StoreFileCheck). Runs inside the commit's transaction.
std::optional<StoreError> markCommit(SqliteDatabase &db);

} // namespace kelvo::StoreMetadata
