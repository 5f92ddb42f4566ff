/*
 * Derives a note's title in one pass over its lines, returning at the first usable heading and
 * otherwise cleaning up the first non-empty line it remembered. The scan works on views into the
 * caller's text, so a string is built only for the result.
 */
#include "NotesEngine/NoteTitle.h"

#include "MarkdownEditor/core/CharacterClasses.h"

#include <QCoreApplication>
#include <algorithm>
#include <optional>

namespace kelvo::NoteTitle {

namespace {

// The heading text of a whole (trimmed) line matching "#{1,6}\s+(.+)", or
// none. "." takes anything but a line terminator, "\s" every white space.
std::optional<QStringView> headingText(QStringView line)
{
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return std::nullopt;
    const QStringView rest = line.sliced(hashes);
    // With a bare "#" the rest is empty, so the split below starts at -1 and its loop never runs.
    qsizetype spaces = 0;
    while (spaces < rest.size() && chars::isPatternSpace(rest[spaces]))
        ++spaces;
    // "\s+" gives back as much as "(.+)" needs, greedily keeping the rest.
    for (qsizetype split = std::min(spaces, rest.size() - 1); split >= 1; --split) {
        const QStringView text = rest.sliced(split);
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return chars::isLineTerminator(c); }))
            return text;
    }
    return std::nullopt;
}

QString untitled()
{
    return QCoreApplication::translate("NoteTitle", "Untitled");
}

} // namespace

QString derive(QStringView markdown)
{
    std::optional<QStringView> fallback;
    qsizetype start = 0;
    // At start == size an empty last line is still looked at; start then becomes size + 1, which
    // ends the loop.
    while (start <= markdown.size()) {
        qsizetype end = markdown.indexOf(u'\n', start);
        if (end < 0)
            end = markdown.size();
        QStringView line = markdown.sliced(start, end - start);
        if (end < markdown.size() && line.endsWith(u'\r'))
            line.chop(1);
        start = end + 1;

        line = chars::trimmedBlanksAndTabs(line);
        if (line.isEmpty())
            continue;
        if (const auto heading = headingText(line)) {
            const QStringView title = chars::trimmedBlanksAndTabs(*heading);
            if (!title.isEmpty())
                return title.toString();
        }
        // Kept while the search goes on, since a later heading wins: "Text\n# Plan" gives "Plan".
        if (!fallback)
            fallback = line;
    }
    if (!fallback)
        return untitled();

    QStringView line = *fallback;
    // One pass in this order turns "- [ ] > Buy" into "Buy", but "> - Buy" only into "- Buy".
    for (const QStringView prefix : { u"- [ ] ", u"- [x] ", u"- ", u"> " }) {
        if (line.startsWith(prefix))
            line = line.sliced(prefix.size());
    }
    line = chars::trimmedBlanksAndTabs(line);
    return line.isEmpty() ? untitled() : line.toString();
}

} // namespace kelvo::NoteTitle
