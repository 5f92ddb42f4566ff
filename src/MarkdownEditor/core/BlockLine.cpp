/*
 * Classifies a single line by testing its characters by hand, giving one of four constructs or
 * none. parse() drops a trailing carriage return and then tries the table row, the "- [" forms and
 * the embed; their opening characters differ, so a line can belong to just one of these branches.
 * Within the "- [" branch the task matcher goes first, and a line it declines can still be a
 * checklist item. Results hold their own copies of the text, so they do not depend on the view
 * passed in.
 */
#include "MarkdownEditor/core/BlockLine.h"

#include "MarkdownEditor/core/CharacterClasses.h"

namespace kelvo {

namespace {

constexpr QStringView kMarkerOpener = u"<!-- kelvo:task:";
constexpr QStringView kMarkerCloser = u" -->";
constexpr int kMinimumIdLength = 8;
constexpr int kChecklistPrefixLength = 6; // "- [ ] "

bool isIdCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == '-';
}

bool containsLineTerminator(QStringView text)
{
    for (QChar c : text) {
        if (chars::isLineTerminator(c))
            return true;
    }
    return false;
}

// ":?-+:?" over the whole cell.
bool isDelimiterCell(QStringView cell)
{
    qsizetype start = 0;
    qsizetype end = cell.size();
    if (start < end && cell[start] == u':')
        ++start;
    if (end > start && cell[end - 1] == u':')
        --end;
    // With the colons taken off, at least one hyphen must be left: ":-:" leaves "-" and passes,
    // while ":", "::" and an empty cell leave nothing and fail.
    if (start == end)
        return false;
    for (qsizetype i = start; i < end; ++i) {
        if (cell[i] != u'-')
            return false;
    }
    return true;
}

// The task-line pattern
//   "- \[( |x|X)\] (.*?) *<!-- kelvo:task:([0-9A-Fa-f-]{8,}) -->\s*"
// matched against a line known to begin with a valid "- [?] " prefix. The
// marker comment is found from the end: only white space may follow its
// " -->", the id is the run of id characters before that, and the opener
// must stand right before the id. The shortest title is what is left once
// the blanks before the opener are taken away.
std::optional<BlockLine::TaskBlock> matchTaskLine(QStringView line, bool isDone)
{
    // For "- [ ] Buy <!-- kelvo:task:12345678 -->" (38 characters), end stays 38, the id spans 26
    // to 34, the opener starts at 10 and the title spans 6 to 9.
    qsizetype end = line.size();
    while (end > kChecklistPrefixLength && chars::isPatternSpace(line[end - 1]))
        --end;
    // Keeps the slice below from starting inside the checklist prefix or before the line.
    if (end - kChecklistPrefixLength < kMarkerCloser.size())
        return std::nullopt;
    if (line.sliced(end - kMarkerCloser.size(), kMarkerCloser.size()) != kMarkerCloser)
        return std::nullopt;
    const qsizetype idEnd = end - kMarkerCloser.size();
    qsizetype idStart = idEnd;
    // The run stops at the opener by itself, because the opener ends in ":", which is no id
    // character.
    while (idStart > kChecklistPrefixLength && isIdCharacter(line[idStart - 1]))
        --idStart;
    if (idEnd - idStart < kMinimumIdLength)
        return std::nullopt;
    const qsizetype openerStart = idStart - kMarkerOpener.size();
    if (openerStart < kChecklistPrefixLength
        || line.sliced(openerStart, kMarkerOpener.size()) != kMarkerOpener)
        return std::nullopt;
    qsizetype titleEnd = openerStart;
    while (titleEnd > kChecklistPrefixLength && line[titleEnd - 1] == u' ')
        --titleEnd;
    const QStringView title = line.sliced(kChecklistPrefixLength, titleEnd - kChecklistPrefixLength);
    if (containsLineTerminator(title))
        return std::nullopt;
    return BlockLine::TaskBlock { title.toString(), line.sliced(idStart, idEnd - idStart).toString(),
        isDone };
}

} // namespace

// Splits at every "|" between the outer two; there is no escape for a "|" inside a cell. The size
// test keeps a lone "|" from counting as both the first and the last bar.
std::optional<BlockLine::TableRow> BlockLine::parseTableRow(QStringView line)
{
    const QStringView trimmed = chars::trimmedBlanksAndTabs(line);
    if (trimmed.size() < 2 || trimmed.front() != u'|' || trimmed.back() != u'|')
        return std::nullopt;
    const QStringView inner = trimmed.sliced(1, trimmed.size() - 2);
    TableRow row;
    bool allDelimiters = true;
    qsizetype pieceStart = 0;
    // Runs one step past the end so that the last cell is closed too: "|a|b|" gives "a" and "b",
    // and "||" gives one empty cell.
    for (qsizetype i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && inner[i] != u'|')
            continue;
        const QStringView cell = chars::trimmedBlanksAndTabs(inner.sliced(pieceStart, i - pieceStart));
        allDelimiters = allDelimiters && isDelimiterCell(cell);
        row.cells.append(cell.toString());
        pieceStart = i + 1;
    }
    // At least one cell has been tested by now, so "||" is not taken for a separator: its empty
    // cell has no hyphen.
    row.isSeparator = allDelimiters;
    return row;
}

std::optional<BlockLine> BlockLine::parse(QStringView line)
{
    if (!line.isEmpty() && line.back() == u'\r')
        line.chop(1);
    // Also catches a line that held nothing but the carriage return; front() and back() below need
    // a character.
    if (line.isEmpty())
        return std::nullopt;

    // A table row must begin and end with "|" once blanks and tabs are
    // trimmed, which also settles whether the line contains a "|".
    const QChar first = line.front();
    const QChar last = line.back();
    if ((first == u'|' || chars::isBlankOrTab(first)) && (last == u'|' || chars::isBlankOrTab(last))) {
        if (auto row = parseTableRow(line))
            return BlockLine(std::move(*row));
    }

    if (line.startsWith(u"- [")) {
        // Guards the reads of positions 3 to 5. From here on the line is a task line, a checklist
        // item or nothing.
        if (line.size() < kChecklistPrefixLength)
            return std::nullopt;
        const QChar box = line[3];
        if ((box != u' ' && box != u'x' && box != u'X') || line[4] != u']' || line[5] != u' ')
            return std::nullopt;
        const bool isDone = box != u' ';
        const QStringView text = line.sliced(kChecklistPrefixLength);
        // Spares lines without the opener the full match. If the match fails, say because the id
        // "1234567" has only seven characters, the line stays a checklist item with the comment as
        // part of its text.
        if (text.contains(kMarkerOpener)) {
            if (auto task = matchTaskLine(line, isDone))
                return BlockLine(std::move(*task));
        }
        if (containsLineTerminator(text))
            return std::nullopt;
        return BlockLine(Checklist { text.toString(), isDone });
    }

    if (line.startsWith(u"![")) {
        // "!\[([^\]]*)\]\(([^)]+)\)\s*"
        const qsizetype altEnd = line.indexOf(u']', 2);
        if (altEnd < 0 || altEnd + 1 >= line.size() || line[altEnd + 1] != u'(')
            return std::nullopt;
        const qsizetype pathStart = altEnd + 2;
        const qsizetype pathEnd = line.indexOf(u')', pathStart);
        // Covers both a missing ")", where pathEnd is -1, and an empty path.
        if (pathEnd <= pathStart)
            return std::nullopt;
        for (qsizetype i = pathEnd + 1; i < line.size(); ++i) {
            if (!chars::isPatternSpace(line[i]))
                return std::nullopt;
        }
        return BlockLine(Drawing {
            line.sliced(2, altEnd - 2).toString(), line.sliced(pathStart, pathEnd - pathStart).toString() });
    }
    return std::nullopt;
}

} // namespace kelvo
