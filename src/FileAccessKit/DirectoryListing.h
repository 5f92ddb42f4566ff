#pragma once

#include <QByteArray>
#include <functional>

namespace kelvo::DirectoryListing {

enum class EntryType {
    file,
    directory,
    symlink, // reported as a link, never as what it points to
    other, // devices, sockets, pipes
};

// Calls `visit` for every entry of the folder at `path` (a local path in the
// file-name encoding, QFile::encodeName), "." and ".." left out, hidden
// entries included, in the order the file system gives them. `name` is only
// valid during the call. The type comes from the listing itself where the
// file system provides it, else from lstat; an entry that vanished in between
// is skipped. Returns false when the folder cannot be opened.
//
// This is the one directory walk beneath the scanner, the link walk and the
// watcher: it reads one listing and, on common file systems, makes no call
// per entry.
bool forEach(const QByteArray &path, const std::function<void(const char *name, EntryType type)> &visit);

// Whether a name is hidden (begins with ".").
inline bool isHidden(const char *name)
{
    return name[0] == '.';
}

} // namespace kelvo::DirectoryListing
