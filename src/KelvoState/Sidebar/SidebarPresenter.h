#pragma once

#include "KelvoState/Common/DragPayload.h"
#include "KelvoState/Sidebar/SidebarCounts.h"
#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QObject>
#include <memory>

namespace kelvo {

class AppSettings;
class LinkedFoldersState;
class Notebook;
class SidebarActions;
class SidebarCollapseState;
class SidebarDrops;
class SidebarEntries;
class SidebarMenus;
class WorkspaceState;

// What the sidebar shows and what its rows do, without widgets: the one
// object SidebarView talks to. It puts together the sidebar's jobs, each in a
// class of its own over one shared collapse state:
// - SidebarEntries builds the lines and keeps them following the store, the
//   workspace, the settings, the linked folders and the collapse state;
// - SidebarActions carries out clicks, the add rows' buttons, renames and
//   the icon picker's choice;
// - SidebarMenus builds the rows' context menus;
// - SidebarDrops decides and carries out drops.
//
// Made with each showing of the sidebar; the workspace and the settings must
// outlive it. Main thread only.
class SidebarPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarPresenter)

public:
    // `linkedFolders` may be null (no linked-folder rows); it must outlive
    // the presenter.
    SidebarPresenter(WorkspaceState &workspace, AppSettings &settings,
        LinkedFoldersState *linkedFolders = nullptr, QObject *parent = nullptr);
    ~SidebarPresenter() override;

    WorkspaceState &workspace() const { return m_workspace; }
    AppSettings &settings() const { return m_settings; }
    SidebarCollapseState &collapseState() const { return *m_collapse; }

    const QList<SidebarEntry> &entries() const;
    const SidebarCounts &counts() const;
    // The entry with this key, or null.
    const SidebarEntry *entry(const QString &key) const;

    // Builds the entries from the current state now (the presenter does this
    // itself on every change).
    void rebuild();

    // See SidebarActions, SidebarDrops and SidebarMenus.
    void activate(const SidebarEntry &entry);
    void activateExtra(const SidebarEntry &entry, qsizetype index);
    bool drop(const SidebarEntry &entry, const DragPayload::Drop &payload);
    QList<SidebarMenuItem> menu(const SidebarEntry &entry) const;
    void commitRename(const SidebarEntry &entry, const QString &text);
    void setIcon(const QUuid &recordID, const QString &icon);

    // A notebook's names from the top down, joined by " › ". A parent chain
    // that runs in a circle (damaged data) ends where it would repeat.
    static QString pathLabel(const Notebook &notebook);

    // The fifteen icons a group or notebook can take, in the picker's order.
    static const QStringList &iconChoices();

Q_SIGNALS:
    void entriesChanged();
    // "Change Icon…" of a group or notebook row: the view opens the icon
    // picker there.
    void iconPickerRequested(const QUuid &recordID);
    // "Show in File Manager" of a file row: the view shows the file in the
    // desktop's file manager.
    void revealRequested(const QString &path);

private:
    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    std::unique_ptr<SidebarCollapseState> m_collapse;
    std::unique_ptr<SidebarEntries> m_entries;
    std::unique_ptr<SidebarActions> m_actions;
    std::unique_ptr<SidebarMenus> m_menus;
    std::unique_ptr<SidebarDrops> m_drops;
};

} // namespace kelvo
