#include "KelvoViews/ViewKit/WidgetRetirement.h"

#include "KelvoViews/ViewKit/FocusHandOver.h"

#include <QLayout>
#include <QWidget>

namespace kelvo {

namespace {

// Takes `widget` out of `layout` or out of the layout within it that holds
// it; true when it was found.
bool takeOutOf(QLayout &layout, const QWidget *widget)
{
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem *item = layout.itemAt(index);
        if (item->widget() == widget) {
            delete layout.takeAt(index);
            layout.invalidate();
            return true;
        }
        if (QLayout *inner = item->layout(); inner && takeOutOf(*inner, widget))
            return true;
    }
    return false;
}

} // namespace

void retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    if (holdsWindowFocus(widget))
        widget->window()->focusWidget()->clearFocus();
    widget->hide();
    widget->setEnabled(false);
    if (QWidget *parent = widget->parentWidget(); parent && parent->layout())
        takeOutOf(*parent->layout(), widget);
    widget->deleteLater();
}

} // namespace kelvo
