#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include "MarkdownEditor/core/NodePlacement.h"
#include "MarkdownEditor/core/ParsedPart.h"
#include "MarkdownEditor/core/SyntaxTreeSplicer.h"

#include <QtCore/QByteArrayView>
#include <climits>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cstring>
#include <optional>
#include <utility>

namespace kelvo {

namespace {

// A code block's payload starts with its fence's length (0 for none), then
// holds its literal and its info string.
constexpr std::size_t kFenceBytes = sizeof(int);

bool holds(QByteArrayView bytes, const char *needle)
{
    return memmem(bytes.data(), std::size_t(bytes.size()), needle, std::strlen(needle)) != nullptr;
}

std::atomic<int> pieceBound { MarkdownSyntaxTree::kPieceBytes };

} // namespace

int MarkdownSyntaxTree::pieceBytes()
{
    return pieceBound.load(std::memory_order_relaxed);
}

void MarkdownSyntaxTree::setPieceBytes(int bytes)
{
    pieceBound.store(std::max(1, bytes), std::memory_order_relaxed);
}

// The payload bytes of a tree's nodes, as runs of NUL-terminated strings
// (the parser leaves no NUL in a string), in chunks that never move: the
// records point into them, and trees made from this one share them.
struct MarkdownSyntaxTree::Payloads
{
    std::vector<std::unique_ptr<char[]>> chunks;
    char *next = nullptr;
    std::size_t left = 0;
    std::size_t chunkSize = 4096;
    std::size_t used = 0; // bytes handed out

    char *reserve(std::size_t size)
    {
        used += size;
        if (size > left) {
            chunkSize = std::min<std::size_t>(chunkSize * 2, std::size_t(1) << 20);
            const std::size_t bytes = std::max(size, chunkSize);
            chunks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            next = chunks.back().get();
            left = bytes;
        }
        char *at = next;
        next += size;
        left -= size;
        return at;
    }

    const char *add(const char *text)
    {
        if (!text)
            return nullptr;
        const std::size_t size = std::strlen(text) + 1;
        char *at = reserve(size);
        std::memcpy(at, text, size);
        return at;
    }
};

void MarkdownSyntaxTree::startOwnStore()
{
    m_stores.push_back(std::make_shared<Payloads>());
    m_ownStore = const_cast<Payloads *>(m_stores.back().get());
}

std::size_t MarkdownSyntaxTree::ownPayloadBytes() const
{
    return m_ownStore ? m_ownStore->used : 0;
}

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, int partBytes)
    : MarkdownSyntaxTree(text, partBytes, nullptr)
{ }

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, const std::atomic<bool> &stop)
    : MarkdownSyntaxTree(text, kPartBytes, &stop)
{ }

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, int partBytes, const std::atomic<bool> *stop)
    : m_map(text)
    , m_arena(std::make_unique<ParseArena>())
{
    m_hasParagraphSeparators = !m_map.isAscii() && holds(m_map.bytes(), "\xE2\x80\xA9");
    m_mayReachAcrossBlocks = m_hasParagraphSeparators || holds(m_map.bytes(), "]:");
    parseWhole(partBytes, stop);
}

MarkdownSyntaxTree::MarkdownSyntaxTree(QStringView text, const MarkdownSyntaxTree &previous)
    : m_map(text)
    , m_arena(std::make_unique<ParseArena>())
{
    // What may reach across blocks and was not there before stands where
    // the text changed (a needle is three bytes at most).
    const SourceMap::Unchanged unchanged = SourceMap::unchangedEnds(previous.m_map.bytes(), m_map.bytes());
    QByteArrayView reached(m_map.bytes());
    if (!previous.m_mayReachAcrossBlocks) {
        const qsizetype from = std::max<qsizetype>(0, unchanged.head - 2);
        reached = reached.sliced(from, std::min(reached.size(), reached.size() - unchanged.tail + 2) - from);
    }
    m_hasParagraphSeparators = holds(reached, "\xE2\x80\xA9");
    m_mayReachAcrossBlocks = m_hasParagraphSeparators || holds(reached, "]:");
    if (SyntaxTreeSplicer(*this).splice(previous, unchanged))
        return;
    // What a splice that gave up on left behind goes with its arena.
    m_stores.clear();
    m_ownStore = nullptr;
    m_arena = std::make_unique<ParseArena>();
    m_nodes = nullptr;
    m_nodeCount = 0;
    m_nodeCapacity = 0;
    m_linkNodes.clear();
    m_topBlockLines.clear();
    parseWhole(kPartBytes);
}

MarkdownSyntaxTree::~MarkdownSyntaxTree() = default;

void MarkdownSyntaxTree::parseWhole(int partBytes, const std::atomic<bool> *stop)
{
    // A part is told of the link reference definitions before it, which the
    // parts before found. Where one uses a label whose first definition
    // stands after it, the text is parsed again, told of all of them.
    // Where a paragraph's piece did not read on, the text is parsed again
    // with that paragraph whole (each time one more of them).
    m_wholeParagraphs.clear();
    const auto parse = [&](bool knowsDefinitions) {
        while (!parseParts(partBytes, stop, knowsDefinitions)) {
            if (!m_pieceGivenUp)
                return false;
            m_leafRows.clear();
            if (!knowsDefinitions)
                m_definitions = LinkDefinitions();
        }
        return true;
    };
    bool done = parse(false);
    if (!done && !m_partsInBlocks && m_definitionsPartial) {
        // (Given up in a paragraph: read again from the start.)
        m_leafRows.clear();
        m_definitions = LinkDefinitions();
        done = parse(false);
    }
    if (!done) {
        m_leafRows.clear();
        // (Told of them all, a parse gives up only in a paragraph.)
        if (!parse(true)) {
            m_leafRows.clear();
            parse(true);
        }
    }
    m_nodes[0].end = m_nodeCount;
    allocateSpans();
}

bool MarkdownSyntaxTree::parseParts(int partBytes, const std::atomic<bool> *stop, bool knowsDefinitions)
{
    m_stores.clear();
    m_cleanPlaces.clear();
    m_pieceGivenUp = false;
    m_piecedLeaf = -1;
    m_pieceText.clear();
    startOwnStore();
    const QByteArray &bytes = m_map.bytes();
    const int size = int(bytes.size());
    const auto &starts = m_map.lineStartUTF8();
    reserveNodes(std::max(64, size / 4));
    // The document comes first and is filled from the last part.
    truncateNodes(1);
    m_nodes[0] = Node {};
    m_nodes[0].type = NodeType::Document;

    // A part ends before a top-level block where the parser, reading the
    // whole text, would stand outside every block (as for a splice), or
    // before an item of a top-level list (the next part's list goes on with
    // it): the parts then read as the whole does. Not where a paragraph
    // separator stands anywhere.
    int fromLine = 0; // 0-based
    int lastTop = -1;
    int list = -1; // the list the part goes on with, and its last item
    int lastItem = -1;
    int length = firstPartLength(0, partBytes);
    // The labels each part may look up, and the line it ends at.
    std::vector<std::pair<LinkDefinitions::Labels, int>> lookedUp;
    // Where a part must end (where it was cut before), and whether in a
    // list or where a piece of a paragraph starts; -1 where it may end
    // anywhere.
    int endsAt = -1;
    bool endsInList = false;
    int pieceOf = -1; // the first line of the paragraph a piece of which it ends before
    // Whether the part starts a piece of the paragraph it goes on with.
    bool startsPiece = false;
    while (true) {
        if (stop && stop->load(std::memory_order_relaxed))
            throw Stopped {};
        const int fromByte = starts[std::size_t(fromLine)];
        int toByte = size;
        int toLine = m_map.lineCount();
        if (endsAt >= 0) {
            toLine = endsAt;
            toByte = starts[std::size_t(toLine)];
        } else if (!m_hasParagraphSeparators && size - fromByte > length) {
            const int line = m_map.lineOfByte(fromByte + length) + 1;
            if (line < m_map.lineCount()) {
                toByte = starts[std::size_t(line)];
                toLine = line;
            }
        }
        const QByteArrayView piece = QByteArrayView(bytes).sliced(fromByte, toByte - fromByte);
        LinkDefinitions::Outside outside;
        LinkDefinitions::Labels labels;
        // (Where the text may hold a definition, each part notes the labels
        // it looks up, in case one is defined after it.)
        if (!m_definitions.isEmpty() || (!knowsDefinitions && m_mayReachAcrossBlocks)) {
            LinkDefinitions::collectLabels(piece, labels);
            outside = m_definitions.outside(fromLine, toLine, labels);
        }
        // A part that starts at a line of a paragraph is read after a line
        // of plain text and the line before (one that starts a piece after
        // two lines of plain text), one that starts at a row of a table
        // after the table's header line and delimiter row (as an edit's
        // part is).
        const bool inParagraph = list >= 0 && m_nodes[list].type == NodeType::Paragraph;
        const bool inTable = list >= 0 && m_nodes[list].type == NodeType::Table;
        // (A piece of a quote's paragraph, after two lines of plain text
        // behind the marker of the paragraph's first line.)
        const bool inQuote = list >= 0 && m_nodes[list].type == NodeType::BlockQuote;
        // (An item of a list in a top-level quote: read on its own.)
        const bool inQuotedList
            = list >= 0 && m_nodes[list].type == NodeType::List && m_nodes[list].parent > 0;
        const QByteArrayView leadLine = startsPiece ? QByteArrayView("x") : lineBytes(fromLine);
        QByteArray lead;
        if (inQuote) {
            const QByteArray prefix = SyntaxTreeSplicer(*this).quotePrefix(lastItem).value_or(QByteArray());
            lead = prefix + "x\n" + prefix + "x\n";
        } else if (inParagraph && startsPiece) {
            lead = "x\nx\n";
        } else if (inParagraph) {
            lead = "x\n"
                + QByteArrayView(bytes)
                      .sliced(starts[std::size_t(fromLine) - 1], fromByte - starts[std::size_t(fromLine) - 1])
                      .toByteArray();
        } else if (inTable) {
            const std::pair<int, int> header = *SyntaxTreeSplicer(*this).tableLead(list);
            lead = QByteArrayView(bytes).sliced(header.first, header.second - header.first).toByteArray();
        }
        ParseArena arena;
        ParsedPart part(
            arena, piece, fromLine, outside, endsAt < 0 && toByte != size, lead, m_mayReachAcrossBlocks);
        const ParseArena::Scope scope(arena);
        const int firstOfPart = m_nodeCount;
        if (inParagraph || inTable || inQuote || inQuotedList) {
            if (!(inParagraph     ? appendAfterLead(part.document(), fromLine, list, lastItem, leadLine)
                        : inQuote ? appendAfterQuoteLead(part.document(), fromLine, list, lastItem)
                        : inTable ? appendAfterHeader(part.document(), fromLine, list, lastItem)
                                  : appendAfterQuotedItem(part.document(), fromLine, list, lastItem))) {
                if (startsPiece) {
                    // A piece that does not read on: the text is parsed
                    // again with its paragraph whole.
                    m_wholeParagraphs.push_back(startLine(inQuote ? lastItem : list) - 1);
                    m_pieceGivenUp = true;
                    return false;
                }
                // Not read on as it was where the part before ended: the
                // text is parsed again, each paragraph and table whole.
                m_partsInBlocks = false;
                m_definitionsPartial = !knowsDefinitions;
                return false;
            }
        } else {
            appendBlocks(part.document(), fromLine, lastTop, list, lastItem);
        }
        std::optional<Cut> cut;
        bool endsPiece = false;
        std::optional<PieceStart> pieceAt;
        const int continued = inParagraph || inQuotedList ? list : inQuote ? lastItem : -1;
        if (pieceOf < 0)
            pieceAt = pieceStart(firstOfPart, fromLine, toLine, toByte == size, continued);
        if (pieceAt && pieceAt->line == toLine && endsAt < 0 && toLine < m_map.lineCount()
            && m_nodes[pieceAt->paragraph].type == NodeType::Paragraph
            && m_nodes[pieceAt->paragraph].parent == 0
            && !SyntaxTreeSplicer(*this).leavesOpen(pieceAt->paragraph,
                pieceAt->paragraph == continued ? firstOfPart : pieceAt->paragraph + 1,
                pieceAt->paragraph == continued ? fromLine : startLine(pieceAt->paragraph) - 1)) {
            // On the line after the part, unread, where nothing the part
            // read of the paragraph is left open: that line may be a place,
            // which starts no piece, and is known to be one once its nodes
            // are read (as where a longer part reads it). The part is parsed
            // again with that line. (Where something is left open, no line
            // after it is a place.)
            truncateNodes(firstOfPart);
            length = starts[std::size_t(toLine)] - fromByte;
            continue;
        }
        if (pieceAt) {
            pieceOf = startLine(pieceAt->paragraph) - 1;
            if (pieceAt->line < toLine) {
                // A piece starts inside the part: the part is parsed
                // again, ending there.
                truncateNodes(firstOfPart);
                endsAt = pieceAt->line;
                continue;
            }
        }
        if (pieceOf >= 0) {
            cut = endPiece(toLine);
            endsPiece = true;
            if (!cut) {
                // (It does not end in that paragraph: the paragraph is
                // parsed whole.)
                m_wholeParagraphs.push_back(pieceOf);
                m_pieceGivenUp = true;
                return false;
            }
        } else if (endsAt >= 0) {
            // It ended where it was cut: the next part goes on from there.
            // (In a list of a quote, its last child.)
            int last = m_topBlockLines.back().index;
            if (m_nodes[last].type == NodeType::BlockQuote)
                last = lastChildBefore(last, INT_MAX);
            cut = endsInList ? Cut { toLine, m_nodeCount, int(m_topBlockLines.size()) - 1, last }
                             : Cut { toLine, m_nodeCount, int(m_topBlockLines.size()), -1 };
        } else if (toByte != size) {
            cut = partCut(firstOfPart, part);
            if (!cut && m_partsInBlocks)
                cut = paragraphCut(firstOfPart, fromLine, toLine);
            if (!cut) {
                // No place to end the part at: it is parsed again, twice as
                // long (at least as long as a part is, where it ended early
                // in a run of lines that is no paragraph), and on past the
                // run of lines without a blank one that it ended in (a
                // block quote or a table ends there at the latest), so that
                // a long quote is read whole once more, not again and again.
                // Where it ends in a paragraph of a quote, it goes no further
                // than the line the next piece of that may start at.
                const std::optional<int> ahead = quotePieceAhead(fromLine, toLine, inQuote ? lastItem : -1);
                truncateNodes(firstOfPart);
                length = length > INT_MAX / 2
                    ? INT_MAX
                    : std::max({ length * 2, partBytes, pastRun(toLine - 1) - fromByte });
                if (ahead)
                    length = std::min(length, starts[std::size_t(*ahead)] - 1 - fromByte);
                continue;
            }
            // A definition the part held after the cut (whose paragraph the
            // part's end may have cut short) may have been read by a link
            // before it, or one that stands there was not handed over: the
            // part is parsed again, ending at the cut.
            const std::vector<LinkDefinition> &found = part.definitions();
            const auto [first, last] = m_definitions.takenWithin(cut->line, toLine);
            if (first != last
                || std::any_of(found.begin(), found.end(),
                    [&cut](const LinkDefinition &definition) { return definition.line > cut->line; })) {
                // (A part that ends in a paragraph is read with the line
                // after its end, which cannot be: the paragraph's lines
                // hold no definition.)
                if (cut->list >= 0 && m_nodes[cut->list].type == NodeType::Paragraph) {
                    m_partsInBlocks = false;
                    m_definitionsPartial = !knowsDefinitions;
                    return false;
                }
                truncateNodes(firstOfPart);
                endsAt = cut->line;
                endsInList = cut->list >= 0;
                continue;
            }
        }
        endsAt = -1;
        pieceOf = -1;
        startsPiece = endsPiece;
        // The text of a quote's paragraph read in pieces goes on with the
        // piece this part read, and is its payload once its last piece is.
        if (inQuote) {
            if (!m_pieceText.isEmpty() && !m_pieceText.endsWith('\n'))
                m_pieceText += '\n';
            m_pieceText += m_partText;
        }
        const int piecedLeaf = endsPiece && m_nodes[cut->list].type == NodeType::BlockQuote
            ? m_nodes[m_nodeCount - 1].parent
            : -1;
        if (piecedLeaf != m_piecedLeaf) {
            if (m_piecedLeaf >= 0)
                m_nodes[m_piecedLeaf].payload = m_ownStore->add(m_pieceText.constData());
            m_pieceText = piecedLeaf >= 0 ? QByteArray(contentOf(piecedLeaf)) : QByteArray();
            m_piecedLeaf = piecedLeaf;
        }
        // The definitions the part holds before where the next part starts.
        const int endLine = cut ? cut->line : m_map.lineCount();
        if (!knowsDefinitions) {
            std::vector<LinkDefinition> &found = part.definitions();
            std::erase_if(
                found, [endLine](const LinkDefinition &definition) { return definition.line > endLine; });
            m_definitions.replace(fromLine, endLine, 0, std::move(found));
            if (labels.any || !labels.labels.isEmpty())
                lookedUp.emplace_back(std::move(labels), endLine);
        }
        if (!cut) {
            fill(m_nodes[0], part.document(), 0);
            if (m_nodes[0].flags & EndMoves)
                m_nodes[0].endLine += inParagraph || inTable || inQuote ? fromLine - 2 : fromLine;
            break;
        }
        // The next part starts with the last block or list item of this one
        // that can start a part (the blocks from there on are parsed again
        // with it).
        fromLine = cut->line;
        list = cut->list;
        if (list >= 0) {
            lastItem = cut->node < m_nodeCount ? m_nodes[cut->node].previous : lastChildBefore(list, INT_MAX);
            lastTop = list;
        } else {
            lastItem = -1;
            lastTop = m_topBlockLines[std::size_t(cut->block) - 1].index;
        }
        truncateNodes(cut->node);
        length = firstPartLength(starts[std::size_t(fromLine)], partBytes);
        // (A piece is read to the first line past its bound, where the next
        // may start.)
        if (startsPiece)
            length = std::min(length, pieceBytes() - 1);
    }
    // Whether a part looked up a label first defined after it.
    for (const auto &[labels, endLine] : lookedUp) {
        for (const LinkDefinition &definition : m_definitions.all()) {
            const LinkDefinition *first = m_definitions.resolve(definition.label);
            if (first == &definition && definition.line > endLine && labels.contains(definition.label))
                return false;
        }
    }
    return true;
}

int MarkdownSyntaxTree::firstPartLength(int fromByte, int partBytes) const
{
    // A run of lines without a blank one longer than kRunPart, in the first
    // `partBytes` from `fromByte`, ends the part this far into it: a long
    // paragraph's parse costs the square of its length, and its lines give
    // way to the next part where they can (paragraphCut()). The parts of a
    // long list or table end there too (at an item or a row, or, for a
    // block that offers none, twice as long each time).
    // (Parts asked longer than the editor's are taken as asked.)
    if (!m_partsInBlocks || partBytes > kPartBytes)
        return partBytes;
    const QByteArray &bytes = m_map.bytes();
    const auto &starts = m_map.lineStartUTF8();
    const int lineCount = m_map.lineCount();
    const int limit = int(std::min<qint64>(bytes.size(), qint64(fromByte) + partBytes));
    int runStart = -1;
    for (int line = m_map.lineOfByte(fromByte); line < lineCount && starts[std::size_t(line)] < limit;
         ++line) {
        const int start = starts[std::size_t(line)];
        const int end = line + 1 < lineCount ? starts[std::size_t(line) + 1] : int(bytes.size());
        if (isBlankLine(QByteArrayView(bytes).sliced(start, end - start))) {
            runStart = -1;
            continue;
        }
        if (runStart < 0)
            runStart = start;
        if (end - runStart > kRunPart)
            return std::max(1, end - fromByte);
    }
    return partBytes;
}

int MarkdownSyntaxTree::nextBlankLine(int line) const
{
    const int lineCount = m_map.lineCount();
    while (line < lineCount && !isBlankLine(lineBytes(line + 1)))
        ++line;
    return line;
}

int MarkdownSyntaxTree::pastRun(int line) const
{
    // The first line of the next block after the blank lines that end the
    // run (a part that ends there can end before that block).
    const int lineCount = m_map.lineCount();
    line = nextBlankLine(line);
    while (line < lineCount && isBlankLine(lineBytes(line + 1)))
        ++line;
    return line < lineCount ? m_map.lineStartUTF8()[std::size_t(line)] : int(m_map.bytes().size());
}

bool MarkdownSyntaxTree::holdsLongRun(QStringView text)
{
    qsizetype runStart = -1;
    qsizetype lineStart = 0;
    bool blank = true;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text[i].unicode() : u'\n';
        if (c != u'\n' && c != u'\r') {
            blank = blank && (c == u' ' || c == u'\t');
            continue;
        }
        // A line ends here (as the parser reads lines: at LF, CR or CRLF).
        if (blank) {
            runStart = -1;
        } else {
            if (runStart < 0)
                runStart = lineStart;
            if (i + 1 - runStart > kLongRun)
                return true;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
        blank = true;
    }
    return false;
}

bool MarkdownSyntaxTree::appendAfterLead(
    cmark_node *document, int fromLine, int paragraph, int lastChild, QByteArrayView leadLine)
{
    cmark_node *first = cmark_node_first_child(document);
    const std::optional<cmark_node *> kept = SyntaxTreeSplicer(*this).afterLead(first, leadLine, fromLine);
    if (!kept)
        return false;
    // The lines read before the part give way (their nodes and the line
    // break after them are the part before's).
    while (cmark_node *node = cmark_node_first_child(first)) {
        if (node == *kept)
            break;
        cmark_node_free(node);
    }
    appendBlocks(document, fromLine - 2, paragraph, paragraph, lastChild);
    return true;
}

bool MarkdownSyntaxTree::appendAfterQuoteLead(cmark_node *document, int fromLine, int quote, int paragraph)
{
    // A quote on the part's first line whose first paragraph starts there,
    // at the paragraph's column, with the two lead lines of plain text.
    cmark_node *first = cmark_node_first_child(document);
    if (!first || ParsedPart::nodeType(first) != NodeType::BlockQuote
        || cmark_node_get_start_line(first) != 1)
        return false;
    cmark_node *lead = cmark_node_first_child(first);
    if (!lead || ParsedPart::nodeType(lead) != NodeType::Paragraph || cmark_node_get_start_line(lead) != 1
        || cmark_node_get_start_column(lead) != m_nodes[paragraph].startColumn)
        return false;
    cmark_node *kept = cmark_node_first_child(lead);
    for (int breaks = 0; breaks < 2; kept = cmark_node_next(kept)) {
        if (!kept)
            return false;
        const NodeType type = ParsedPart::nodeType(kept);
        if (type == NodeType::SoftBreak)
            ++breaks;
        else if (type != NodeType::Text)
            return false;
    }
    if (!kept || cmark_node_get_start_line(kept) != 3)
        return false;
    // The paragraph's text on the part's lines.
    QByteArrayView text(cmark_node_get_string_content(lead));
    for (int skipped = 0; skipped < 2; ++skipped)
        text = text.sliced(std::min(text.size(), text.indexOf('\n') + 1));
    m_partText = text.toByteArray();
    while (cmark_node *node = cmark_node_first_child(lead)) {
        if (node == kept)
            break;
        cmark_node_free(node);
    }
    const int lineShift = fromLine - 2;
    // (The paragraph's last node is the part before's last, the line break
    // it ended with.)
    appendSiblings(kept, paragraph, lineShift, m_nodeCount - 1);
    goOnWith(paragraph, lead, lineShift);
    appendSiblings(cmark_node_next(lead), quote, lineShift, paragraph);
    goOnWith(quote, first, lineShift);
    appendSiblings(cmark_node_next(first), 0, lineShift, quote);
    return true;
}

bool MarkdownSyntaxTree::appendAfterQuotedItem(cmark_node *document, int fromLine, int list, int lastItem)
{
    // A quote on the part's first line (which goes on with the quote that
    // holds `list`, its last child): its first list, where it starts on that
    // line, goes on with `list`, its other children with the quote.
    cmark_node *first = cmark_node_first_child(document);
    if (!first || ParsedPart::nodeType(first) != NodeType::BlockQuote
        || cmark_node_get_start_line(first) != 1)
        return false;
    const int quote = m_nodes[list].parent;
    cmark_node *child = cmark_node_first_child(first);
    if (child && ParsedPart::nodeType(child) == NodeType::List && cmark_node_get_start_line(child) == 1) {
        appendSiblings(cmark_node_first_child(child), list, fromLine, lastItem);
        goOnWith(list, child, fromLine);
        child = cmark_node_next(child);
    }
    appendSiblings(child, quote, fromLine, list);
    goOnWith(quote, first, fromLine);
    appendSiblings(cmark_node_next(first), 0, fromLine, quote);
    return true;
}

bool MarkdownSyntaxTree::appendAfterHeader(cmark_node *document, int fromLine, int table, int lastRow)
{
    cmark_node *first = cmark_node_first_child(document);
    if (!SyntaxTreeSplicer(*this).goesOnWithTable(first, table))
        return false;
    // The header row read before the part is the table's own.
    cmark_node_free(cmark_node_first_child(first));
    appendBlocks(document, fromLine - 2, table, table, lastRow);
    return true;
}

std::optional<MarkdownSyntaxTree::Cut> MarkdownSyntaxTree::paragraphCut(
    int firstOfPart, int fromLine, int toLine)
{
    // The part's last block, a paragraph whose lines are places, that goes
    // on past the part's last line but one: its last place there (read
    // from where the part started in it, else from its start), the nodes
    // from there on given way to the next part.
    if (m_topBlockLines.empty())
        return std::nullopt;
    const int paragraph = m_topBlockLines.back().index;
    SyntaxTreeSplicer splicer(*this);
    if (!splicer.isLinedParagraph(paragraph)
        || m_nodes[paragraph].end <= std::max(firstOfPart, paragraph + 1))
        return std::nullopt;
    const bool continued = paragraph < firstOfPart;
    const std::optional<std::pair<int, int>> place
        = splicer.lastPlaceIn(paragraph, continued ? firstOfPart : paragraph + 1,
            continued ? fromLine : startLine(paragraph) - 1, fromLine, toLine);
    if (!place)
        return std::nullopt;
    truncateNodes(place->second);
    m_nodes[paragraph].end = m_nodeCount;
    m_cleanPlaces.push_back({ paragraph, place->first, m_nodeCount - 1 }); // its line break before
    return Cut { place->first, m_nodeCount, int(m_topBlockLines.size()) - 1, paragraph };
}

std::optional<MarkdownSyntaxTree::PieceStart> MarkdownSyntaxTree::pieceStart(
    int firstOfPart, int fromLine, int toLine, bool atEnd, int continued) const
{
    if (m_hasParagraphSeparators || m_topBlockLines.empty())
        return std::nullopt;
    const SyntaxTreeSplicer splicer(*const_cast<MarkdownSyntaxTree *>(this));
    const auto &starts = m_map.lineStartUTF8();
    // The part's top-level blocks, from the one it went on with (the
    // paragraph, or the quote that holds it).
    const int continuedTop
        = continued >= 0 && m_nodes[continued].parent > 0 ? m_nodes[continued].parent : continued;
    auto block = std::lower_bound(m_topBlockLines.begin(), m_topBlockLines.end(), firstOfPart,
        [](const BlockLines &lines, int index) { return lines.index < index; });
    if (continuedTop >= 0 && block != m_topBlockLines.begin() && std::prev(block)->index == continuedTop)
        --block;
    for (; block != m_topBlockLines.end(); ++block) {
        const int paragraph = block->index;
        if (m_nodes[paragraph].type == NodeType::BlockQuote) {
            // Its paragraphs, from the one the part went on with.
            const int quote = paragraph;
            for (int child = quote == continuedTop ? continued : quote + 1; child < m_nodes[quote].end;
                 child = m_nodes[child].end) {
                if (!splicer.isQuoteParagraph(child) || isReadWhole(child))
                    continue;
                const bool goesOn = child == continued;
                int last = endLine(child) - 1;
                if (last == toLine - 1 && !atEnd && m_nodes[child].end == m_nodeCount)
                    last = toLine;
                if (const std::optional<int> at
                    = splicer.quotePieceStartIn(goesOn ? fromLine : startLine(child) - 1, last, goesOn))
                    return PieceStart { *at, child };
            }
            continue;
        }
        if (!splicer.isLinedParagraph(paragraph) || isReadWhole(paragraph))
            continue;
        // Read from where the part went on with it, else from its start.
        const bool goesOn = paragraph == continued;
        const int from = goesOn ? firstOfPart : paragraph + 1;
        const int line = goesOn ? fromLine : startLine(paragraph) - 1;
        if (from >= m_nodes[paragraph].end)
            continue;
        // A piece may start on the line after the part where the
        // paragraph reaches the part's end (that line goes on with it).
        int last = endLine(paragraph) - 1;
        if (last == toLine - 1 && !atEnd)
            last = toLine;
        if (last <= line || starts[std::size_t(last)] - starts[std::size_t(line)] < pieceBytes())
            continue;
        if (const std::optional<int> at = splicer.pieceStartIn(paragraph, from, line, last))
            return PieceStart { *at, paragraph };
    }
    return std::nullopt;
}

bool MarkdownSyntaxTree::isReadWhole(int paragraph) const
{
    return std::find(m_wholeParagraphs.begin(), m_wholeParagraphs.end(), startLine(paragraph) - 1)
        != m_wholeParagraphs.end();
}

std::optional<int> MarkdownSyntaxTree::quotePieceAhead(int fromLine, int toLine, int continued) const
{
    // The part's last node is in a paragraph of its last block, a quote.
    if (m_topBlockLines.empty() || m_hasParagraphSeparators)
        return std::nullopt;
    const int quote = m_topBlockLines.back().index;
    if (m_nodes[quote].type != NodeType::BlockQuote || m_nodeCount <= quote + 1)
        return std::nullopt;
    const int paragraph = childHolding(quote, m_nodeCount - 1);
    const SyntaxTreeSplicer splicer(*const_cast<MarkdownSyntaxTree *>(this));
    if (!splicer.isQuoteParagraph(paragraph) || endLine(paragraph) != toLine || isReadWhole(paragraph))
        return std::nullopt;
    const bool goesOn = paragraph == continued;
    const std::optional<int> at = splicer.quotePieceStartIn(
        goesOn ? fromLine : startLine(paragraph) - 1, m_map.lineCount() - 1, goesOn);
    return at && *at > toLine ? at : std::nullopt;
}

std::optional<MarkdownSyntaxTree::Cut> MarkdownSyntaxTree::endPiece(int toLine)
{
    // The part's last block must be a top-level paragraph, or a quote whose
    // last child is a paragraph, that ends on the part's last line.
    if (m_topBlockLines.empty())
        return std::nullopt;
    int paragraph = m_topBlockLines.back().index;
    const int quote = m_nodes[paragraph].type == NodeType::BlockQuote ? paragraph : -1;
    if (quote >= 0 && m_nodeCount > quote + 1)
        paragraph = childHolding(quote, m_nodeCount - 1);
    if (m_nodes[paragraph].type != NodeType::Paragraph || endLine(paragraph) != toLine || toLine <= 0
        || toLine >= m_map.lineCount() || m_nodes[paragraph].end != m_nodeCount
        || !(m_nodes[paragraph].flags & StartMoves))
        return std::nullopt;
    const int lastChild = m_nodeCount > paragraph + 1 ? childHolding(paragraph, m_nodeCount - 1) : -1;
    reserveNodes(m_nodeCount + 1);
    const int index = m_nodeCount++;
    Node &entry = m_nodes[index];
    entry = Node {};
    entry.type = NodeType::SoftBreak;
    entry.parent = paragraph;
    entry.previous = lastChild;
    entry.end = index + 1;
    m_nodes[paragraph].end = m_nodeCount;
    if (quote >= 0)
        m_nodes[quote].end = m_nodeCount;
    return Cut { toLine, m_nodeCount, int(m_topBlockLines.size()) - 1, quote >= 0 ? quote : paragraph };
}

std::optional<MarkdownSyntaxTree::Cut> MarkdownSyntaxTree::partCut(int firstOfPart, const ParsedPart &part)
{
    const QByteArray &bytes = m_map.bytes();
    const auto &starts = m_map.lineStartUTF8();
    // Before line `line` (0-based), a part may end where the parser stood
    // so there (a byte order mark there would be skipped as the next
    // part's first bytes).
    const auto endsBefore = [&](int line, bool inList) {
        return part.standingBefore(line).endsBefore(lineBytes(line + 1), inList)
            && !QByteArrayView(bytes).sliced(starts[std::size_t(line)]).startsWith("\xEF\xBB\xBF");
    };
    const SyntaxTreeSplicer splicer(*this);
    for (std::size_t b = m_topBlockLines.size(); b-- > 0;) {
        const int index = m_topBlockLines[b].index;
        const Node &block = m_nodes[index];
        if (m_partsInBlocks && splicer.isTopLevelTable(index) && splicer.tableLead(index)) {
            // A data row of a top-level table that this part read, after its
            // first (the next part is read after the table's header line and
            // delimiter row, found from the rows kept).
            for (int row = lastChildBefore(index, INT_MAX); row > m_nodes[index + 1].end && row > firstOfPart;
                 row = m_nodes[row].previous) {
                const int line = startLine(row) - 1;
                if (line >= 0 && splicer.endsBeforeRowOf(index, part.standingBefore(line))
                    && !QByteArrayView(bytes).sliced(starts[std::size_t(line)]).startsWith("\xEF\xBB\xBF"))
                    return Cut { line, row, int(b), index };
            }
        }
        // An item after its first that this part read, of a top-level list
        // or of a list that is a child of a top-level quote (the next part's
        // quote goes on with it).
        const auto itemCut = [&](int list) -> std::optional<Cut> {
            for (int item = lastChildBefore(list, INT_MAX); item > list + 1 && item > firstOfPart;
                 item = m_nodes[item].previous) {
                if (startLine(item) >= 1 && endsBefore(startLine(item) - 1, true))
                    return Cut { startLine(item) - 1, item, int(b), list };
            }
            return std::nullopt;
        };
        if (block.type == NodeType::List && block.startLine >= 1) {
            if (const std::optional<Cut> cut = itemCut(index))
                return cut;
        } else if (block.type == NodeType::BlockQuote && block.startLine >= 1 && m_partsInBlocks) {
            for (int child = lastChildBefore(index, INT_MAX); child >= 0 && m_nodes[child].end > firstOfPart;
                 child = m_nodes[child].previous) {
                if (m_nodes[child].type != NodeType::List)
                    continue;
                if (const std::optional<Cut> cut = itemCut(child))
                    return cut;
            }
        }
        if (index <= firstOfPart || b == 0)
            return std::nullopt;
        // (The block before it must lie on lines before its own: a
        // paragraph whose last line a table took is placed on none.)
        const Node &before = m_nodes[m_topBlockLines[b - 1].index];
        if (block.startLine >= 1 && before.startLine >= 1 && before.endLine < block.startLine
            && endsBefore(block.startLine - 1, false))
            return Cut { block.startLine - 1, index, int(b), -1 };
    }
    return std::nullopt;
}

void MarkdownSyntaxTree::allocateSpans()
{
    // With room for the nodes that edits add (update() works within it).
    m_spanCapacity = std::min(m_nodeCapacity, m_nodeCount + m_nodeCount / 8 + 1024);
    m_spans = static_cast<Span *>(m_arena->allocate(std::size_t(m_spanCapacity) * sizeof(Span), false));
    m_spanState = static_cast<std::uint8_t *>(m_arena->allocate(std::size_t(m_spanCapacity), true));
}

int MarkdownSyntaxTree::appendBlocks(cmark_node *document, int fromLine, int lastTop, int list, int lastItem)
{
    cmark_node *child = cmark_node_first_child(document);
    if (list >= 0 && child && ParsedPart::nodeType(child) == m_nodes[list].type) {
        // The part starts at an item of `list`: its first list goes on with
        // it, and ends where that one ends (as a paragraph a part starts in
        // goes on with the part's first).
        appendSiblings(cmark_node_first_child(child), list, fromLine, lastItem);
        goOnWith(list, child, fromLine);
        lastTop = list;
        child = cmark_node_next(child);
    }
    return appendSiblings(child, 0, fromLine, lastTop);
}

int MarkdownSyntaxTree::appendSiblings(cmark_node *first, int parent, int lineShift, int previous)
{
    for (cmark_node *node = first; node; node = cmark_node_next(node)) {
        const int index = appendSubtree(node, parent, lineShift);
        m_nodes[index].previous = previous;
        previous = index;
    }
    return previous;
}

void MarkdownSyntaxTree::goOnWith(int index, cmark_node *node, int lineShift)
{
    endWith(index, node, lineShift);
    m_nodes[index].end = m_nodeCount;
    if (!m_topBlockLines.empty() && m_topBlockLines.back().index == index)
        m_topBlockLines.back().lastLine = endLine(index);
}

void MarkdownSyntaxTree::endWith(int index, cmark_node *node, int lineShift)
{
    Node &entry = m_nodes[index];
    entry.endLine = cmark_node_get_end_line(node);
    entry.endColumn = cmark_node_get_end_column(node);
    entry.flags &= std::uint8_t(~EndMoves);
    if (entry.endLine > 0 || entry.startLine > 0) {
        entry.flags |= EndMoves;
        entry.endLine += lineShift;
    }
}

void MarkdownSyntaxTree::truncateNodes(int index)
{
    m_nodeCount = index;
    while (!m_linkNodes.empty() && m_linkNodes.back() >= index)
        m_linkNodes.pop_back();
    while (!m_topBlockLines.empty() && m_topBlockLines.back().index >= index)
        m_topBlockLines.pop_back();
}

bool MarkdownSyntaxTree::isInline(NodeType type)
{
    return type >= NodeType::Text && type <= NodeType::Image;
}

void MarkdownSyntaxTree::moveLines(Node &node, int shift)
{
    if (node.flags & StartMoves)
        node.startLine += shift;
    if (node.flags & EndMoves)
        node.endLine += shift;
}

bool MarkdownSyntaxTree::isBlankLine(QByteArrayView line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

bool MarkdownSyntaxTree::closesFence(QByteArrayView line, const Fence &fence)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (i > 3)
        return false;
    qsizetype run = 0;
    while (i + run < line.size() && line[i + run] == fence.character)
        ++run;
    return run >= fence.length && isBlankLine(line.sliced(i + run));
}

int MarkdownSyntaxTree::leaf(int index) const
{
    // Inline nodes stand in a leaf, or in a table cell.
    int parent = m_nodes[index].parent;
    while (parent > 0 && isInline(m_nodes[parent].type))
        parent = m_nodes[parent].parent;
    if (parent <= 0 || !isInline(m_nodes[index].type))
        return -1;
    const NodeType type = m_nodes[parent].type;
    return type == NodeType::Paragraph || type == NodeType::Heading ? parent : -1;
}

int MarkdownSyntaxTree::unit(int index) const
{
    if (index <= 0)
        return -1;
    while (true) {
        const int parent = m_nodes[index].parent;
        if (parent <= 0 || (m_nodes[parent].type == NodeType::List && m_nodes[parent].parent == 0))
            return index;
        index = parent;
    }
}

bool MarkdownSyntaxTree::hasRelativeLines(int index) const
{
    const Node &n = m_nodes[index];
    if (n.type == NodeType::Paragraph)
        return !(n.flags & StartMoves);
    return (n.flags & LinesRelative) != 0;
}

int MarkdownSyntaxTree::startLine(int index) const
{
    return m_nodes[index].startLine;
}

int MarkdownSyntaxTree::endLine(int index) const
{
    return m_nodes[index].endLine;
}

bool MarkdownSyntaxTree::closedByBlankLine(int index) const
{
    switch (m_nodes[index].type) {
    case NodeType::Paragraph:
    case NodeType::Heading:
    case NodeType::BlockQuote:
    case NodeType::Table:
        return true;
    case NodeType::CodeBlock: {
        // A fenced block closed by its fence; an indented one takes in
        // indented lines after blank ones, an open fence everything.
        const auto found = fence(index);
        const int first = startLine(index);
        const int last = endLine(index);
        return found && first >= 1 && last > first && closesFence(lineBytes(last), *found);
    }
    default:
        // Lists take in what follows a blank line; HTML blocks may end
        // only at a marker; a rule stays open over blank lines, and ends on
        // the line before the next block.
        return false;
    }
}

bool MarkdownSyntaxTree::boundaryBefore(int block, int blockBefore) const
{
    const Node &b = m_nodes[block];
    const Node &last = m_nodes[blockBefore];
    return b.startLine >= 2 && last.startLine >= 1 && last.endLine >= last.startLine
        && last.endLine < b.startLine && isBlankLine(lineBytes(b.startLine - 1)) && closedByBlankLine(blockBefore);
}

int MarkdownSyntaxTree::childHolding(int parent, int index) const
{
    while (m_nodes[index].parent != parent)
        index = m_nodes[index].parent;
    return index;
}

int MarkdownSyntaxTree::lastChildBefore(int parent, int line) const
{
    int found = -1;
    int low = parent + 1;
    int high = m_nodes[parent].end;
    while (low < high) {
        const int child = childHolding(parent, low + (high - low) / 2);
        if (startLine(child) - 1 < line) {
            found = child;
            low = m_nodes[child].end;
        } else {
            high = child;
        }
    }
    return found;
}

int MarkdownSyntaxTree::firstChildAfter(int parent, int line) const
{
    int found = m_nodes[parent].end;
    int low = parent + 1;
    int high = found;
    while (low < high) {
        const int child = childHolding(parent, low + (high - low) / 2);
        if (startLine(child) - 1 > line) {
            found = child;
            high = child;
        } else {
            low = m_nodes[child].end;
        }
    }
    return found;
}

int MarkdownSyntaxTree::childAtLine(int parent, int line) const
{
    const int child = lastChildBefore(parent, line + 1);
    return child >= 0 ? child : parent + 1;
}

void MarkdownSyntaxTree::placeLongLeaves(int lines) const
{
    for (int i = 1; i < m_nodeCount; ++i) {
        const Node &node = m_nodes[i];
        if ((node.type == NodeType::Paragraph || node.type == NodeType::Heading) && node.end > i + 1
            && endLine(i) - startLine(i) > lines)
            span(node.end - 1);
    }
}

std::optional<std::pair<int, int>> MarkdownSyntaxTree::subtreeLines(int index) const
{
    // From the first of it with a range to the last (a node that holds others
    // may be placed on fewer lines than they are: strikethrough is).
    std::optional<Span> first;
    for (int i = index; i < m_nodes[index].end && !(first = span(i)); ++i) { }
    if (!first)
        return std::nullopt;
    int lastLine = first->lastLine;
    for (int i = m_nodes[index].end - 1; i > index; --i) {
        if (const std::optional<Span> last = span(i)) {
            lastLine = std::max(lastLine, last->lastLine);
            break;
        }
    }
    return std::pair { first->firstLine, lastLine };
}

int MarkdownSyntaxTree::firstChildReaching(int parent, int line) const
{
    // After the last child placed on lines before that one: the children
    // stand in the text in their order.
    int found = parent + 1;
    int low = parent + 1;
    int high = m_nodes[parent].end;
    while (low < high) {
        const int child = childHolding(parent, low + (high - low) / 2);
        // From there, the first child with a range.
        int probe = child;
        std::optional<std::pair<int, int>> placed;
        while (probe < high && !(placed = subtreeLines(probe)))
            probe = m_nodes[probe].end;
        if (placed && placed->second < line) {
            found = m_nodes[probe].end;
            low = found;
        } else {
            high = child;
        }
    }
    return found;
}

bool MarkdownSyntaxTree::isTopLevelList(int index) const
{
    const Node &node = m_nodes[index];
    return node.type == NodeType::List && node.parent == 0 && node.startLine >= 1;
}

void MarkdownSyntaxTree::reserveNodes(int count)
{
    if (count <= m_nodeCapacity)
        return;
    // The arena holds nothing else while nodes are added: the array moves
    // to an arena of its own, and the old one goes with what it held.
    const int capacity = std::max(count, m_nodeCapacity * 2);
    auto arena = std::make_unique<ParseArena>();
    auto *nodes = static_cast<Node *>(arena->allocate(std::size_t(capacity) * sizeof(Node), false));
    if (m_nodeCount > 0)
        std::memcpy(static_cast<void *>(nodes), m_nodes, std::size_t(m_nodeCount) * sizeof(Node));
    m_arena = std::move(arena);
    m_nodes = nodes;
    m_nodeCapacity = capacity;
}

void MarkdownSyntaxTree::fill(Node &entry, cmark_node *node, int lineShift, int leaf)
{
    entry.type = ParsedPart::nodeType(node);
    entry.startLine = cmark_node_get_start_line(node);
    entry.startColumn = cmark_node_get_start_column(node);
    entry.endLine = cmark_node_get_end_line(node);
    entry.endColumn = cmark_node_get_end_column(node);
    // A block the parser closes on its own line (a one-line HTML comment)
    // ends on the line before it starts, which is line 0 on the first line.
    entry.flags = std::uint8_t((entry.startLine > 0 ? StartMoves : 0)
        | (entry.endLine > 0 || entry.startLine > 0 ? EndMoves : 0));
    entry.store = 0;
    entry.level = 0;
    entry.payload = nullptr;
    switch (entry.type) {
    case NodeType::Text: {
        // A run of plain text in a paragraph whose rows are in place reads
        // as the source where it starts: it is read from there.
        const char *literal = cmark_node_get_literal(node);
        const std::size_t length = literal ? std::strlen(literal) : 0;
        if (leaf >= 0 && (m_nodes[leaf].flags & RowsInPlace) && length > 0 && entry.startLine > 0
            && entry.startLine == entry.endLine) {
            const auto at = m_map.byteOffset(entry.startLine + lineShift, entry.startColumn);
            if (at && *at >= 0 && *at + qsizetype(length) <= m_map.bytes().size()
                && std::memcmp(m_map.bytes().constData() + *at, literal, length) == 0) {
                entry.flags |= LiteralInSource;
                entry.sourceBytes = length;
                break;
            }
        }
        entry.payload = m_ownStore->add(literal);
        break;
    }
    case NodeType::Code:
    case NodeType::HtmlInline:
    case NodeType::HtmlBlock:
        entry.payload = m_ownStore->add(cmark_node_get_literal(node));
        break;
    case NodeType::CodeBlock: {
        int length = 0;
        int offset = 0;
        char character = 0;
        if (!cmark_node_get_fenced(node, &length, &offset, &character))
            length = 0;
        if (character == '~')
            entry.flags |= TildeFence;
        const char *literal = cmark_node_get_literal(node);
        const char *info = cmark_node_get_fence_info(node);
        const std::size_t literalSize = literal ? std::strlen(literal) + 1 : 1;
        const std::size_t infoSize = info ? std::strlen(info) + 1 : 1;
        char *at = m_ownStore->reserve(kFenceBytes + literalSize + infoSize);
        std::memcpy(at, &length, kFenceBytes);
        std::memcpy(at + kFenceBytes, literal ? literal : "", literalSize);
        std::memcpy(at + kFenceBytes + literalSize, info ? info : "", infoSize);
        entry.payload = at;
        break;
    }
    case NodeType::Link:
    case NodeType::Image:
        entry.payload = m_ownStore->add(cmark_node_get_url(node));
        break;
    case NodeType::Heading:
    case NodeType::Paragraph:
        if (entry.type == NodeType::Heading)
            entry.level = std::uint8_t(cmark_node_get_heading_level(node));
        // The text is read only to place inline nodes, and to find the
        // underline of a setext heading: the parser leaves it unterminated
        // in some leaves that have neither (an empty heading). A paragraph
        // whose text lines are its source lines as they stand (most are)
        // keeps none: its lines place its inline nodes.
        if (cmark_node_first_child(node)
            || (entry.type == NodeType::Heading && entry.endLine > entry.startLine)) {
            const char *content = cmark_node_get_string_content(node);
            if (entry.type == NodeType::Paragraph && entry.startLine > 0
                && NodePlacement(*this).readsInPlace(
                    content, entry.startLine + lineShift, entry.endLine + lineShift, entry.startColumn))
                entry.flags |= RowsInPlace;
            else
                entry.payload = m_ownStore->add(content);
        }
        break;
    case NodeType::Table:
        entry.payload = m_ownStore->add(cmark_node_get_string_content(node));
        break;
    case NodeType::List:
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
            entry.flags |= OrderedList;
        break;
    case NodeType::TableRow:
        if (cmark_gfm_extensions_get_table_row_is_header(node) != 0)
            entry.flags |= HeaderRow;
        break;
    default:
        break;
    }
}

int MarkdownSyntaxTree::appendNode(cmark_node *node, int parent, int lineShift)
{
    reserveNodes(m_nodeCount + 1);
    const int index = m_nodeCount++;
    Node &entry = m_nodes[index];
    entry = Node {};
    entry.parent = parent;
    // The leaf that holds an inline node: its parent, or its parent's.
    int holder = -1;
    if (parent > 0) {
        const NodeType type = m_nodes[parent].type;
        holder = type == NodeType::Paragraph || type == NodeType::Heading ? parent
            : isInline(type)                                              ? leaf(parent)
                                                                          : -1;
    }
    fill(entry, node, lineShift, holder);
    if (holder >= 0 && !(m_nodes[holder].flags & StartMoves))
        entry.flags |= LinesRelative;
    if (!hasRelativeLines(index)) {
        moveLines(entry, lineShift);
        // A block the parser closes on the line it starts on (a one-line
        // HTML block) ends, as the parser has it, on the line before, at the
        // length of the line it read last: a part that starts on that line
        // read none before it.
        if (lineShift > 0 && (entry.flags & EndMoves) && entry.endLine == lineShift
            && entry.startLine == lineShift + 1)
            entry.endColumn = int(lineBytes(lineShift).size());
    }
    if (entry.type == NodeType::Link || entry.type == NodeType::Image)
        (m_newLinks ? *m_newLinks : m_linkNodes).push_back(index);
    else if (parent == 0)
        (m_newBlocks ? *m_newBlocks : m_topBlockLines).push_back({ index, startLine(index), endLine(index) });
    return index;
}

int MarkdownSyntaxTree::appendSubtree(cmark_node *root, int parent, int lineShift)
{
    const int rootIndex = appendNode(root, parent, lineShift);
    int current = rootIndex;
    cmark_node *node = root;
    while (true) {
        if (cmark_node *child = cmark_node_first_child(node)) {
            current = appendNode(child, current, lineShift);
            node = child;
            continue;
        }
        while (true) {
            m_nodes[current].end = m_nodeCount;
            if (node == root)
                return rootIndex;
            if (cmark_node *next = cmark_node_next(node)) {
                const int sibling = appendNode(next, m_nodes[current].parent, lineShift);
                m_nodes[sibling].previous = current;
                current = sibling;
                node = next;
                break;
            }
            node = cmark_node_parent(node);
            current = m_nodes[current].parent;
        }
    }
}

std::optional<MarkdownSyntaxTree::Span> MarkdownSyntaxTree::span(int index) const
{
    if (m_spanState[index] == Known)
        return m_spans[index];
    if (m_spanState[index] == NoSpan)
        return std::nullopt;
    if (!m_peeking) {
        // (None while it is worked out: a node's range may ask for its
        // own, through an autolink's text, and reads none.)
        m_spanState[index] = NoSpan;
        const std::optional<Span> found = computeSpan(index);
        if (found) {
            m_spans[index] = *found;
            m_spanState[index] = Known;
        }
        return found;
    }
    // Kept aside, and dropped once there are many (see peekSpan()).
    if (const auto kept = m_peeked.find(index); kept != m_peeked.end())
        return kept->second;
    if (m_peeked.size() >= kPeekedSpans)
        m_peeked.clear();
    m_peeked.emplace(index, std::nullopt);
    const std::optional<Span> found = computeSpan(index);
    m_peeked[index] = found;
    return found;
}

std::optional<MarkdownSyntaxTree::Span> MarkdownSyntaxTree::peekSpan(int index) const
{
    const bool peeking = std::exchange(m_peeking, true);
    const std::optional<Span> found = span(index);
    m_peeking = peeking;
    return found;
}

void MarkdownSyntaxTree::dropPeekedSpans() const
{
    m_peeked.clear();
}

std::optional<MarkdownSyntaxTree::Span> MarkdownSyntaxTree::computeSpan(int index) const
{
    const auto bytes = NodePlacement(*this).bytesOf(index);
    if (!bytes)
        return std::nullopt;
    const int firstLine = m_map.lineOfByte(bytes->start, bytes->startLine);
    const int endLine = m_map.lineOfByte(bytes->end, bytes->endLine);
    const auto start = m_map.utf16OffsetOfByte(bytes->start, firstLine);
    const auto end = m_map.utf16OffsetOfByte(bytes->end, endLine);
    if (!start || !end || *start > *end)
        return std::nullopt;
    return Span { *start, *end, bytes->start, bytes->end, firstLine,
        bytes->end > bytes->start ? m_map.lineOfByte(bytes->end - 1, firstLine) : firstLine };
}

void MarkdownSyntaxTree::compactPayloads()
{
    // The payloads of the nodes in this tree's own store, copied into a new
    // one: those of the nodes that edits dropped stay behind.
    auto store = std::make_shared<Payloads>();
    for (int i = 0; i < m_nodeCount; ++i) {
        Node &n = m_nodes[i];
        if (n.store != 0 || (n.type == NodeType::Text && (n.flags & LiteralInSource)) || !n.payload)
            continue;
        std::size_t size = std::strlen(n.payload + (n.type == NodeType::CodeBlock ? kFenceBytes : 0)) + 1;
        if (n.type == NodeType::CodeBlock)
            size += kFenceBytes + std::strlen(n.payload + kFenceBytes + size) + 1;
        char *at = store->reserve(size);
        std::memcpy(at, n.payload, size);
        n.payload = at;
    }
    m_stores.front() = store;
    m_ownStore = store.get();
    m_payloadBytesAdded = 0;
}

bool MarkdownSyntaxTree::parsePendingUses(int bytes, std::optional<Change> *change)
{
    return SyntaxTreeSplicer(*this).parsePendingUses(bytes, change);
}

bool MarkdownSyntaxTree::update(QStringView text, int head, int tail, Change *change)
{
    return SyntaxTreeSplicer(*this).update(text, head, tail, change);
}

int MarkdownSyntaxTree::firstLineReadAgain(int line) const
{
    if (m_topBlockLines.empty())
        return 0;
    const BlockLines &block
        = m_topBlockLines[std::size_t(SyntaxTreeSplicer::firstBlockParsedAgain(*this, line))];
    return std::clamp(block.firstLine - 1, 0, line);
}

std::vector<TextRange> MarkdownSyntaxTree::differingRanges(
    const MarkdownSyntaxTree &before, const MarkdownSyntaxTree &after, QStringView text, int head, int tail)
{
    return SyntaxTreeSplicer::differingRanges(before, after, text, head, tail);
}

std::optional<TextRange> MarkdownSyntaxTree::range(int index) const
{
    const auto found = span(index);
    return found ? std::optional<TextRange>(found->range()) : std::nullopt;
}

std::optional<std::pair<int, int>> MarkdownSyntaxTree::byteRange(int index) const
{
    const auto found = span(index);
    return found ? std::optional<std::pair<int, int>>({ found->startByte, found->endByte }) : std::nullopt;
}

std::optional<TextRange> MarkdownSyntaxTree::lineExtent(int index) const
{
    const auto found = span(index);
    if (!found)
        return std::nullopt;
    const auto &starts = m_map.lineStartUTF16();
    const int first = starts[std::size_t(found->firstLine)];
    const int last = found->lastLine + 1 < m_map.lineCount() ? starts[std::size_t(found->lastLine) + 1]
                                                             : m_map.utf16Length();
    return TextRange { first, last - first };
}

QByteArrayView MarkdownSyntaxTree::lineBytes(int line) const
{
    const QByteArray &source = m_map.bytes();
    if (line < 1 || line > m_map.lineCount())
        return {};
    const int begin = m_map.lineStartUTF8()[std::size_t(line - 1)];
    int stop = line < m_map.lineCount() ? m_map.lineStartUTF8()[std::size_t(line)] : int(source.size());
    if (stop > begin && source[stop - 1] == '\n')
        --stop;
    if (stop > begin && source[stop - 1] == '\r')
        --stop;
    return QByteArrayView(source).sliced(begin, stop - begin);
}

std::optional<MarkdownSyntaxTree::Fence> MarkdownSyntaxTree::fence(int index) const
{
    const Node &n = m_nodes[index];
    if (n.type != NodeType::CodeBlock)
        return std::nullopt;
    int length = 0;
    std::memcpy(&length, n.payload, kFenceBytes);
    if (length < 3)
        return std::nullopt;
    return Fence { (n.flags & TildeFence) ? '~' : '`', length };
}

QByteArrayView MarkdownSyntaxTree::literalOf(int index) const
{
    const Node &n = m_nodes[index];
    switch (n.type) {
    case NodeType::Text:
        if (n.flags & LiteralInSource) {
            const auto at = m_map.byteOffset(startLine(index), n.startColumn);
            return QByteArrayView(m_map.bytes()).sliced(*at, qsizetype(n.sourceBytes));
        }
        return QByteArrayView(n.payload);
    case NodeType::Code:
    case NodeType::HtmlInline:
    case NodeType::HtmlBlock:
        return QByteArrayView(n.payload);
    case NodeType::CodeBlock:
        return QByteArrayView(n.payload + kFenceBytes);
    default:
        return {};
    }
}

const char *MarkdownSyntaxTree::contentOf(int index) const
{
    const Node &n = m_nodes[index];
    const bool hasContent
        = n.type == NodeType::Paragraph || n.type == NodeType::Heading || n.type == NodeType::Table;
    return hasContent ? n.payload : nullptr;
}

const char *MarkdownSyntaxTree::urlOf(int index) const
{
    const Node &n = m_nodes[index];
    return n.type == NodeType::Link || n.type == NodeType::Image ? n.payload : nullptr;
}

QString MarkdownSyntaxTree::literal(int index) const
{
    return QString::fromUtf8(literalOf(index));
}

QByteArrayView MarkdownSyntaxTree::literalBytes(int index) const
{
    return literalOf(index);
}

QString MarkdownSyntaxTree::fenceInfo(int index) const
{
    if (m_nodes[index].type != NodeType::CodeBlock)
        return QString();
    const QByteArrayView literal = literalOf(index);
    return QString::fromUtf8(literal.data() + literal.size() + 1);
}

QString MarkdownSyntaxTree::url(int index) const
{
    return QString::fromUtf8(urlOf(index));
}

QByteArray MarkdownSyntaxTree::urlBytes(int index) const
{
    return QByteArray(urlOf(index));
}

bool MarkdownSyntaxTree::hasUrl(int index) const
{
    const char *url = urlOf(index);
    return url && *url;
}

int MarkdownSyntaxTree::headingLevel(int index) const
{
    return m_nodes[index].level;
}

bool MarkdownSyntaxTree::isOrderedList(int index) const
{
    return (m_nodes[index].flags & OrderedList) != 0;
}

bool MarkdownSyntaxTree::isHeaderRow(int index) const
{
    return (m_nodes[index].flags & HeaderRow) != 0;
}

} // namespace kelvo
