#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Takes `cut` out of the first `count` of `ranges` (the rest stay as they
// are): a range it meets keeps what lies before it and after it.
inline void subtractRange(std::vector<TextRange> &ranges, TextRange cut, std::size_t count = SIZE_MAX)
{
    std::vector<TextRange> left;
    left.reserve(ranges.size() + 1);
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const TextRange range = ranges[k];
        if (k >= count || !range.meets(cut)) {
            left.push_back(range);
            continue;
        }
        if (range.location < cut.location)
            left.push_back({ range.location, cut.location - range.location });
        if (range.end() > cut.end())
            left.push_back({ cut.end(), range.end() - cut.end() });
    }
    ranges = std::move(left);
}

} // namespace kelvo
