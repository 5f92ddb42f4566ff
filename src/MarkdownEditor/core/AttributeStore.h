#pragma once

#include "MarkdownEditor/core/TextAttributes.h"
#include "MarkdownEditor/core/TextRange.h"

#include <functional>
#include <optional>
#include <vector>

namespace kelvo {

// The attributes of the editor text, kept apart from the text itself: a run-
// length list of attribute sets covering the text without gaps. It plays the
// part of a text storage's attributes (set or add over a range, the
// attributes at a position, the longest effective range of one key), and
// follows edits of the text. The editor's undoable document holds only
// characters, so styling never becomes part of an undo step.
//
// The segments are kept in a gap buffer that sits where the text was last
// edited, and segments after the gap count their start from the end of the
// text: typing costs the same at any place of a long note, whatever the
// number of segments after it.
//
// Changes made between beginEditing() and endEditing() are reported once, as
// the union of the ranges they touched.
class AttributeStore
{
public:
    struct Segment
    {
        int start = 0;
        TextAttributes attributes;
    };

    AttributeStore() = default;
    // A text of `length` characters carrying `attributes`.
    explicit AttributeStore(int length, const TextAttributes &attributes = {});

    int length() const { return m_length; }
    int segmentCount() const { return int(m_slots.size()) - gapSize(); }
    // Segment i, in text order, with its start in the text.
    Segment segment(int index) const { return { startOf(index), slot(index).attributes }; }

    // Replaces every attribute over range (clipped to the text).
    void setAttributes(TextRange range, const TextAttributes &attributes);
    // Adds attributes over range: their keys replace those there, the rest stay.
    void addAttributes(TextRange range, const TextAttributes &attributes);
    // Replaces the attributes over range by pieces that cover it in order
    // (the first piece starts at range.location).
    void replaceAttributes(TextRange range, std::vector<Segment> pieces);

    // The attributes at index (0 <= index < length) and, when asked, the
    // range over which they stay the same.
    const TextAttributes &attributesAt(int index, TextRange *effectiveRange = nullptr) const;
    // Whether `key` is set at index; when it is, `longestEffectiveRange` gets
    // the longest range within `within` around index over which it keeps
    // the same value.
    bool attributeAt(
        TextAttributes::Key key, int index, TextRange *longestEffectiveRange, TextRange within) const;

    // The text changed: `replaced` (a range of the old text) gave way to
    // `insertedLength` characters, which get `inserted` attributes.
    void replaceText(TextRange replaced, int insertedLength, const TextAttributes &inserted);

    void beginEditing();
    void endEditing();
    // Called with the union of changed ranges after each change, or at the
    // end of a batch. May be empty.
    std::function<void(TextRange changed)> onChanged;

private:
    // A segment as stored: its start counts from the start of the text
    // before the gap, from the end of the text after it.
    struct Slot
    {
        int start = 0;
        TextAttributes attributes;
    };

    int gapSize() const { return m_gapEnd - m_gapStart; }
    int physical(int index) const { return index < m_gapStart ? index : index + gapSize(); }
    const Slot &slot(int index) const { return m_slots[std::size_t(physical(index))]; }
    Slot &slot(int index) { return m_slots[std::size_t(physical(index))]; }
    int startOf(int index) const
    {
        const int p = physical(index);
        return p < m_gapStart ? m_slots[std::size_t(p)].start : m_slots[std::size_t(p)].start + m_length;
    }
    int endOf(int index) const { return index + 1 < segmentCount() ? startOf(index + 1) : m_length; }

    void moveGap(int index);
    void insertSegment(int index, int start, TextAttributes attributes);
    void eraseSegments(int first, int last);
    int segmentAt(int offset) const;
    int splitAt(int offset);
    void mergeAround(int first, int last);
    void changed(TextRange range);

    std::vector<Slot> m_slots;
    int m_gapStart = 0;
    int m_gapEnd = 0;
    int m_length = 0;
    int m_editing = 0;
    std::optional<TextRange> m_pending;
};

} // namespace kelvo
