/*
 * Stores the text geometry the layout hands to a line's fragment, and turns the container's width
 * function into a number fit for drawing.
 */
#include "MarkdownEditor/view/LayoutFragment.h"

namespace kelvo {

LayoutFragment::~LayoutFragment() = default;

void LayoutFragment::setLineGeometry(
    std::optional<QRectF> firstLine, std::optional<QRectF> lastLine, qreal height)
{
    m_firstLine = firstLine;
    m_lastLine = lastLine;
    m_height = height;
}

qreal LayoutFragment::widthOf(const ContainerWidth &width)
{
    return width ? std::max<qreal>(0, width()) : 600;
}

} // namespace kelvo
