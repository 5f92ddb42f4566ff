/*
 * Chooses between a block and the source text for one paragraph, and works out the block's view
 * and height. presentation() looks up the line's kind in the line map, then passes table rows to
 * tableRow() and drawing lines to embed(); other kinds give no block. tableRow() fits the columns
 * of the whole table to the container, so its rows agree on their widths, while embed() resolves
 * the path and gets its height from blockHeight().
 */
#include "MarkdownEditor/view/PresentationBuilder.h"

#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/BlockImageCache.h"
#include "MarkdownEditor/view/LayoutFragment.h"

namespace kelvo::PresentationBuilder {

namespace {

BlockPresentation tableRow(TextRange paragraph, const LineMap::TableRow &row, const LineMap &map,
    qreal containerWidth, const EditorTheme *theme)
{
    BlockPresentation presentation;
    if (row.rowKind == LineMap::TableRowKind::Separator) {
        // The dashes between the header and the body take no room.
        presentation.view = BlockPresentation::Collapsed {};
        return presentation;
    }
    const TableInfo *info = map.table(row.groupRange.location);
    // Stays in force when the map has no table for this row. The widths are then empty too, and
    // TableRowView paints nothing for empty widths.
    presentation.height = kTableRowFallbackHeight;
    QList<qreal> widths;
    const bool isHeader = row.rowKind == LineMap::TableRowKind::Header;
    if (info) {
        // The table fits the editor's width, not a fixed one: in a narrow
        // window its cells wrap, in a wide one they spread out.
        const TableLayout::Measured &measured = info->measured(theme);
        const qreal budget = std::max<qreal>(containerWidth - 2 * kLineFragmentPadding, 0);
        widths = TableLayout::fitToWidth(measured.naturalWidths, measured.minimumWidths, budget);
        // The table's own row heights go with its measured column widths. Once fitting has changed
        // a width, cells may wrap elsewhere, so this row is measured again at the fitted widths.
        presentation.height = widths == measured.columnWidths
            ? info->rowHeight(paragraph.location, theme).value_or(kTableRowFallbackHeight)
            : TableLayout::rowHeight(row.cells, isHeader, widths, theme);
    }
    presentation.view = TableRowView(row.cells, widths, theme ? theme->tableCellFont(isHeader) : QFont(), isHeader,
        startsGroup(paragraph, row.groupRange), endsGroup(paragraph, row.groupRange));
    return presentation;
}

BlockPresentation embed(const LineMap::Drawing &drawing, const Inputs &inputs)
{
    std::optional<QUrl> url;
    if (inputs.document) {
        const QUrl resolved = inputs.document->resolvedUrl(drawing.path);
        if (resolved.isValid())
            url = resolved;
    }
    BlockPresentation presentation;
    presentation.height = blockHeight(url, inputs.containerWidth);
    presentation.spacingBelow = inputs.bodySpacingBelow;
    presentation.embedPath = drawing.path;
    // Tested for being set first, since calling an empty std::function throws.
    if (inputs.isDrawingAsset && inputs.isDrawingAsset(drawing.path))
        presentation.view
            = DrawingBlockView(url.value_or(QUrl()), inputs.canEditDrawing, inputs.canConvertDrawing);
    else
        presentation.view = ImageBlockView(url.value_or(QUrl()));
    return presentation;
}

} // namespace

std::optional<BlockPresentation> presentation(TextRange paragraph, const Inputs &inputs)
{
    if (inputs.rawMode || !inputs.lineMap)
        return std::nullopt;
    const LineMap::Line *line = inputs.lineMap->line(paragraph.location);
    if (!line)
        return std::nullopt;
    if (const auto *row = std::get_if<LineMap::TableRow>(&line->kind)) {
        // With the caret in the table, all of its rows show their source.
        if (inputs.revealedTableGroup && paragraph.meets(*inputs.revealedTableGroup))
            return std::nullopt;
        return tableRow(paragraph, *row, *inputs.lineMap, inputs.containerWidth, inputs.theme);
    }
    if (const auto *drawing = std::get_if<LineMap::Drawing>(&line->kind))
        return embed(*drawing, inputs);
    return std::nullopt;
}

bool startsGroup(TextRange line, TextRange group)
{
    // An empty line counts as one character long, so a group that starts at 10 is found on an
    // empty line at 10: the bound is max(10, 11).
    return line.location <= group.location && group.location < std::max(line.end(), line.location + 1);
}

bool endsGroup(TextRange line, TextRange group)
{
    return group.end() > line.location && group.end() <= line.end();
}

qreal blockHeight(const std::optional<QUrl> &fileUrl, qreal containerWidth)
{
    if (!fileUrl)
        return kFallbackBlockHeight;
    const std::optional<QSizeF> size = BlockImageCache::shownSize(*fileUrl);
    // An empty size has no proportions to scale by, and a zero width would be divided by below.
    if (!size || size->width() <= 0 || size->height() <= 0)
        return kFallbackBlockHeight;
    const qreal w = size->width();
    const qreal h = size->height();
    const qreal available = containerWidth - 20;
    // Pictures are narrowed, not enlarged. A 1200 x 600 picture in a 620 px container is shown 600
    // wide and gives 600 * 600 / 1200 + 20 = 320. Containers under 120 px count as having 100 px
    // of room.
    const qreal shownWidth = std::min(w, std::max<qreal>(available, 100));
    const qreal height = shownWidth * h / w + 20;
    return std::clamp<qreal>(height, 44, 720);
}

} // namespace kelvo::PresentationBuilder
