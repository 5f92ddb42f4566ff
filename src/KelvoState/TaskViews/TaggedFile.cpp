/*
 * Finds the files that carry a tag by walking each linked folder's item tree, reading every
 * non-folder item and comparing the tags extracted from its text with the wanted one. It keeps no
 * state between calls.
 */
#include "KelvoState/TaskViews/TaggedFile.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/Common/Tags.h"

#include <functional>

namespace kelvo {

QList<TaggedFile> TaggedFile::search(const QList<Folder> &folders, const QString &tag)
{
    QList<TaggedFile> found;
    const QString wanted = tag.toLower();
    for (const Folder &folder : folders) {
        const CoordinatedFile::Options options { .within = folder.rootPath };
        // Held in a std::function because the lambda calls itself for a folder item's children; an
        // auto variable could not be named in its own initializer.
        const std::function<void(const FolderItem &)> walk = [&](const FolderItem &item) {
            if (item.kind == FolderItem::Kind::folder) {
                for (const FolderItem &child : item.children)
                    walk(child);
                return;
            }
            const FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(item.path, options);
            if (!read)
                return;
            // Characters, not bytes: a surrogate pair cut in two at the end
            // is no tag character anyway.
            const QStringList tags = extractTags(read.value().text.left(scannedCharacters));
            for (const QString &carried : tags) {
                if (sameTag(carried, wanted)) {
                    found.append({ item.path, item.name, folder.displayName });
                    // One match is enough: a text that repeats the tag still gives one entry.
                    break;
                }
            }
        };
        for (const FolderItem &item : folder.items)
            walk(item);
    }
    return found;
}

} // namespace kelvo
