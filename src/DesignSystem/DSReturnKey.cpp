/*
 * Turns a plain Return or Enter key press into a button click.
 */
#include "DesignSystem/DSReturnKey.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace kelvo {

bool dsClickOnReturn(QAbstractButton *button, QKeyEvent *event)
{
    // The keypad's Enter arrives with KeypadModifier set, so that bit is ignored.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        || (event->modifiers() & ~Qt::KeypadModifier))
        return false;
    button->click();
    event->accept();
    return true;
}

} // namespace kelvo
