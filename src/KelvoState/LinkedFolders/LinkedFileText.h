#pragma once

#include "FileAccessKit/CoordinatedFile.h"
#include "FileAccessKit/FileError.h"

#include <QByteArray>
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
    // The same for the file's bytes as they are, and for whether the file
    // holds `content` (CoordinatedFile::holds()).
    static FileResult<QByteArray> readBytes(const LinkedFoldersState &folders, const QString &path);
    static FileResult<bool> holds(
        const LinkedFoldersState &folders, const QString &path, const CoordinatedFile::Content &content);
};

} // namespace kelvo
