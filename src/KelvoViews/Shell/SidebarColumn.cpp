/*
 * Places the sidebar view and the resize handle by hand, without a Qt layout: construction, a
 * replaced view, a resize and a changed width setting all end in layoutChildren(), which computes
 * both geometries anew from the setting.
 */
#include "KelvoViews/Shell/SidebarColumn.h"

#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/EmptySidebarPanel.h"
#include "KelvoViews/Shell/SidebarResizeHandle.h"

#include <cmath>

namespace kelvo {

SidebarColumn::SidebarColumn(AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_handle(new SidebarResizeHandle(settings, this))
{
    connect(&m_settings, &AppSettings::sidebarWidthChanged, this, &SidebarColumn::layoutChildren);
    setSidebar(nullptr);
}

int SidebarColumn::columnWidth(double sidebarWidth)
{
    return int(std::lround(sidebarWidth)) + 2 * margin;
}

void SidebarColumn::setSidebar(QWidget *sidebar)
{
    delete m_sidebar;
    m_sidebar = sidebar ? sidebar : new EmptySidebarPanel;
    m_sidebar->setParent(this);
    m_sidebar->show();
    // A child given a new parent is stacked above its siblings, so without this the new view would
    // cover the handle and take its mouse presses.
    m_handle->raise();
    layoutChildren();
}

void SidebarColumn::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void SidebarColumn::layoutChildren()
{
    const int width = columnWidth(m_settings.sidebarWidth());
    if (m_sidebar)
        m_sidebar->setGeometry(margin, margin, width - 2 * margin, std::max(0, height() - 2 * margin));
    m_handle->setGeometry(width - SidebarResizeHandle::width, 0, SidebarResizeHandle::width, height());
}

} // namespace kelvo
