/*
 * Keeps the sidebar's fold state in memory and mirrors it to user defaults. The constructor fills
 * four sets; after that, each set toggle flips one member and hands the whole set to
 * writeStrings(), directly or through writeIDs(), which stores it and emits changed(). The signal
 * comes last, so a listener such as SidebarEntries::rebuild() reads the new state. Section flags
 * skip the sets and go straight to the defaults.
 */
#include "KelvoState/Sidebar/SidebarCollapseState.h"

#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/UuidString.h"

#include <algorithm>

namespace kelvo {

namespace {

template<typename T>
void flip(QSet<T> &set, const T &member)
{
    // remove() tells whether the member was there, so no separate lookup is needed: flipping a in
    // {a, b} leaves {b}, and flipping it again removes nothing and inserts it.
    if (!set.remove(member))
        set.insert(member);
}

// Sorted, so that the file does not churn between writes of the same set.
QStringList sortedList(const QSet<QString> &strings)
{
    QStringList list(strings.cbegin(), strings.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

QString SidebarCollapseState::sectionKey(Section section)
{
    switch (section) {
    case Section::lists:
        return QStringLiteral("sidebar.section.lists.collapsed");
    case Section::notes:
        return QStringLiteral("sidebar.section.notes.collapsed");
    case Section::tags:
        return QStringLiteral("sidebar.section.tags.collapsed");
    }
    return {};
}

// The readers are static and take the defaults as a parameter, so they can run in the initializer
// list before the object is complete.
SidebarCollapseState::SidebarCollapseState(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_groups(readCollapsedIDs(defaults, groupsKey))
    , m_notebooks(readCollapsedIDs(defaults, notebooksKey))
    , m_folderPaths(readStrings(defaults, folderPathsKey))
    , m_accounts(readStrings(defaults, accountsKey))
{ }

QSet<QString> SidebarCollapseState::readStrings(const UserDefaults &defaults, const QString &key)
{
    const QStringList stored = defaults.textListValue(key).value_or(QStringList());
    return QSet<QString>(stored.cbegin(), stored.cend());
}

QSet<QUuid> SidebarCollapseState::readCollapsedIDs(const UserDefaults &defaults, const QString &key)
{
    QSet<QUuid> ids;
    for (const QString &text : readStrings(defaults, key)) {
        // A string that does not parse is left out here, so the next toggle under this key, which
        // writes the whole set, also drops it from the stored list.
        if (const std::optional<QUuid> id = uuidFromString(text))
            ids.insert(*id);
    }
    return ids;
}

bool SidebarCollapseState::isSectionCollapsed(Section section) const
{
    return m_defaults.boolValue(sectionKey(section)).value_or(false);
}

void SidebarCollapseState::toggleGroup(const QUuid &id)
{
    flip(m_groups, id);
    writeIDs(groupsKey, m_groups);
}

void SidebarCollapseState::toggleNotebook(const QUuid &id)
{
    flip(m_notebooks, id);
    writeIDs(notebooksKey, m_notebooks);
}

void SidebarCollapseState::toggleFolderPath(const QString &path)
{
    flip(m_folderPaths, path);
    writeStrings(folderPathsKey, m_folderPaths);
}

void SidebarCollapseState::toggleAccount(const QString &id)
{
    flip(m_accounts, id);
    writeStrings(accountsKey, m_accounts);
}

void SidebarCollapseState::toggleSection(Section section)
{
    // An absent flag reads as false, so the first toggle of a section stores true.
    m_defaults.setBool(sectionKey(section), !isSectionCollapsed(section));
    // Emitted here because this path does not pass through writeStrings(), where the set toggles
    // signal.
    Q_EMIT changed();
}

void SidebarCollapseState::setNotebookCollapsed(const QUuid &id, bool collapsed)
{
    // Toggling only on a difference makes a repeated call harmless: no write, no changed() and so
    // no rebuild of the sidebar.
    if (isNotebookCollapsed(id) != collapsed)
        toggleNotebook(id);
}

void SidebarCollapseState::setFolderPathCollapsed(const QString &path, bool collapsed)
{
    if (isFolderPathCollapsed(path) != collapsed)
        toggleFolderPath(path);
}

void SidebarCollapseState::writeIDs(const QString &key, const QSet<QUuid> &ids)
{
    QSet<QString> strings;
    for (const QUuid &id : ids)
        strings.insert(uuidString(id));
    writeStrings(key, strings);
}

void SidebarCollapseState::writeStrings(const QString &key, const QSet<QString> &strings)
{
    m_defaults.setTextList(key, sortedList(strings));
    Q_EMIT changed();
}

} // namespace kelvo
