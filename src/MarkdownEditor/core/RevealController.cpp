/*
 * Works out from the caret and the current line map which source ranges stand revealed, and turns
 * a change of them into a list of ranges to restyle. refresh() computes the new set, compares it
 * with the stored one and swaps it in; update() passes the result to the restyler and then
 * scrolls. textReplaced() has to run before the refresh() that follows an edit, so that the stored
 * ranges are already in offsets of the new text when they are compared and returned.
 */
#include "MarkdownEditor/core/RevealController.h"

#include "MarkdownEditor/core/EditorHost.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/RestyleEngine.h"

namespace kelvo {

namespace {

// The line the caret stands on. At the very end of a text whose last line
// has no line break, that is the last line, although no line's range holds
// the offset.
const LineMap::Line *lineHoldingCaret(const LineMap &map, const QString &text, int caret)
{
    if (const LineMap::Line *line = map.line(caret))
        return line;
    // Both lengths must match the caret, so a map built for a text of another length yields no
    // line here.
    if (map.lines.empty() || caret < 1 || caret != map.sourceLength || caret != text.size())
        return nullptr;
    const QChar last = text[caret - 1];
    // After a final break the caret stands on a new empty line, not on the last mapped one.
    if (last == u'\n' || last == u'\r' || last == QChar::ParagraphSeparator)
        return nullptr;
    return &map.lines.back();
}

} // namespace

RevealController::RevealController(EditorTextModel &model)
    : m_model(model)
{ }

bool RevealController::isRevealed(TextRange range) const
{
    // The table group is stored apart and is not consulted here.
    for (const TextRange revealed : m_revealedRanges) {
        if (range.meets(revealed))
            return true;
    }
    return false;
}

void RevealController::update()
{
    const std::vector<TextRange> changed = refresh();
    if (changed.empty())
        return;
    m_model.restyler().restyleRevealed(changed);
    scrollToSelection();
}

void RevealController::scrollToSelection()
{
    if (EditorHost *host = m_model.host())
        host->scrollRangeToVisible(m_model.selection());
}

void RevealController::reset()
{
    m_revealedTableGroup.reset();
    m_revealedRanges.clear();
}

void RevealController::textReplaced(TextRange range, int insertedLength)
{
    const auto moved = [&](TextRange revealed) {
        const auto offset = [&](int at, bool isEnd) {
            if (at < range.location || (!isEnd && at == range.location))
                return at;
            if (at >= range.end())
                return at - range.length + insertedLength;
            // An edge inside the replaced text snaps outwards, so the range covers the whole
            // insertion. Text inserted right at either edge is taken in too: { 4, 6 } becomes { 4,
            // 8 } when two characters go in at 4 or at 10.
            return isEnd ? range.location + insertedLength : range.location;
        };
        const int start = offset(revealed.location, false);
        return TextRange { start, std::max(0, offset(revealed.end(), true) - start) };
    };
    if (m_revealedTableGroup)
        m_revealedTableGroup = moved(*m_revealedTableGroup);
    for (TextRange &revealed : m_revealedRanges)
        revealed = moved(revealed);
}

std::vector<TextRange> RevealController::refresh()
{
    if (m_model.isRawMode())
        return {};
    const int caret = std::min(m_model.selection().location, m_model.length());
    // Held for the whole method, since the line pointers below point into this map.
    const std::shared_ptr<const LineMap> map = m_model.restyler().lineMap();

    std::optional<TextRange> group;
    std::vector<TextRange> ranges;
    if (const LineMap::Line *line = lineHoldingCaret(*map, m_model.text(), caret)) {
        if (const auto *row = std::get_if<LineMap::TableRow>(&line->kind))
            group = row->groupRange;
        std::optional<TextRange> block;
        if (const auto *fence = std::get_if<LineMap::CodeFence>(&line->kind))
            block = fence->blockRange;
        else if (const auto *code = std::get_if<LineMap::CodeLine>(&line->kind))
            block = code->blockRange;
        if (block) {
            // The fence lines of that block, found from the first line it meets.
            int index = map->lineIndex(block->location);
            for (; index >= 0 && index < int(map->lines.size()); ++index) {
                const LineMap::Line &candidate = map->lines[std::size_t(index)];
                if (candidate.paragraphRange.location >= block->end())
                    break;
                if (std::holds_alternative<LineMap::CodeFence>(candidate.kind)
                    && candidate.paragraphRange.meets(*block))
                    ranges.push_back(candidate.paragraphRange);
            }
        }
    }
    for (const TextRange link : map->linkRanges) {
        // Strictly inside: for a link { 10, 5 } carets 11 to 14 reveal it, 10 and 15 do not.
        if (link.location < caret && caret < link.end()) {
            ranges.push_back(link);
            break;
        }
    }

    if (group == m_revealedTableGroup && ranges == m_revealedRanges)
        return {};
    std::vector<TextRange> restyle;
    if (m_revealedTableGroup)
        restyle.push_back(*m_revealedTableGroup);
    if (group)
        restyle.push_back(*group);
    // Old ranges need hiding again, new ones showing. A range may be listed twice, as when the
    // caret goes from one link to another within the same table.
    restyle.insert(restyle.end(), m_revealedRanges.begin(), m_revealedRanges.end());
    restyle.insert(restyle.end(), ranges.begin(), ranges.end());
    m_revealedTableGroup = group;
    m_revealedRanges = std::move(ranges);
    return restyle;
}

} // namespace kelvo
