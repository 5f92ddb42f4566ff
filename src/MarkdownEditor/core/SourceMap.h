#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QStringView>
#include <algorithm>
#include <optional>
#include <vector>

namespace kelvo {

// Converts the Markdown parser's source locations (1-based line, 1-based
// column counted in UTF-8 bytes) into UTF-16 offsets of the editor text.
//
// The bytes are the text's UTF-8 encoding with the two changes the parser
// would otherwise make behind our back, so that its columns and ours agree:
// a NUL is given as U+FFFD (the parser replaces it so) and a byte-order mark
// at the very start as U+2060 (the parser would drop it). Both are one UTF-16
// unit, like the characters they stand for. A lone surrogate, which has no
// UTF-8 form, is given as U+FFFD too, wherever it stands. These bytes are
// what parse() must be fed.
//
// Lines end after a line feed, after a carriage return that is not followed
// by a line feed, and after CRLF: exactly where the parser starts a new line.
class SourceMap
{
public:
    SourceMap()
        : SourceMap(QStringView())
    { }
    explicit SourceMap(QStringView text);

    const QByteArray &bytes() const { return m_bytes; }
    const std::vector<int> &lineStartUTF8() const { return m_lineStartUTF8; }
    const std::vector<int> &lineStartUTF16() const { return m_lineStartUTF16; }
    int utf16Length() const { return m_utf16Length; }
    int lineCount() const { return int(m_lineStartUTF8.size()); }

    // The UTF-16 offset of (line, column) with `adding` bytes added to the
    // column; none for a line out of range, a point past the end of the text
    // or a point inside a multi-byte character. A column past the end of
    // its line runs on into the next lines.
    std::optional<int> utf16Offset(int line, int column, int adding = 0) const;

    // The byte offset of (line, column), which may lie outside the text; none
    // for a line out of range.
    std::optional<int> byteOffset(int line, int column) const;
    // The UTF-16 offset of a byte offset, or none when it lies outside
    // [0, bytes] or inside a multi-byte character. `lineHint` (0-based) is
    // where the search for its line starts; a good hint saves the search.
    std::optional<int> utf16OffsetOfByte(int byteOffset, int lineHint = -1) const;
    // Index (0-based) of the line holding a byte offset within the text.
    int lineOfByte(int byteOffset, int lineHint = -1) const;

    // The byte offset of a UTF-16 offset of the text (clamped to it); one
    // inside a character of two units gives that character's start.
    int byteOffsetOfUtf16(int offset) const;

    // The text changed: its units [from, oldTo) gave way to [from, newTo) of
    // `text`, the new text (the rest is as it was). The bytes and the lines
    // the change touched are made again, the lines after it only move: the
    // map is then the map of `text`, at the cost of the change rather than
    // of the text (but for the moving of later line starts).
    void replace(QStringView text, int from, int oldTo, int newTo);

    // Whether every line of the text is ASCII.
    bool isAscii() const
    {
        return std::find(m_lineIsAscii.begin(), m_lineIsAscii.end(), false) == m_lineIsAscii.end();
    }

    // The bytes two states of a text share at their start and at their end
    // (the end not reaching into the start): what a change left alone.
    struct Unchanged
    {
        qsizetype head = 0;
        qsizetype tail = 0;
    };
    static Unchanged unchangedEnds(QByteArrayView before, QByteArrayView after);

private:
    std::optional<int> walk(int line, int target) const;

    QByteArray m_bytes;
    std::vector<int> m_lineStartUTF8 { 0 };
    std::vector<int> m_lineStartUTF16 { 0 };
    std::vector<bool> m_lineIsAscii;
    int m_utf16Length = 0;
};

} // namespace kelvo
