/*
 * Folds a tree into one hash, seeding each child with the result so far, so that the children's
 * order counts.
 */
#include "NotesEngine/FolderItem.h"

#include <QHashFunctions>

namespace kelvo {

size_t qHash(const FolderItem &item, size_t seed) noexcept
{
    size_t hash = qHashMulti(seed, item.path, int(item.kind), item.name, item.children.size());
    for (const FolderItem &child : item.children)
        hash = qHash(child, hash);
    return hash;
}

} // namespace kelvo
