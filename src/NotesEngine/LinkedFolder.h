#pragma once

#include "NotesEngine/FolderItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace kelvo {

// One linked folder as the rest of the program sees it: the settings of its
// stored record, where it is on disk and the tree last scanned from there. A
// value; the linked folders state makes and replaces it.
struct LinkedFolder
{
    QUuid refID; // the id of its LinkedFolderRef record; its identity
    QString displayName;
    // The name of the folders that hold the drawings and attachments of its
    // Markdown files; left out of the tree.
    QString assetFolderName;
    bool isGitRepository = false; // something named ".git" stands in the root
    bool showsGitStatus = true;
    // The canonical path of the root; absent while the folder cannot be
    // reached (it was moved, removed, or its link cannot be read).
    std::optional<QString> rootPath;
    // Where the folder's link says it is: the root, once found. For a
    // missing folder, the place it is looked for again, and below which the
    // task lines bound to its files stay its own meanwhile. Absent when its
    // link cannot be read.
    std::optional<QString> linkedPath;
    QList<FolderItem> items; // empty for a missing folder

    const QUuid &id() const { return refID; }
    bool isMissing() const { return !rootPath.has_value(); }
    // Invalid for a missing folder.
    QUrl rootURL() const { return rootPath ? QUrl::fromLocalFile(*rootPath) : QUrl(); }

    // Whether `path` is the root or lies below it. Paths compare as plain
    // strings, component by component ("/x/doc" holds "/x/doc/a.md" but not
    // "/x/docs/a.md"); nothing is resolved. A missing folder holds nothing.
    bool contains(const QString &path) const;
    // Whether task lines in the file at `path` are bound through this
    // folder: its root holds the path, or, while it is missing, the place it
    // was linked at does. Compared as contains() compares.
    bool claims(const QString &path) const;

    friend bool operator==(const LinkedFolder &, const LinkedFolder &) = default;
};

// The first folder, in list order, that holds `path`; null when none does.
const LinkedFolder *containingFolder(const QList<LinkedFolder> &folders, const QString &path);

// The paths of the Markdown files of a tree, in display order, depth first:
// a folder's files and sub-folders where they stand among its children.
QStringList markdownFilePaths(const QList<FolderItem> &items);

} // namespace kelvo
