#pragma once

#include "SearchIndex/SearchKind.h"

#include <QString>

namespace kelvo {

// One result of a search. Two hits with the same kind and key are the same
// hit (id()).
struct SearchHit
{
    SearchKind kind = SearchKind::task;
    QString key;
    QString title;
    QString subtitle;
    // A piece of the content around the match; empty when the match lies in
    // the title only.
    QString snippet;

    // The kind's raw value, "|" and the key: "note|E621E1F8-…".
    QString id() const { return rawValue(kind) + u'|' + key; }

    friend bool operator==(const SearchHit &, const SearchHit &) = default;
};

} // namespace kelvo
