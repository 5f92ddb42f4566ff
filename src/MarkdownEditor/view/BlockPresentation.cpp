/*
 * Draws a block by handing the painter to whichever view the variant holds; a collapsed line
 * matches no branch, so nothing is painted for it.
 */
#include "MarkdownEditor/view/BlockPresentation.h"

namespace kelvo {

void BlockPresentation::paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const
{
    if (const TableRowView *row = tableRow())
        row->paint(painter, rect, appearance);
    else if (const ImageBlockView *picture = image())
        picture->paint(painter, rect, appearance);
    else if (const DrawingBlockView *sketch = drawing())
        sketch->paint(painter, rect, appearance);
}

} // namespace kelvo
