#include "MarkdownEditor/core/SelectionPolicy.h"

#include "MarkdownEditor/core/EditorHost.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/LineMapBuilder.h"

#include <utility>

namespace kelvo {

namespace {

constexpr int kBlockLineRounds = 10;

bool isBlockLine(const LineMap::Line *line)
{
    return line
        && (std::holds_alternative<LineMap::Drawing>(line->kind)
            || std::holds_alternative<LineMap::ThematicBreak>(line->kind));
}

// Deletes through the editor's undoable path; the caret goes to `caret`
// whether or not the editor allowed the change.
void deleteRange(EditorHost &host, TextRange range, int caret)
{
    host.replaceText(range, QString());
    host.setSelectedRange({ caret, 0 });
}

} // namespace

SelectionPolicy::SelectionPolicy(EditorTextModel &model)
    : m_model(model)
{ }

void SelectionPolicy::adjustSelection()
{
    EditorHost *host = m_model.host();
    if (!host || m_model.isRawMode() || m_isAdjustingSelection)
        return;
    m_isAdjustingSelection = true;
    const TextRange selection = m_model.selection();
    if (selection.length != 0) {
        m_lastCaretLocation = selection.location;
        m_isAdjustingSelection = false;
        return;
    }
    if (std::exchange(m_keptCaret, -1) == selection.location) {
        m_lastCaretLocation = selection.location;
        m_isAdjustingSelection = false;
        return;
    }
    const QString &text = m_model.text();
    int caret = std::min(selection.location, m_model.length());
    const bool backward = caret < m_lastCaretLocation;
    const std::shared_ptr<const LineMap> map = m_model.lineMap();

    for (int round = 0; round < kBlockLineRounds; ++round) {
        const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text, caret);
        if (paragraph.isEmpty() || !isBlockLine(map->line(paragraph.location)) || caret >= paragraph.end())
            break;
        caret = backward ? std::max(paragraph.location - 1, 0) : paragraph.end();
    }

    const AttributeStore &store = m_model.attributes();
    if (caret >= 1 && caret < store.length()) {
        TextRange concealed;
        if (store.attributeAt(TextAttributes::Concealed, caret - 1, &concealed, { 0, store.length() })
            && concealed.location < caret && caret < concealed.end())
            caret = backward ? concealed.location : concealed.end();
    }

    const int final = std::min(m_model.length(), caret);
    if (final != selection.location)
        host->setSelectedRange({ final, 0 });
    m_lastCaretLocation = final;
    m_isAdjustingSelection = false;
}

bool SelectionPolicy::handleDeleteBackward()
{
    EditorHost *host = m_model.host();
    const TextRange selection = m_model.selection();
    if (!host || m_model.isRawMode() || selection.length != 0 || selection.location == 0)
        return false;
    const QString &text = m_model.text();
    const int caret = std::min(selection.location, m_model.length());
    const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text, caret);
    const std::shared_ptr<const LineMap> map = m_model.lineMap();

    if (caret == paragraph.location && paragraph.location >= 1) {
        const TextRange before = LineMapBuilder::paragraphRangeAt(text, caret - 1);
        if (isBlockLine(map->line(before.location))) {
            deleteRange(*host, before, before.location);
            return true;
        }
    }

    const AttributeStore &store = m_model.attributes();
    if (store.length() < caret)
        return false;
    TextRange concealed;
    if (!store.attributeAt(TextAttributes::Concealed, caret - 1, &concealed, { 0, store.length() }))
        return false;

    const LineMap::Line *line = map->line(paragraph.location);
    if (line && std::holds_alternative<LineMap::TaskBlock>(line->kind)
        && paragraph.location < concealed.location) {
        if (std::min(paragraph.end(), paragraph.location + 6) >= concealed.location)
            deleteRange(*host, paragraph, paragraph.location);
        else
            deleteRange(*host, { concealed.location - 1, 1 }, concealed.location - 1);
        return true;
    }
    deleteRange(*host, { concealed.location, caret - concealed.location }, concealed.location);
    return true;
}

} // namespace kelvo
