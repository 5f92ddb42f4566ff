/*
 * Turns a list of menu items into the entries of a QMenu, calling itself for nested lists, and
 * draws each icon in the colour chosen for its item.
 */
#include "KelvoViews/Sidebar/SidebarMenus.h"

#include "DesignSystem/DSSymbol.h"

#include <QMenu>

namespace kelvo {

namespace {

QIcon symbolIcon(const QString &symbol, const QColor &color, qreal devicePixelRatio)
{
    if (symbol.isEmpty())
        return {};
    return QIcon(DSSymbol::pixmap(symbol, 13, color, devicePixelRatio));
}

} // namespace

void fillSidebarMenu(QMenu *menu, const QList<SidebarMenuItem> &items)
{
    const QColor text = menu->palette().color(QPalette::Text);
    const qreal dpr = menu->devicePixelRatioF();
    for (const SidebarMenuItem &item : items) {
        // Tested first, so an item with children becomes a submenu and its own action is not
        // connected.
        if (!item.children.isEmpty()) {
            QMenu *submenu = menu->addMenu(symbolIcon(item.icon, text, dpr), item.title);
            fillSidebarMenu(submenu, item.children);
            continue;
        }
        if (item.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        const QColor color = item.destructive ? QColor(0xe0, 0x3e, 0x36) : text;
        QAction *action = menu->addAction(symbolIcon(item.icon, color, dpr), item.title);
        // Calling an empty function would throw, so an item without an action is shown disabled.
        if (item.action)
            QObject::connect(action, &QAction::triggered, menu, item.action);
        else
            action->setEnabled(false);
    }
}

} // namespace kelvo
