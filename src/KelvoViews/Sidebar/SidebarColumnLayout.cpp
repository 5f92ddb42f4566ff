/*
 * Turns line heights into running tops once per change, so that a range query needs two binary
 * searches instead of a walk over the lines.
 */
#include "KelvoViews/Sidebar/SidebarColumnLayout.h"

#include <algorithm>

namespace kelvo {

void SidebarColumnLayout::setHeights(const QList<int> &heights)
{
    m_heights = heights;
    m_tops.resize(heights.size());
    int y = 0;
    // Heights 30 and 20 with spacing 5 and bottom margin 10 give tops 0 and 35 and a total of 65.
    for (qsizetype index = 0; index < heights.size(); ++index) {
        if (index > 0)
            y += m_spacing;
        m_tops[index] = y;
        y += heights[index];
    }
    m_total = heights.isEmpty() ? 0 : y + m_bottomMargin;
}

SidebarColumnLayout::Range SidebarColumnLayout::linesIn(int from, int to) const
{
    if (from >= to)
        return {};
    // The first line whose bottom lies below `from`, then the first line
    // that starts at or below `to`.
    qsizetype first = 0;
    qsizetype count = m_tops.size();
    while (count > 0) {
        const qsizetype step = count / 2;
        const qsizetype middle = first + step;
        if (m_tops[middle] + m_heights[middle] <= from) {
            first = middle + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    // With those lines, [30, 35) covers just the gap: first and last are both 1.
    const auto last = std::lower_bound(m_tops.cbegin() + first, m_tops.cend(), to) - m_tops.cbegin();
    return { first, std::max(first, qsizetype(last)) };
}

} // namespace kelvo
