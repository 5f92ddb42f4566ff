#pragma once

#include "MarkdownEditor/view/DrawingBlockView.h"
#include "MarkdownEditor/view/ImageBlockView.h"
#include "MarkdownEditor/view/TableRowView.h"

#include <variant>

namespace kelvo {

// How a line that is not shown as text is shown instead: a table row, an
// image or a drawing as a block of a fixed height across the line, or (the
// delimiter row of a table) nothing at all. The line's source stays in the
// text; only its display differs.
struct BlockPresentation
{
    struct Collapsed
    {
    };
    using View = std::variant<Collapsed, TableRowView, ImageBlockView, DrawingBlockView>;

    View view;
    qreal height = 0; // of the block itself
    qreal spacingBelow = 0; // the body text's line and paragraph spacing, for embeds
    QString embedPath; // as written in the embed line; drawings act on it

    bool isCollapsed() const { return std::holds_alternative<Collapsed>(view); }
    const TableRowView *tableRow() const { return std::get_if<TableRowView>(&view); }
    const ImageBlockView *image() const { return std::get_if<ImageBlockView>(&view); }
    const DrawingBlockView *drawing() const { return std::get_if<DrawingBlockView>(&view); }

    void paint(QPainter *painter, const QRectF &rect, const DSAppearance &appearance) const;
};

} // namespace kelvo
