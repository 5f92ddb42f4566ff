#pragma once

#include <QFileDevice>
#include <QString>
#include <optional>

// The program's own folders (data, config, cache) and files hold personal
// data: the store, the settings, the search index with the full text of
// notes and linked files. Only their owner may read them, whatever the umask:
// folders are made 0700 and files 0600, and ones that exist are tightened to
// that when the program opens them. Permissions are only ever taken away,
// never added, and only on what this user owns.
namespace kelvo::PrivateFiles {

// Makes the folder `path` and any missing folder above it, each 0700 (as the
// XDG base directory rules ask of missing folders), and takes group and other
// permissions off `path` itself. Returns why the folder cannot be made or is
// no folder ("Permission denied", "Read-only file system", "Not a
// directory", ...), or none.
std::optional<QString> makeFolder(const QString &path);

// Takes group and other permissions off the file or folder at `path`, when
// it exists, is no symbolic link and belongs to this user.
void tighten(const QString &path);

// Makes an empty file at `path` with mode 0600 when none is there, so that
// a library that creates the file itself (SQLite) finds it private, and
// tightens one that is there. Returns why a missing file cannot be made.
std::optional<QString> makeFile(const QString &path);

// The permissions for a new version of the file at `path` that replaces it
// (QSaveFile): the owner's permissions of the file there, or read and write
// for the owner when there is none. QSaveFile would copy what QFileInfo
// reports, which grants root every permission of the current user.
QFileDevice::Permissions replacementPermissions(const QString &path);

} // namespace kelvo::PrivateFiles
