#include "DesignSystem/DSFocusReturn.h"

#include <QApplication>
#include <QWindow>

namespace kelvo {

namespace {
bool canTakeFocus(const QWidget *widget, const QWidget *window)
{
    return widget && widget->window() == window && widget->isVisible() && widget->isEnabled();
}
} // namespace

DSFocusReturn::DSFocusReturn(QWidget *fallback)
    : m_window(QApplication::activeWindow())
    , m_focus(QApplication::focusWidget())
    , m_fallback(fallback)
{
    if (!m_window && fallback)
        m_window = fallback->window();
    if (m_window)
        m_windowFocus = m_window->focusWidget();
}

void DSFocusReturn::restore() const
{
    QWidget *window = m_window;
    if (!window || !window->isVisible())
        return;
    // The window may still count as active while the desktop's focus is on
    // the surface that just closed.
    if (QApplication::activeWindow() != window || QGuiApplication::focusWindow() != window->windowHandle())
        window->activateWindow();
    // The window's own code gave the focus to another widget while the
    // surface was open (a field enabled again when a request ended): that
    // widget keeps it.
    QWidget *moved = window->focusWidget();
    if (moved && moved != m_windowFocus && moved != m_focus && canTakeFocus(moved, window))
        moved->setFocus(Qt::ActiveWindowFocusReason);
    else if (canTakeFocus(m_focus, window))
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
    else if (canTakeFocus(m_fallback, window))
        m_fallback->setFocus(Qt::ActiveWindowFocusReason);
    else if (!window->focusWidget())
        window->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace kelvo
