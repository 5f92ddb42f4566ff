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
    // Where the row stands among all rows: rows are read in this order, so it
    // decides the order of equally ranked and of fallback hits. A writer
    // that keeps the index current row by row gives each row a position of
    // its own that does not change with its content (a full write and a
    // series of row updates then leave the same order). 0: right after the
    // entry before it.
    qint64 position = 0;
    // What the writer wants to know of the row's source without reading it
    // again (for a file: its size and modification time); kept beside the
    // row, never searched.
    QString stamp;

    friend bool operator==(const IndexEntry &, const IndexEntry &) = default;
};

// Which row: the index holds at most one row for each kind and key.
struct IndexKey
{
    SearchKind kind = SearchKind::task;
    QString key;

    friend bool operator==(const IndexKey &, const IndexKey &) = default;
};

} // namespace kelvo
