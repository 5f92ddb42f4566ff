/*
 * Returns a fixed key combination for each main-window command, and turns a combination into
 * display text. The functions keep no state, so a caller gets the same sequence on each call.
 */
#include "KelvoState/Common/ShellShortcuts.h"

namespace kelvo::ShellShortcuts {

QKeySequence newTask()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_N);
}

QKeySequence newNote()
{
    return QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_N);
}

QKeySequence newList()
{
    // Differs from checklist() only by Alt, so dropping that modifier would make the two collide.
    return QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::Key_L);
}

QKeySequence save()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_S);
}

QKeySequence toggleSidebar()
{
    // Shares its key with save(); Alt is what separates them.
    return QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_S);
}

QKeySequence searchAndCommands()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_K);
}

QKeySequence bold()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_B);
}

QKeySequence italic()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_I);
}

QKeySequence checklist()
{
    return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_L);
}

QKeySequence promoteToTask()
{
    return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_T);
}

QKeySequence rawMarkdown()
{
    return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_M);
}

QKeySequence settings()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_Comma);
}

QKeySequence quit()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_Q);
}

QString text(const QKeySequence &shortcut)
{
    // NativeText follows the platform and the translation, so the result suits display, not
    // storing or comparing.
    return shortcut.toString(QKeySequence::NativeText);
}

} // namespace kelvo::ShellShortcuts
