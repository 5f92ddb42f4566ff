#pragma once

#include "KelvoState/Search/PaletteAI.h"
#include "KelvoState/Search/PaletteItem.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QList>
#include <functional>

namespace kelvo {

class AppSettings;

// What the command palette lists and what each row does: the fixed command
// table, the AI rows, the rows of search hits and the assistant row, filtered
// by the query. Plain values computed from the workspace and the settings as
// they are at the call; main thread only.
//
// "Export Notes…" asks for a folder and exports the library into it, as the
// File menu's item does; "New Drawing" starts a drawing in the workspace,
// which the note and file pages show as their drawing canvas (listed only
// while the page of the open note or file shows).
namespace PaletteItems {

// What the rows read and call.
struct Context
{
    WorkspaceState &workspace;
    const AppSettings &settings;
    PaletteAI ai;
    // Opens the settings window (brings it to the front when it is open).
    std::function<void()> openSettings;
};

// The query without leading and trailing blanks and tabs.
QString trimmedQuery(QStringView query);

// The mode's rows that the query keeps: the command table followed by the AI
// rows in mode all, the AI rows alone in mode ai. A row is kept when its title
// contains the trimmed query, ignoring case and diacritics; a blank query
// keeps every row.
QList<PaletteItem> commands(WorkspaceState::PaletteMode mode, const QString &query, const Context &context);

// commands(), then one row per hit in the hits' order, then the row that hands
// the query to the assistant (when there is an assistant and the trimmed
// query is not empty).
QList<PaletteItem> items(WorkspaceState::PaletteMode mode, const QString &query, const QList<SearchHit> &hits,
    const Context &context);

// The row of one hit: the hit's title; its subtitle followed by " — " and the
// snippet when there is a snippet; an icon by kind.
PaletteItem hitItem(const SearchHit &hit);

// Opens what the hit stands for: a task in its list, a note, a linked file.
// A task or note whose key is not a UUID opens nothing.
void openHit(const SearchHit &hit, WorkspaceState &workspace);

} // namespace PaletteItems

} // namespace kelvo
