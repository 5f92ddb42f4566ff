#pragma once

#include <QLineEdit>
#include <QPoint>

namespace kelvo::test {

// Which characters a frameless one-line field shows once it is painted (a
// line edit scrolls its text when it paints), as indexes into its text: from
// `first` (the character at the leading edge of its text area) to `end`
// (after the last one before the trailing edge). A character cut by an edge
// counts when more than half of it shows.
struct ShownRange
{
    int first = 0;
    int end = 0;
};

inline ShownRange shownRange(QLineEdit &field)
{
    // The field keeps 2 px of its own inside its text margins.
    constexpr int fieldMargin = 2;
    field.grab();
    const QMargins margins = field.textMargins();
    const int y = field.height() / 2;
    return { field.cursorPositionAt(QPoint(margins.left() + fieldMargin, y)),
        field.cursorPositionAt(QPoint(field.width() - margins.right() - fieldMargin, y)) };
}

inline QString shownText(QLineEdit &field)
{
    const ShownRange range = shownRange(field);
    return field.text().mid(range.first, range.end - range.first);
}

} // namespace kelvo::test
