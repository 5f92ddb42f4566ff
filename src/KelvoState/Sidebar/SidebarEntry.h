#pragma once

#include "DesignSystem/SidebarItemRow.h"
#include "DesignSystem/SidebarSectionHeader.h"
#include "KelvoState/Common/TaskScope.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace kelvo {

// One button on the trailing side of an add row.
struct SidebarAddExtra
{
    QString icon;
    QString help; // tooltip and accessible name

    friend bool operator==(const SidebarAddExtra &, const SidebarAddExtra &) = default;
};

// One line of the sidebar's scrolling column, decided by SidebarPresenter and
// drawn by SidebarView. `key` is the line's identity across rebuilds: the
// view keeps a line's widget for as long as a line with the same key and
// kind is there, so a save elsewhere changes rows in place.
struct SidebarEntry
{
    enum class Kind {
        smartRow, // a smart view: selects `scope`
        header, // a section header: folds its section
        groupRow, // a list group (`recordID`): folds the group
        listRow, // a task list (`recordID`): selects its tasks
        addRow, // "New list" of a lists section, "New note" of the Notes section
        renameField, // a group, list, notebook or note (`recordID`) being renamed
        notebookRow, // a notebook (`recordID`): folds the notebook
        noteRow, // a note (`recordID`): opens the note
        tagRow, // a tag: selects `scope`
        linkedFolderRow, // a linked folder (`recordID`, root `path`): folds it
        folderItemRow, // a folder inside a linked folder (`path`): folds it
        fileRow, // a Markdown file of a linked folder (`path`): opens it
    };

    Kind kind = Kind::smartRow;
    bool acceptsDrops = false;
    bool hasMenu = false;
    QString key;
    SidebarItemRow row; // smartRow, groupRow, listRow
    SidebarSectionHeader header; // header
    QString text; // addRow: its label; renameField: the name it starts with
    qreal indent = 0; // renameField
    std::optional<TaskScope> scope; // smartRow, tagRow
    QUuid recordID; // groupRow, listRow, notebookRow, noteRow, renameField, linkedFolderRow
    // linkedFolderRow (empty while the folder is missing), folderItemRow,
    // fileRow, and the rename field of a folder or file.
    QString path;
    QString toolTip; // shown over the row where its status symbols show none
    // header and addRow of an account section: the section's id; empty for
    // the Lists section.
    QString accountID;
    QList<SidebarAddExtra> extras; // addRow

    // Whether the line can be dragged: groups, lists, notebooks, notes,
    // linked folders and files. Cheap: the view asks at every event.
    bool isDragSource() const;
    // What a drag of the line carries (see DragPayload); empty when it is
    // not a drag source. Made when a drag starts rather than kept in every
    // line: a build would otherwise make thousands of strings no one reads.
    QString dragPayload() const;

    // A row drawn as a SidebarItemRow (`row`): smart views, groups, lists,
    // notebooks, notes and tags.
    bool isItemRow() const
    {
        return kind != Kind::header && kind != Kind::addRow && kind != Kind::renameField;
    }

    friend bool operator==(const SidebarEntry &, const SidebarEntry &) = default;
};

// One item of a row's context menu. An item with children is a submenu; an
// item without title, action or children is a separator.
struct SidebarMenuItem
{
    QString title;
    QString icon;
    bool destructive = false;
    std::function<void()> action;
    QList<SidebarMenuItem> children;

    bool isSeparator() const { return title.isEmpty(); }
    static SidebarMenuItem separator() { return {}; }
};

} // namespace kelvo
