/*
 * Computes each width from the drag's remembered start, so clamping loses nothing: from 220, a
 * translation of 250 gives 420, and going back to 100 gives 320.
 */
#include "KelvoViews/Shell/SidebarResizeDrag.h"

namespace kelvo {

double SidebarResizeDrag::change(double storedWidth, double translation)
{
    if (!m_startWidth)
        m_startWidth = storedWidth;
    return clamp(*m_startWidth + translation);
}

double SidebarResizeDrag::clamp(double width)
{
    if (width <= minimumWidth)
        width = minimumWidth;
    if (width > maximumWidth)
        width = maximumWidth;
    return width;
}

} // namespace kelvo
