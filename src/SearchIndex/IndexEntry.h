#pragma once

#include "SearchIndex/SearchKind.h"

#include <QString>

namespace kelvo {

// One row to be written into the search index. What `key` means belongs to
// the writer (the search model: a task or note id, a file path); the index
// only stores it and hands it back in hits.
struct IndexEntry
{
    SearchKind kind = SearchKind::task;
    QString key;
    QString title;
    QString subtitle;
    QString content; // the text searched besides the title

    friend bool operator==(const IndexEntry &, const IndexEntry &) = default;
};

} // namespace kelvo
