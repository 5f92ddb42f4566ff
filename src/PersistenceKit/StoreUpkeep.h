#pragma once

#include "PersistenceKit/StoreConfiguration.h"

namespace kelvo {
class SqliteDatabase;
}

// Work on an opened store file that makes it faster to load or smaller, and
// that the store opens the same without. It runs once every part of the
// store is open, each step in a transaction of its own, when the disk has
// room for it; without room a step waits, unsaid, for a later start. A step
// that fails anyway (the disk filled meanwhile) is rolled back, and the log
// gives the room its frames took back to the disk.
//
// - Long texts last: a table that an older version wrote with its deferred
//   texts in front of its other columns is copied once into the stored order
//   (StoreTables::storedColumnsOf()). The copy's log takes the table's size,
//   and the file grows by as much when the log is copied into it.
// - Free pages back: the copy leaves the pages of the table it replaced free,
//   which the file keeps until it is rewritten without them (VACUUM). The
//   rewrite passes through the log, which takes the store's size, and
//   through a temporary copy in SQLite's temporary folder, as large again. The
//   log is checkpointed and started again first, so that the rewrite never
//   follows another commit in it. A mark in the file says that the rewrite
//   is due until it is done, also to a start that follows a crash.
namespace kelvo::StoreUpkeep {

// Does what `db`, the file of `configuration`, is due; `db` is open for
// writing.
void run(SqliteDatabase &db, const StoreConfiguration &configuration);

} // namespace kelvo::StoreUpkeep
