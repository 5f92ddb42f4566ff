#pragma once

#include <QPointer>
#include <QWidget>

namespace kelvo {

// Gives the keyboard back when a dialog, sheet or popover closes: the window
// that was active when it opened becomes the active window again, and the
// widget that had the keyboard focus there gets it back.
//
// A window manager usually activates the parent window again, but not every
// one does (and nothing does without one); and a widget that went away while
// the surface was open (the row of a task just deleted) leaves its window
// with no focus at all. Either way the window's shortcuts did nothing until
// the user clicked somewhere. When the focused widget is gone, or hidden, or
// disabled, the `fallback` given at construction takes the focus (when it
// is still there), else the window itself, so its shortcuts work at once.
//
// A plain value: copy it, keep it beside the surface, call restore() once
// the surface is hidden. Main thread only.
class DSFocusReturn final
{
public:
    // Remembers the focus as it is now. `fallback` (may be null) is where the
    // focus goes when the remembered widget cannot take it back; its window
    // is also the one to activate when no window was active.
    explicit DSFocusReturn(QWidget *fallback = nullptr);

    // Activates the remembered window and gives the focus back, unless the
    // window's own code moved its focus to another widget meanwhile (that
    // widget then keeps it). Does nothing when that window is gone or
    // hidden.
    void restore() const;

    QWidget *window() const { return m_window; }
    QWidget *focus() const { return m_focus; }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_fallback;
    // The window's focus widget when the surface opened: one it has instead
    // when the surface closes was given the focus meanwhile, and keeps it.
    QPointer<QWidget> m_windowFocus;
};

} // namespace kelvo
