/*
 * Builds the link formatting of a title in two passes over the same text. Web addresses are
 * collected first, then tags, and a tag that touches an address is dropped, which is why the order
 * of the passes matters. A final sort merges both groups into text order.
 */
#include "KelvoState/Workspace/TaggedTitle.h"

#include "KelvoState/Workspace/LinkDetector.h"
#include "KelvoState/Common/Tags.h"

#include <algorithm>

namespace kelvo {

namespace {

QTextLayout::FormatRange linkRange(qsizetype start, qsizetype length, const QUrl &url, const QColor &accent)
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(url.toString(QUrl::FullyEncoded));
    format.setForeground(accent);
    return { int(start), int(length), format };
}

bool overlaps(const QTextLayout::FormatRange &range, qsizetype start, qsizetype length)
{
    // Both ranges are half-open, so neighbours do not overlap: an address at 0 with length 10 and
    // a tag starting at 10 give 10 < 10, which is false.
    return length > 0 && range.length > 0 && start < range.start + range.length
        && range.start < start + length;
}

} // namespace

TaggedTitle taggedTitle(const QString &title, const QColor &accent)
{
    TaggedTitle result { title, {} };

    for (const LinkDetector::Match &match : LinkDetector::shared().matches(title)) {
        QTextLayout::FormatRange range = linkRange(match.start, match.length, match.url, accent);
        range.format.setFontUnderline(true);
        result.formats.append(std::move(range));
    }
    // Marks where the web links end, so that later tags are compared with addresses and not with
    // tags already appended.
    const qsizetype webLinks = result.formats.size();

    QRegularExpressionMatchIterator tags = tagExpression().globalMatch(title);
    while (tags.hasNext()) {
        const QRegularExpressionMatch match = tags.next();
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
        // Taken anew for each tag, because an append can reallocate the list and invalidate older
        // iterators.
        const auto firstWeb = result.formats.cbegin();
        if (std::any_of(firstWeb, firstWeb + webLinks,
                [&](const QTextLayout::FormatRange &web) { return overlaps(web, start, length); }))
            continue;
        const QUrl link = tagLink(match.captured(1));
        if (link.isEmpty())
            continue;
        result.formats.append(linkRange(start, length, link, accent));
    }

    // Tags were appended behind all the addresses, so a tag that stands before an address in the
    // title is still out of order here.
    std::sort(result.formats.begin(), result.formats.end(),
        [](const QTextLayout::FormatRange &a, const QTextLayout::FormatRange &b) {
            return a.start < b.start;
        });
    return result;
}

} // namespace kelvo
