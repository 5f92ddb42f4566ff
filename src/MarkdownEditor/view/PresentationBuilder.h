#pragma once

#include "MarkdownEditor/core/TextRange.h"
#include "MarkdownEditor/view/BlockPresentation.h"

#include <functional>
#include <optional>

namespace kelvo {

struct LineMap;
class EditorTheme;
class MarkdownDocument;

// Decides which lines are shown as blocks instead of text, and how: image
// and drawing embed lines as a picture block whose height fits the picture
// to the line width, table rows as rows at the table's measured widths and
// heights (the delimiter row collapsed), unless the caret is in the table,
// whose source is then shown. Nothing is a block in raw Markdown mode.
// Keeps no state; every call reads its inputs afresh. Main thread only.
namespace PresentationBuilder {

struct Inputs
{
    bool rawMode = false;
    const LineMap *lineMap = nullptr;
    const EditorTheme *theme = nullptr; // the fonts tables are measured and drawn in
    std::optional<TextRange> revealedTableGroup;
    qreal containerWidth = 600;
    const MarkdownDocument *document = nullptr; // resolves embed paths
    std::function<bool(const QString &path)> isDrawingAsset;
    bool canEditDrawing = false;
    bool canConvertDrawing = false;
    qreal bodySpacingBelow = 0; // the body text's line spacing plus paragraph spacing
};

inline constexpr qreal kFallbackBlockHeight = 96;
inline constexpr qreal kTableRowFallbackHeight = 28;

// The presentation of the line whose paragraph (terminator included) is
// paragraph, or none when it is laid out from its source.
std::optional<BlockPresentation> presentation(TextRange paragraph, const Inputs &inputs);

// Whether a line (its terminator included) holds the start, or the end, of
// a group of lines (a table, a code block), whose range may or may not
// include the group's last terminator.
bool startsGroup(TextRange line, TextRange group);
bool endsGroup(TextRange line, TextRange group);

// The height of an image or drawing block in a container of the given width:
// the picture at its shown size (BlockImageCache::shownSize), or narrowed to
// the line, plus 20 px, between 44 and 720 px; 96 px when there is no picture.
qreal blockHeight(const std::optional<QUrl> &fileUrl, qreal containerWidth);

} // namespace PresentationBuilder

} // namespace kelvo
