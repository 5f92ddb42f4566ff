#include "MarkdownEditor/core/LinkDefinitions.h"

#include <algorithm>
#include <cmark-gfm.h>
#include <cmark-gfm/buffer.h>
#include <cmark-gfm/cmark_ctype.h>
#include <cmark-gfm/utf8.h>
#include <cstring>

namespace kelvo {

namespace {

// The parser looks up no label longer than this.
constexpr qsizetype kLongestLabel = 1000;

} // namespace

std::pair<std::size_t, std::size_t> LinkDefinitions::takenWithin(int fromLine, int toLine) const
{
    const auto after = [](int line) {
        return [line](const LinkDefinition &definition) { return definition.line <= line; };
    };
    const auto first = std::partition_point(m_definitions.begin(), m_definitions.end(), after(fromLine));
    const auto last = std::partition_point(first, m_definitions.end(), after(toLine));
    return { std::size_t(first - m_definitions.begin()), std::size_t(last - m_definitions.begin()) };
}

void LinkDefinitions::replace(int fromLine, int toLine, int lineShift, std::vector<LinkDefinition> found)
{
    const auto [first, last] = takenWithin(fromLine, toLine);
    if (first == last && found.empty() && (lineShift == 0 || last == m_definitions.size()))
        return;
    for (std::size_t i = last; i < m_definitions.size(); ++i)
        m_definitions[i].line += lineShift;
    // (Lines moving alone leave the index by label as it is.)
    if (first == last && found.empty())
        return;
    const auto at = m_definitions.erase(
        m_definitions.begin() + qsizetype(first), m_definitions.begin() + qsizetype(last));
    m_definitions.insert(at, std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    m_indexed = false;
}

void LinkDefinitions::index() const
{
    if (m_indexed)
        return;
    m_byLabel.clear();
    for (std::size_t i = 0; i < m_definitions.size(); ++i)
        m_byLabel[m_definitions[i].label].push_back(int(i));
    m_indexed = true;
}

const LinkDefinition *LinkDefinitions::resolve(QByteArrayView label) const
{
    if (m_definitions.empty())
        return nullptr;
    index();
    const auto found = m_byLabel.constFind(label.toByteArray());
    return found == m_byLabel.cend() ? nullptr : &m_definitions[std::size_t(found->front())];
}

LinkDefinitions::Outside LinkDefinitions::outside(int fromLine, int toLine, const Labels &labels) const
{
    Outside result;
    if (m_definitions.empty() || (labels.labels.isEmpty() && !labels.any))
        return result;
    index();
    const auto add = [&](const std::vector<int> &indices) {
        const LinkDefinition &first = m_definitions[std::size_t(indices.front())];
        if (first.line <= fromLine) {
            result.before.push_back(&first);
            return;
        }
        for (const int i : indices) {
            if (m_definitions[std::size_t(i)].line > toLine) {
                result.after.push_back(&m_definitions[std::size_t(i)]);
                return;
            }
        }
    };
    if (labels.any) {
        for (auto it = m_byLabel.cbegin(); it != m_byLabel.cend(); ++it)
            add(it.value());
    } else {
        for (const QByteArray &label : labels.labels) {
            if (const auto found = m_byLabel.constFind(label); found != m_byLabel.cend())
                add(found.value());
        }
    }
    return result;
}

QByteArray LinkDefinitions::normalized(QByteArrayView label)
{
    const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        // As the parser does it: Unicode case folding, then the blanks.
        cmark_strbuf buffer;
        cmark_strbuf_init(cmark_get_default_mem_allocator(), &buffer, 0);
        cmark_utf8proc_case_fold(
            &buffer, reinterpret_cast<const uint8_t *>(label.data()), bufsize_t(label.size()));
        cmark_strbuf_trim(&buffer);
        cmark_strbuf_normalize_whitespace(&buffer);
        QByteArray result(reinterpret_cast<const char *>(buffer.ptr), qsizetype(buffer.size));
        cmark_strbuf_free(&buffer);
        return result;
    }
    QByteArray result;
    result.reserve(label.size());
    bool blank = false;
    for (const char c : label) {
        if (cmark_isspace(c)) {
            blank = true;
            continue;
        }
        if (blank && !result.isEmpty())
            result += ' ';
        blank = false;
        result += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return result;
}

namespace {

// Calls found(open, label, spansLines) for every pair of brackets in `bytes`
// with no bracket inside that is short enough to be a label: the offset of
// its opening bracket and what stands between.
template<typename Found>
void scanLabels(QByteArrayView bytes, Found found)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        const void *bracket = std::memchr(data + at, '[', std::size_t(size - at));
        if (!bracket)
            return;
        const qsizetype open = static_cast<const char *>(bracket) - data;
        bool spansLines = false;
        qsizetype i = open + 1;
        at = -1;
        for (; i < size && i - open <= kLongestLabel + 1; ++i) {
            const char c = data[i];
            // (A backslash before a line break is a hard break, and leaves
            // the break to end the line.)
            if (c == '\\' && i + 1 < size && data[i + 1] != '\n' && data[i + 1] != '\r') {
                ++i;
                continue;
            }
            if (c == '[') {
                at = i; // a label holds no bracket: the search starts again there
                break;
            }
            if (c == '\n' || c == '\r')
                spansLines = true;
            if (c == ']') {
                at = i + 1;
                found(open, bytes.sliced(open + 1, i - open - 1), spansLines);
                break;
            }
        }
        if (at < 0)
            at = std::min(i, size); // too long for a label, or no end
    }
}

// Calls read(label) for each way the parser may read a label as written:
// as it stands, and in a table cell, where the parser reads "\|" as "|"
// before it looks anything up.
template<typename Read>
void forEachReading(QByteArrayView label, Read read)
{
    if (read(label) || !label.contains("\\|"))
        return;
    QByteArray inCell;
    inCell.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == '\\' && i + 1 < label.size() && label[i + 1] == '|')
            ++i;
        inCell += label[i];
    }
    read(QByteArrayView(inCell));
}

} // namespace

void LinkDefinitions::collectLabels(QByteArrayView bytes, Labels &into)
{
    scanLabels(bytes, [&into](qsizetype, QByteArrayView label, bool spansLines) {
        if (spansLines) {
            into.any = true;
            return;
        }
        forEachReading(label, [&into](QByteArrayView reading) {
            if (QByteArray normal = normalized(reading); !normal.isEmpty())
                into.labels.insert(std::move(normal));
            return false;
        });
    });
}

namespace {

// Whether an ASCII label normalises to `normal` (see normalized()), without
// making the normalised label: the whole text is searched so.
bool normalisesTo(QByteArrayView label, QByteArrayView normal)
{
    qsizetype i = 0;
    while (i < label.size() && cmark_isspace(label[i]))
        ++i;
    qsizetype k = 0;
    while (i < label.size()) {
        if (cmark_isspace(label[i])) {
            while (i < label.size() && cmark_isspace(label[i]))
                ++i;
            if (i == label.size())
                break;
            if (k == normal.size() || normal[k++] != ' ')
                return false;
            continue;
        }
        const char c = label[i] >= 'A' && label[i] <= 'Z' ? char(label[i] - 'A' + 'a') : label[i];
        if (k == normal.size() || normal[k++] != c)
            return false;
        ++i;
    }
    return k == normal.size();
}

} // namespace

std::vector<qsizetype> LinkDefinitions::findLabels(QByteArrayView bytes, const QSet<QByteArray> &labels)
{
    std::vector<qsizetype> offsets;
    if (labels.isEmpty())
        return offsets;
    qsizetype shortest = kLongestLabel;
    for (const QByteArray &label : labels)
        shortest = std::min(shortest, label.size());
    scanLabels(bytes, [&](qsizetype open, QByteArrayView label, bool spansLines) {
        if (spansLines) {
            offsets.push_back(open);
            return;
        }
        forEachReading(label, [&](QByteArrayView reading) {
            // An ASCII label normalises to one no longer than itself.
            const bool ascii
                = std::all_of(reading.begin(), reading.end(), [](char c) { return uchar(c) < 0x80; });
            const bool found = ascii ? reading.size() >= shortest
                    && std::any_of(labels.begin(), labels.end(),
                        [reading](const QByteArray &normal) { return normalisesTo(reading, normal); })
                                     : labels.contains(normalized(reading));
            if (found)
                offsets.push_back(open);
            return found;
        });
    });
    return offsets;
}

QSet<QByteArray> LinkDefinitions::changedLabels(
    int fromLine, int toLine, const std::vector<LinkDefinition> &found) const
{
    // The labels of the part, before and after, each with the first
    // definition the part now holds of it.
    QHash<QByteArray, const LinkDefinition *> labels;
    const auto [first, last] = takenWithin(fromLine, toLine);
    for (std::size_t i = first; i < last; ++i)
        labels.insert(m_definitions[i].label, nullptr);
    for (auto definition = found.rbegin(); definition != found.rend(); ++definition)
        labels.insert(definition->label, &*definition);
    QSet<QByteArray> changed;
    if (labels.isEmpty())
        return changed;
    index();
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        const QByteArray &label = it.key();
        const auto indices = m_byLabel.constFind(label);
        const LinkDefinition *was
            = indices == m_byLabel.cend() ? nullptr : &m_definitions[std::size_t(indices->front())];
        // One before the part wins, as it did.
        if (was && was->line <= fromLine)
            continue;
        const LinkDefinition *now = it.value();
        if (!now && indices != m_byLabel.cend()) {
            for (const int i : *indices) {
                if (m_definitions[std::size_t(i)].line > toLine) {
                    now = &m_definitions[std::size_t(i)];
                    break;
                }
            }
        }
        if (!was != !now || (was && !was->sameTarget(*now)))
            changed.insert(label);
    }
    return changed;
}

} // namespace kelvo
