#include "NotesEngine/MarkdownLinkUpdater.h"

#include "FileAccessKit/DirectoryListing.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <utility>
#include <vector>

namespace kelvo::MarkdownLinkUpdater {

namespace {

// From the decoded path of a link target to the path it is to hold now
// (plain text, encoded when written); none leaves the link as it is.
using Transform = std::function<std::optional<QString>(const QString &path)>;

const QRegularExpression &linkPattern()
{
    // The target is read as CommonMark reads a destination: no white space
    // or control characters, parentheses only in balanced pairs (a backslash
    // escapes one), so that the target found is the one a reader follows
    // ("Report%20(1).md" whole, not "Report%20(1"). Unicode properties on, so
    // that "\s" takes every white space character and not only the ASCII ones.
    static const QRegularExpression pattern(
        QStringLiteral(R"((\[[^\]]*\]\()((?:[^()\s\\\x01-\x1F\x7F]|\\[^\s\x01-\x1F\x7F]|)"
                       R"((\((?:[^()\s\\\x01-\x1F\x7F]|\\[^\s\x01-\x1F\x7F]|(?3))*\)))+)(\)))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// A URI scheme and its colon ("https:", "tel:", "x-app+v1.2:"): such a
// target is an address, not a path.
const QRegularExpression &schemePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z0-9+.\-]+:)"));
    return pattern;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The target with its percent escapes decoded; none when an escape is
// ill-formed or the decoded bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString &target)
{
    if (!target.contains(QLatin1Char('%')))
        return target;
    QByteArray bytes;
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target[i] != QLatin1Char('%')) {
            // The whole run up to the next escape at once: a character
            // beyond the BMP is two code units.
            qsizetype next = target.indexOf(QLatin1Char('%'), i);
            if (next < 0)
                next = target.size();
            bytes += QStringView(target).sliced(i, next - i).toUtf8();
            i = next - 1;
            continue;
        }
        if (i + 2 >= target.size())
            return std::nullopt;
        const int high = hexValue(target[i + 1].unicode());
        const int low = hexValue(target[i + 2].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    // A decoded U+FEFF at the start is part of the name, not a byte order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

bool needsEncoding(QChar c)
{
    const char16_t u = c.unicode();
    // "#" and "?" would start a fragment or a query, the rest would end the
    // target, make it something else than a plain target or be taken as an
    // escape.
    return u < 0x20 || u == 0x7F || c.isSpace() || u == '%' || u == '(' || u == ')' || u == '<' || u == '>'
        || u == '\\' || u == '`' || u == '#' || u == '?';
}

QString percentEncoded(QChar c)
{
    // Every character that needs it lies in the BMP: one code unit.
    QString escapes;
    for (const char byte : QString(c).toUtf8())
        escapes += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    return escapes;
}

// A path written as a link target that CommonMark reads back as the same path
// (with its query or fragment where it has one), that the link pattern
// matches again and that no reader takes for an address with a scheme.
QString encodedTarget(const QString &path)
{
    // The colon of a first segment that would read as a scheme ("tel:1.md").
    const QRegularExpressionMatch scheme = schemePattern().match(path);
    const qsizetype schemeColon = scheme.hasMatch() ? scheme.capturedEnd() - 1 : -1;
    QString target;
    target.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (needsEncoding(c) || i == schemeColon)
            target += percentEncoded(c);
        else
            target += c;
    }
    return target;
}

// A link target split where its path ends. `path` is what the target names
// once its backslash escapes and percent escapes are read (as written when
// an escape is ill-formed); the query and fragment ("?v=2#part") and the
// angle brackets of "<x.md>" are kept as written, around whatever path is
// written in its place.
struct SplitTarget
{
    QString path;
    QString prefix;
    QString suffix;
};

// None for a target that is no relative path: an anchor in the same file,
// an absolute path, an address with a scheme ("https://", "mailto:",
// "tel:"), a target with nothing before its query or fragment. Character
// references ("&amp;") are not read: they stay as written.
std::optional<SplitTarget> splitTarget(const QString &target)
{
    SplitTarget split;
    QStringView rest(target);
    if (rest.startsWith(QLatin1Char('<'))) {
        if (rest.size() < 2 || !rest.endsWith(QLatin1Char('>')))
            return std::nullopt;
        split.prefix = QStringLiteral("<");
        split.suffix = QStringLiteral(">");
        rest = rest.sliced(1, rest.size() - 2);
    }
    if (rest.startsWith(QLatin1Char('#')) || rest.startsWith(QLatin1Char('/'))
        || rest.contains(QLatin1String("://")) || schemePattern().match(rest.toString()).hasMatch())
        return std::nullopt;

    QString unescaped;
    qsizetype end = 0;
    for (; end < rest.size(); ++end) {
        const QChar c = rest[end];
        if (c == QLatin1Char('\\') && end + 1 < rest.size() && isAsciiPunctuation(rest[end + 1])) {
            const QChar escaped = rest[end + 1];
            if (escaped == QLatin1Char('#') || escaped == QLatin1Char('?'))
                break;
            unescaped += escaped;
            ++end;
            continue;
        }
        if (c == QLatin1Char('#') || c == QLatin1Char('?'))
            break;
        unescaped += c;
    }
    if (unescaped.isEmpty())
        return std::nullopt;
    split.suffix.prepend(rest.sliced(end));
    split.path = percentDecoded(unescaped).value_or(unescaped);
    return split;
}

QString resolvedPath(const QString &path, const QString &directory)
{
    return QDir::cleanPath(directory + QLatin1Char('/') + path);
}

// The path from `directory` to `target` ("../a/x.md"), as plain text. The
// same folder is ".", never an empty target.
QString relativePath(const QString &directory, const QString &target)
{
    const QStringList from = QDir::cleanPath(directory).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList to = QDir::cleanPath(target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i)
        parts.append(QStringLiteral(".."));
    for (qsizetype i = common; i < to.size(); ++i)
        parts.append(to[i]);
    return parts.isEmpty() ? QStringLiteral(".") : parts.join(QLatin1Char('/'));
}

// The parts of a text that look like links to the link pattern but are not
// links: code spans, code blocks and raw HTML. Blocks cover their whole
// lines, as the parser counts them; where the parser gives an inline one no
// place, the lines of the paragraph or heading that holds it count (of the
// whole top-level block or list item, a table, when there is none).
std::vector<TextRange> rangesThatAreNoLinks(const QString &text)
{
    using Type = MarkdownSyntaxTree::NodeType;
    const MarkdownSyntaxTree tree(text);
    const std::vector<int> &lineStarts = tree.sourceMap().lineStartUTF16();
    const auto linesOf = [&](int index) {
        const int first = std::clamp(tree.startLine(index), 1, int(lineStarts.size())) - 1;
        const int last = std::clamp(tree.endLine(index), first + 1, int(lineStarts.size()));
        const int end = last < int(lineStarts.size()) ? lineStarts[std::size_t(last)] : int(text.size());
        return TextRange { lineStarts[std::size_t(first)], end - lineStarts[std::size_t(first)] };
    };
    std::vector<TextRange> ranges;
    for (int i = 0; i < tree.nodeCount(); ++i) {
        const MarkdownSyntaxTree::Node &node = tree.node(i);
        if (node.type == Type::CodeBlock || node.type == Type::HtmlBlock) {
            ranges.push_back(linesOf(i));
        } else if (node.type == Type::Code || node.type == Type::HtmlInline) {
            const std::optional<TextRange> range = tree.range(i);
            ranges.push_back(range ? *range : linesOf(tree.leaf(i) >= 0 ? tree.leaf(i) : tree.unit(i)));
        }
    }
    return ranges;
}

// True when every ")" of the target closes a "(" before it and every "("
// is closed: the target then ends where it ended and no more.
bool parenthesesBalanced(QStringView target)
{
    int depth = 0;
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target[i] == QLatin1Char('\\')) {
            ++i;
        } else if (target[i] == QLatin1Char('(')) {
            ++depth;
        } else if (target[i] == QLatin1Char(')') && --depth < 0) {
            return false;
        }
    }
    return depth == 0;
}

// The target to write: the new path encoded, the query or fragment as
// written, but with its parentheses encoded where the path no longer holds
// the ones they paired with ("(a?b)" becomes "%28a?b%29").
QString writtenTarget(const SplitTarget &target, const QString &path)
{
    const QString written = target.prefix + encodedTarget(path) + target.suffix;
    if (parenthesesBalanced(written))
        return written;
    QString suffix = target.suffix;
    suffix.replace(QLatin1Char('('), QLatin1String("%28")).replace(QLatin1Char(')'), QLatin1String("%29"));
    return target.prefix + encodedTarget(path) + suffix;
}

// What a reader takes for links in a text: where every link pattern outside
// code and raw HTML starts, with its link text, and where every part of the
// text that is code or raw HTML lies. Two readings agree only when each link
// and each code part stands at the same place (as the rewrite moved it).
struct LinkReading
{
    std::vector<std::pair<int, QString>> links;
    std::vector<std::pair<int, int>> parts; // start and end of each part

    bool operator==(const LinkReading &) const = default;
};

LinkReading reading(const QString &text, const std::vector<TextRange> &noLinks)
{
    LinkReading links;
    links.parts.reserve(noLinks.size());
    for (const TextRange range : noLinks)
        links.parts.emplace_back(range.location, range.end());
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const TextRange matched { int(match.capturedStart()), int(match.capturedLength()) };
        if (std::none_of(noLinks.begin(), noLinks.end(), [&](TextRange range) { return range.meets(matched); }))
            links.links.emplace_back(matched.location, match.captured(1));
    }
    return links;
}

LinkReading reading(const QString &text)
{
    return reading(text, rangesThatAreNoLinks(text));
}

// One target written anew: where it stood in the old text and how much
// longer the new one is.
struct Replacement
{
    int end = 0; // the end of the old target
    int growth = 0;
};

// Where a place of the old text lies once the targets before it were
// replaced. A place is never inside a replaced target: code parts stay clear
// of live links, and a link starts before its target.
int movedPlace(int place, const std::vector<Replacement> &replacements)
{
    int moved = place;
    for (const Replacement &replacement : replacements) {
        if (replacement.end > place)
            break;
        moved += replacement.growth;
    }
    return moved;
}

LinkReading moved(LinkReading reading, const std::vector<Replacement> &replacements)
{
    for (auto &link : reading.links)
        link.first = movedPlace(link.first, replacements);
    for (auto &part : reading.parts)
        part = { movedPlace(part.first, replacements), movedPlace(part.second, replacements) };
    return reading;
}

struct Rewritten
{
    QString text;
    int links = 0; // the links whose target changed
};

// The text with every link's path passed through `transform`; a link it
// gives nothing for, a target that is no relative path, anything that only
// looks like a link (in code, in raw HTML) and the link text around every
// target stay as written.
Rewritten rewriteLinks(const QString &text, const Transform &transform)
{
    std::vector<Replacement> replacements;
    QString result;
    qsizetype copied = 0;
    // Parsed only once a link is to change: most files hold none.
    std::optional<std::vector<TextRange>> noLinks;
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<SplitTarget> target = splitTarget(match.captured(2));
        if (!target)
            continue;
        const std::optional<QString> replacement = transform(target->path);
        if (!replacement)
            continue;
        if (!noLinks)
            noLinks = rangesThatAreNoLinks(text);
        const TextRange matched { int(match.capturedStart()), int(match.capturedLength()) };
        if (std::any_of(noLinks->begin(), noLinks->end(), [&](TextRange range) { return range.meets(matched); }))
            continue;
        result += QStringView(text).sliced(copied, match.capturedStart(2) - copied);
        const QString written = writtenTarget(*target, *replacement);
        result += written;
        copied = match.capturedEnd(2);
        replacements.push_back({ int(copied), int(written.size() - match.capturedLength(2)) });
    }
    if (replacements.empty())
        return { text, 0 };
    result += QStringView(text).sliced(copied);
    // A new target can change how the text around it reads (an encoded
    // backtick that lets a line open a code fence and so frees a link that a
    // code span hid, parentheses that let an outer bracket become a link):
    // such a text is left as it is rather than given links or code the user
    // never wrote.
    if (reading(result) != moved(reading(text, *noLinks), replacements))
        return { text, 0 };
    return { result, int(replacements.size()) };
}

// Every Markdown file below the root, depth first, names in plain order.
void collectMarkdownFiles(const QString &folder, QStringList &files)
{
    QStringList names;
    QStringList folders;
    DirectoryListing::forEach(
        QFile::encodeName(folder), [&](const char *name, DirectoryListing::EntryType type) {
            if (DirectoryListing::isHidden(name))
                return;
            const QString decoded = QFile::decodeName(name);
            if (type == DirectoryListing::EntryType::directory)
                folders.append(decoded);
            else if (type == DirectoryListing::EntryType::file
                && decoded.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
                names.append(decoded);
        });
    std::sort(names.begin(), names.end());
    std::sort(folders.begin(), folders.end());
    for (const QString &name : std::as_const(names))
        files.append(folder + QLatin1Char('/') + name);
    for (const QString &name : std::as_const(folders))
        collectMarkdownFiles(folder + QLatin1Char('/') + name, files);
}

QString directoryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QList<LinkEdit> edits(
    const QString &rootPath, const QString &oldPath, const QString &newPath, const ReadFunction &read)
{
    const QString moved = QDir::cleanPath(oldPath);
    const QString destination = QDir::cleanPath(newPath);
    QStringList files;
    collectMarkdownFiles(QDir::cleanPath(rootPath), files);

    QList<LinkEdit> result;
    for (const QString &file : std::as_const(files)) {
        if (file == moved)
            continue;
        const auto text = read(file);
        if (!text)
            continue;
        const QString directory = directoryOf(file);
        // A file inside a moved folder reads its links from where it will be.
        const QString newDirectory = directory == moved || directory.startsWith(moved + QLatin1Char('/'))
            ? destination + directory.sliced(moved.size())
            : directory;
        Rewritten rewritten = rewriteLinks(*text, [&](const QString &path) -> std::optional<QString> {
            if (resolvedPath(path, directory) != moved)
                return std::nullopt;
            return relativePath(newDirectory, destination);
        });
        // A file inside a moved folder that links to the folder itself keeps
        // the same relative target: nothing to write there.
        if (rewritten.links > 0 && rewritten.text != *text)
            result.append({ file, rewritten.links, std::move(rewritten.text) });
    }
    return result;
}

QString rebaseLinks(const QString &text, const QString &oldDirectory, const QString &newDirectory)
{
    return rewriteLinks(text, [&](const QString &path) -> std::optional<QString> {
        return relativePath(newDirectory, resolvedPath(path, oldDirectory));
    }).text;
}

} // namespace kelvo::MarkdownLinkUpdater
