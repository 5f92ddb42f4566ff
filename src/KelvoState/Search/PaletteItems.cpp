/*
 * Builds the palette's rows as plain values and opens the hit a row stands for. items() starts
 * from commands(), which joins the command table with the AI rows and filters both by title, then
 * adds the hits and the assistant row. Rows are built from the state at the call, but their
 * actions run later, so they capture the workspace pointer or copies of what they need, never the
 * Context itself. The workspace therefore has to outlive the rows.
 */
#include "KelvoState/Search/PaletteItems.h"

#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Common/TaskScope.h"
#include "PersistenceKit/UuidString.h"
#include "SearchIndex/SearchText.h"

#include <QCoreApplication>

namespace kelvo::PaletteItems {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PaletteItems", text);
}

// The id is made from the translated title, "New Task" giving "cmd:New Task", so two commands
// listed together must not share a title.
PaletteItem command(const QString &title, const QString &icon, PaletteItem::Command run)
{
    return PaletteItem { QStringLiteral("cmd:") + title, title, QString(), icon, std::move(run) };
}

// Conditions and titles are settled when the table is built. The completed-tasks row, by contrast,
// reads showsCompleted() again when it runs and flips the value it finds then.
QList<PaletteItem> commandTable(const Context &context)
{
    WorkspaceState *workspace = &context.workspace;
    // Makes the action of a "Go to" row. The scope is captured by value because the one passed in
    // is a temporary.
    const auto show = [workspace](const TaskScope &scope) {
        return [workspace, scope] {
            workspace->setSelection(WorkspaceSelection::tasks(scope));
            workspace->requestScreenFocus();
        };
    };
    QList<PaletteItem> rows;
    rows << command(tr("Go to My Day"), QStringLiteral("sun.max"), show(TaskScope::today()));
    if (context.settings.showsMyWeek())
        rows << command(tr("Go to My Week"), QStringLiteral("calendar.day.timeline.left"), show(TaskScope::week()));
    rows << command(tr("Go to Tasks"), QStringLiteral("tray"), show(TaskScope::inbox()))
         << command(tr("Go to Upcoming"), QStringLiteral("calendar"), show(TaskScope::upcoming()))
         << command(tr("Go to Important"), QStringLiteral("star.circle"), show(TaskScope::important()))
         << command(tr("New Task"), QStringLiteral("plus"), [workspace] { workspace->newTask(); })
         << command(tr("New Note"), QStringLiteral("doc.badge.plus"), [workspace] { workspace->newNote(); })
         << command(tr("New List"), QStringLiteral("list.bullet"), [workspace] { workspace->createList(); })
         << command(tr("New Group"), QStringLiteral("folder.badge.plus"), [workspace] { workspace->createGroup(); })
         << command(tr("New Notebook"), QStringLiteral("book.closed"),
                [workspace] { workspace->createNotebook(nullptr); })
         << command(tr("Link Folder…"), QStringLiteral("folder.badge.plus"), [workspace] {
                workspace->pickFolderToLink();
            })
         << command(tr("Export Notes…"), QStringLiteral("square.and.arrow.up"), [workspace] { workspace->exportNotes(); })
         << command(tr("Toggle Sidebar"), QStringLiteral("sidebar.left"),
                [workspace] { workspace->toggleSidebarAnimated(); })
         << command(context.workspace.showsCompleted() ? tr("Hide Completed Tasks") : tr("Show Completed Tasks"),
                QStringLiteral("checklist"), [workspace] { workspace->setShowsCompleted(!workspace->showsCompleted()); })
         << command(tr("Settings…"), QStringLiteral("gearshape"), context.openSettings);
    // Offered only on the page of the note or file it would go into.
    if (context.workspace.showsOpenDocument()) {
        rows << command(
            tr("New Drawing"), QStringLiteral("pencil.and.outline"), [workspace] { workspace->startDrawing(); });
    }
    return rows;
}

// Rows take their id from the action's own id, not from the title. The "AI: " prefix is part of
// the title the filter looks at, so the query "ai:" keeps all of these rows.
QList<PaletteItem> aiRows(const Context &context)
{
    QList<PaletteItem> rows;
    if (!context.settings.aiService() || !context.ai.catalog)
        return rows;
    for (const PaletteAI::Action &action : context.ai.catalog()) {
        rows << PaletteItem { QStringLiteral("cmd:") + action.id, tr("AI: ") + action.title, action.subtitle,
            action.icon, action.run };
    }
    return rows;
}

// Covers the tab and Unicode space separators, the no-break space among them; a line break is not
// a blank here.
bool isBlank(QChar ch)
{
    return ch == u'\t' || ch.category() == QChar::Separator_Space;
}

} // namespace

// For two spaces, "buy milk" and a tab, first stops at 2 and last at 10, which leaves the 8
// characters between. A query of blanks alone ends with first equal to last and gives an empty
// string.
QString trimmedQuery(QStringView query)
{
    qsizetype first = 0;
    qsizetype last = query.size();
    while (first < last && isBlank(query[first]))
        ++first;
    while (last > first && isBlank(query[last - 1]))
        --last;
    return query.sliced(first, last - first).toString();
}

QList<PaletteItem> commands(WorkspaceState::PaletteMode mode, const QString &query, const Context &context)
{
    QList<PaletteItem> base = mode == WorkspaceState::PaletteMode::ai ? QList<PaletteItem>() : commandTable(context);
    base << aiRows(context);
    const QString trimmed = trimmedQuery(query);
    if (trimmed.isEmpty())
        return base;
    // Titles and query go through the same fold(), or they could not be compared. The needle is
    // matched as one piece: "new li" keeps "New List", while "list new" does not.
    const QString needle = SearchText::fold(trimmed);
    QList<PaletteItem> kept;
    // Kept rows are moved out of base, which must not be read after this loop.
    for (PaletteItem &row : base) {
        if (SearchText::fold(row.title).contains(needle))
            kept << std::move(row);
    }
    return kept;
}

// A subtitle "Work" with the snippet "buy milk" shows as "Work — buy milk". The row holds a copy
// of the whole hit as its action, which is what isHit() tests for.
PaletteItem hitItem(const SearchHit &hit)
{
    QString subtitle = hit.subtitle;
    if (!hit.snippet.isEmpty())
        subtitle += QStringLiteral(" — ") + hit.snippet;
    QString icon;
    switch (hit.kind) {
    case SearchKind::task:
        icon = QStringLiteral("checkmark.circle");
        break;
    case SearchKind::note:
        icon = QStringLiteral("doc.text");
        break;
    case SearchKind::file:
        icon = QStringLiteral("doc");
        break;
    }
    return PaletteItem { hit.id(), hit.title, subtitle, icon, hit };
}

QList<PaletteItem> items(WorkspaceState::PaletteMode mode, const QString &query, const QList<SearchHit> &hits,
    const Context &context)
{
    // The query filters only the commands. Hits are listed as given, since one may match by its
    // content and not have the query in its title.
    QList<PaletteItem> rows = commands(mode, query, context);
    for (const SearchHit &hit : hits)
        rows << hitItem(hit);
    const QString trimmed = trimmedQuery(query);
    // This row appears in either palette mode. Its title, and with it its id, contains the trimmed
    // query and so changes as the user types.
    if (context.settings.aiService() && context.ai.askAssistant && !trimmed.isEmpty()) {
        const QString title = tr("Ask the assistant: “") + trimmed + tr("”");
        rows << PaletteItem { QStringLiteral("cmd:") + title, title, tr("tasks are only changed after you confirm"),
            QStringLiteral("sparkles"), [ask = context.ai.askAssistant, trimmed] { ask(trimmed); } };
    }
    return rows;
}

// Expects the keys SearchModel writes: the UUID text of a task or note, the path of a file. When a
// UUID cannot be parsed, the focus is left alone too.
void openHit(const SearchHit &hit, WorkspaceState &workspace)
{
    switch (hit.kind) {
    case SearchKind::task:
        if (const std::optional<QUuid> id = uuidFromString(hit.key)) {
            workspace.revealTask(*id);
            workspace.requestTaskDetailFocus();
        }
        break;
    case SearchKind::note:
        if (const std::optional<QUuid> id = uuidFromString(hit.key)) {
            workspace.setSelection(WorkspaceSelection::note(*id));
            workspace.requestScreenFocus();
        }
        break;
    case SearchKind::file:
        workspace.setSelection(WorkspaceSelection::file(hit.key));
        workspace.requestScreenFocus();
        break;
    }
}

} // namespace kelvo::PaletteItems
