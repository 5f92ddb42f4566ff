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

QByteArray parserBytes(QStringView text)
{
    // Sized for the worst case, three bytes for every character: a long
    // text keeps only what it uses, and is written in huge pages (it is
    // made anew at every keystroke).
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    if (isHugeAllocation(std::size_t(bytes.size())))
        adviseHugePages(bytes.constData(), std::size_t(bytes.size()));
    QStringEncoder encoder(QStringEncoder::Utf8);
    bytes.truncate(encoder.appendToBuffer(bytes.data(), text) - bytes.constData());
    if (bytes.capacity() - bytes.size() > qsizetype(64) * 1024)
        bytes.squeeze();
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
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.replace(0, 3, QByteArrayView("\xE2\x81\xA0", 3));
    return bytes;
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
    int u = 0;
    int start = 0;
    // Line by line: a line feed found with memchr, then the line checked for
    // a bare carriage return and for bytes beyond ASCII; most lines of a
    // note are plain ASCII and cost no more than the search.
    while (start < n) {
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
        m_lineIsAscii.push_back(ascii);
        const bool endsLine = lineEnd > start && (p[lineEnd - 1] == '\n' || p[lineEnd - 1] == '\r');
        if (endsLine) {
            m_lineStartUTF8.push_back(lineEnd);
            m_lineStartUTF16.push_back(u);
        } else {
            break;
        }
        start = lineEnd;
    }
    if (m_lineIsAscii.size() < m_lineStartUTF8.size())
        m_lineIsAscii.push_back(true);
    m_utf16Length = u;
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
