#pragma once

#include <QString>

namespace kelvo::bench {

// Writes a linked folder of `folderCount` folders (25 top-level folders with
// sub-folders below them) holding `fileCount` Markdown files between them,
// with names of mixed words, letter case and numbers, as people name notes.
// Returns the number of files written.
int generateFolderTree(const QString &root, int folderCount, int fileCount);

} // namespace kelvo::bench
