#include "MarkdownEditor/core/ParsedPart.h"

#include "MarkdownEditor/core/ParseArena.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
// The parser's own records: the definitions are handed over and read back
// through its map of references, which the public interface does not reach.
// These headers come with the library, so their records are the library's.
#include <algorithm>
#include <climits>
#include <cmark-gfm/parser.h>
#include <cmark-gfm/references.h>
#include <cstring>
#include <mutex>
#include <optional>

namespace kelvo {

namespace {

// cmark-gfm adds its extensions' characters to a table of the whole process
// when it starts parsing inlines and takes them out again when it is done:
// two parses at once on different threads would break each other's.
// Parses therefore take turns (they run on another thread only to parse a
// long text ahead).
std::mutex &parseTurn()
{
    static std::mutex mutex;
    return mutex;
}

// The extensions the editor parses with, and the node types they register
// at run time (their numbers are not fixed constants).
struct Extensions
{
    cmark_syntax_extension *list[5] {};
    cmark_node_type table = CMARK_NODE_NONE;
    cmark_node_type tableRow = CMARK_NODE_NONE;
    cmark_node_type tableCell = CMARK_NODE_NONE;
    cmark_node_type strikethrough = CMARK_NODE_NONE;
};

cmark_parser *newParser(const Extensions &extensions, cmark_mem *memory)
{
    // CMARK_OPT_SOURCEPOS makes the inline parser keep its line count right
    // across code spans that contain a line break; it changes nothing else
    // about the parse.
    cmark_parser *parser = cmark_parser_new_with_mem(CMARK_OPT_SOURCEPOS, memory);
    for (cmark_syntax_extension *extension : extensions.list) {
        if (extension)
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    return parser;
}

const Extensions &extensions()
{
    static const Extensions instance = [] {
        cmark_gfm_core_extensions_ensure_registered();
        Extensions e;
        const char *names[] = { "table", "strikethrough", "autolink", "tagfilter", "tasklist" };
        for (int i = 0; i < 5; ++i)
            e.list[i] = cmark_find_syntax_extension(names[i]);
        // Learn the extension node types from a sample.
        const char sample[] = "| a |\n|---|\n\n~~s~~\n";
        cmark_parser *parser = newParser(e, cmark_get_default_mem_allocator());
        cmark_node *document = nullptr;
        {
            const std::lock_guard<std::mutex> turn(parseTurn());
            cmark_parser_feed(parser, sample, sizeof(sample) - 1);
            document = cmark_parser_finish(parser);
        }
        if (cmark_node *table = cmark_node_first_child(document)) {
            e.table = cmark_node_get_type(table);
            if (cmark_node *row = cmark_node_first_child(table)) {
                e.tableRow = cmark_node_get_type(row);
                if (cmark_node *cell = cmark_node_first_child(row))
                    e.tableCell = cmark_node_get_type(cell);
            }
            if (cmark_node *paragraph = cmark_node_next(table)) {
                if (cmark_node *strike = cmark_node_first_child(paragraph))
                    e.strikethrough = cmark_node_get_type(strike);
            }
        }
        cmark_node_free(document);
        cmark_parser_free(parser);
        return e;
    }();
    return instance;
}

// Definitions handed over from after the part are older than any the part
// makes: the parser lets the oldest definition of a label win, and gives its
// own the next ages after those it was handed.
constexpr unsigned kAfterAge = 1U << 30;

unsigned char *copied(cmark_mem *memory, QByteArrayView bytes)
{
    auto *copy = static_cast<unsigned char *>(memory->calloc(std::size_t(bytes.size()) + 1, 1));
    if (!bytes.isEmpty())
        std::memcpy(copy, bytes.data(), std::size_t(bytes.size()));
    return copy;
}

cmark_chunk chunkOf(cmark_mem *memory, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return cmark_chunk CMARK_CHUNK_EMPTY;
    return { copied(memory, bytes), bufsize_t(bytes.size()), 1 };
}

// Puts a definition into the parser's map as its own parse of it would.
void handOver(cmark_parser *parser, const LinkDefinition &definition, unsigned age)
{
    cmark_map *map = parser->refmap;
    auto *reference = static_cast<cmark_reference *>(map->mem->calloc(1, sizeof(cmark_reference)));
    reference->entry.label = copied(map->mem, definition.label);
    reference->entry.age = age;
    reference->url = chunkOf(map->mem, definition.url);
    reference->title = chunkOf(map->mem, definition.title);
    reference->entry.next = map->refs;
    map->refs = &reference->entry;
    ++map->size;
}

QByteArray bytesOf(const cmark_chunk &chunk)
{
    return chunk.len > 0 ? QByteArray(reinterpret_cast<const char *>(chunk.data), qsizetype(chunk.len))
                         : QByteArray();
}

// What the parser's map holds of the part's own definitions, read when the
// parse is done (by then the parser has taken every definition; it drops its
// map right after).
struct DefinitionReader
{
    unsigned firstAge = 0; // of the part's own definitions
    std::vector<int> lineOfAge; // from firstAge on, where the line is known
    int endLine = 0; // of those taken at the end
    std::vector<LinkDefinition> *into = nullptr;
};

thread_local DefinitionReader *t_reader = nullptr;

cmark_node *readDefinitions(cmark_syntax_extension *, cmark_parser *parser, cmark_node *)
{
    DefinitionReader *reader = t_reader;
    if (!reader || !parser->refmap)
        return nullptr;
    std::vector<std::pair<unsigned, const cmark_reference *>> own;
    for (const cmark_map_entry *entry = parser->refmap->refs; entry; entry = entry->next) {
        if (entry->age >= reader->firstAge && entry->age < kAfterAge)
            own.emplace_back(entry->age, reinterpret_cast<const cmark_reference *>(entry));
    }
    std::sort(own.begin(), own.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[age, reference] : own) {
        const std::size_t k = age - reader->firstAge;
        reader->into->push_back({ QByteArray(reinterpret_cast<const char *>(reference->entry.label)),
            bytesOf(reference->url), bytesOf(reference->title),
            k < reader->lineOfAge.size() ? reader->lineOfAge[k] : reader->endLine });
    }
    return nullptr;
}

cmark_syntax_extension *definitionReader()
{
    static cmark_syntax_extension *extension = [] {
        cmark_syntax_extension *made = cmark_syntax_extension_new("kelvo-definitions");
        cmark_syntax_extension_set_postprocess_func(made, readDefinitions);
        return made;
    }();
    return extension;
}

// The end of the line that starts at `from`: after its line feed, after a
// carriage return not followed by one, or at the end.
qsizetype lineEnd(QByteArrayView bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return i + 1;
        if (bytes[i] == '\r')
            return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return bytes.size();
}

// The columns of blanks a line starts with, a tab reaching the next
// multiple of four (as the parser counts a line's indent).
int leadingColumns(QByteArrayView line)
{
    int columns = 0;
    for (const char c : line) {
        if (c == ' ')
            ++columns;
        else if (c == '\t')
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}

// What follows the marker of a block quote that a line starts with (at most
// three blanks before it) and the blank after it; none where the line starts
// with no such marker or holds a tab before what follows (a tab after the
// marker is read as columns partly).
std::optional<QByteArrayView> afterQuoteMarker(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ')
        ++i;
    if (i == line.size() || line[i] != '>')
        return std::nullopt;
    ++i;
    if (i < line.size() && line[i] == ' ')
        ++i;
    const QByteArrayView rest = line.sliced(i);
    for (const char c : rest) {
        if (c == '\t')
            return std::nullopt;
        if (c != ' ')
            break;
    }
    return rest;
}

// Whether the marker a line starts with (ParsedPart::markerKind() says it
// has one) is followed by a blank or the line's end, as a list item's is.
bool startsItem(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    ++i; // the bullet or the delimiter
    return i >= line.size() || line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\r';
}

} // namespace

// Where the parser stands after the line it read last: read from its open
// blocks, the deepest of which is its current one.
ParsedPart::Standing ParsedPart::standingOf(cmark_parser *parser)
{
    Standing standing;
    cmark_node *current = parser->current;
    if (current == parser->root) {
        standing.m_kind = Standing::Kind::Outside;
        return standing;
    }
    // The top-level block the parser stands in, and the two open blocks
    // below it.
    cmark_node *top = current;
    cmark_node *below = nullptr;
    cmark_node *belowThat = nullptr;
    while (cmark_node_parent(top) != parser->root) {
        belowThat = below;
        below = top;
        top = cmark_node_parent(top);
    }
    if (cmark_node_get_type(top) == extensions().table
        && (!below || (below == current && cmark_node_get_type(below) == extensions().tableRow))) {
        // In a top-level table, after a row of it (or its delimiter row).
        const int column = cmark_node_get_start_column(top);
        if (column < 0 || column > UINT16_MAX)
            return standing;
        standing.m_kind = Standing::Kind::InTable;
        standing.m_columns = std::uint16_t(cmark_gfm_extensions_get_table_columns(top));
        standing.m_tableColumn = std::uint16_t(column);
        return standing;
    }
    // In a list's item, or in a quote's list's item.
    const bool quoted = cmark_node_get_type(top) == CMARK_NODE_BLOCK_QUOTE;
    if (quoted) {
        top = below;
        below = belowThat;
    }
    if (!top || cmark_node_get_type(top) != CMARK_NODE_LIST || !below
        || cmark_node_get_type(below) != CMARK_NODE_ITEM)
        return standing;
    // A block the next line closes ends on the line before, as at the end
    // of the text, but for two that end on the line that closes them: an
    // open fenced code block (a closed one is closed on its fence's line, and
    // the parser stands in its parent) and a setext heading (open after its
    // underline). Only the deepest open block may be one: it is a leaf.
    if ((cmark_node_get_type(current) == CMARK_NODE_CODE_BLOCK && current->as.code.fenced)
        || (cmark_node_get_type(current) == CMARK_NODE_HEADING && current->as.heading.setext))
        return standing;
    const cmark_list &list = top->as.list;
    const int content = below->as.list.marker_offset + below->as.list.padding;
    if (content > UCHAR_MAX)
        return standing;
    standing.m_kind = quoted ? Standing::Kind::InQuotedItem : Standing::Kind::InItem;
    standing.m_contentColumn = std::uint8_t(content);
    standing.m_listKind = std::uint16_t(list.list_type == CMARK_BULLET_LIST ? int(list.bullet_char)
            : 0x100 | (list.delimiter == CMARK_PAREN_DELIM ? ')' : '.'));
    return standing;
}

ParsedPart::ParsedPart(ParseArena &arena, QByteArrayView bytes, int firstLine,
    const LinkDefinitions::Outside &outside, bool noteStandings, QByteArrayView lead, bool mayDefine)
    : m_firstLine(firstLine)
{
    const ParseArena::Scope scope(arena);
    const Extensions &known = extensions();
    cmark_parser *parser = newParser(known, ParseArena::allocator());
    const qsizetype firstColon = mayDefine ? bytes.indexOf("]:") : -1;
    if (firstColon >= 0)
        cmark_parser_attach_syntax_extension(parser, definitionReader());
    const bool ended = !bytes.isEmpty() && (bytes.back() == '\n' || bytes.back() == '\r');
    {
        const std::lock_guard<std::mutex> turn(parseTurn());
        unsigned age = 0;
        for (const LinkDefinition *definition : outside.before)
            handOver(parser, *definition, age++);
        unsigned afterAge = kAfterAge;
        for (const LinkDefinition *definition : outside.after)
            handOver(parser, *definition, afterAge++);
        if (!lead.isEmpty())
            cmark_parser_feed(parser, lead.data(), std::size_t(lead.size()));
        DefinitionReader reader;
        if (firstColon < 0 && !noteStandings) {
            cmark_parser_feed(parser, bytes.data(), std::size_t(bytes.size()));
        } else {
            // Lines are fed one at a time where what the parser did with
            // each is noted: where it stood after it, and the definitions it
            // took (none ends before the line after the first "]:": the
            // lines up to it go at once where standings are not noted).
            reader.firstAge = parser->refmap->size;
            reader.into = &m_definitions;
            qsizetype at = 0;
            int line = firstLine;
            if (noteStandings) {
                m_standings.emplace_back(); // (before the part)
            } else {
                at = lineEnd(bytes, firstColon);
                line += int(std::count(bytes.begin(), bytes.begin() + at, '\n'))
                    + int(std::count(bytes.begin(), bytes.begin() + at, '\r'))
                    - int(QByteArrayView(bytes).first(at).count("\r\n"));
                cmark_parser_feed(parser, bytes.data(), std::size_t(at));
                if (at == bytes.size() && !ended)
                    ++line; // the last line, read at the end
            }
            while (at < bytes.size()) {
                const qsizetype next = lineEnd(bytes, at);
                cmark_parser_feed(parser, bytes.data() + at, std::size_t(next - at));
                if (bytes[next - 1] == '\n' || bytes[next - 1] == '\r') {
                    // That line was read, and took what the map gained.
                    while (reader.firstAge + reader.lineOfAge.size() < parser->refmap->size)
                        reader.lineOfAge.push_back(line);
                    if (noteStandings)
                        m_standings.push_back(standingOf(parser));
                }
                ++line; // (an unended last line is read at the end, with the rest)
                at = next;
            }
            reader.endLine = line;
            if (firstColon >= 0)
                t_reader = &reader;
        }
        if (ended)
            m_atEnd = noteStandings ? m_standings.back() : standingOf(parser);
        m_document = cmark_parser_finish(parser);
        t_reader = nullptr;
    }
    cmark_parser_free(parser);
}

ParsedPart::Standing ParsedPart::standingBefore(int line) const
{
    const int k = line - m_firstLine;
    return k > 0 && k < int(m_standings.size()) ? m_standings[std::size_t(k)] : Standing {};
}

bool ParsedPart::Standing::endsBefore(QByteArrayView line, bool inList) const
{
    if (m_kind == Kind::InQuotedItem) {
        // The line goes on with the quote; the quote's marker and a blank
        // after it are read before the item's columns are counted.
        const std::optional<QByteArrayView> rest = afterQuoteMarker(line);
        if (!inList || !rest)
            return false;
        line = *rest;
    } else if (m_kind != Kind::InItem) {
        return !inList && m_kind == Kind::Outside;
    }
    const int kind = markerKind(line);
    const int indent = leadingColumns(line);
    if (inList)
        return kind == m_listKind && indent < m_contentColumn;
    // A marker of another kind, left of the item's content and of an
    // indented code block, with a blank or the line's end after it: the
    // item does not take the line, so the parser reads it in the list,
    // where a block starts (no paragraph of the item takes it as a lazy
    // line) and no paragraph keeps an item from starting there. The item
    // starts a new list, which closes this one with each block in it ending
    // as at the end of the text (standingOf() leaves out those that would
    // not), and the line reads so at the start of a text too.
    return kind != 0 && kind != m_listKind && indent < std::min<int>(m_contentColumn, 4) && startsItem(line);
}

int ParsedPart::markerKind(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i == line.size())
        return 0;
    if (line[i] == '-' || line[i] == '+' || line[i] == '*')
        return line[i];
    qsizetype digits = 0;
    while (i + digits < line.size() && digits < 10 && line[i + digits] >= '0' && line[i + digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 9 || i + digits == line.size())
        return 0;
    const char delimiter = line[i + digits];
    return delimiter == '.' || delimiter == ')' ? 0x100 | delimiter : 0;
}

int ParsedPart::tableColumns(cmark_node *table)
{
    return cmark_gfm_extensions_get_table_columns(table);
}

MarkdownSyntaxTree::NodeType ParsedPart::nodeType(cmark_node *node)
{
    using T = MarkdownSyntaxTree::NodeType;
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
    case CMARK_NODE_DOCUMENT:
        return T::Document;
    case CMARK_NODE_BLOCK_QUOTE:
        return T::BlockQuote;
    case CMARK_NODE_LIST:
        return T::List;
    case CMARK_NODE_ITEM:
        return T::Item;
    case CMARK_NODE_CODE_BLOCK:
        return T::CodeBlock;
    case CMARK_NODE_HTML_BLOCK:
        return T::HtmlBlock;
    case CMARK_NODE_PARAGRAPH:
        return T::Paragraph;
    case CMARK_NODE_HEADING:
        return T::Heading;
    case CMARK_NODE_THEMATIC_BREAK:
        return T::ThematicBreak;
    case CMARK_NODE_TEXT:
        return T::Text;
    case CMARK_NODE_SOFTBREAK:
        return T::SoftBreak;
    case CMARK_NODE_LINEBREAK:
        return T::LineBreak;
    case CMARK_NODE_CODE:
        return T::Code;
    case CMARK_NODE_HTML_INLINE:
        return T::HtmlInline;
    case CMARK_NODE_EMPH:
        return T::Emph;
    case CMARK_NODE_STRONG:
        return T::Strong;
    case CMARK_NODE_LINK:
        return T::Link;
    case CMARK_NODE_IMAGE:
        return T::Image;
    default:
        break;
    }
    const Extensions &e = extensions();
    if (type == e.table)
        return T::Table;
    if (type == e.tableRow)
        return T::TableRow;
    if (type == e.tableCell)
        return T::TableCell;
    if (type == e.strikethrough)
        return T::Strikethrough;
    return T::Other;
}

} // namespace kelvo
