#pragma once

class QMenu;
class QPoint;
class QWidget;

namespace kelvo {

class TaskContextMenu;

// The task context menu as a desktop menu: one action per item (symbols as
// icons in the menu's text colour, the destructive item's in red), dividers,
// and the two submenus. Triggering an action runs the item.
namespace TaskContextMenuView {

// Fills `menu` (which must be empty) from the items as they are now. The
// value must outlive the menu's actions' use.
void populate(QMenu &menu, const TaskContextMenu &items);
// Shows the menu at `globalPos` and waits until it closes.
void exec(const TaskContextMenu &items, const QPoint &globalPos, QWidget *parent);

} // namespace TaskContextMenuView

} // namespace kelvo
