#pragma once

#include "FileAccessKit/FileError.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {
class Asset;
class Note;
} // namespace kelvo

// Copies the assets of notes (images, drawings, files whose bytes live in the
// store) into a folder per note, so that the editor resolves a note's
// "assets/" + file name paths exactly as it does beside a Markdown file:
//
//   root / NOTE-ID (upper case, hyphens) / "assets" / file name
//
// The note's folder is the base the editor resolves against. Nothing else is
// stored there, and nothing is ever removed: the cache keeps files of deleted
// notes until the user's caches are cleared, and what is missing is written
// again at the next opening.
//
// Stateless and synchronous, on the caller's thread. `root` is the cache's
// folder, defaultRoot() unless a test picks another. Failures are the file
// layer's errors; an asset without data or without a usable file name is no
// failure and yields no file.
namespace kelvo::NoteAssetCache {

// The program's cache folder (XDG cache home) + "NoteAssets".
QString defaultRoot();

// The note's folder, created when missing.
[[nodiscard]] FileResult<QString> noteDirectory(const QUuid &noteID, const QString &root = defaultRoot());

// Writes the asset's bytes to its file in the note's "assets" folder and
// returns the file's path; none when the asset has no data or its file name
// leaves no single safe path component. The file is written atomically, and
// only when it is missing or its bytes differ from the asset's (or always,
// when `overwrite` is set).
[[nodiscard]] FileResult<std::optional<QString>> materialize(
    const Asset &asset, const QUuid &noteID, bool overwrite, const QString &root = defaultRoot());

// materialize() for every asset of the note, in the note's order, without
// overwrite; the first failure stops the loop. Returns the note's folder.
[[nodiscard]] FileResult<QString> materializeAssets(const Note &note, const QString &root = defaultRoot());

} // namespace kelvo::NoteAssetCache
