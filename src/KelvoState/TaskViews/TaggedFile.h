#pragma once

#include "NotesEngine/FolderItem.h"

#include <QList>
#include <QString>

namespace kelvo {

// A Markdown file of a linked folder that carries a tag: its path (also its
// identity in lists), its title (the file item's name) and the display name
// of the linked folder it was found in.
struct TaggedFile
{
    QString path;
    QString title;
    QString folderName;

    friend bool operator==(const TaggedFile &, const TaggedFile &) = default;

    // One linked folder as the search takes it: plain copies, so that the
    // search can run on any thread.
    struct Folder
    {
        QString displayName;
        // Reads stay inside this folder (no symbolic link leads out); empty:
        // unchecked.
        QString rootPath;
        QList<FolderItem> items;
    };

    // The Markdown files of `folders` (in folder order, each tree depth
    // first in its children's order) whose first `scannedCharacters`
    // characters carry `tag` (without "#", any case). Files that cannot be
    // read are left out; a file below a subfolder carries the linked
    // folder's name. A file reachable through two folders is listed twice.
    // Reads files: call it away from the main thread. Thread-safe.
    static QList<TaggedFile> search(const QList<Folder> &folders, const QString &tag);

    static constexpr qsizetype scannedCharacters = 100'000;
};

} // namespace kelvo
