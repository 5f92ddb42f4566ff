#pragma once

#include "FileAccessKit/FileError.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Folder links: what the record of a linked folder keeps so that the program
// finds the folder again at its next start.
//
// Linux grants no per-folder access, so a link is plain data: a small
// versioned JSON object holding the folder's canonical path and the device
// and inode numbers it had when the link was made. Resolving checks that a
// folder still stands at that path and whether it is still the same folder.
//
// Stateless; callable from any thread.
namespace kelvo::SecurityBookmark {

struct Resolved
{
    QString path; // the folder's canonical path now
    // The folder at the path is not the one that was linked (it was replaced,
    // or the path now leads elsewhere through a symbolic link), or the link
    // was written in an older format. Make a new link of `path` and store it
    // in place of the old one.
    bool isStale = false;
};

// A link to the folder at `path`, which must exist and be a folder.
[[nodiscard]] FileResult<QByteArray> make(const QString &path);

// Where the linked folder is now. Fails with Kind::notFound when nothing
// stands at its path any more, Kind::notADirectory when a file does, and
// Kind::unsupportedFormat for data that is not a link of this program (or
// one from a newer version).
[[nodiscard]] FileResult<Resolved> resolve(const QByteArray &data);

// The path a link names, without looking at the disk: where a folder that
// cannot be reached now was linked. None for data that is not a link of this
// program (or one from a newer version).
[[nodiscard]] std::optional<QString> linkedPath(const QByteArray &data);

} // namespace kelvo::SecurityBookmark
