/*
 * Keeps the styling of a text as ordered segments and finds the one at a position by binary search
 * over their starts. Changes to a range split the segments at both its ends, edit or replace those
 * between, merge equal neighbours and then report the range. Segment indexes pass between these
 * steps, and inserting or erasing shifts the ones behind, so the order of the calls matters.
 * Starts are read through startOf(), since the stored number means something different on each
 * side of the gap.
 */
#include "MarkdownEditor/core/AttributeStore.h"

#include <algorithm>

namespace kelvo {

namespace {

constexpr int kMinimumGap = 64;

} // namespace

AttributeStore::AttributeStore(int length, const TextAttributes &attributes)
    : m_length(std::max(0, length))
{
    // An empty text has no segments; any other starts as one segment with an empty gap behind it.
    if (m_length > 0) {
        m_slots.push_back({ 0, attributes });
        m_gapStart = m_gapEnd = 1;
    }
}

// Moves the gap so that it starts before segment `index`.
void AttributeStore::moveGap(int index)
{
    const int gap = gapSize();
    while (m_gapStart > index) {
        // The segment before the gap goes after it: its start now counts
        // from the end of the text.
        --m_gapStart;
        --m_gapEnd;
        Slot &moved = m_slots[std::size_t(m_gapEnd)];
        moved = std::move(m_slots[std::size_t(m_gapStart)]);
        // In a text of 100, a start of 40 is stored as -60; startOf() adds the 100 back.
        moved.start -= m_length;
    }
    while (m_gapStart < index) {
        Slot &moved = m_slots[std::size_t(m_gapStart)];
        moved = std::move(m_slots[std::size_t(m_gapEnd)]);
        moved.start += m_length;
        ++m_gapStart;
        ++m_gapEnd;
    }
    Q_ASSERT(gapSize() == gap);
}

// The attributes come by value because splitAt() passes those of a stored slot, which growing or
// moving the gap would change under a reference. `start` counts from the start of the text, as the
// new slot lands before the gap.
void AttributeStore::insertSegment(int index, int start, TextAttributes attributes)
{
    if (gapSize() == 0) {
        // Grow: a new gap at the same place, as large as the segments.
        const int after = int(m_slots.size()) - m_gapEnd;
        // One slot gets a gap of 64, 200 slots a gap of 200, so growing becomes rarer as the list
        // gets longer.
        const int gap = std::max(kMinimumGap, int(m_slots.size()));
        std::vector<Slot> grown(m_slots.size() + std::size_t(gap));
        std::move(m_slots.begin(), m_slots.begin() + m_gapStart, grown.begin());
        std::move(m_slots.begin() + m_gapEnd, m_slots.end(), grown.end() - after);
        m_slots = std::move(grown);
        m_gapEnd = m_gapStart + gap;
    }
    moveGap(index);
    m_slots[std::size_t(m_gapStart)] = { start, std::move(attributes) };
    ++m_gapStart;
}

void AttributeStore::eraseSegments(int first, int last)
{
    if (last <= first)
        return;
    moveGap(first);
    // The erased slots now lie right behind the gap, which widens over them. They are reset first
    // to let go of their attributes.
    for (int i = m_gapEnd; i < m_gapEnd + (last - first); ++i)
        m_slots[std::size_t(i)] = {};
    m_gapEnd += last - first;
}

int AttributeStore::segmentAt(int offset) const
{
    // The last segment that starts at or before offset.
    int low = 0;
    int high = segmentCount() - 1;
    // Stays -1 when there are no segments or offset is negative.
    int found = -1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (startOf(mid) <= offset) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return found;
}

// Makes a segment start at offset (0 <= offset <= length) and returns its
// index; the index past the last segment for the end of the text.
int AttributeStore::splitAt(int offset)
{
    if (offset >= m_length)
        return segmentCount();
    const int index = segmentAt(offset);
    if (startOf(index) == offset)
        return index;
    // Both halves carry equal attributes until the caller changes one or mergeAround() joins them.
    insertSegment(index + 1, offset, slot(index).attributes);
    return index + 1;
}

// Joins equal neighbours among the segments first - 1 .. last + 1.
void AttributeStore::mergeAround(int first, int last)
{
    first = std::max(first - 1, 0);
    last = std::min(last + 1, segmentCount() - 1);
    // Runs from the back, so that erasing segment i leaves the indexes still to be compared as
    // they were.
    for (int i = last; i > first; --i) {
        if (slot(i).attributes == slot(i - 1).attributes)
            eraseSegments(i, i + 1);
    }
}

void AttributeStore::changed(TextRange range)
{
    if (m_editing > 0) {
        m_pending = m_pending ? m_pending->united(range) : range;
        return;
    }
    if (onChanged)
        onChanged(range);
}

void AttributeStore::setAttributes(TextRange range, const TextAttributes &attributes)
{
    replaceAttributes(range, { { range.location, attributes } });
}

void AttributeStore::addAttributes(TextRange range, const TextAttributes &attributes)
{
    range = range.intersected({ 0, m_length });
    if (range.isEmpty())
        return;
    const int first = splitAt(range.location);
    const int last = splitAt(range.end());
    for (int i = first; i < last; ++i)
        slot(i).attributes.add(attributes);
    mergeAround(first, last - 1);
    changed(range);
}

void AttributeStore::replaceAttributes(TextRange range, std::vector<Segment> pieces)
{
    const TextRange clipped = range.intersected({ 0, m_length });
    if (clipped.isEmpty() || pieces.empty())
        return;
    const int first = splitAt(clipped.location);
    const int last = splitAt(clipped.end());
    eraseSegments(first, last);
    int at = first;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Pieces are given for the whole of range; keep those inside the text.
        const int end = i + 1 < pieces.size() ? pieces[i + 1].start : range.end();
        const int start = std::max(pieces[i].start, clipped.location);
        // With a text of 15, a range from 10 to 20 and pieces at 10, 14 and 18, the first two go
        // in and the third, wholly past the end, is dropped.
        if (std::min(end, clipped.end()) > start)
            insertSegment(at++, start, std::move(pieces[i].attributes));
    }
    mergeAround(first, at - 1);
    changed(clipped);
}

// The result refers into the store, so use it before the next change.
const TextAttributes &AttributeStore::attributesAt(int index, TextRange *effectiveRange) const
{
    static const TextAttributes none;
    if (index < 0 || index >= m_length) {
        if (effectiveRange)
            *effectiveRange = {};
        return none;
    }
    const int i = segmentAt(index);
    if (effectiveRange)
        *effectiveRange = { startOf(i), endOf(i) - startOf(i) };
    return slot(i).attributes;
}

bool AttributeStore::attributeAt(
    TextAttributes::Key key, int index, TextRange *longestEffectiveRange, TextRange within) const
{
    if (index < 0 || index >= m_length)
        return false;
    const int i = segmentAt(index);
    const TextAttributes &here = slot(i).attributes;
    // Neighbouring segments may differ in other keys and agree on this one, so the run can span
    // several. It is measured even when the key is not set here.
    if (longestEffectiveRange) {
        int first = i;
        while (first > 0 && startOf(first) > within.location
            && TextAttributes::sameValue(slot(first - 1).attributes, here, key))
            --first;
        int last = i;
        while (last + 1 < segmentCount() && endOf(last) < within.end()
            && TextAttributes::sameValue(slot(last + 1).attributes, here, key))
            ++last;
        const TextRange found { startOf(first), endOf(last) - startOf(first) };
        *longestEffectiveRange = found.intersected(within);
    }
    return here.has(key);
}

void AttributeStore::replaceText(TextRange replaced, int insertedLength, const TextAttributes &inserted)
{
    replaced = replaced.intersected({ 0, m_length });
    insertedLength = std::max(0, insertedLength);
    // Put the gap at the edit: the segments after it count from the end of
    // the text, so a change of the length moves them all at once.
    const int first = splitAt(replaced.location);
    const int last = splitAt(replaced.end());
    eraseSegments(first, last);
    // A pure insertion erases nothing and so has not moved the gap; a segment left before it would
    // miss the change of length.
    moveGap(first);
    // Replacing 5 characters at 40 by 8 in a text of 100: the segment at 45 is stored as -55 and
    // now starts at 103 - 55 = 48.
    m_length += insertedLength - replaced.length;
    int at = first;
    if (insertedLength > 0) {
        insertSegment(first, replaced.location, inserted);
        at = first;
    } else {
        // After a deletion the segments on either side of the cut touch and may be equal; merging
        // around the one before it covers that pair.
        at = std::max(first - 1, 0);
    }
    if (segmentCount() > 0)
        mergeAround(at, at);
    changed({ replaced.location, insertedLength });
}

void AttributeStore::beginEditing()
{
    ++m_editing;
}

void AttributeStore::endEditing()
{
    // Batches nest: only the outermost end reports, and an end without a begin does nothing.
    if (m_editing == 0 || --m_editing > 0)
        return;
    if (m_pending) {
        // Taken and cleared before the call, so that a batch opened by the callback starts with no
        // leftover range.
        const TextRange range = *m_pending;
        m_pending.reset();
        if (onChanged)
            onChanged(range);
    }
}

} // namespace kelvo
