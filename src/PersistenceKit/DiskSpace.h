#pragma once

#include "PersistenceKit/StoreError.h"

#include <QString>
#include <optional>

// The room on the disks that the store writes to, for the work that needs
// room before it starts and for telling a full disk from other failures.
namespace kelvo::DiskSpace {

// The bytes this user may still write on the disk that holds `path`; none
// when the system does not say.
std::optional<qint64> freeBytes(const QString &path);

// Whether `free` bytes leave room for `needed` bytes, with an eighth more to
// spare (the log's index, rounding to the disk's blocks, and what other
// programs write meanwhile): work that would leave the disk at its last
// bytes waits. Unknown free space counts as room: the work itself then
// finds out.
bool leavesRoom(std::optional<qint64> free, qint64 needed);

// Whether the files or folders at `a` and `b` lie on one disk.
bool sameDisk(const QString &a, const QString &b);

// The folder where SQLite makes its temporary files (the copy of a database
// that VACUUM makes), chosen as SQLite chooses it.
QString sqliteTemporaryFolder();

// The error (errno) with which a small new file cannot be written and
// synced in the folder `folder`, as a lock file is; 0 when it can.
int writeError(const QString &folder);

// `bytes` as people read a size ("1.2 MB").
QString sizeText(qint64 bytes);

// Whether `error` (errno) says the disk is full.
bool isFull(int error);

// The refusal of a store in `folder` whose disk is full, for `error`.
StoreError fullDiskError(const QString &folder, int error);

} // namespace kelvo::DiskSpace
