#pragma once

#include "../Workspace/WorkspaceFixture.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo::test {

// A workspace over an in-memory store with the settings and a sidebar
// presenter over both, and helpers that seed lists, groups, accounts and tasks.
class SidebarFixture : public WorkspaceFixture
{
public:
    SidebarFixture()
        : m_settings(std::make_unique<AppSettings>(workspace().defaults(), AppSettings::Services {}))
    { }

    AppSettings &settings() const { return *m_settings; }

    // The presenter, made on first use (after the seeding a test wants).
    SidebarPresenter &presenter()
    {
        if (!m_presenter)
            m_presenter = std::make_unique<SidebarPresenter>(workspace(), *m_settings, m_linkedFolders);
        return *m_presenter;
    }
    void dropPresenter() { m_presenter.reset(); }
    // The linked folders the next presenter lists (none by default).
    void setLinkedFolders(LinkedFoldersState *folders) { m_linkedFolders = folders; }

    // Lets the context deliver its coalesced change, which the presenter follows.
    void settle() { QCoreApplication::processEvents(); }
    // Saves what a test set up and lets the presenter follow it.
    void commit()
    {
        WorkspaceFixture::commit();
        settle();
    }

    TaskList *list(const QString &name, qint64 order, ListGroup *group = nullptr, const QString &account = {})
    {
        TaskList *created = insert<TaskList>(name, order);
        created->setGroup(group);
        if (!account.isEmpty()) {
            created->setSource(TaskSourceKind::microsoft);
            created->setGraphAccountID(account);
        }
        return created;
    }

    ListGroup *group(const QString &name, qint64 order, const QString &account = {})
    {
        ListGroup *created = insert<ListGroup>(name, order);
        if (!account.isEmpty())
            created->setGraphAccountID(account);
        return created;
    }

    MicrosoftAccount *account(const QString &id, const QString &username, int addedDay = 1)
    {
        MicrosoftAccount *created = insert<MicrosoftAccount>(id, username);
        created->setAddedAt(QDateTime(QDate(2024, 1, addedDay), QTime(9, 0), QTimeZone::utc()));
        return created;
    }

    TodoTask *task(const QString &title, TaskList *in = nullptr)
    {
        TodoTask *created = insert<TodoTask>(title);
        created->setList(in);
        if (in && in->source() == TaskSourceKind::microsoft)
            created->setSource(TaskSourceKind::microsoft);
        return created;
    }

    Note *note(const QString &title, Notebook *in)
    {
        Note *made = insert<Note>(QString(), title);
        made->setNotebook(in);
        return made;
    }

    // The keys of the presenter's entries, in order.
    QStringList keys() { return keysOf(presenter().entries()); }
    static QStringList keysOf(const QList<SidebarEntry> &entries)
    {
        QStringList out;
        for (const SidebarEntry &entry : entries)
            out.append(entry.key);
        return out;
    }

    // What a reader sees: headers as "# Title", rows as their label with
    // "(count)", "[+]" for a collapsed chevron, "[-]" for an expanded one, two
    // leading spaces per 22 px of indent, "*" when selected, "~" with the
    // Microsoft badge; add rows as "+ label"; rename fields as "> name".
    QStringList outline()
    {
        QStringList out;
        for (const SidebarEntry &entry : presenter().entries()) {
            switch (entry.kind) {
            case SidebarEntry::Kind::header:
                out.append(u"# "_qs + entry.header.title + (entry.header.isCollapsed ? u" [+]"_qs : QString()));
                break;
            case SidebarEntry::Kind::addRow:
                out.append(u"+ "_qs + entry.text);
                break;
            case SidebarEntry::Kind::renameField:
                out.append(QString(int(entry.indent / 22) * 2, u' ') + u"> "_qs + entry.text);
                break;
            default: {
                const SidebarItemRow &row = entry.row;
                QString line = QString(int(row.indent / 22) * 2, u' ') + row.label;
                if (row.count)
                    line += u" ("_qs + QString::number(*row.count) + u')';
                if (row.chevron == SidebarChevron::Collapsed)
                    line += u" [+]"_qs;
                if (row.chevron == SidebarChevron::Expanded)
                    line += u" [-]"_qs;
                if (row.showsMicrosoftBadge)
                    line += u" ~"_qs;
                if (row.isSelected)
                    line += u" *"_qs;
                out.append(line);
            }
            }
        }
        return out;
    }

    const SidebarEntry &entry(const QString &key)
    {
        const SidebarEntry *found = presenter().entry(key);
        if (!found)
            qFatal("No sidebar entry %s", qUtf8Printable(key));
        return *found;
    }

    // A menu as text: titles, "---" for separators, "Title > [children]"
    // for submenus.
    static QStringList menuTitles(const QList<SidebarMenuItem> &items)
    {
        QStringList out;
        for (const SidebarMenuItem &item : items) {
            if (item.isSeparator())
                out.append(u"---"_qs);
            else if (!item.children.isEmpty())
                out.append(item.title + u" > ["_qs + menuTitles(item.children).join(u", "_qs) + u']');
            else
                out.append(item.title);
        }
        return out;
    }

    // Runs the menu item at `path` ("Move to Group > B").
    static void choose(const QList<SidebarMenuItem> &items, const QString &path)
    {
        const QStringList steps = path.split(u" > "_qs);
        QList<SidebarMenuItem> level = items;
        for (qsizetype index = 0; index < steps.size(); ++index) {
            const auto found = std::find_if(level.begin(), level.end(),
                [&](const SidebarMenuItem &item) { return item.title == steps[index]; });
            if (found == level.end())
                qFatal("No menu item %s", qUtf8Printable(path));
            if (index + 1 == steps.size()) {
                found->action();
                return;
            }
            level = found->children;
        }
    }

private:
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<SidebarPresenter> m_presenter;
    LinkedFoldersState *m_linkedFolders = nullptr;
};

// Short names for the tests' menu checks.
inline QStringList titles(const QList<SidebarMenuItem> &items)
{
    return SidebarFixture::menuTitles(items);
}

inline void choose(const QList<SidebarMenuItem> &items, const QString &path)
{
    SidebarFixture::choose(items, path);
}

} // namespace kelvo::test
