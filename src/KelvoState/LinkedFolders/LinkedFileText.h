#pragma once

#include <QString>
#include <optional>

namespace kelvo {

class LinkedFoldersState;

// The text of a Markdown file of a linked folder as the disk holds it now,
// read within the linked folder that holds the file, for a page that
// compares it with what it shows.
class LinkedFileText
{
public:
    // None when no linked folder holds the file (or it is missing), or the
    // file cannot be read.
    static std::optional<QString> read(const LinkedFoldersState &folders, const QString &path);
};

} // namespace kelvo
