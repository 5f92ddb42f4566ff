#pragma once

#include <QPointer>
#include <QWidget>

namespace kelvo {

class AppSettings;
class SidebarResizeHandle;

// The floating sidebar's column: the sidebar view at AppSettings's
// sidebarWidth, inset by `margin` on all four sides, with the resize handle
// laid over its trailing edge (margin included) for the column's full height.
// The column is as wide as the width plus both margins and follows the
// setting at once. Without a sidebar view it draws the sidebar's empty panel.
class SidebarColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarColumn)

public:
    static constexpr int margin = 8;

    explicit SidebarColumn(AppSettings &settings, QWidget *parent = nullptr);

    // The column's width for a sidebar width: width + 2 × margin.
    static int columnWidth(double sidebarWidth);

    // Shows `sidebar` (taking ownership), or the empty panel for null; the
    // previous view is deleted.
    void setSidebar(QWidget *sidebar);
    QWidget *sidebar() const { return m_sidebar; }
    SidebarResizeHandle *handle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();

    AppSettings &m_settings;
    QPointer<QWidget> m_sidebar;
    SidebarResizeHandle *m_handle = nullptr; // owned as a child
};

} // namespace kelvo
