/*
 * Walks a text line by line and collects a marker from each line that passes a cheap prefix test
 * and then parses as a task.
 */
#include "MarkdownEditor/core/MarkdownTaskScanner.h"

#include "MarkdownEditor/core/BlockLine.h"

namespace kelvo::MarkdownTaskScanner {

std::optional<Marker> marker(QStringView line)
{
    // Only lines that begin with "- [" can be task lines; skip the rest
    // before anything is copied.
    if (!line.startsWith(u"- ["))
        return std::nullopt;
    auto parsed = BlockLine::parse(line);
    if (!parsed)
        return std::nullopt;
    const auto *task = parsed->taskBlock();
    if (!task)
        return std::nullopt;
    return Marker { task->id, task->title, task->isDone };
}

QList<Marker> scan(QStringView text)
{
    QList<Marker> markers;
    qsizetype start = 0;
    while (true) {
        const qsizetype newline = text.indexOf(u'\n', start);
        const qsizetype end = newline < 0 ? text.size() : newline;
        if (auto found = marker(text.sliced(start, end - start)))
            markers.append(std::move(*found));
        // Tested only after the slice is handled, so a last line without a newline still counts.
        if (newline < 0)
            break;
        // May equal the text size: "- [ ] a\n" gives 8, and the empty last slice fails the prefix
        // test.
        start = newline + 1;
    }
    return markers;
}

} // namespace kelvo::MarkdownTaskScanner
