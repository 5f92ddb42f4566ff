#pragma once

#include "FileAccessKit/FileError.h"

#include <QString>

namespace kelvo {

class LinkedFoldersState;

// The text of a Markdown file of a linked folder as the disk holds it now,
// read within the linked folder that holds the file, for a page that
// compares it with what it shows.
class LinkedFileText
{
public:
    // The error when the file cannot be read: Kind::notFound when nothing
    // is at the path any more (its folder included), Kind::outsideFolder
    // when no linked folder holds it, or what the read met.
    static FileResult<QString> read(const LinkedFoldersState &folders, const QString &path);
};

} // namespace kelvo
