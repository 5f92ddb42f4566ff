/*
 * Forwards each edit, selection move and mode switch of one editor to three helpers, built on
 * first use over this model, and keeps text, selection and attributes in step between them. An
 * edit marks the line map stale, changes text and attributes, lets the helpers adjust, and only
 * then refreshes reveal and styling. Selection moves style the markup near the caret before the
 * selection policy reads it.
 */
#include "MarkdownEditor/core/EditorTextModel.h"

#include "MarkdownEditor/core/MainThread.h"
#include "MarkdownEditor/core/RestyleEngine.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/core/SelectionPolicy.h"

namespace kelvo {

EditorTextModel::EditorTextModel(EditorTheme theme, QObject *parent)
    : QObject(parent)
    , m_theme(std::move(theme))
    , m_typingAttributes(m_theme.bodyAttributes())
{
    m_attributes.onChanged = [this](TextRange range) { Q_EMIT attributesChanged(range); };
}

// Defined here because the unique_ptr members need the complete helper types, which the header
// only forward-declares.
EditorTextModel::~EditorTextModel() = default;

RestyleEngine &EditorTextModel::restyler()
{
    if (!m_restyler)
        m_restyler = std::make_unique<RestyleEngine>(*this);
    return *m_restyler;
}

RevealController &EditorTextModel::reveal()
{
    if (!m_reveal)
        m_reveal = std::make_unique<RevealController>(*this);
    return *m_reveal;
}

SelectionPolicy &EditorTextModel::selectionPolicy()
{
    if (!m_selectionPolicy)
        m_selectionPolicy = std::make_unique<SelectionPolicy>(*this);
    return *m_selectionPolicy;
}

std::shared_ptr<const LineMap> EditorTextModel::lineMap()
{
    return restyler().lineMap();
}

void EditorTextModel::setRawMode(bool raw)
{
    if (raw == m_rawMode)
        return;
    // Stored before the restyle, so that isRawMode() already gives the new mode while it runs.
    m_rawMode = raw;
    restyler().restyle();
}

void EditorTextModel::setText(const QString &text)
{
    Q_ASSERT(isMainThread());
    restyler().textReset();
    reveal().reset();
    m_text = text;
    // Cuts the old selection to the new text: {10, 5} becomes {10, 2} when the text is now 12
    // long.
    m_selection = m_selection.intersected({ 0, length() });
    m_attributes = AttributeStore(length(), m_typingAttributes);
    // The new store was made without the constructor's callback. It must be connected before the
    // restyle below, or those changes would not reach attributesChanged.
    m_attributes.onChanged = [this](TextRange range) { Q_EMIT attributesChanged(range); };
    restyler().restyle();
    reveal().update();
}

void EditorTextModel::willChangeText()
{
    restyler().markLineMapStale();
}

void EditorTextModel::replaceText(TextRange range, const QString &replacement)
{
    Q_ASSERT(isMainThread());
    range = range.intersected({ 0, length() });
    restyler().markLineMapStale();
    m_text.replace(range.location, range.length, replacement);
    m_attributes.replaceText(range, int(replacement.size()), m_typingAttributes);
    restyler().textReplaced(range, int(replacement.size()));
    reveal().textReplaced(range, int(replacement.size()));
    // The selection follows the text as it does in the editor.
    const auto moved = [&](int offset) {
        // With {5, 3} replaced by one character, offset 5 stays, 6 and 8 both become 6. Text
        // inserted at a bare caret leaves the caret before it until the editor reports its new
        // selection.
        if (offset <= range.location)
            return offset;
        if (offset >= range.end())
            return offset - range.length + int(replacement.size());
        return range.location + int(replacement.size());
    };
    const int start = moved(m_selection.location);
    m_selection = { start, std::max(0, moved(m_selection.end()) - start) };
}

void EditorTextModel::textDidChange()
{
    // What is revealed follows the new text first: the restyle leaves out
    // the hidden markup that meets it, and restyles what it shows or hides
    // now.
    const std::vector<TextRange> revealChanged = reveal().refresh();
    restyler().restyleAfterEdit(revealChanged);
    if (!revealChanged.empty())
        reveal().scrollToSelection();
}

void EditorTextModel::selectionDidChange(TextRange selection, CaretMove move)
{
    m_selection = selection.intersected({ 0, length() });
    // A start past the end becomes a caret at the end: {20, 3} in a text of 12 gives {12, 0}.
    if (selection.location > length())
        m_selection = { length(), 0 };
    styleAroundSelection();
    // The policy may move the selection through the host, which reports back here before
    // returning. This method can thus be re-entered, and the reveal update comes last to see the
    // final selection.
    selectionPolicy().adjustSelection(move);
    reveal().update();
}

bool EditorTextModel::deleteBackward()
{
    styleAroundSelection();
    return selectionPolicy().handleDeleteBackward();
}

bool EditorTextModel::deleteForward()
{
    styleAroundSelection();
    return selectionPolicy().handleDeleteForward();
}

// Covers one character on either side: a caret at 5 asks for {4, 2}. The range is not clamped, so
// at offset 0 it starts at -1.
void EditorTextModel::styleAroundSelection()
{
    // The caret rules read the markup around the selection: it must be
    // styled, even where a long text is not styled yet.
    restyler().ensureStyled({ m_selection.location - 1, m_selection.length + 2 });
}

} // namespace kelvo
