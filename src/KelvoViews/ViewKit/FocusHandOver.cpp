#include "KelvoViews/ViewKit/FocusHandOver.h"

#include <QWidget>

namespace kelvo {

void setVisibleHandingOverFocus(QWidget *widget, bool visible, QWidget *taker)
{
    // The window's focus, also while a menu of it has the keyboard (a menu
    // item that removes what opened the menu).
    if (!visible && taker && holdsWindowFocus(widget))
        taker->setFocus(Qt::OtherFocusReason);
    widget->setVisible(visible);
}

bool holdsWindowFocus(const QWidget *widget)
{
    const QWidget *focus = widget->window()->focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace kelvo
