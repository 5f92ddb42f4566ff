/*
 * Gives the view a single object to talk to: nearly every call is handed straight to one of the
 * helpers made in the constructor, and signals from the entries and the actions come out again as
 * the presenter's own. The helpers share one collapse state, and the menus also use the entries
 * and the actions. Only the icon list and the notebook path label are worked out here.
 */
#include "KelvoState/Sidebar/SidebarPresenter.h"

#include "KelvoState/Sidebar/SidebarActions.h"
#include "KelvoState/Sidebar/SidebarCollapseState.h"
#include "KelvoState/Sidebar/SidebarDrops.h"
#include "KelvoState/Sidebar/SidebarEntries.h"
#include "KelvoState/Sidebar/SidebarMenus.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Notebook.h"

#include <QSet>

namespace kelvo {

// The members are initialised in the order the header declares them, whatever the order written
// here. The collapse state must come before the entries and actions that take it, and both of
// those before the menus. Destruction runs the other way, so no helper outlives one it was given;
// keep this in mind when adding or moving a member.
SidebarPresenter::SidebarPresenter(
    WorkspaceState &workspace, AppSettings &settings, LinkedFoldersState *linkedFolders, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_collapse(std::make_unique<SidebarCollapseState>(workspace.defaults()))
    , m_entries(std::make_unique<SidebarEntries>(workspace, settings, linkedFolders, *m_collapse))
    , m_actions(std::make_unique<SidebarActions>(workspace, linkedFolders, *m_collapse))
    , m_menus(std::make_unique<SidebarMenus>(workspace, linkedFolders, *m_entries, *m_actions))
    , m_drops(std::make_unique<SidebarDrops>(workspace, linkedFolders))
{
    // These connect signal to signal, so no slot stands between. Anything emitted while the
    // helpers were being constructed came too early to be passed on.
    connect(m_entries.get(), &SidebarEntries::entriesChanged, this, &SidebarPresenter::entriesChanged);
    connect(
        m_actions.get(), &SidebarActions::iconPickerRequested, this, &SidebarPresenter::iconPickerRequested);
    connect(m_actions.get(), &SidebarActions::revealRequested, this, &SidebarPresenter::revealRequested);
}

// Defined here because the header only forward-declares the helper classes, and std::unique_ptr
// needs the complete type to delete its object.
SidebarPresenter::~SidebarPresenter() = default;

const QStringList &SidebarPresenter::iconChoices()
{
    // Built on the first call and kept for the rest of the program, which is what makes returning
    // a reference sound.
    static const QStringList icons = {
        QStringLiteral("book.closed"),
        QStringLiteral("folder"),
        QStringLiteral("briefcase"),
        QStringLiteral("house"),
        QStringLiteral("star"),
        QStringLiteral("heart"),
        QStringLiteral("flag"),
        QStringLiteral("tag"),
        QStringLiteral("lightbulb"),
        QStringLiteral("graduationcap"),
        QStringLiteral("airplane"),
        QStringLiteral("cart"),
        QStringLiteral("banknote"),
        QStringLiteral("wrench.and.screwdriver"),
        QStringLiteral("leaf"),
    };
    return icons;
}
const QList<SidebarEntry> &SidebarPresenter::entries() const
{
    return m_entries->entries();
}

const SidebarCounts &SidebarPresenter::counts() const
{
    return m_entries->counts();
}

const SidebarEntry *SidebarPresenter::entry(const QString &key) const
{
    return m_entries->entry(key);
}

void SidebarPresenter::rebuild()
{
    m_entries->rebuild();
}

void SidebarPresenter::activate(const SidebarEntry &entry)
{
    m_actions->activate(entry);
}

void SidebarPresenter::activateExtra(const SidebarEntry &entry, qsizetype index)
{
    m_actions->activateExtra(entry, index);
}

bool SidebarPresenter::drop(const SidebarEntry &entry, const DragPayload::Drop &payload)
{
    return m_drops->drop(entry, payload);
}

QList<SidebarMenuItem> SidebarPresenter::menu(const SidebarEntry &entry) const
{
    return m_menus->menu(entry);
}

void SidebarPresenter::commitRename(const SidebarEntry &entry, const QString &text)
{
    m_actions->commitRename(entry, text);
}

void SidebarPresenter::setIcon(const QUuid &recordID, const QString &icon)
{
    m_actions->setIcon(recordID, icon);
}

QString SidebarPresenter::pathLabel(const Notebook &notebook)
{
    QStringList names;
    QSet<const Notebook *> seen;
    // Walks up through the parents and puts each name in front: "Drafts" inside "Work" inside
    // "Home" gives "Home › Work › Drafts". Notebooks are told apart by address, not name, so a
    // parent and child with the same name both appear. If A and B are each other's parent,
    // starting from A gives "B › A".
    for (const Notebook *step = &notebook; step && !seen.contains(step); step = step->parent()) {
        seen.insert(step);
        names.prepend(step->name());
    }
    return names.join(QStringLiteral(" › "));
}

} // namespace kelvo
