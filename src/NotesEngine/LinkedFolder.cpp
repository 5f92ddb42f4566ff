/*
 * Decides which linked folder a path belongs to, and flattens scanned trees into lists of file
 * paths by a recursion that keeps each node's place.
 */
#include "NotesEngine/LinkedFolder.h"

#include "FileAccessKit/FolderBoundary.h"

#include <QStringList>

namespace kelvo {

bool LinkedFolder::contains(const QString &path) const
{
    return rootPath && FolderBoundary::contains(*rootPath, path);
}

bool LinkedFolder::claims(const QString &path) const
{
    // linkedPath counts only while there is no root; a reachable folder is judged by its root even
    // if the two differ.
    const std::optional<QString> &place = rootPath ? rootPath : linkedPath;
    return place && FolderBoundary::contains(*place, path);
}

const LinkedFolder *containingFolder(const QList<LinkedFolder> &folders, const QString &path)
{
    for (const LinkedFolder &folder : folders) {
        // The pointer reaches into the caller's list and lasts no longer than its elements.
        if (folder.contains(path))
            return &folder;
    }
    return nullptr;
}

namespace {

void appendMarkdownPaths(const QList<FolderItem> &items, QStringList &paths)
{
    for (const FolderItem &item : items) {
        if (item.kind == FolderItem::Kind::markdown)
            paths.append(item.path);
        else
            appendMarkdownPaths(item.children, paths);
    }
}

} // namespace

QStringList markdownFilePaths(const QList<FolderItem> &items)
{
    QStringList paths;
    appendMarkdownPaths(items, paths);
    return paths;
}

} // namespace kelvo
