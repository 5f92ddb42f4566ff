#pragma once

#include "PersistenceKit/Result.h"

#include <QString>

namespace kelvo {

// An expected failure of the object store: a kind the caller can act on and a
// message for the log or the user.
struct StoreError
{
    enum class Kind {
        notADatabase, // the file is not a SQLite database
        notAKelvoStore, // a SQLite database, but not one of ours
        damaged, // one of our stores, but SQLite finds it malformed or cut short
        newerSchema, // written by a newer version of the program
        readOnly, // the database refused a write
        diskFull, // no room left for the write
        busy, // another process holds the database
        lockedByAnotherProcess, // another program (or store) already has the folder open
        cloudKitUnavailable,
        io, // anything else SQLite or the file system reported
    };

    Kind kind = Kind::io;
    QString message;
};

// A value or the store error that prevented it.
template<typename T>
using StoreResult = Result<T, StoreError>;

} // namespace kelvo
