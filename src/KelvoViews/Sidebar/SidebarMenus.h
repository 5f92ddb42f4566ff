#pragma once

#include "KelvoState/Sidebar/SidebarEntry.h"

class QMenu;

namespace kelvo {

// Fills `menu` with `items`: submenus, separators, symbol icons in the menu's
// text colour and destructive items in red. An item's action runs when it is
// triggered.
void fillSidebarMenu(QMenu *menu, const QList<SidebarMenuItem> &items);

} // namespace kelvo
