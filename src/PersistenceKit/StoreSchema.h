#pragma once

#include "PersistenceKit/StoreConfiguration.h"
#include "PersistenceKit/StoreError.h"
#include "PersistenceKit/StoreTables.h"

namespace kelvo {
class SqliteDatabase;
}

// The schema step of opening a store file: the file's tables and columns
// made to fit this version (StoreTables), or, for a file that cannot be
// written, what it lacks of them.
namespace kelvo::StoreSchema {

// Creates the tables `configuration` needs (and the journal's, with
// `holdsJournal`), adding columns that an older file of the same major
// version lacks, and gives a store that has none its identity
// (`identityAdded`); a fresh file (`isFresh`) gets its schema version and
// part too. Runs in one transaction, which marks the commit
// (StoreMetadata::markCommit()) when it changes the file; one that changes
// nothing writes nothing. What an older file's tables would gain from a copy
// waits until the store is open (StoreUpkeep). `db` is open for writing.
std::optional<StoreError> prepare(SqliteDatabase &db, const StoreConfiguration &configuration, bool isFresh,
    bool holdsJournal, bool &identityAdded);

// What the file that `db` reads, opened for reading only, lacks of the
// tables and columns that prepare() would add, or the error that stopped the
// reading. Reads only: the file, its log and the log's index stay as they
// are.
StoreResult<StoreTables::Missing> missing(
    SqliteDatabase &db, const StoreConfiguration &configuration, bool holdsJournal);

} // namespace kelvo::StoreSchema
