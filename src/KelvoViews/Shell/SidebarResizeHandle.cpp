/*
 * Turns mouse events into sidebar widths: a press stores the pointer's x, moves send the distance
 * from it through SidebarResizeDrag into the settings, and the release clears both the x and the
 * drag's start.
 */
#include "KelvoViews/Shell/SidebarResizeHandle.h"

#include "KelvoState/Settings/AppSettings.h"

#include <QMouseEvent>

namespace kelvo {

SidebarResizeHandle::SidebarResizeHandle(AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setCursor(Qt::SizeHorCursor);
    setAccessibleName(tr("Resize sidebar"));
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressX = event->globalPosition().x();
    event->accept();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX || !(event->buttons() & Qt::LeftButton))
        return;
    const double translation = event->globalPosition().x() - *m_pressX;
    // A drag begins once the pointer has moved a point.
    if (!m_drag.isDragging() && std::abs(translation) < 1)
        return;
    m_settings.setSidebarWidth(m_drag.change(m_settings.sidebarWidth(), translation));
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressX.reset();
    m_drag.end();
}

void SidebarResizeHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends this event in place of the second press, so m_pressX is still empty from the first
    // release, and moving the pointer before the button goes up again drags nothing.
    m_settings.setSidebarWidth(SidebarResizeDrag::defaultWidth);
}

} // namespace kelvo
