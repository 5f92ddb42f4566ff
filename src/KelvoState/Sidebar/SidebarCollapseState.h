#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

namespace kelvo {

class UserDefaults;

// What the sidebar shows collapsed, kept in user defaults: four sets of keys
// (groups and notebooks by id, linked-folder paths, Microsoft account
// sections by account id; absent means expanded) and the three section flags
// (Lists, Notes, Tags; default expanded).
//
// The sets are read once, when the object is made: a missing or malformed
// key gives an empty set, duplicates merge, and the id sets drop strings that
// are not UUIDs (lower-case ones are read). Each change writes the whole set
// under its own key (ids in upper case) and nothing else; sets are never
// pruned of keys whose record is gone. The section flags live in the
// defaults alone and are read at every use.
//
// Made with each showing of the sidebar; the defaults must outlive it. Main
// thread only.
class SidebarCollapseState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarCollapseState)

public:
    enum class Section { lists, notes, tags };

    static inline const QString groupsKey = QStringLiteral("sidebar.collapsed.groups");
    static inline const QString notebooksKey = QStringLiteral("sidebar.collapsed.notebooks");
    static inline const QString folderPathsKey = QStringLiteral("sidebar.collapsed.folderPaths");
    static inline const QString accountsKey = QStringLiteral("sidebar.collapsed.accounts");
    static QString sectionKey(Section section);

    explicit SidebarCollapseState(UserDefaults &defaults, QObject *parent = nullptr);

    // The ids stored under `key`, read as described above.
    static QSet<QUuid> readCollapsedIDs(const UserDefaults &defaults, const QString &key);

    const QSet<QUuid> &collapsedGroupIDs() const { return m_groups; }
    const QSet<QUuid> &collapsedNotebookIDs() const { return m_notebooks; }
    const QSet<QString> &collapsedFolderPaths() const { return m_folderPaths; }
    const QSet<QString> &collapsedAccountIDs() const { return m_accounts; }

    bool isGroupCollapsed(const QUuid &id) const { return m_groups.contains(id); }
    bool isNotebookCollapsed(const QUuid &id) const { return m_notebooks.contains(id); }
    bool isFolderPathCollapsed(const QString &path) const { return m_folderPaths.contains(path); }
    bool isAccountCollapsed(const QString &id) const { return m_accounts.contains(id); }
    bool isSectionCollapsed(Section section) const;

    // Each flips one membership (or flag) and writes its own key at once.
    void toggleGroup(const QUuid &id);
    void toggleNotebook(const QUuid &id);
    void toggleFolderPath(const QString &path);
    void toggleAccount(const QString &id);
    void toggleSection(Section section);

    void setNotebookCollapsed(const QUuid &id, bool collapsed);
    void setFolderPathCollapsed(const QString &path, bool collapsed);

Q_SIGNALS:
    void changed();

private:
    static QSet<QString> readStrings(const UserDefaults &defaults, const QString &key);
    void writeIDs(const QString &key, const QSet<QUuid> &ids);
    void writeStrings(const QString &key, const QSet<QString> &strings);

    UserDefaults &m_defaults;
    QSet<QUuid> m_groups;
    QSet<QUuid> m_notebooks;
    QSet<QString> m_folderPaths;
    QSet<QString> m_accounts;
};

} // namespace kelvo
