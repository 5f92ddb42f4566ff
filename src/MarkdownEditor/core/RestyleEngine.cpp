#include "MarkdownEditor/core/RestyleEngine.h"

#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MainThread.h"
#include "MarkdownEditor/core/MarkdownStyler.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/ParseArena.h"
#include "MarkdownEditor/core/RevealController.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace kelvo {

namespace {

// The attributes over range once `base` is set and the runs are added in
// order: the same as setting base and adding each run's attributes over its
// part of range, computed in one pass over the boundaries.
std::vector<AttributeStore::Segment> compose(
    TextRange range, const TextAttributes &base, const std::vector<const StyleRun *> &runs)
{
    std::vector<int> bounds;
    bounds.reserve(runs.size() * 2 + 2);
    bounds.push_back(range.location);
    bounds.push_back(range.end());
    for (const StyleRun *run : runs) {
        bounds.push_back(std::max(run->range.location, range.location));
        bounds.push_back(std::min(run->range.end(), range.end()));
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<TextAttributes> pieces(bounds.size() - 1, base);
    for (const StyleRun *run : runs) {
        const int start = std::max(run->range.location, range.location);
        const int end = std::min(run->range.end(), range.end());
        auto k = std::size_t(std::lower_bound(bounds.begin(), bounds.end(), start) - bounds.begin());
        for (; k + 1 < bounds.size() && bounds[k] < end; ++k)
            pieces[k].add(run->attributes);
    }
    std::vector<AttributeStore::Segment> segments;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (segments.empty() || !(segments.back().attributes == pieces[k]))
            segments.push_back({ bounds[k], std::move(pieces[k]) });
    }
    return segments;
}

// The lines that meet range and are longer than RestyleEngine::kStyledLineLength,
// in order.
std::vector<TextRange> longLinesMeeting(const LineMap &map, TextRange range)
{
    std::vector<TextRange> lines;
    int index = map.lineIndex(range.location);
    for (; index >= 0 && index < int(map.lines.size()); ++index) {
        const TextRange line = map.lines[std::size_t(index)].paragraphRange;
        if (line.location >= range.end())
            break;
        if (line.length > RestyleEngine::kStyledLineLength)
            lines.push_back(line);
    }
    return lines;
}

// Whether a run lies in one of such lines and covers less than half of it:
// such a line is laid out with a few formats at most.
bool withinLongLine(const StyleRun &run, const std::vector<TextRange> &longLines)
{
    const auto line = std::partition_point(longLines.begin(), longLines.end(),
        [&run](TextRange line) { return line.end() <= run.range.location; });
    return line != longLines.end() && line->location <= run.range.location
        && 2 * run.range.intersected(*line).length < line->length;
}

// Ranges in text order, those that meet or touch joined.
std::vector<TextRange> joined(std::vector<TextRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    std::vector<TextRange> result;
    result.reserve(ranges.size());
    for (const TextRange range : ranges) {
        if (!result.empty() && result.back().end() >= range.location)
            result.back() = result.back().united(range);
        else
            result.push_back(range);
    }
    return result;
}

// The lines that hold range (a range past the end of the text the last
// line), clipped to the text.
TextRange wholeLines(const LineMap &map, TextRange range)
{
    range = range.intersected({ 0, map.sourceLength });
    if (map.lines.empty())
        return range;
    const auto lineAt = [&map](int offset) {
        const LineMap::Line *line = map.line(offset);
        return line ? line : &map.lines.back();
    };
    const int start = std::min(range.location, lineAt(range.location)->paragraphRange.location);
    const int end = lineAt(std::max(range.location, range.end() - 1))->paragraphRange.end();
    return TextRange { start, std::max(range.end(), end) - start };
}

// The union of range and of every span that overlaps it, or overlaps a
// span that does, and so on: the spans sorted by their starts, each run of
// them that overlap one to the next is one piece, and range lies in one.
TextRange overlapping(TextRange range, std::vector<TextRange> spans)
{
    if (range.isEmpty())
        return range;
    spans.push_back(range);
    std::sort(spans.begin(), spans.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    TextRange piece = spans.front();
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].location < piece.end()) {
            piece = piece.united(spans[i]);
            continue;
        }
        if (piece.location <= range.location && piece.end() >= range.end())
            return piece;
        piece = spans[i];
    }
    return piece;
}

bool matchesInPlace(const LineMap::Line &a, const LineMap::Line &b)
{
    return a.paragraphRange == b.paragraphRange && a.contentHash == b.contentHash
        && LineMap::sameSignature(a.kind, b.kind);
}

bool matchesShifted(const LineMap::Line &a, const LineMap::Line &b, int shift)
{
    return a.paragraphRange.length == b.paragraphRange.length
        && b.paragraphRange.location == a.paragraphRange.location + shift && a.contentHash == b.contentHash
        && LineMap::sameSignature(a.kind, b.kind);
}

} // namespace

namespace {

// How much of the text a slice of the pending uses reads at a time, and
// how long it goes on before the event loop has its turn.
constexpr int kPendingUsesBytes = 16 * 1024;
constexpr std::chrono::milliseconds kPendingUsesSlice { 2 };

// How often the window's thread looks whether the parse made aside is done.
constexpr std::chrono::milliseconds kAsidePoll { 4 };

// A parse made on another thread, and the text it is of.
struct AsideParse
{
    std::atomic<bool> stop { false };
    std::atomic<bool> done { false };
    std::uint64_t generation = 0; // of the text it parses
    std::unique_ptr<MarkdownSyntaxTree> tree; // none where it stopped
    std::unique_ptr<LineMap> map;
    QString text; // what it parses: a copy of its own
    // Made no parse: made the room for the copy (text) and touched it.
    bool makesRoom = false;
};

// What goes of a long text's parse is freed on another thread: the window's
// thread does not wait for megabytes of nodes to be given back, and that
// thread keeps none of it for a parse of its own.
template<typename T>
void releaseAside(T value)
{
    if (!value)
        return;
    // (With the application gone, so are its threads.)
    if (!QCoreApplication::instance()) {
        value.reset();
        return;
    }
    startInBackground([value = std::make_shared<T>(std::move(value))]() mutable {
        value.reset();
        ParseArena::releaseKeptMemory();
    });
}

// The room of a copy of the text, given back on another thread: the
// megabytes of a long text's are unmapped there.
void releaseRoom(QString &room)
{
    if (room.capacity() > 0)
        releaseAside(std::make_unique<QString>(std::exchange(room, QString())));
}

// Room for a copy of a text of `length` characters and of what is typed
// into it meanwhile, every page of it touched.
QString roomFor(int length)
{
    return QString(length + length / 16, QChar());
}

// Whether the tree holds a top-level block quote or paragraph longer than
// `bytes`: a block an edit in it may need parsed whole (or, in a paragraph
// that leaves something open, to its end).
bool holdsLongBlock(const MarkdownSyntaxTree &tree, int bytes)
{
    const std::vector<int> &starts = tree.sourceMap().lineStartUTF8();
    const int length = int(tree.sourceMap().bytes().size());
    const auto lineStart = [&](int line) {
        return line >= 0 && line < int(starts.size()) ? starts[std::size_t(line)] : length;
    };
    using NodeType = MarkdownSyntaxTree::NodeType;
    for (int i = 1; i < tree.nodeCount(); i = tree.node(i).end) {
        const MarkdownSyntaxTree::Node &block = tree.node(i);
        if ((block.type == NodeType::BlockQuote || block.type == NodeType::Paragraph)
            && lineStart(block.endLine) - lineStart(block.startLine - 1) > bytes)
            return true;
    }
    return false;
}

} // namespace

struct RestyleEngine::Aside
{
    // The parse of the text before the edits since (`edit`), or none (the
    // lines from where the parse is known to differ on are read again).
    std::unique_ptr<MarkdownSyntaxTree> previous;
    // Without it: where the text may read otherwise from (an offset of the
    // text as it stands: the text before it is as it was).
    int changedFrom = INT_MAX;
    Edit edit;
    std::uint64_t generation = 0; // one more at every edit
    std::shared_ptr<AsideParse> running;
    // What was asked to be styled meanwhile: its lines are laid out again
    // once the parse is taken.
    std::vector<TextRange> wanted;

    ~Aside()
    {
        if (running)
            running->stop.store(true, std::memory_order_relaxed);
        releaseAside(std::move(previous));
        releaseAside(std::move(running));
    }
};

RestyleEngine::RestyleEngine(EditorTextModel &model)
    : m_model(model)
{
    m_usesTimer.setSingleShot(true);
    m_usesTimer.setInterval(0);
    QObject::connect(&m_usesTimer, &QTimer::timeout, [this] { parsePendingUses(); });
    m_asideTimer.setInterval(kAsidePoll);
    QObject::connect(&m_asideTimer, &QTimer::timeout, [this] { takeAsideParse(false); });
}

void RestyleEngine::setParsesAside(bool aside, int partBytes)
{
    m_parsesAside = aside;
    m_asidePartBytes = partBytes;
    if (m_tree)
        m_tree->limitPartBytes(aside ? partBytes : INT_MAX);
}

void RestyleEngine::textReset()
{
    m_aside.reset();
    releaseRoom(m_spareText);
    m_asideTimer.stop();
    m_lineMapIsStale = true;
    m_edit.head = -1;
    m_reach.clear();
    m_reachesAll = true;
}

void RestyleEngine::parseAside(std::unique_ptr<MarkdownSyntaxTree> previous, int changedFromLine, Edit edit)
{
    m_aside = std::make_unique<Aside>();
    m_aside->previous = std::move(previous);
    m_aside->edit = edit;
    if (edit.isKnown() && edit.head != INT_MAX) {
        LineMapBuilder::follow(*m_cachedLineMap, m_model.text(), edit.head, edit.tail);
        lookAsBefore({ edit.head, int(m_model.text().size()) - edit.tail - edit.head });
    }
    if (!m_aside->previous) {
        // The text from there on is read again once the parse comes (and
        // from where an edit meanwhile starts, if before: see below).
        const std::vector<LineMap::Line> &lines = m_cachedLineMap->lines;
        m_aside->changedFrom = changedFromLine >= 0 && changedFromLine < int(lines.size())
            ? lines[std::size_t(changedFromLine)].paragraphRange.location
            : (changedFromLine <= 0 ? 0 : int(m_model.text().size()));
    }
    startAsideParse();
    m_asideTimer.start();
}

void RestyleEngine::startAsideParse()
{
    auto parse = std::make_shared<AsideParse>();
    parse->generation = m_aside->generation;
    releaseAside(std::exchange(m_aside->running, parse));
    // The parse reads a copy of its own, made here: one that shared the
    // editor's text would make the next key copy the whole text before it
    // changes it (in a text of 20 MB that key took 60 ms). The copy is made
    // in room made and touched beforehand: into fresh memory the copy of 20
    // MB took the window 100 ms, most of it the first touch of its pages,
    // into room touched before 4 ms. Where there is no room yet (the parse
    // before left too little, or none was made ahead) it is made on a thread
    // of the lowest priority first (one that took its share of the core
    // from the keys typed meanwhile doubled them), and the copy follows
    // once it is there.
    const QString &text = m_model.text();
    if (m_spareText.capacity() < text.size()) {
        parse->makesRoom = true;
        startInBackground([parse, length = int(text.size())] {
            parse->text = roomFor(length);
            parse->done.store(true, std::memory_order_release);
        });
        return;
    }
    parse->text = std::exchange(m_spareText, QString());
    parse->text.resize(text.size());
    std::copy(text.cbegin(), text.cend(), parse->text.begin());
    startForTheUser([parse] {
        try {
            auto tree = std::make_unique<MarkdownSyntaxTree>(parse->text, parse->stop);
            if (!parse->stop.load(std::memory_order_relaxed))
                parse->map = std::make_unique<LineMap>(LineMapBuilder::build(parse->text, *tree));
            parse->tree = std::move(tree);
        } catch (...) {
            parse->tree.reset();
            parse->map.reset();
        }
        ParseArena::releaseKeptMemory();
        parse->done.store(true, std::memory_order_release);
    });
}

void RestyleEngine::finishParseAside()
{
    if (m_aside)
        takeAsideParse(true);
}

void RestyleEngine::takeAsideParse(bool wait)
{
    if (!m_aside) {
        m_asideTimer.stop();
        return;
    }
    // The map follows what was typed since the last look.
    parseIfNeeded();
    const std::shared_ptr<AsideParse> parse = m_aside->running;
    if (!wait && !parse->done.load(std::memory_order_acquire))
        return;
    while (!parse->done.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_spareText = std::move(parse->text);
    if (parse->makesRoom) {
        startAsideParse();
        takeAsideParse(wait);
        return;
    }
    const QString &text = m_model.text();
    std::unique_ptr<MarkdownSyntaxTree> tree;
    std::unique_ptr<LineMap> map;
    if (parse->generation == m_aside->generation && parse->tree && parse->map
        && parse->tree->sourceMap().utf16Length() == text.size() && parse->map->sourceLength == text.size()) {
        tree = std::move(parse->tree);
        map = std::move(parse->map);
    } else if (!wait) {
        // Of a text edited since: made again of the text as it stands.
        startAsideParse();
        return;
    } else {
        tree = m_aside->previous ? std::make_unique<MarkdownSyntaxTree>(text, *m_aside->previous)
                                 : std::make_unique<MarkdownSyntaxTree>(text);
        map = std::make_unique<LineMap>(LineMapBuilder::build(text, *tree));
    }
    m_asideTimer.stop();
    const std::unique_ptr<Aside> aside = std::move(m_aside);
    m_tree = std::move(tree);
    m_tree->deferUses();
    m_tree->limitPartBytes(m_parsesAside ? m_asidePartBytes : INT_MAX);
    m_cachedLineMap = std::make_shared<LineMap>(std::move(*map));
    m_cachedRuns.reset();
    m_lineMapIsStale = false;
    m_edit = Edit {};
    if (aside->previous) {
        for (const TextRange range : MarkdownSyntaxTree::differingRanges(
                 *aside->previous, *m_tree, text, aside->edit.head, aside->edit.tail))
            noteReach(range);
    } else if (aside->changedFrom < int(text.size())) {
        // No parse to compare with: from where a change there is parsed
        // again from (a line changes how the lines of its own block above it
        // read, a setext underline or a list's looseness), or from the start
        // where a definition may reach anywhere, to the end.
        int from = 0;
        if (!m_tree->mayReachAcrossBlocks()) {
            const std::vector<int> &starts = m_tree->sourceMap().lineStartUTF16();
            const int line
                = int(std::upper_bound(starts.begin(), starts.end(), aside->changedFrom) - starts.begin())
                - 1;
            from = starts[std::size_t(m_tree->firstLineReadAgain(std::max(0, line)))];
        }
        noteReach({ from, int(text.size()) - from });
    }
    // Restyled as after an edit, the revealed markup read again first; the
    // lines laid out meanwhile are laid out again.
    restyleAfterEdit(m_model.reveal().refresh());
    if (AttributeStore &store = m_model.attributes(); store.onChanged) {
        for (const TextRange range : aside->wanted) {
            const TextRange inside = range.intersected({ 0, int(text.size()) });
            if (!inside.isEmpty())
                store.onChanged(inside);
        }
    }
}

bool RestyleEngine::hasPendingUses() const
{
    return m_tree && m_tree->hasPendingUses();
}

void RestyleEngine::parsePendingUses()
{
    if (!m_tree || !m_tree->hasPendingUses())
        return;
    const QString &text = m_model.text();
    if (m_isRestyling || m_lineMapIsStale || !m_cachedLineMap || m_cachedLineMap->sourceLength != text.size()
        || m_tree->sourceMap().utf16Length() != text.size()) {
        // (The next edit's parse starts it again.)
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kPendingUsesSlice;
    m_cachedRuns.reset();
    std::vector<TextRange> parsed;
    do {
        std::optional<MarkdownSyntaxTree::Change> unit;
        if (!m_tree->parsePendingUses(kPendingUsesBytes, &unit)) {
            if (m_parsesAside && text.size() > m_asidePartBytes) {
                // The map is of the text as it stands; what the uses are
                // in is read again once the parse comes.
                m_tree.reset();
                parseAside(nullptr, 0, Edit {});
                return;
            }
            // (A tree that gave up may be half changed: none is read from it.)
            m_tree.reset();
            textReset();
            restyleAfterEdit();
            return;
        }
        if (!unit)
            continue;
        if (!LineMapBuilder::update(*m_cachedLineMap, text, *m_tree, *unit))
            m_cachedLineMap = std::make_shared<LineMap>(LineMapBuilder::build(text, *m_tree));
        const std::vector<int> &starts = m_tree->sourceMap().lineStartUTF16();
        const auto lineStart = [&](int line) {
            return line < int(starts.size()) ? starts[std::size_t(line)] : int(text.size());
        };
        parsed.push_back({ lineStart(unit->fromLine), lineStart(unit->newToLine) - lineStart(unit->fromLine) });
    } while (m_tree->hasPendingUses() && std::chrono::steady_clock::now() < deadline);
    // Styled as they are shown: whoever shows the text hears they changed.
    m_appliedLineMap = m_cachedLineMap;
    styleWhenShown(parsed);
    if (m_tree->hasPendingUses())
        m_usesTimer.start();
}

RestyleEngine::~RestyleEngine() = default;

// One parse per change of the text. The parse is kept with its line map, so
// that runs can be made later for just the part of the text they are needed
// for. Each parse notes what it may read otherwise than the parse before it
// (m_reach), for the restyle after the edit.
void RestyleEngine::parseIfNeeded()
{
    Q_ASSERT(isMainThread());
    const QString &text = m_model.text();
    if (m_cachedLineMap && m_tree && !m_lineMapIsStale && m_cachedLineMap->sourceLength == text.size())
        return;
    m_cachedRuns.reset();
    const Edit edit = std::exchange(m_edit, Edit {});
    if (m_aside) {
        // The text is being parsed aside: the map follows the edit, and the
        // parse under way is of an older text.
        m_lineMapIsStale = false;
        if (edit.isKnown() && edit.head != INT_MAX) {
            LineMapBuilder::follow(*m_cachedLineMap, text, edit.head, edit.tail);
            m_aside->edit.head = std::min(m_aside->edit.head, edit.head);
            m_aside->edit.tail = std::min(m_aside->edit.tail, edit.tail);
            m_aside->changedFrom = std::min(m_aside->changedFrom, edit.head);
            ++m_aside->generation;
            // (What every key adds to restyle is kept short.)
            if (m_reach.size() > 64)
                m_reach = joined(std::move(m_reach));
        }
        if (m_cachedLineMap->sourceLength == text.size())
            return;
        // (Not followed: every edit is known while a parse is made aside.)
        m_aside.reset();
        m_asideTimer.stop();
        m_tree.reset();
        m_reachesAll = true;
    }
    std::unique_ptr<MarkdownSyntaxTree> tree = std::move(m_adopted);
    std::unique_ptr<LineMap> adoptedMap = std::move(m_adoptedMap);
    const bool adopted = tree && tree->sourceMap().utf16Length() == text.size();
    if (adopted && m_adoptedRoom.capacity() > m_spareText.capacity())
        std::swap(m_spareText, m_adoptedRoom);
    releaseRoom(m_adoptedRoom);
    m_lineMapIsStale = false;
    // The parse of the text before the edit, where the new parse is
    // compared with it; the lines (0-based) from which the new parse reads
    // otherwise where it cannot be.
    std::unique_ptr<MarkdownSyntaxTree> previous;
    std::optional<int> changedFromLine;
    // An edit of known extent: the tree and the map follow it in place, at
    // the cost of the blocks it reached.
    if (!adopted && m_tree && m_cachedLineMap && edit.isKnown() && edit.head != INT_MAX) {
        MarkdownSyntaxTree::Change change;
        if (m_tree->update(text, edit.head, edit.tail, &change)) {
            // The units whose links a definition changed read as they did
            // but for those links: they are restyled whole.
            const std::vector<MarkdownSyntaxTree::Change> &also = m_tree->alsoParsed();
            std::optional<LineMapBuilder::Update> update
                = LineMapBuilder::update(*m_cachedLineMap, text, *m_tree, change);
            if (update)
                noteChange(*update);
            for (const MarkdownSyntaxTree::Change &unit : also) {
                if (update)
                    update = LineMapBuilder::update(*m_cachedLineMap, text, *m_tree, unit);
                noteReach(unit.fromLine, unit.newToLine);
            }
            if (m_tree->hasPendingUses())
                m_usesTimer.start();
            if (update)
                return;
            m_cachedLineMap = std::make_shared<LineMap>(LineMapBuilder::build(text, *m_tree));
            noteReach(change.fromLine, change.newToLine);
            return;
        }
        // The text is parsed whole.
        if (change.intact)
            previous = std::move(m_tree);
        else
            changedFromLine = change.fromLine;
        m_tree.reset();
        if (m_parsesAside && text.size() > m_asidePartBytes) {
            parseAside(std::move(previous), changedFromLine.value_or(INT_MAX), edit);
            return;
        }
    }
    // Only the blocks the change reached are parsed again.
    if (!adopted) {
        tree = m_tree ? std::make_unique<MarkdownSyntaxTree>(text, *m_tree)
                      : std::make_unique<MarkdownSyntaxTree>(text);
    }
    // The blocks a change left as they were keep their part of the map; a
    // map made ahead with the parse is taken as it is.
    std::optional<LineMap> map;
    if (adopted && adoptedMap && adoptedMap->sourceLength == text.size())
        map = std::move(*adoptedMap);
    if (!map && m_cachedLineMap && m_tree && !adopted)
        map = LineMapBuilder::rebuild(*m_cachedLineMap, *m_tree, text, *tree);
    if (!map)
        map = LineMapBuilder::build(text, *tree);
    m_tree = std::move(tree);
    m_tree->deferUses();
    if (m_parsesAside)
        m_tree->limitPartBytes(m_asidePartBytes);
    m_cachedLineMap = std::make_shared<LineMap>(std::move(*map));
    if (previous) {
        const std::vector<TextRange> differing
            = MarkdownSyntaxTree::differingRanges(*previous, *m_tree, text, edit.head, edit.tail);
        for (const TextRange range : differing)
            noteReach(range);
    } else if (changedFromLine) {
        noteReach(*changedFromLine, INT_MAX);
    } else if (const auto splice = m_tree->splice()) {
        noteReach(splice->fromLine, splice->newToLine);
    } else {
        m_reachesAll = true;
    }
}

void RestyleEngine::noteReach(int fromLine, int toLine)
{
    const std::vector<int> &starts = m_tree->sourceMap().lineStartUTF16();
    const int length = m_tree->sourceMap().utf16Length();
    const auto lineStart = [&](int line) {
        return line >= 0 && line < int(starts.size()) ? starts[std::size_t(line)] : length;
    };
    const int start = lineStart(fromLine);
    noteReach({ start, lineStart(toLine) - start });
}

void RestyleEngine::noteReach(TextRange range)
{
    if (range.length > 0)
        m_reach.push_back(range);
}

void RestyleEngine::noteChange(const LineMapBuilder::Update &update)
{
    // The lines that differ within the lines read again.
    const std::span<const LineMap::Line> lines(
        m_cachedLineMap->lines.data() + update.firstLine, std::size_t(update.lineCount));
    const int oldLength = m_cachedLineMap->sourceLength - (update.newEnd - update.oldEnd);
    std::optional<TextRange> changed;
    if (lines.empty()) {
        if (!update.replaced.empty()) {
            const LineMap::Line *line = m_cachedLineMap->line(update.start);
            changed = line ? line->paragraphRange : TextRange { update.start, 0 };
        }
    } else {
        changed = changedRange(update.replaced, oldLength, lines, m_cachedLineMap->sourceLength);
    }
    if (changed && !lines.empty()) {
        // A line the change left as it was may still read otherwise: a
        // blank line typed below "**a" leaves that line alone but ends the
        // bold span it opened. Every construct lies within its unit (its
        // top-level block, or item of a top-level list), so the lines of the
        // units parsed again are restyled, but for the blank lines between
        // them and the units after.
        const QString &text = m_model.text();
        std::size_t last = lines.size();
        while (last > 1 && lines[last - 1].paragraphRange.location >= changed->end()
            && QStringView(text)
                   .sliced(lines[last - 1].paragraphRange.location, lines[last - 1].paragraphRange.length)
                   .trimmed()
                   .isEmpty())
            --last;
        const int start = lines.front().paragraphRange.location;
        changed = changed->united({ start, lines[last - 1].paragraphRange.end() - start });
    }
    if (changed)
        noteReach(*changed);
}

QString RestyleEngine::roomForAside(const MarkdownSyntaxTree &tree, int partBytes)
{
    const int length = tree.sourceMap().utf16Length();
    if (length <= partBytes || !holdsLongBlock(tree, partBytes))
        return {};
    return roomFor(length);
}

void RestyleEngine::adoptParse(
    std::unique_ptr<MarkdownSyntaxTree> tree, std::unique_ptr<LineMap> map, QString room)
{
    m_adopted = std::move(tree);
    m_adoptedMap = std::move(map);
    m_adoptedRoom = std::move(room);
    m_lineMapIsStale = true;
}

std::shared_ptr<const LineMap> RestyleEngine::lineMap()
{
    parseIfNeeded();
    return m_cachedLineMap;
}

RestyleEngine::Parse RestyleEngine::lineMapAndRuns()
{
    finishParseAside();
    parseIfNeeded();
    if (!m_cachedRuns) {
        m_cachedRuns = std::make_shared<const std::vector<StyleRun>>(
            MarkdownStyler::styleRuns(*m_tree, *m_cachedLineMap, m_model.text(), m_model.theme()));
    }
    return { m_cachedRuns, m_cachedLineMap };
}

std::vector<StyleRun> RestyleEngine::runsMeeting(TextRange range)
{
    finishParseAside();
    parseIfNeeded();
    if (m_cachedRuns) {
        std::vector<StyleRun> runs;
        for (const StyleRun &run : *m_cachedRuns) {
            if (run.range.meets(range))
                runs.push_back(run);
        }
        return runs;
    }
    return MarkdownStyler::styleRuns(*m_tree, *m_cachedLineMap, m_model.text(), m_model.theme(), range);
}

void RestyleEngine::restyle(const std::optional<std::vector<TextRange>> &ranges)
{
    if (m_isRestyling)
        return;
    if (m_aside) {
        // Once the parse made aside is taken.
        if (ranges)
            m_reach.insert(m_reach.end(), ranges->begin(), ranges->end());
        else
            m_reachesAll = true;
        return;
    }
    const std::shared_ptr<const LineMap> map = lineMap();
    const int length = map->sourceLength;
    if (!ranges && length > kEagerStyleLength) {
        // A long text: its start now, the rest when it is needed. Whoever
        // shows the text hears that all of it changed, and asks for the
        // rest as it lays it out again.
        m_pending = { { 0, length } };
        m_reach.clear();
        m_reachesAll = false;
        restyleNow({ uncut({ 0, kEagerStyleLength }) }, map);
        if (AttributeStore &store = m_model.attributes(); store.onChanged)
            store.onChanged({ 0, length });
        return;
    }
    if (!ranges) {
        m_pending.clear();
        m_reach.clear();
        m_reachesAll = false;
        // A whole restyle makes (and keeps) the runs of the whole text; a
        // partial one only those of its ranges.
        lineMapAndRuns();
    }
    // A long stretch (a fence that opened over the rest of the text, a long
    // table whose markup the caret reveals, a long unit parsed again) is
    // styled as a long text is: where it is needed. Its ends are where a
    // restyle may stop: no run crosses the ends of a widened range.
    std::vector<TextRange> now;
    std::vector<TextRange> later;
    for (const TextRange range : ranges.value_or(std::vector<TextRange> { { 0, length } })) {
        const TextRange inside = range.intersected({ 0, length });
        if (inside.isEmpty())
            continue;
        if (inside.length > kEagerStyleLength)
            later.push_back(inside);
        else
            now.push_back(inside);
    }
    restyleNow(now, map);
    styleWhenShown(later);
}

void RestyleEngine::styleWhenShown(const std::vector<TextRange> &ranges)
{
    if (ranges.empty())
        return;
    m_pending.insert(m_pending.end(), ranges.begin(), ranges.end());
    m_pending = joined(std::move(m_pending));
    for (const TextRange range : ranges) {
        if (AttributeStore &store = m_model.attributes(); store.onChanged)
            store.onChanged(range);
    }
}

void RestyleEngine::restyleNow(const std::vector<TextRange> &clipped, const std::shared_ptr<const LineMap> &map)
{
    m_isRestyling = true;
    const int length = map->sourceLength;
    m_lastRestyled = clipped;
    if (clipped.empty() && length != 0) {
        m_appliedLineMap = map;
        m_isRestyling = false;
        return;
    }

    const EditorTheme &theme = m_model.theme();
    const TextAttributes base = theme.bodyAttributes();
    const bool raw = m_model.isRawMode();
    RevealController &reveal = m_model.reveal();
    AttributeStore &store = m_model.attributes();
    store.beginEditing();
    std::vector<const StyleRun *> applied;
    for (const TextRange range : clipped) {
        const std::vector<StyleRun> runs = runsMeeting(range);
        const std::vector<TextRange> longLines = longLinesMeeting(*map, range);
        applied.clear();
        for (const StyleRun &run : runs) {
            // Where markup is revealed, only the runs that hide it are left
            // out: the line keeps its layout (a revealed code fence stays
            // inside its box).
            if (run.isConcealment
                && (raw || (run.attributes.has(TextAttributes::Concealed) && reveal.isRevealed(run.range))))
                continue;
            if (!longLines.empty() && withinLongLine(run, longLines))
                continue;
            applied.push_back(&run);
        }
        store.replaceAttributes(range, compose(range, base, applied));
        removePending(range);
    }
    store.endEditing();
    m_model.setTypingAttributes(base);
    m_appliedLineMap = map;
    m_isRestyling = false;
}

void RestyleEngine::ensureStyled(TextRange range)
{
    if (m_pending.empty() || m_isRestyling)
        return;
    if (m_aside) {
        m_aside->wanted.push_back(range);
        if (m_aside->wanted.size() > 64)
            m_aside->wanted = joined(std::move(m_aside->wanted));
        return;
    }
    const int length = m_model.length();
    range = range.intersected({ 0, length });
    if (range.isEmpty() && range.location < length)
        range.length = 1;
    // The whole lines of the range are styled, for whoever reads around a
    // place in them; what follows is styled with them, so that the layout,
    // which asks line by line, asks once for many lines.
    const std::shared_ptr<const LineMap> map = lineMap();
    const LineMap::Line *firstLine = map->line(range.location);
    const LineMap::Line *lastLine = map->line(std::max(range.location, range.end() - 1));
    const int start = firstLine ? std::min(firstLine->paragraphRange.location, range.location) : range.location;
    const int end = lastLine ? std::max(lastLine->paragraphRange.end(), range.end()) : range.end();
    const TextRange lines = TextRange { start, end - start }.intersected({ 0, length });
    // The first pending part that ends after the lines start.
    const auto first = std::partition_point(
        m_pending.begin(), m_pending.end(), [&](TextRange pending) { return pending.end() <= lines.location; });
    if (first == m_pending.end() || !first->meets(lines))
        return;
    const TextRange wanted = uncut({ lines.location, std::max(lines.length, kEagerStyleLength) });
    std::vector<TextRange> parts;
    for (auto it = std::partition_point(m_pending.begin(), first,
             [&](TextRange pending) { return pending.end() <= wanted.location; });
         it != m_pending.end() && it->location < wanted.end(); ++it) {
        const TextRange part = it->intersected(wanted);
        if (!part.isEmpty())
            parts.push_back(part);
    }
    restyleNow(parts, map);
}

void RestyleEngine::removePending(TextRange styled)
{
    if (m_pending.empty() || styled.isEmpty())
        return;
    subtractRange(m_pending, styled);
}

void RestyleEngine::lookAsBefore(TextRange inserted)
{
    const QStringView text(m_model.text());
    inserted = inserted.intersected({ 0, int(text.size()) });
    if (inserted.isEmpty() || inserted.location == 0)
        return;
    const auto breaks = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2029); };
    const QStringView put = text.sliced(inserted.location, inserted.length);
    if (breaks(text[inserted.location - 1]) || std::any_of(put.begin(), put.end(), breaks))
        return;
    // Its colour and its line's look; not its font or what it links to,
    // which belong to a span the new text may not be in.
    AttributeStore &store = m_model.attributes();
    const TextAttributes &before = store.attributesAt(inserted.location - 1);
    if (before.has(TextAttributes::Concealed))
        return;
    TextAttributes attributes = m_model.theme().bodyAttributes();
    if (before.has(TextAttributes::Foreground))
        attributes.setForeground(before.foreground);
    if (before.has(TextAttributes::Paragraph))
        attributes.setParagraph(before.paragraph);
    store.setAttributes(inserted, attributes);
}

void RestyleEngine::textReplaced(TextRange range, int insertedLength)
{
    if (m_aside)
        lookAsBefore({ range.location, insertedLength });
    if (m_edit.isKnown()) {
        const int oldLength = m_model.length() - insertedLength + range.length;
        m_edit.head = std::min(m_edit.head, range.location);
        m_edit.tail = std::min(m_edit.tail, oldLength - range.end());
    }
    // A pending part keeps what was inserted inside it or at its edges
    // pending too: the edit's own restyle styles what it changed.
    const int shift = insertedLength - range.length;
    const auto moved = [&](int offset) {
        if (offset < range.location)
            return offset;
        if (offset >= range.end())
            return offset + shift;
        return range.location;
    };
    // What the parses since the last restyle reached moves with the text;
    // the lines the change itself touched are restyled whatever the parse
    // says: what it put in has the typing attributes, and the characters
    // around it keep those of their old neighbours (a line break the styles
    // of the line it ended).
    for (TextRange &reach : m_reach) {
        const int start = moved(reach.location);
        int end = moved(reach.end());
        if (reach.end() > range.location && reach.location <= range.end())
            end = std::max(end, range.location + insertedLength);
        reach = { start, std::max(0, end - start) };
    }
    // (With the character after it: the line after a line break put in.)
    m_reach.push_back({ range.location, insertedLength + 1 });
    std::vector<TextRange> left;
    left.reserve(m_pending.size());
    for (const TextRange pending : m_pending) {
        const int start = moved(pending.location);
        int end = moved(pending.end());
        if (pending.end() > range.location && pending.location <= range.end())
            end = std::max(end, range.location + insertedLength);
        if (end <= start)
            continue;
        if (!left.empty() && left.back().end() >= start)
            left.back() = left.back().united({ start, end - start });
        else
            left.push_back({ start, end - start });
    }
    m_pending = std::move(left);
}

TextRange RestyleEngine::uncut(TextRange range, bool onlyHidden)
{
    // Every run lies in the lines of one unit of the text, a top-level block
    // or an item of a top-level list (the parse places each node within its
    // unit's lines, and the walk's runs are the nodes'), or in one line (the
    // line pass, hashtags). So a run that crosses an end of whole lines is
    // one of the walk's runs of the unit that holds the lines on both sides
    // of that end, and so is every run that crosses the end it is moved to:
    // the runs of the units at the ends are all a round needs, however many
    // runs reach into each other there (links whose hidden "](…)" runs into
    // the next link's line, as far as the paragraph goes), and only the units
    // at the ends are walked, whatever the length of the range or of the
    // list around it. A round moves the ends only outwards, or ends the loop:
    // within the text, the loop ends; within those units, the second round
    // finds nothing to cross.
    const std::shared_ptr<const LineMap> map = lineMap();
    range = wholeLines(*map, range);
    const auto counts = [onlyHidden](const StyleRun &run) {
        return !onlyHidden || (run.isConcealment && run.attributes.has(TextAttributes::Concealed));
    };
    for (;;) {
        MarkdownStyler::StyleWalker walker(*m_tree, m_model.text(), m_model.theme());
        for (const int end : { range.location, range.end() }) {
            if (end > 0 && end < map->sourceLength)
                walker.visit({ end - 1, 2 });
        }
        std::vector<TextRange> spans;
        spans.reserve(walker.runs.size());
        for (const StyleRun &run : walker.runs) {
            if (counts(run))
                spans.push_back(wholeLines(*map, run.range));
        }
        const TextRange grown = overlapping(range, std::move(spans));
        if (grown == range)
            return range;
        range = grown;
    }
}

std::vector<TextRange> RestyleEngine::widened(const std::vector<TextRange> &ranges, bool onlyHidden)
{
    // Whole lines as well: hidden runs that touch each other are then always
    // styled together. Each carries its start to tell it from the next one,
    // and a run the text moved since it was styled carries a start of the
    // past, which may be that of a run styled now beside it.
    std::vector<TextRange> result;
    result.reserve(ranges.size());
    for (const TextRange range : joined(ranges)) {
        if (!range.isEmpty())
            result.push_back(uncut(range, onlyHidden));
    }
    return joined(std::move(result));
}

void RestyleEngine::restyleAfterEdit(const std::vector<TextRange> &revealChanged)
{
    if (!m_appliedLineMap) {
        restyle();
        return;
    }
    parseIfNeeded();
    if (m_aside) {
        // Restyled once the parse made aside is taken.
        m_reach.insert(m_reach.end(), revealChanged.begin(), revealChanged.end());
        return;
    }
    if (m_reachesAll) {
        restyle();
        return;
    }
    // Whole constructs that the parse reached are restyled with it (a code
    // block, a bold span, a link), and the whole of the hidden markup whose
    // reveal changed.
    std::vector<TextRange> ranges = widened(std::exchange(m_reach, {}), false);
    const std::vector<TextRange> revealed = widened(revealChanged, true);
    ranges.insert(ranges.end(), revealed.begin(), revealed.end());
    ranges = joined(std::move(ranges));
    if (ranges.empty()) {
        m_appliedLineMap = m_cachedLineMap;
        m_lastRestyled.clear();
        return;
    }
    restyle(ranges);
}

void RestyleEngine::restyleRevealed(const std::vector<TextRange> &revealChanged)
{
    if (m_aside) {
        m_reach.insert(m_reach.end(), revealChanged.begin(), revealChanged.end());
        return;
    }
    const std::vector<TextRange> ranges = widened(revealChanged, true);
    if (!ranges.empty())
        restyle(ranges);
}

std::optional<TextRange> RestyleEngine::changedRange(std::span<const LineMap::Line> oldLines,
    int oldLength, std::span<const LineMap::Line> newLines, int newLength)
{
    const int m = int(oldLines.size());
    const int n = int(newLines.size());
    int p = 0;
    while (p < m && p < n && matchesInPlace(oldLines[std::size_t(p)], newLines[std::size_t(p)]))
        ++p;
    int i = m;
    int j = n;
    const int shift = newLength - oldLength;
    while (
        p < i && j > p && matchesShifted(oldLines[std::size_t(i - 1)], newLines[std::size_t(j - 1)], shift)) {
        --i;
        --j;
    }
    if (p < j) {
        const int start = newLines[std::size_t(p)].paragraphRange.location;
        return TextRange { start, newLines[std::size_t(j - 1)].paragraphRange.end() - start };
    }
    if (p < i) {
        if (n == 0)
            return TextRange { 0, newLength };
        return newLines[std::size_t(std::min(p, n - 1))].paragraphRange;
    }
    return std::nullopt;
}

} // namespace kelvo
