/*
 * Merges and compares sets of optional attributes, where a bit in keys says whether the matching
 * field counts, so a value left in a field whose bit is clear affects neither operation.
 */
#include "MarkdownEditor/core/TextAttributes.h"

namespace kelvo {

void TextAttributes::add(const TextAttributes &other)
{
    if (other.keys == 0)
        return;
    if (other.has(Font))
        font = other.font;
    if (other.has(Foreground))
        foreground = other.foreground;
    if (other.has(Background))
        background = other.background;
    if (other.has(Paragraph))
        paragraph = other.paragraph;
    if (other.has(Underline))
        underline = other.underline;
    if (other.has(Strikethrough))
        strikethrough = other.strikethrough;
    if (other.has(Link))
        link = other.link;
    if (other.has(Concealed))
        concealedStart = other.concealedStart;
    // The bits are joined, not replaced: Font|Link with Font|Underline added gives
    // Font|Link|Underline, with the added font and the old link.
    keys |= other.keys;
}

bool TextAttributes::sameValue(const TextAttributes &a, const TextAttributes &b, Key key)
{
    if (a.has(key) != b.has(key))
        return false;
    if (!a.has(key))
        return true;
    switch (key) {
    case Font:
        return a.font == b.font;
    case Foreground:
        return a.foreground == b.foreground;
    case Background:
        return a.background == b.background;
    case Paragraph:
        return a.paragraph == b.paragraph;
    case Underline:
        return a.underline == b.underline;
    case Strikethrough:
        return a.strikethrough == b.strikethrough;
    case Link:
        return a.link == b.link;
    case Concealed:
        return a.concealedStart == b.concealedStart;
    }
    return false;
}

bool operator==(const TextAttributes &a, const TextAttributes &b)
{
    // Once the masks are equal, only the values behind the set bits remain to be compared.
    if (a.keys != b.keys)
        return false;
    // Walks the bits from 1 up to Concealed, which has to stay the highest key: one above it would
    // be left out of the comparison.
    for (std::uint16_t key = 1; key <= TextAttributes::Concealed; key <<= 1) {
        if ((a.keys & key) && !TextAttributes::sameValue(a, b, TextAttributes::Key(key)))
            return false;
    }
    return true;
}

} // namespace kelvo
