#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>

namespace kelvo {

// Finds the task lines of a whole Markdown text (a note or a linked file). It
// holds no state: it is handed a text and returns values. Task lines are
// recognised by BlockLine, so the scanner and the editor always agree.
namespace MarkdownTaskScanner {

struct Marker
{
    QString id; // exactly as written; callers compare ids without regard to case
    QString title;
    bool isDone = false;
    friend bool operator==(const Marker &, const Marker &) = default;
};

// The markers of all task lines, in line order. Lines are split at "\n"
// only; nothing is de-duplicated. Linear in the length of the text.
QList<Marker> scan(QStringView text);

// The marker of one line given without its terminator, or none when the line
// is no task line. A line gives the same marker alone as inside a text.
std::optional<Marker> marker(QStringView line);

} // namespace MarkdownTaskScanner

} // namespace kelvo
