#include "MarkdownEditor/core/SourceMap.h"

#include "MarkdownEditor/core/ParseArena.h"

#include <QtCore/QStringEncoder>
#include <algorithm>
#include <cstring>

namespace kelvo {

namespace {

inline int sequenceLength(uchar lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// `atStart`: the text is the start of the whole text, where a byte-order mark
// is given otherwise (in the middle it is text).
QByteArray parserBytes(QStringView text, bool atStart = true)
{
    // Sized for the worst case, three bytes for every character: a long
    // text keeps only what it uses, and is written in huge pages (it is
    // made anew at every keystroke).
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    if (isHugeAllocation(std::size_t(bytes.size())))
        adviseHugePages(bytes.constData(), std::size_t(bytes.size()));
    // Stateless: a lone surrogate is U+FFFD wherever it stands. A stateful
    // encoder keeps one at the end of what it is given for the next call, so
    // a slice that ends with one would lose it and read otherwise than the
    // whole text does.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    bytes.truncate(encoder.appendToBuffer(bytes.data(), text) - bytes.constData());
    // What is not used goes, but for room for the edits to come, so that
    // the first of them does not move megabytes to grow.
    const qsizetype room = bytes.size() / 16 + qsizetype(64) * 1024;
    if (bytes.capacity() - bytes.size() > 2 * room) {
        QByteArray kept;
        kept.reserve(bytes.size() + room);
        kept.append(bytes);
        bytes = std::move(kept);
    }
    if (bytes.contains('\0')) {
        QByteArray replaced;
        replaced.reserve(bytes.size() + 16);
        for (char c : std::as_const(bytes)) {
            if (c == '\0')
                replaced.append("\xEF\xBF\xBD", 3);
            else
                replaced.append(c);
        }
        bytes = std::move(replaced);
    }
    if (atStart && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.replace(0, 3, QByteArrayView("\xE2\x81\xA0", 3));
    return bytes;
}

// Reads the lines of p[start, stop), where stop is n or the start of a line,
// the first of them starting at UTF-16 offset u: for every line whether it
// is all ASCII, and after every line break the start of the next line.
// Returns the UTF-16 offset of stop.
int scanLines(const uchar *p, int n, int start, int stop, int u, std::vector<int> &startsUTF8,
    std::vector<int> &startsUTF16, std::vector<bool> &lineIsAscii)
{
    // Line by line: a line feed found with memchr, then the line checked for
    // a bare carriage return and for bytes beyond ASCII; most lines of a
    // note are plain ASCII and cost no more than the search.
    while (start < stop) {
        const void *found = std::memchr(p + start, '\n', std::size_t(n - start));
        const int newline = found ? int(static_cast<const uchar *>(found) - p) : n;
        int lineEnd = found ? newline + 1 : n;
        // A carriage return not followed by a line feed ends a line too.
        if (const void *cr = std::memchr(p + start, '\r', std::size_t(newline - start))) {
            const int at = int(static_cast<const uchar *>(cr) - p);
            if (at + 1 < n && p[at + 1] != '\n')
                lineEnd = at + 1;
            else if (at + 1 >= n)
                lineEnd = n;
        }
        bool ascii = true;
        int units = 0;
        int i = start;
        for (; i + 8 <= lineEnd; i += 8) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            for (; i < lineEnd; ++i) {
                if (p[i] >= 0x80) {
                    ascii = false;
                    break;
                }
            }
        }
        if (ascii) {
            units = lineEnd - start;
        } else {
            for (int j = start; j < lineEnd;) {
                const uchar b = p[j];
                j += sequenceLength(b);
                units += b >= 0xF0 ? 2 : 1;
            }
        }
        u += units;
        lineIsAscii.push_back(ascii);
        const bool endsLine = lineEnd > start && (p[lineEnd - 1] == '\n' || p[lineEnd - 1] == '\r');
        if (!endsLine)
            break;
        startsUTF8.push_back(lineEnd);
        startsUTF16.push_back(u);
        start = lineEnd;
    }
    return u;
}

} // namespace

SourceMap::SourceMap(QStringView text)
    : m_bytes(parserBytes(text))
{
    const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData());
    const int n = int(m_bytes.size());
    // As many lines as line feeds, but for lines ended by a carriage return
    // alone: the tables rarely grow while they are filled.
    std::size_t feeds = 0;
    for (const uchar *at = p; at < p + n; ++at) {
        at = static_cast<const uchar *>(std::memchr(at, '\n', std::size_t(p + n - at)));
        if (!at)
            break;
        ++feeds;
    }
    m_lineStartUTF8.reserve(feeds + 2);
    m_lineStartUTF16.reserve(feeds + 2);
    m_lineIsAscii.reserve(feeds + 2);
    m_utf16Length = scanLines(p, n, 0, n, 0, m_lineStartUTF8, m_lineStartUTF16, m_lineIsAscii);
    if (m_lineIsAscii.size() < m_lineStartUTF8.size())
        m_lineIsAscii.push_back(true);
}

int SourceMap::byteOffsetOfUtf16(int offset) const
{
    if (offset <= 0)
        return 0;
    if (offset >= m_utf16Length)
        return int(m_bytes.size());
    const auto it = std::upper_bound(m_lineStartUTF16.begin(), m_lineStartUTF16.end(), offset);
    const std::size_t line = std::size_t(std::max<qsizetype>(0, it - m_lineStartUTF16.begin() - 1));
    int i = m_lineStartUTF8[line];
    int u = m_lineStartUTF16[line];
    if (m_lineIsAscii[line])
        return i + (offset - u);
    const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData());
    while (u < offset && i < m_bytes.size()) {
        const uchar b = p[i];
        const int units = b >= 0xF0 ? 2 : 1;
        if (u + units > offset)
            break; // inside a character of two units: its start
        i += sequenceLength(b);
        u += units;
    }
    return i;
}

void SourceMap::replace(QStringView text, int from, int oldTo, int newTo)
{
    const int lines = lineCount();
    // A byte-order mark at the start is given otherwise: such a change is
    // read whole, as is anything that does not add up.
    if (from < 0 || oldTo < from || oldTo > m_utf16Length || newTo < from || newTo > text.size()
        || m_utf16Length - oldTo != text.size() - newTo
        || (from == 0 && (m_bytes.startsWith("\xE2\x81\xA0") || text.startsWith(QChar(0xFEFF))))) {
        *this = SourceMap(text);
        return;
    }
    const int fromByte = byteOffsetOfUtf16(from);
    const int toByte = byteOffsetOfUtf16(oldTo);
    QByteArray inserted = parserBytes(text.sliced(from, newTo - from), from == 0);
    const int byteShift = int(inserted.size()) - (toByte - fromByte);
    const int unitShift = (newTo - from) - (oldTo - from);
    // The lines read again: from the line before the change (a carriage
    // return at its end may meet a line feed now) to the first line that
    // starts after it.
    const int firstLine = std::max(0, lineOfByte(fromByte) - 1);
    const int resumeLine
        = int(std::upper_bound(m_lineStartUTF8.begin(), m_lineStartUTF8.end(), toByte) - m_lineStartUTF8.begin());
    m_bytes.replace(fromByte, toByte - fromByte, inserted);
    const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData());
    const int n = int(m_bytes.size());
    const int stop = resumeLine < lines ? m_lineStartUTF8[std::size_t(resumeLine)] + byteShift : n;
    std::vector<int> startsUTF8;
    std::vector<int> startsUTF16;
    std::vector<bool> ascii;
    const int stopUnits = scanLines(p, n, m_lineStartUTF8[std::size_t(firstLine)],
        stop, m_lineStartUTF16[std::size_t(firstLine)], startsUTF8, startsUTF16, ascii);
    if (resumeLine < lines) {
        if (startsUTF8.empty() || startsUTF8.back() != stop
            || stopUnits != m_lineStartUTF16[std::size_t(resumeLine)] + unitShift) {
            *this = SourceMap(text);
            return;
        }
        startsUTF8.pop_back();
        startsUTF16.pop_back();
    } else if (ascii.size() < startsUTF8.size() + 1) {
        ascii.push_back(true);
    }
    if (ascii.size() != startsUTF8.size() + 1) {
        *this = SourceMap(text);
        return;
    }
    // The lines after the change only move.
    for (std::size_t line = std::size_t(resumeLine); line < std::size_t(lines); ++line) {
        m_lineStartUTF8[line] += byteShift;
        m_lineStartUTF16[line] += unitShift;
    }
    const auto replaceEntries = [&](auto &table, auto &entries, std::size_t first, std::size_t last) {
        const std::size_t common = std::min(last - first, entries.size());
        std::copy(entries.begin(), entries.begin() + qsizetype(common), table.begin() + qsizetype(first));
        if (entries.size() > common)
            table.insert(table.begin() + qsizetype(last), entries.begin() + qsizetype(common), entries.end());
        else
            table.erase(table.begin() + qsizetype(first + common), table.begin() + qsizetype(last));
    };
    replaceEntries(m_lineStartUTF8, startsUTF8, std::size_t(firstLine) + 1, std::size_t(resumeLine));
    replaceEntries(m_lineStartUTF16, startsUTF16, std::size_t(firstLine) + 1, std::size_t(resumeLine));
    replaceEntries(m_lineIsAscii, ascii, std::size_t(firstLine), std::size_t(resumeLine));
    m_utf16Length += unitShift;
}

SourceMap::Unchanged SourceMap::unchangedEnds(QByteArrayView before, QByteArrayView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    constexpr qsizetype kBlock = 256; // compared a block at a time before byte by byte
    qsizetype head = 0;
    while (head + kBlock <= shorter && std::memcmp(before.data() + head, after.data() + head, kBlock) == 0)
        head += kBlock;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail + kBlock <= shorter - head
        && std::memcmp(before.data() + before.size() - tail - kBlock,
               after.data() + after.size() - tail - kBlock, kBlock)
            == 0)
        tail += kBlock;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return { head, tail };
}

std::optional<int> SourceMap::byteOffset(int line, int column) const
{
    if (line < 1 || line > lineCount())
        return std::nullopt;
    return m_lineStartUTF8[line - 1] + (column - 1);
}

std::optional<int> SourceMap::utf16Offset(int line, int column, int adding) const
{
    const auto start = byteOffset(line, column);
    if (!start)
        return std::nullopt;
    const int target = *start + adding;
    if (target > m_bytes.size() || target < m_lineStartUTF8[line - 1])
        return std::nullopt;
    return walk(line - 1, target);
}

int SourceMap::lineOfByte(int byteOffset, int lineHint) const
{
    if (lineHint >= 0 && lineHint < lineCount() && m_lineStartUTF8[std::size_t(lineHint)] <= byteOffset) {
        int line = lineHint;
        for (int step = 0; step < 4; ++step) {
            if (line + 1 >= lineCount() || m_lineStartUTF8[std::size_t(line) + 1] > byteOffset)
                return line;
            ++line;
        }
    }
    const auto it = std::upper_bound(m_lineStartUTF8.begin(), m_lineStartUTF8.end(), byteOffset);
    return std::max(0, int(it - m_lineStartUTF8.begin()) - 1);
}

std::optional<int> SourceMap::utf16OffsetOfByte(int byteOffset, int lineHint) const
{
    if (byteOffset < 0 || byteOffset > m_bytes.size())
        return std::nullopt;
    return walk(lineOfByte(byteOffset, lineHint), byteOffset);
}

// Walks from the start of `line` (0-based) to the byte `target`, which lies
// at or after that line's start; lines are skipped whole where possible.
std::optional<int> SourceMap::walk(int line, int target) const
{
    while (line + 1 < lineCount() && m_lineStartUTF8[line + 1] <= target)
        ++line;
    int i = m_lineStartUTF8[line];
    int u = m_lineStartUTF16[line];
    if (m_lineIsAscii[line])
        return u + (target - i);
    const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData());
    while (i < target) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            ++u;
        } else {
            i += sequenceLength(b);
            u += b < 0xF0 ? 1 : 2;
        }
    }
    if (i != target)
        return std::nullopt;
    return u;
}

} // namespace kelvo
