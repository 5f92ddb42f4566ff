#pragma once

#include "NotesEngine/FolderItem.h"

#include <QList>
#include <QString>

// Builds a linked folder's tree from the disk and picks free names for the
// files and folders the program creates in it.
//
// Stateless: every scan reads the disk anew and caches nothing. Synchronous,
// on the caller's thread; neither operation fails.
namespace kelvo::LinkedFolderScanner {

// The tree of the folder at `folderPath`: its sub-folders (those with a
// Markdown file somewhere below them) and its ".md" files (any case of the
// extension), folders first, each group in the order a file manager shows
// (QCollator in the user's locale, numbers by value, letter case ignored;
// items that compare equal keep the listing's order).
//
// Left out: hidden entries (names beginning with "."), files of any other
// kind, every folder named `assetFolderName` (case ignored) at any depth with
// everything in it, and folders without Markdown files below them. Symbolic
// links are not followed into folders; a link to a Markdown file shows only
// when the file it leads to lies inside the scanned folder. A folder that
// cannot be listed counts as empty.
QList<FolderItem> scan(const QString &folderPath, const QString &assetFolderName);

// The first free name in `folderPath` for a new item: `baseName`, then
// `baseName` followed by a blank and 2, 3 and so on, each with "." and
// `extension` appended when that is not empty ("Untitled.md", "Untitled
// 2.md"; "New folder", "New folder 2"). A name is taken when anything is
// there, a dangling symbolic link included. The name is not reserved: the
// caller creates the item, and must let that fail when the name was taken
// in between.
//
// Names that come from outside (an image's own name) are reduced to one path
// component first; gives an empty path when nothing usable is left of
// `baseName` or `extension`.
QString uniqueURL(const QString &folderPath, const QString &baseName, const QString &extension = QString());

} // namespace kelvo::LinkedFolderScanner
