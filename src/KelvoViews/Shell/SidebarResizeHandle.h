#pragma once

#include "KelvoViews/Shell/SidebarResizeDrag.h"

#include <QWidget>

namespace kelvo {

class AppSettings;

// The transparent strip on the trailing edge of the floating sidebar that
// resizes it: dragging sets AppSettings's sidebarWidth on every move (the
// settings write it at once), a double-click sets the default 220. The
// pointer shows the left-right resize cursor over it. The translation is
// measured in global coordinates from where the drag started, so the
// sidebar follows the pointer even as the strip moves under it.
class SidebarResizeHandle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarResizeHandle)

public:
    static constexpr int width = 10;

    explicit SidebarResizeHandle(AppSettings &settings, QWidget *parent = nullptr);

    const SidebarResizeDrag &drag() const { return m_drag; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    AppSettings &m_settings;
    SidebarResizeDrag m_drag;
    // Where the button went down, globally; the drag starts 1 px away from it.
    std::optional<double> m_pressX;
};

} // namespace kelvo
