#pragma once

#include <algorithm>

namespace kelvo {

// A range of the editor text in UTF-16 code units, as QString counts them.
struct TextRange
{
    int location = 0;
    int length = 0;

    constexpr int end() const { return location + length; }
    constexpr bool isEmpty() const { return length <= 0; }
    // True when offset lies inside the range (the end excluded).
    constexpr bool contains(int offset) const { return offset >= location && offset < end(); }
    // True when the two ranges share at least one position.
    constexpr bool meets(TextRange other) const { return intersected(other).length > 0; }

    constexpr TextRange intersected(TextRange other) const
    {
        const int start = std::max(location, other.location);
        const int stop = std::min(end(), other.end());
        return stop > start ? TextRange { start, stop - start } : TextRange { start, 0 };
    }
    constexpr TextRange united(TextRange other) const
    {
        const int start = std::min(location, other.location);
        return { start, std::max(end(), other.end()) - start };
    }

    friend constexpr bool operator==(TextRange, TextRange) = default;
};

} // namespace kelvo
