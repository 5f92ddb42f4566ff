#pragma once

#include "FileAccessKit/FileError.h"

#include <QString>
#include <QStringView>

namespace kelvo {
class ModelContext;
} // namespace kelvo

// Writes the whole notes library into a folder as plain folders and Markdown
// files that any editor opens: one folder per notebook, nested like the
// notebook tree; one "<title>.md" per note outside the Trash, holding the
// note's Markdown text; the bytes of the notes' assets in an "assets" folder
// beside them, so that "assets/" + file name links resolve.
//
// Names: notebooks and notes are sorted as a file manager sorts names, notes
// of a folder before its sub-notebooks, and each takes the first of "Name",
// "Name 2", "Name 3", ... that no earlier item of the same folder took (case
// ignored) and that is not "assets". Notes outside every notebook go to the
// folder itself, in the store's order.
//
// Nothing that is already in the destination is replaced: a name taken on
// disk counts as taken, so a second export into the same folder writes beside
// the first. Each note's assets keep their own bytes: an asset whose name is
// taken in the "assets" folder by other bytes is written under the next free
// name ("photo 2.png"), and that note's links to it are rewritten in the
// exported text (the store is never changed). Asset names are reduced to one
// path component. Every file is written atomically.
//
// Stateless, synchronous, on the caller's thread (the main thread: it reads
// the store's main context). The first failure ends the export and is
// returned; what was written before it stays.
namespace kelvo::LibraryExporter {

[[nodiscard]] FileStatus exportLibrary(const ModelContext &context, const QString &destination);

// The file name for a title: "/", ":", "\" and control characters become
// "-", blanks and tabs are trimmed at both ends, leading dots dropped, and
// the rest cut to 100 characters as the user sees them (and to at most 240
// bytes of UTF-8, so that a counter and ".md" still fit in a name), then
// trimmed again; "Untitled" when nothing is left.
QString sanitizedName(QStringView text);

} // namespace kelvo::LibraryExporter
