/*
 * Turns editor commands into text replacements on the model's host. A command checks for a host,
 * works out the caret line or the clipped selection from the model, decides on the new text and
 * calls replaceText(), then sets the selection where the edit calls for it. Task lines, checkboxes
 * and conversions go by the kinds in the model's line map, while the list items that Return
 * continues and the prefixes that are toggled are matched on the line's text. The static functions
 * work on strings alone and need no model.
 */
#include "MarkdownEditor/core/EditorCommands.h"

#include "MarkdownEditor/core/BlockLine.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "MarkdownEditor/core/EditorHost.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/SelectionPolicy.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <limits>

namespace kelvo {

namespace {

const QRegularExpression &headingPrefix()
{
    static const QRegularExpression pattern(QStringLiteral("^#{1,6} "));
    return pattern;
}

const QRegularExpression &checklistPrefix()
{
    // Matches at the very start of the line only, unlike checklistItem() below, which also takes
    // indented items.
    static const QRegularExpression pattern(QStringLiteral("^- \\[( |x|X)\\] "));
    return pattern;
}

// The list items Return continues; group 1 is the indentation.
const QRegularExpression &checklistItem()
{
    // The blank after the box is optional, so a bare "- [ ]" counts as an item too. Such lines
    // also fit bulletItem() through their "- ", so this pattern has to be tried first.
    static const QRegularExpression pattern(QStringLiteral("^(\\s*)- \\[( |x|X)\\] ?"));
    return pattern;
}

const QRegularExpression &bulletItem()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\s*)- "));
    return pattern;
}

const QRegularExpression &orderedItem()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\s*)(\\d+)\\. "));
    return pattern;
}

// The number of the item after n, numbered as written: 1 when n does not
// read as a decimal number that has a successor.
qint64 nextNumber(QStringView digits)
{
    bool ok = false;
    // The conversion fails on overflow: "9" gives 10 and "007" gives 8, but "99999999999999999999"
    // gives 1.
    const qint64 n = digits.toLongLong(&ok);
    if (!ok || n < 0 || n == std::numeric_limits<qint64>::max())
        return 1;
    // A conversion can succeed on more than plain digits, a leading sign for instance, so each
    // character is checked as well.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 1;
    }
    return n + 1;
}

QString emptyTaskLine()
{
    // The marker comment brings its own leading blank, so the line has two blanks in a row; the
    // empty title sits between them, at offset 6.
    return QStringLiteral("- [ ] ") + EditorCommands::markerComment(EditorCommands::newMarkerId());
}

} // namespace

// Pure line functions.

QString EditorCommands::headingLine(QStringView line, int level)
{
    QString rest = line.toString();
    // The old prefix goes first, so levels replace each other instead of piling up: "## Plan" at
    // level 3 becomes "### Plan", and at level 0 "Plan".
    const QRegularExpressionMatch match = headingPrefix().match(line);
    if (match.hasMatch())
        rest.remove(0, match.capturedLength());
    if (level <= 0)
        return rest;
    return QString(level, u'#') + u' ' + rest;
}

QString EditorCommands::toggleChecklistPrefix(QStringView line)
{
    // The full checklist prefix is tested before "- ", which it also begins with. "- [x] a"
    // becomes "a", while "- a" and "a" both become "- [ ] a".
    const QRegularExpressionMatch match = checklistPrefix().match(line);
    if (match.hasMatch())
        return line.sliced(match.capturedLength()).toString();
    if (line.startsWith(u"- "))
        return QStringLiteral("- [ ] ") + line.sliced(2);
    return QStringLiteral("- [ ] ") + line;
}

QString EditorCommands::newMarkerId()
{
    // The braces must stay off: BlockLine accepts only hex digits and hyphens in an id, at least 8
    // of them, and this form has 36 characters.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString EditorCommands::markerComment(const QString &id)
{
    return QStringLiteral(" <!-- kelvo:task:") + id + QStringLiteral(" -->");
}

// Helpers.

bool EditorCommands::hasHost() const
{
    return m_model.host() != nullptr;
}

EditorCommands::CaretLine EditorCommands::caretLine() const
{
    const QString &text = m_model.text();
    // The selection's start is clamped to the text's length before the line around it is looked
    // up.
    const int caret = std::min(m_model.selection().location, m_model.length());
    const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text, caret);
    QString line = text.mid(paragraph.location, paragraph.length);
    if (line.endsWith(u'\n'))
        line.chop(1);
    return { paragraph, line };
}

void EditorCommands::replaceLine(const CaretLine &line, const QString &text)
{
    EditorHost *host = m_model.host();
    // The range covers the text without its break, so the line below is not pulled up. If the host
    // refuses the edit, the selection stays as it was.
    if (!host->replaceText({ line.paragraph.location, int(line.text.size()) }, text))
        return;
    host->setSelectedRange({ line.paragraph.location + int(text.size()), 0 });
}

// Empties the line but leaves its break, with the caret on the empty line. Returns true whatever
// the host answers, so that the key handlers can pass the result on as "key handled".
bool EditorCommands::clearLine(int start, const QString &text)
{
    EditorHost *host = m_model.host();
    host->replaceText({ start, int(text.size()) }, QString());
    host->setSelectedRange({ start, 0 });
    return true;
}

// Formatting.

void EditorCommands::toggleWrap(const QString &marker)
{
    if (!hasHost() || marker.isEmpty())
        return;
    EditorHost *host = m_model.host();
    const QString &text = m_model.text();
    const int m = int(marker.size());
    const TextRange selection = m_model.selection().intersected({ 0, m_model.length() });
    const int loc = std::min(m_model.selection().location, m_model.length());
    const int len = selection.length;
    if (len == 0) {
        // With "**" at position 10 the text gains "****" and the caret goes to 12, between the two
        // markers. The selection policy is told of that position before the caret is set, since
        // the call concerns the next caret.
        if (host->replaceText({ loc, 0 }, marker + marker)) {
            m_model.selectionPolicy().keepNextCaretAt(loc + m);
            host->setSelectedRange({ loc + m, 0 });
        }
        return;
    }
    const QString selected = text.mid(loc, len);
    // The length test keeps one run of characters from serving as both markers: "***" begins and
    // ends with "**" but is shorter than 4. For "**a**" the inner text is one character from
    // offset 2.
    if (selected.startsWith(marker) && selected.endsWith(marker) && len >= 2 * m) {
        const QString inner = selected.mid(m, len - 2 * m);
        if (host->replaceText({ loc, len }, inner))
            host->setSelectedRange({ loc, int(inner.size()) });
        return;
    }
    // Here the markers stand just outside the selection; the bounds are checked first so that the
    // wider range stays within the text. With "a" selected in "**a**", loc is 2, and all five
    // characters are replaced by "a".
    if (loc >= m && loc + len + m <= text.size()) {
        const QStringView around = QStringView(text).mid(loc - m, len + 2 * m);
        if (around.startsWith(marker) && around.endsWith(marker)) {
            if (host->replaceText({ loc - m, len + 2 * m }, selected))
                host->setSelectedRange({ loc - m, len });
            return;
        }
    }
    // The same text stays selected, moved right by one marker, so toggling again finds the markers
    // around it and removes them.
    if (host->replaceText({ loc, len }, marker + selected + marker))
        host->setSelectedRange({ loc + m, len });
}

void EditorCommands::setHeading(int level)
{
    if (!hasHost())
        return;
    const CaretLine line = caretLine();
    const QString result = headingLine(line.text, level);
    // Setting the level the line already has makes no edit, and so no undo step.
    if (result != line.text)
        replaceLine(line, result);
}

void EditorCommands::toggleChecklist()
{
    if (!hasHost())
        return;
    const CaretLine line = caretLine();
    const QString result = toggleChecklistPrefix(line.text);
    if (result != line.text)
        replaceLine(line, result);
}

void EditorCommands::toggleBullet()
{
    if (!hasHost())
        return;
    const CaretLine line = caretLine();
    // Both branches change the line, so no comparison is needed before the edit.
    replaceLine(line, line.text.startsWith(u"- ") ? line.text.mid(2) : QStringLiteral("- ") + line.text);
}

void EditorCommands::convertLineToTask()
{
    if (!hasHost())
        return;
    const CaretLine line = caretLine();
    // The paragraph counts its break and the text does not, so a longer paragraph means that a
    // break follows.
    const bool hasBreak = line.paragraph.length > line.text.size();
    const LineMap::Line *mapped = m_model.lineMap()->line(line.paragraph.location);
    QString title;
    bool isDone = false;
    // A line the map does not know is treated as body text.
    if (!mapped || std::holds_alternative<LineMap::Body>(mapped->kind)) {
        title = chars::trimmedBlanksAndTabs(line.text).toString();
    } else if (const auto *item = std::get_if<LineMap::Checklist>(&mapped->kind)) {
        // prefixLength counts what stands before "- [ ] ", and 6 more characters skip the box. For
        // "  - [x] a" that is 2 + 6, so the title is "a": the indentation is dropped and the done
        // state is kept.
        title = line.text.mid(item->prefixLength + 6);
        isDone = item->isDone;
    } else if (const auto *bullet = std::get_if<LineMap::Bullet>(&mapped->kind)) {
        title = chars::trimmedBlanksAndTabs(QStringView(line.text).mid(bullet->markerLength)).toString();
    } else {
        // Headings, numbered items and lines that are task lines already are left alone.
        return;
    }
    if (title.isEmpty())
        return;
    const QString task = QStringLiteral("- [") + (isDone ? u'x' : u' ') + QStringLiteral("] ") + title
        + markerComment(newMarkerId());
    EditorHost *host = m_model.host();
    if (!host->replaceText({ line.paragraph.location, int(line.text.size()) }, task))
        return;
    // The caret goes on to the next line, or stays at the title's end: never
    // behind the hidden marker comment.
    const int end = hasBreak ? line.paragraph.location + int(task.size()) + 1
                             : line.paragraph.location + 6 + int(title.size());
    // The 6 stands for "- [ ] " and the + 1 for the break. A title "Buy" on a last line that
    // starts at 100 puts the caret at 109. The length is read after the edit, so it is that of the
    // new text.
    host->setSelectedRange({ std::min(end, m_model.length()), 0 });
}

void EditorCommands::insertEmbed(const QString &path, const QString &alt)
{
    if (!hasHost())
        return;
    const QString &text = m_model.text();
    const int caret = std::min(m_model.selection().location, m_model.length());
    const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text, caret);
    QString embed = QStringLiteral("![") + alt + QStringLiteral("](") + path + QStringLiteral(")\n");
    // A last line without a break needs one first, or the embed would join it. With the caret in
    // the text "abc", the embed "![x](p)" goes in at 3 as 9 characters with both breaks, and the
    // caret ends at 12. An empty line at the end of the text needs no extra break.
    if (paragraph.length > 0 && text.at(paragraph.end() - 1) != u'\n')
        embed.prepend(u'\n');
    EditorHost *host = m_model.host();
    const int at = paragraph.end();
    if (host->replaceText({ at, 0 }, embed))
        host->setSelectedRange({ std::min(at + int(embed.size()), m_model.length()), 0 });
}

void EditorCommands::toggleCheckbox(int linePosition)
{
    if (!hasHost())
        return;
    const int length = m_model.length();
    if (linePosition < 0 || linePosition + 6 > length)
        return;
    // The position is widened to its whole line, so any position within the line finds the same
    // box.
    const TextRange paragraph = LineMapBuilder::paragraphRangeAt(m_model.text(), linePosition);
    const LineMap::Line *line = m_model.lineMap()->line(paragraph.location);
    if (!line)
        return;
    int box = -1;
    bool isDone = false;
    if (const auto *item = std::get_if<LineMap::Checklist>(&line->kind)) {
        // The character between the brackets is the fourth of "- [ ]", hence + 3. A task line has
        // no indentation to add.
        box = paragraph.location + item->prefixLength + 3;
        isDone = item->isDone;
    } else if (const auto *task = std::get_if<LineMap::TaskBlock>(&line->kind)) {
        box = paragraph.location + 3;
        isDone = task->isDone;
    }
    if (box < 0 || box + 1 > length)
        return;
    // One character replaces one, so later positions do not shift and no selection has to be set.
    m_model.host()->replaceText({ box, 1 }, isDone ? QStringLiteral(" ") : QStringLiteral("x"));
}

std::optional<QString> EditorCommands::taskMarkerAt(int linePosition) const
{
    if (!hasHost() || linePosition < 0 || linePosition > m_model.length())
        return std::nullopt;
    const QString &text = m_model.text();
    const TextRange paragraph = LineMapBuilder::paragraphRangeAt(text, linePosition);
    QStringView line = QStringView(text).mid(paragraph.location, paragraph.length);
    if (line.endsWith(u'\n'))
        line.chop(1);
    // Reads the id from the text itself and not from the line map. The break was cut off above
    // because parse() takes a line without it.
    const std::optional<BlockLine> parsed = BlockLine::parse(line);
    if (!parsed || !parsed->taskBlock())
        return std::nullopt;
    return parsed->taskBlock()->id;
}

// Return and Escape.

bool EditorCommands::handleNewline()
{
    if (!hasHost())
        return false;
    EditorHost *host = m_model.host();
    const TextRange selection = m_model.selection().intersected({ 0, m_model.length() });
    const int loc = std::min(m_model.selection().location, m_model.length());
    const CaretLine line = caretLine();
    const int start = line.paragraph.location;

    const LineMap::Line *mapped = m_model.lineMap()->line(start);
    // Task lines come first because their text also fits checklistItem(), which would split the
    // line at the caret and part the title from its marker comment.
    if (const auto *task = mapped ? std::get_if<LineMap::TaskBlock>(&mapped->kind) : nullptr) {
        if (chars::trimmedBlanksAndTabs(*task->title).isEmpty())
            return clearLine(start, line.text);
        // A new empty task line below; the current line is not split.
        const int end = start + int(line.text.size());
        // The edit has zero length at the line's end, so selected text is not deleted. The 7 is
        // the break plus "- [ ] ": with end at 40, the caret goes to 47, where the new title
        // begins.
        if (host->replaceText({ end, 0 }, u'\n' + emptyTaskLine())) {
            host->setSelectedRange({ end + 7, 0 });
            host->scrollRangeToVisible({ end + 7, 0 });
        }
        return true;
    }

    QString prefix;
    QRegularExpressionMatch match = checklistItem().match(line.text);
    if (match.hasMatch()) {
        // The new item is open even when the current one is ticked; the indentation is carried
        // over.
        prefix = match.captured(1) + QStringLiteral("- [ ] ");
    } else if (match = bulletItem().match(line.text); match.hasMatch()) {
        prefix = match.captured(1) + QStringLiteral("- ");
    } else if (match = orderedItem().match(line.text); match.hasMatch()) {
        prefix
            = match.captured(1) + QString::number(nextNumber(match.capturedView(2))) + QStringLiteral(". ");
    } else {
        return false;
    }
    // Return on an item with nothing after its prefix ends the list: the whole line is cleared,
    // indentation included.
    if (chars::trimmedBlanksAndTabs(QStringView(line.text).sliced(match.capturedLength())).isEmpty())
        return clearLine(start, line.text);
    // The selection is replaced, and what follows it moves into the new item. In "- ab" with the
    // caret at 3, the result is "- a" and "- b", with the caret at 3 + 1 + 2 = 6.
    if (host->replaceText({ loc, selection.length }, u'\n' + prefix)) {
        const int caret = loc + 1 + int(prefix.size());
        host->setSelectedRange({ caret, 0 });
        host->scrollRangeToVisible({ caret, 0 });
    }
    // Return counts as handled even if the host refused the edit, so the editor adds no break of
    // its own.
    return true;
}

bool EditorCommands::handleLineBreak()
{
    if (!hasHost())
        return false;
    EditorHost *host = m_model.host();
    const CaretLine line = caretLine();
    const LineMap::Line *mapped = m_model.lineMap()->line(line.paragraph.location);
    TextRange target = m_model.selection().intersected({ 0, m_model.length() });
    // A zero-length target at the line's end takes the place of the selection, so on a task line
    // selected text is kept.
    if (mapped && std::holds_alternative<LineMap::TaskBlock>(mapped->kind))
        target = { line.paragraph.location + int(line.text.size()), 0 };
    if (host->replaceText(target, QStringLiteral("\n"))) {
        const int caret = target.location + 1;
        host->setSelectedRange({ caret, 0 });
        host->scrollRangeToVisible({ caret, 0 });
    }
    return true;
}

bool EditorCommands::handleCancel()
{
    // In raw mode Escape is left to the editor, even on a task line with an empty title.
    if (!hasHost() || m_model.isRawMode())
        return false;
    const CaretLine line = caretLine();
    const LineMap::Line *mapped = m_model.lineMap()->line(line.paragraph.location);
    const auto *task = mapped ? std::get_if<LineMap::TaskBlock>(&mapped->kind) : nullptr;
    if (!task || !chars::trimmedBlanksAndTabs(*task->title).isEmpty())
        return false;
    return clearLine(line.paragraph.location, line.text);
}

} // namespace kelvo
