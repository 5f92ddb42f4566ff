#pragma once

#include <QKeySequence>

namespace kelvo {

// The fixed keyboard shortcuts of the main window's commands. The menus bind
// them and the toolbar quotes them in its help texts, in the desktop's own
// shortcut text ("Ctrl+Alt+S").
//
// Command is Ctrl, Option is Alt and Control is Meta, except where a desktop
// commonly keeps the mapped combination for itself:
// - New List: Ctrl+Alt+L locks the screen on several desktops, so the list
//   takes Ctrl+Alt+Shift+L.
// - Toggle Sidebar: Meta combinations belong to the window manager on most
//   desktops, so Meta+Ctrl+S becomes Ctrl+Alt+S.
// The quick-capture shortcut is the user's setting
// (AppSettings::quickCaptureShortcut), not one of these.
namespace ShellShortcuts {
QKeySequence newTask(); // Ctrl+N
QKeySequence newNote(); // Ctrl+Alt+N
QKeySequence newList(); // Ctrl+Alt+Shift+L
QKeySequence save(); // Ctrl+S
QKeySequence toggleSidebar(); // Ctrl+Alt+S
QKeySequence searchAndCommands(); // Ctrl+K
QKeySequence bold(); // Ctrl+B
QKeySequence italic(); // Ctrl+I
QKeySequence checklist(); // Ctrl+Shift+L
QKeySequence promoteToTask(); // Ctrl+Shift+T
QKeySequence rawMarkdown(); // Ctrl+Shift+M
QKeySequence settings(); // Ctrl+,
QKeySequence quit(); // Ctrl+Q

// `shortcut` as the desktop writes it, for help texts.
QString text(const QKeySequence &shortcut);
} // namespace ShellShortcuts

} // namespace kelvo
