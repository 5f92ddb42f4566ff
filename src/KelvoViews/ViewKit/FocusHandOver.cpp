#include "KelvoViews/ViewKit/FocusHandOver.h"

#include <QWidget>

namespace kelvo {

void setVisibleHandingOverFocus(QWidget *widget, bool visible, QWidget *taker)
{
    // The window's focus, also while a menu or popup of it has the keyboard
    // (a menu item that removes what opened the menu).
    if (!visible && taker) {
        if (QWidget *focus = widget->window()->focusWidget();
            focus && (focus == widget || widget->isAncestorOf(focus)))
            taker->setFocus(Qt::OtherFocusReason);
    }
    widget->setVisible(visible);
}

} // namespace kelvo
