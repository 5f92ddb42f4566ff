#include "MarkdownEditor/core/SelectionPolicy.h"

#include "MarkdownEditor/core/EditorHost.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/LineMapBuilder.h"

#include <QtCore/QTextBoundaryFinder>
#include <utility>

namespace kelvo {

namespace {

// A caret passes at most ten block lines in a row (it may stop on the
// eleventh), and the hidden edges of the lines around them.
constexpr int kBlockLineRounds = 10;
constexpr int kRounds = kBlockLineRounds + 4;

bool isBlockLine(const LineMap::Line *line)
{
    return line
        && (std::holds_alternative<LineMap::Drawing>(line->kind)
            || std::holds_alternative<LineMap::ThematicBreak>(line->kind));
}

bool isTaskLine(const LineMap::Line *line)
{
    return line && std::holds_alternative<LineMap::TaskBlock>(line->kind);
}

// The kinds of line whose hidden markup at the start says what the line is:
// typing in front of it would turn the line into another kind.
bool hasLinePrefix(const LineMap::Line *line)
{
    return line
        && (std::holds_alternative<LineMap::Heading>(line->kind)
            || std::holds_alternative<LineMap::Bullet>(line->kind)
            || std::holds_alternative<LineMap::Checklist>(line->kind)
            || std::holds_alternative<LineMap::TaskBlock>(line->kind)
            || std::holds_alternative<LineMap::Blockquote>(line->kind));
}

// Grapheme boundaries next to position, looked for within the line (a
// finder over the whole text would read all of it).
int graphemeBefore(const QString &text, TextRange line, int position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + line.location, line.length);
    finder.setPosition(position - line.location);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? position - 1 : line.location + int(previous);
}

int graphemeAfter(const QString &text, TextRange line, int position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + line.location, line.length);
    finder.setPosition(position - line.location);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? position + 1 : line.location + int(next);
}

} // namespace

SelectionPolicy::SelectionPolicy(EditorTextModel &model)
    : m_model(model)
{ }

SelectionPolicy::Line SelectionPolicy::lineAt(int position)
{
    const QString &text = m_model.text();
    Line line;
    line.paragraph = LineMapBuilder::paragraphRangeAt(text, position);
    const int start = line.paragraph.location;
    int end = line.paragraph.end();
    while (end > start && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    line.contentEnd = end;
    line.visible = { start, end - start };
    if (m_model.isRawMode() || end == start)
        return line;

    const LineMap::Line *mapped = m_model.lineMap()->line(start);
    const AttributeStore &store = m_model.attributes();
    if (!hasLinePrefix(mapped) || store.length() < end)
        return line;
    const TextRange within { start, end - start };
    int visibleStart = start;
    int visibleEnd = end;
    TextRange hidden;
    if (store.attributeAt(TextAttributes::Concealed, start, &hidden, within) && hidden.location == start)
        visibleStart = hidden.end();
    if (isTaskLine(mapped) && store.attributeAt(TextAttributes::Concealed, end - 1, &hidden, within)
        && hidden.end() == end && hidden.location >= visibleStart)
        visibleEnd = hidden.location;
    line.visible = { visibleStart, std::max(visibleEnd, visibleStart) - visibleStart };
    return line;
}

TextRange SelectionPolicy::visibleSpan(int position)
{
    return lineAt(std::clamp(position, 0, m_model.length())).visible;
}

void SelectionPolicy::adjustSelection(CaretMove move)
{
    EditorHost *host = m_model.host();
    if (!host || m_model.isRawMode() || m_isAdjustingSelection)
        return;
    m_isAdjustingSelection = true;
    const TextRange selection = m_model.selection();
    // A selection is never moved, nor a caret that a command placed on
    // purpose.
    if (selection.length != 0 || std::exchange(m_keptCaret, -1) == selection.location) {
        m_lastCaretLocation = selection.location;
        m_isAdjustingSelection = false;
        return;
    }
    const QString &text = m_model.text();
    int caret = std::min(selection.location, m_model.length());
    const int from = m_lastCaretLocation;
    const bool backward = caret < from;
    const std::shared_ptr<const LineMap> map = m_model.lineMap();

    if (move == CaretMove::Edit) {
        // A caret that a change of the text carried along stands after what
        // was typed, even on a line that has just become a rule or next to
        // markup the change has just hidden; only a line's hidden edges are
        // no place for it (after a deleted line break it may stand before
        // the next line's prefix).
        caret = keepOffLineEdges(caret, backward, false, from);
        if (caret != selection.location)
            host->setSelectedRange({ caret, 0 });
        m_lastCaretLocation = caret;
        m_isAdjustingSelection = false;
        return;
    }

    int blockLines = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int before = caret;
        const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text, caret);
        if (blockLines < kBlockLineRounds && !paragraph.isEmpty()
            && isBlockLine(map->line(paragraph.location)) && caret < paragraph.end()) {
            caret = backward ? std::max(paragraph.location - 1, 0) : paragraph.end();
            ++blockLines;
            continue;
        }
        caret = keepOffLineEdges(caret, backward, move == CaretMove::Step, from);
        if (caret == before)
            break;
    }
    caret = keepOutOfHiddenRun(caret, backward);

    const int final = std::min(m_model.length(), caret);
    if (final != selection.location)
        host->setSelectedRange({ final, 0 });
    m_lastCaretLocation = final;
    m_isAdjustingSelection = false;
}

int SelectionPolicy::keepOffLineEdges(int caret, bool backward, bool step, int from)
{
    const Line line = lineAt(caret);
    const TextRange visible = line.visible;
    // A step from the first or last visible character into the hidden edge
    // goes on to the line before or after, as it would past a line break; a
    // step from further inside stops at the visible text's edge first, as
    // it would at the line's end.
    if (caret < visible.location) {
        if (step && backward && from == visible.location && line.paragraph.location > 0)
            return line.paragraph.location - 1;
        return visible.location;
    }
    if (caret > visible.end()) {
        if (step && !backward && from == visible.end() && line.contentEnd < m_model.length())
            return line.paragraph.end();
        return visible.end();
    }
    return caret;
}

int SelectionPolicy::keepOutOfHiddenRun(int caret, bool backward) const
{
    const AttributeStore &store = m_model.attributes();
    if (caret < 1 || caret >= store.length())
        return caret;
    TextRange concealed;
    if (store.attributeAt(TextAttributes::Concealed, caret - 1, &concealed, { 0, store.length() })
        && concealed.location < caret && caret < concealed.end())
        return backward ? concealed.location : concealed.end();
    return caret;
}

void SelectionPolicy::deleteRange(TextRange range, int caret)
{
    // Through the editor's undoable path; the caret goes to `caret` whether
    // or not the editor allowed the change.
    EditorHost *host = m_model.host();
    host->replaceText(range, QString());
    host->setSelectedRange({ caret, 0 });
}

bool SelectionPolicy::handleDeleteBackward()
{
    EditorHost *host = m_model.host();
    const TextRange selection = m_model.selection();
    if (!host || m_model.isRawMode() || selection.length != 0 || selection.location == 0)
        return false;
    const int caret = std::min(selection.location, m_model.length());
    const Line line = lineAt(caret);
    const std::shared_ptr<const LineMap> map = m_model.lineMap();

    if (caret == line.paragraph.location && line.paragraph.location >= 1) {
        const Line before = lineAt(caret - 1);
        const LineMap::Line *mapped = map->line(before.paragraph.location);
        if (isBlockLine(mapped)) {
            deleteRange(before.paragraph, before.paragraph.location);
            return true;
        }
        // Joining this line onto a task line would put it behind the
        // line's marker comment.
        if (isTaskLine(mapped))
            return joinWithTaskLine(before, line, before.visible.end());
    }

    const AttributeStore &store = m_model.attributes();
    if (store.length() < caret)
        return false;
    TextRange concealed;
    if (!store.attributeAt(TextAttributes::Concealed, caret - 1, &concealed, { 0, store.length() }))
        return false;
    if (isTaskLine(map->line(line.paragraph.location)))
        return deleteAtTaskLine(line, caret, concealed);
    if (concealed.end() == caret && deleteLinkTail(concealed, caret))
        return true;
    // Other hidden markup goes as a whole, which shows: a list item or
    // heading becomes a paragraph, a closing "**" leaves the opening one
    // standing in the text.
    deleteRange({ concealed.location, caret - concealed.location }, concealed.location);
    return true;
}

bool SelectionPolicy::deleteAtTaskLine(const Line &line, int caret, TextRange hidden)
{
    const TextRange visible = line.visible;
    const bool untitled = visible.isEmpty();
    if (hidden.location >= visible.end() && visible.end() > line.paragraph.location) {
        // After the marker comment: the title's last character goes, or the
        // line when it has no title.
        if (untitled)
            deleteRange(line.paragraph, line.paragraph.location);
        else {
            const int start = graphemeBefore(m_model.text(),
                { line.paragraph.location, line.contentEnd - line.paragraph.location }, hidden.location);
            deleteRange({ start, hidden.location - start }, start);
        }
        return true;
    }
    if (hidden.location == line.paragraph.location && caret <= visible.location) {
        // At the start of the title. The prefix does not go alone: that
        // would leave the marker comment standing as raw text.
        if (untitled) {
            deleteRange(line.paragraph, line.paragraph.location);
            return true;
        }
        if (line.paragraph.location >= 1) {
            const Line before = lineAt(line.paragraph.location - 1);
            if (before.contentEnd == before.paragraph.location)
                deleteRange({ before.paragraph.location, 1 }, visible.location - 1);
        }
        return true;
    }
    deleteRange({ hidden.location, caret - hidden.location }, hidden.location);
    return true;
}

bool SelectionPolicy::deleteLinkTail(TextRange hidden, int caret)
{
    // The hidden "](destination)" of a link would take the destination with
    // it unseen: the link text's last visible character goes instead, and
    // with no visible text left the caret steps into the link, which shows
    // its source.
    const std::shared_ptr<const LineMap> map = m_model.lineMap();
    const AttributeStore &store = m_model.attributes();
    for (const TextRange link : map->linkRanges) {
        if (link.end() != caret || link.location >= hidden.location)
            continue;
        int position = hidden.location;
        TextRange run;
        while (position > link.location + 1
            && store.attributeAt(TextAttributes::Concealed, position - 1, &run, link))
            position = run.location;
        if (position <= link.location + 1) {
            m_model.host()->setSelectedRange({ hidden.location, 0 });
            return true;
        }
        const int start = graphemeBefore(m_model.text(), link, position);
        deleteRange({ start, position - start }, start);
        return true;
    }
    return false;
}

bool SelectionPolicy::handleDeleteForward()
{
    EditorHost *host = m_model.host();
    const TextRange selection = m_model.selection();
    if (!host || m_model.isRawMode() || selection.length != 0 || selection.location >= m_model.length())
        return false;
    const QString &text = m_model.text();
    const int caret = selection.location;
    const Line line = lineAt(caret);
    const std::shared_ptr<const LineMap> map = m_model.lineMap();
    const AttributeStore &store = m_model.attributes();

    // The first visible character from the caret on, within the line.
    int position = caret;
    TextRange run;
    while (position < line.contentEnd && position < store.length()
        && store.attributeAt(
            TextAttributes::Concealed, position, &run, { position, line.contentEnd - position }))
        position = run.end();
    const bool onTask = isTaskLine(map->line(line.paragraph.location));
    if (onTask && caret >= line.visible.end())
        position = line.contentEnd; // the marker comment counts as the line's end

    if (position >= line.contentEnd) {
        if (line.contentEnd >= m_model.length())
            return position > caret; // nothing after the line but hidden markup
        const Line next = lineAt(line.paragraph.end());
        const LineMap::Line *nextMapped = map->line(next.paragraph.location);
        if (onTask)
            return joinWithTaskLine(line, next, caret);
        if (isTaskLine(nextMapped) && line.contentEnd > line.paragraph.location)
            return true; // the task line would lose its place at a line start
        if (position == caret)
            return false;
        deleteRange({ line.contentEnd, line.paragraph.end() - line.contentEnd }, caret);
        return true;
    }
    if (position == caret)
        return false;
    const int end = graphemeAfter(
        text, { line.paragraph.location, line.contentEnd - line.paragraph.location }, position);
    deleteRange({ position, end - position }, caret);
    return true;
}

bool SelectionPolicy::joinWithTaskLine(const Line &task, const Line &other, int caret)
{
    // The lines meet where the task line breaks; only an empty line, or the
    // text of a plain paragraph (which joins the title, before the marker
    // comment), can go there without breaking the task line.
    const QString &text = m_model.text();
    const bool otherFirst = other.paragraph.location < task.paragraph.location;
    if (other.contentEnd == other.paragraph.location) {
        if (otherFirst)
            deleteRange({ other.paragraph.location, 1 }, task.visible.location - 1);
        else
            deleteRange({ task.contentEnd, task.paragraph.end() - task.contentEnd }, caret);
        return true;
    }
    const LineMap::Line *mapped = m_model.lineMap()->line(other.paragraph.location);
    if (otherFirst || !mapped || !std::holds_alternative<LineMap::Body>(mapped->kind))
        return true;
    const int titleEnd = task.visible.end();
    const QString joined = text.mid(other.paragraph.location, other.contentEnd - other.paragraph.location)
        + text.mid(titleEnd, task.contentEnd - titleEnd);
    EditorHost *host = m_model.host();
    host->replaceText({ titleEnd, other.contentEnd - titleEnd }, joined);
    host->setSelectedRange({ caret, 0 });
    return true;
}

} // namespace kelvo
