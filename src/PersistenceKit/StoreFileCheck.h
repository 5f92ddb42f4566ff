#pragma once

#include "PersistenceKit/StoreConfiguration.h"
#include "PersistenceKit/StoreError.h"

#include <QStringList>

namespace kelvo {
class SqliteDatabase;
}

// The check of a store file before it is opened for writing, reading only.
//
// A file that is not a SQLite database, is not one of ours (or holds the
// other part), or was written under a newer schema is refused before anything
// is written to it; so is a damaged one, as far as SQLite notices the damage
// while checking. A write-ahead log left beside a file by a process that
// ended without closing the store is checked with the file, through an index
// of the check's own (the one the process left may be out of date); a log
// with no complete commit adds nothing and the file alone is checked. A log
// is applied only when it continues the file's own history: every store
// keeps an identity, which the log must hold too, and every commit gives the
// file a new save mark, one of which the log must hold; a log that does not
// fit a file that is sound alone may hold the store's own last saves, and is
// named as such. A file shorter than its database opens when the log holds
// every page beyond its end (a checkpoint stopped part-way); one whose
// missing pages are in neither file is refused as cut short. A log this user
// may not read is refused as such. A refused store is left byte for byte as
// it was: its files, their logs and the logs' indexes.
//
// A store file that is a symbolic link is the file it leads to, with the log
// beside that file, as SQLite opens it (resolved()).
namespace kelvo::StoreFileCheck {

// The file that SQLite opens for `path`: the file that a symbolic link there
// leads to, or `path` itself. SQLite reads and writes the log and its index
// beside that file.
QString resolved(const QString &path);

// Decides, reading only, whether the store file at `path` (resolved()) may be
// opened for writing: one of our stores, or nothing yet (`isFresh`).
// Whatever SQLite notices while checking, the file, a write-ahead log beside
// it and that log's index are left exactly as they were: opened for writing,
// SQLite would delete a log whose file is empty and, when the connection
// closes, copy a log into the file, whatever the file holds.
std::optional<StoreError> check(const StoreConfiguration &configuration, const QString &path, bool &isFresh);

// Removes the private folders of checks that a process killed while checking
// left in `folder`, beside the store files named `storeFiles`. Only a
// process that holds the store's lock checks, so once the lock is ours,
// every such folder is stale. Only a real folder with a check's name and
// marker is touched, and in it only what a check makes: the marker and the
// store files' links (or copies), logs and indexes; a folder that holds
// anything else stays, with that.
void removeLeftovers(const QString &folder, const QStringList &storeFiles);

// The error of `db`'s last statement, told as damage (with SQLite's own
// words) when SQLite found the file malformed.
StoreError failureOf(const SqliteDatabase &db);

} // namespace kelvo::StoreFileCheck
