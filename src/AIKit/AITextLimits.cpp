#include "AIKit/AITextLimits.h"

#include <QTextBoundaryFinder>

namespace kelvo::AITextLimits {

namespace {

// The position after the first `limit` characters, or -1 when the text has
// no more than `limit` characters.
qsizetype cutPosition(const QString &text, qsizetype limit)
{
    // A text of `limit` code units or fewer has at most that many characters.
    if (text.size() <= limit)
        return -1;
    if (limit <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == limit)
            return finder.position() < text.size() ? finder.position() : -1;
    }
    return -1;
}

} // namespace

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString firstCharacters(const QString &text, qsizetype limit)
{
    const qsizetype position = cutPosition(text, limit);
    return position < 0 ? text : text.left(position);
}

} // namespace kelvo::AITextLimits
