#pragma once

#include <optional>

namespace kelvo {

// The sidebar resize gesture without pixels: the width a drag of the resize
// handle gives, and the width a double-click restores.
//
// The start width is taken once, at the first change of a drag, from the
// width stored then; every change gives start + the horizontal translation
// since the drag began, clamped to minimumWidth...maximumWidth. So the column
// follows the pointer exactly, and moving back past the start narrows it
// again. end() forgets the start; the next drag takes the width stored then.
class SidebarResizeDrag
{
public:
    static constexpr double minimumWidth = 200;
    static constexpr double maximumWidth = 420;
    static constexpr double defaultWidth = 220;

    // The width for one change of the drag; `storedWidth` is the width the
    // settings hold at this moment.
    double change(double storedWidth, double translation);
    void end() { m_startWidth.reset(); }

    bool isDragging() const { return m_startWidth.has_value(); }
    const std::optional<double> &startWidth() const { return m_startWidth; }

    // A width of minimumWidth or less becomes minimumWidth, then one above
    // maximumWidth becomes maximumWidth.
    static double clamp(double width);

private:
    std::optional<double> m_startWidth;
};

} // namespace kelvo
