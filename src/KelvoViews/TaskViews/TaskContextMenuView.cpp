/*
 * Builds a desktop menu from a TaskContextMenu and shows it. exec makes a temporary menu, populate
 * reads the items once for the current calendar, and addItems turns them into actions, calling
 * itself for submenus. A chosen action goes back to the same TaskContextMenu, whose run carries it
 * out, so that object has to stay alive as long as the actions can fire.
 */
#include "KelvoViews/TaskViews/TaskContextMenuView.h"

#include "DesignSystem/DSSymbol.h"
#include "KelvoState/TaskViews/TaskContextMenu.h"
#include "PersistenceKit/Calendar.h"

#include <QMenu>

namespace kelvo {

namespace {

constexpr qreal iconPoints = 13;

// Adds the list to the menu in order. `items` is passed down unchanged through each level, so
// actions in a submenu also run on the one top-level value.
void addItems(QMenu &menu, const TaskContextMenu &items, const QList<TaskContextMenu::Item> &list)
{
    using Kind = TaskContextMenu::Item::Kind;
    for (const TaskContextMenu::Item &item : list) {
        switch (item.kind) {
        case Kind::separator:
            menu.addSeparator();
            break;
        case Kind::heading: {
            // A heading over its group: shown, never chosen.
            QAction *heading = menu.addAction(item.text);
            heading->setEnabled(false);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            break;
        }
        case Kind::submenu: {
            // A submenu with nothing to choose ("Move Task to…" without
            // lists) is shown but cannot be opened.
            QMenu *submenu = menu.addMenu(item.text);
            submenu->menuAction()->setEnabled(!item.children.isEmpty());
            addItems(*submenu, items, item.children);
            break;
        }
        case Kind::action: {
            QAction *action = menu.addAction(item.text);
            if (!item.symbol.isEmpty()) {
                const QColor tint = item.destructive ? QColor(0xd9, 0x3b, 0x30)
                                                     : menu.palette().color(QPalette::Active, QPalette::WindowText);
                action->setIcon(QIcon(DSSymbol::pixmap(item.symbol, iconPoints, tint, menu.devicePixelRatioF())));
            }
            // The item is copied because the list it comes from is gone once populate returns;
            // `items` is captured by reference and must still exist when the action fires.
            QObject::connect(action, &QAction::triggered, &menu, [&items, item] { items.run(item); });
            break;
        }
        }
    }
}

} // namespace

void TaskContextMenuView::populate(QMenu &menu, const TaskContextMenu &items)
{
    addItems(menu, items, items.items(Calendar::current()));
}

void TaskContextMenuView::exec(const TaskContextMenu &items, const QPoint &globalPos, QWidget *parent)
{
    // The menu lives on the stack: exec blocks until it closes, so the caller's `items` outlasts
    // its actions.
    QMenu menu(parent);
    populate(menu, items);
    menu.exec(globalPos);
}

} // namespace kelvo
