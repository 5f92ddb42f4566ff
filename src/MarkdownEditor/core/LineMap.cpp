/*
 * Finds lines and tables in a finished line map by binary search, and names or compares the kinds
 * of lines. The searches rely on ranges sorted by location. A signature spells out a kind's
 * payload without its ranges, and sameSignature() compares the payloads directly except for
 * drawings. A change to what a signature holds therefore has to be made in both.
 */
#include "MarkdownEditor/core/LineMap.h"

#include "MarkdownEditor/core/Overloaded.h"

namespace kelvo {

namespace {

// rangeOf(i) gives the i-th of count sorted ranges that do not overlap. For {0, 5}, {5, 3}, {8,
// 0}, offset 5 gives 1 and offset 8 gives 2; without the empty last range, 8 gives -1.
template<typename RangeOf>
int bisect(int count, int offset, RangeOf rangeOf)
{
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const TextRange range = rangeOf(mid);
        if (range.location <= offset) {
            // An empty range takes any offset from its start on. That suits an empty last line;
            // anywhere else it could catch offsets of later lines.
            if (range.length < 1 || offset < range.end())
                return mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return -1;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// No language reads as the empty one, as in a signature.
bool sameLanguage(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return (a ? QStringView(*a) : QStringView()) == (b ? QStringView(*b) : QStringView());
}

// Whether two cell lists joined with U+001F give the same text, without
// joining them.
bool sameJoinedCells(const QStringList &a, const QStringList &b)
{
    if (a.size() == b.size())
        return a == b;
    qsizetype i = 0; // cell of a
    qsizetype j = 0; // cell of b
    qsizetype x = 0; // position in a[i]
    qsizetype y = 0; // position in b[j]
    // Walks both joined texts character by character; a separator is
    // U+001F between cells.
    const auto next = [](const QStringList &cells, qsizetype &cell, qsizetype &at) -> int {
        // Returns the next UTF-16 unit, 0x1F between two cells, or -1 at the end, and moves cell
        // and at along. The lists may differ in length and still match: one cell holding "a",
        // U+001F, "b" reads like the two cells "a" and "b".
        while (cell < cells.size()) {
            if (at < cells[cell].size())
                return cells[cell][at++].unicode();
            ++cell;
            at = 0;
            if (cell < cells.size())
                return 0x1F;
        }
        return -1;
    };
    // No cells and a single empty cell both join to the empty text, so they count as equal.
    if (a.isEmpty() || b.isEmpty())
        return a.join(QChar(0x1F)) == b.join(QChar(0x1F));
    while (true) {
        const int c = next(a, i, x);
        const int d = next(b, j, y);
        if (c != d)
            return false;
        // Both walks gave the same value, so a negative one means that both ended together.
        if (c < 0)
            return true;
    }
}

} // namespace

int lineIndexOf(const std::vector<TextRange> &ranges, int offset)
{
    return bisect(int(ranges.size()), offset, [&](int i) { return ranges[std::size_t(i)]; });
}

int LineMap::lineIndex(int offset) const
{
    return bisect(int(lines.size()), offset, [&](int i) { return lines[std::size_t(i)].paragraphRange; });
}

const LineMap::Line *LineMap::line(int offset) const
{
    const int index = lineIndex(offset);
    // The pointer leads into this map's own vector, so the caller must keep the map alive while
    // using it.
    return index < 0 ? nullptr : &lines[std::size_t(index)];
}

const TableInfo *LineMap::table(int location) const
{
    const auto it = std::lower_bound(tables.begin(), tables.end(), location,
        [](const TableInfo &t, int l) { return t.groupRange.location < l; });
    // lower_bound gives the first table starting at or after location, so the start is checked
    // again: for a table at 10, location 12 finds nothing.
    return it != tables.end() && it->groupRange.location == location ? &*it : nullptr;
}

QString LineMap::positionName(BlockLinePosition position)
{
    switch (position) {
    case BlockLinePosition::First:
        return QStringLiteral("first");
    case BlockLinePosition::Middle:
        return QStringLiteral("middle");
    case BlockLinePosition::Last:
        return QStringLiteral("last");
    case BlockLinePosition::Only:
        break;
    }
    return QStringLiteral("only");
}

QString LineMap::rowKindName(TableRowKind kind)
{
    switch (kind) {
    case TableRowKind::Header:
        return QStringLiteral("header");
    case TableRowKind::Separator:
        return QStringLiteral("separator");
    case TableRowKind::Body:
        break;
    }
    return QStringLiteral("body");
}

QString LineMap::signature(const Kind &kind)
{
    QString text;
    // Appends its arguments from left to right.
    const auto put = [&text](auto... parts) { ((text += parts), ...); };
    const auto n = [](int value) { return QString::number(value); };
    // Each kind opens with its own letter, where case matters: 't' is a task, 'T' a table row. An
    // ordered line of depth 1, marker length 5 and number 12 gives "o1,5,12". A new alternative in
    // Kind needs a case here, or the visit does not compile.
    std::visit(
        Overloaded {
            [&](const Heading &k) { put(u'h', n(k.level)); },
            [&](const Bullet &k) { put(u'u', n(k.depth), u',', n(k.markerLength)); },
            [&](const Ordered &k) { put(u'o', n(k.depth), u',', n(k.markerLength), u',', n(k.number)); },
            [&](const Checklist &k) {
                put(u'c', boolText(k.isDone), u',', n(k.depth), u',', n(k.prefixLength));
            },
            [&](const TaskBlock &k) { put(u't', boolText(k.isDone), u'|', k.id, u'|', k.title); },
            [&](const Blockquote &k) { put(u'q', n(k.depth)); },
            [&](const CodeFence &k) {
                put(u'f', boolText(k.isOpening), u',', k.language->value_or(QString()));
            },
            [&](const CodeLine &k) {
                put(u'l', positionName(k.position), u',', k.language->value_or(QString()));
            },
            [&](const TableRow &k) { put(u'T', rowKindName(k.rowKind), u'|', k.cells.join(QChar(0x1F))); },
            [&](const Drawing &k) { put(u'd', k.alt, u'|', k.path); },
            [&](const Body &) { put(u'b'); },
            [&](const HtmlBlock &) { put(u'H'); },
            [&](const ThematicBreak &) { put(u'r'); },
        },
        kind);
    return text;
}

bool LineMap::sameSignature(const Kind &a, const Kind &b)
{
    if (a.index() != b.index())
        return false;
    // Ranges are not part of a signature; everything else is.
    if (const auto *x = std::get_if<CodeFence>(&a)) {
        const auto &y = std::get<CodeFence>(b);
        return x->isOpening == y.isOpening
            && x->language->value_or(QString()) == y.language->value_or(QString());
    }
    if (const auto *x = std::get_if<CodeLine>(&a)) {
        const auto &y = std::get<CodeLine>(b);
        return x->position == y.position && sameLanguage(x->language, y.language);
    }
    if (const auto *x = std::get_if<TableRow>(&a)) {
        const auto &y = std::get<TableRow>(b);
        return x->rowKind == y.rowKind && sameJoinedCells(x->cells, y.cells);
    }
    // Alt and path are joined by '|', so alt "a|b" with path "c" has the same signature as alt "a"
    // with path "b|c". Comparing the fields would tell them apart.
    if (std::holds_alternative<Drawing>(a))
        return signature(a) == signature(b);
    // The kinds left hold no ranges, so their own comparison serves. A new kind with a range needs
    // a branch above; the compiler will not ask for it.
    return a == b;
}

} // namespace kelvo
