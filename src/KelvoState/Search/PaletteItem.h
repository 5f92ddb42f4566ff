#pragma once

#include "SearchIndex/SearchHit.h"

#include <QString>
#include <functional>
#include <variant>

namespace kelvo {

// One row of the command palette: a command to run or a search hit to open.
// A value, rebuilt whenever the palette needs its rows; `id` is unique among
// the rows listed at one time.
struct PaletteItem
{
    using Command = std::function<void()>;
    using Action = std::variant<Command, SearchHit>;

    QString id;
    QString title; // the text the query filters on
    QString subtitle; // empty: the row shows none
    QString icon; // a design-system symbol name
    Action action;

    bool isHit() const { return std::holds_alternative<SearchHit>(action); }
};

} // namespace kelvo
