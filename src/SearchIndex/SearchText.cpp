#include "SearchIndex/SearchText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>

namespace kelvo::SearchText {

namespace {

bool isCombiningDiacritic(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) // Combining Diacritical Marks
        || (c >= 0x1AB0 && c <= 0x1AFF) // ... Extended
        || (c >= 0x1DC0 && c <= 0x1DFF) // ... Supplement
        || (c >= 0x20D0 && c <= 0x20FF) // ... for Symbols
        || (c >= 0xFE20 && c <= 0xFE2F); // Combining Half Marks
}

bool isHangulSyllable(char32_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

void appendCodePoint(QString &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// Calls `each(codePoint, start, end)` for every code point of `text`; an
// unpaired surrogate counts as a code point of its own.
template<typename Each>
void forEachCodePoint(QStringView text, Each each)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            each(QChar::surrogateToUcs4(ch, text[i + 1]), i, i + 2);
            i += 2;
        } else {
            each(char32_t(ch.unicode()), i, i + 1);
            ++i;
        }
    }
}

// Appends the folded form of one code point. Returns the number of UTF-16
// units appended.
qsizetype appendFolded(QString &out, char32_t c)
{
    if (c < 0x80) {
        out.append(QChar(char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c)));
        return 1;
    }
    if (isCombiningDiacritic(c))
        return 0;
    // Hangul syllables decompose into their letters; they carry no
    // diacritics, so they stay whole.
    if (!isHangulSyllable(c) && QChar::decompositionTag(c) == QChar::Canonical) {
        const QString parts = QChar::decomposition(c);
        qsizetype appended = 0;
        forEachCodePoint(parts, [&](char32_t part, qsizetype, qsizetype) { appended += appendFolded(out, part); });
        return appended;
    }
    const char32_t folded = QChar::toCaseFolded(c);
    appendCodePoint(out, folded);
    return QChar::requiresSurrogates(folded) ? 2 : 1;
}

bool isTokenCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Whether `at` is a cluster boundary whatever comes before it: the text's
// ends, or between two printable ASCII characters. No rule joins those, and
// every rule that looks back (regional indicator pairs, emoji sequences) stops
// at them, so the clusters after `at` are found alike in the whole text and
// in a stretch starting there (and those before it in one ending there).
bool isPlainBoundary(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const auto plain = [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() < 0x7F; };
    return plain(text[at - 1]) && plain(text[at]);
}

qsizetype plainBoundaryAtOrBefore(QStringView text, qsizetype at)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    while (!isPlainBoundary(text, at))
        --at;
    return at;
}

qsizetype plainBoundaryAtOrAfter(QStringView text, qsizetype at)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    while (!isPlainBoundary(text, at))
        ++at;
    return at;
}

// Blanks and tabs, without line breaks.
bool isBlank(QChar ch)
{
    return ch == u'\t' || ch.category() == QChar::Separator_Space;
}

} // namespace

QString fold(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        // A run of ASCII, most of any text, is copied at once and its
        // capitals lowered in place: what appendFolded() does to each.
        qsizetype end = i;
        while (end < size && text[end].unicode() < 0x80)
            ++end;
        if (end > i) {
            const qsizetype from = out.size();
            out.append(text.sliced(i, end - i));
            char16_t *unit = reinterpret_cast<char16_t *>(out.data()) + from;
            for (char16_t *last = unit + (end - i); unit != last; ++unit) {
                if (*unit >= u'A' && *unit <= u'Z')
                    *unit += u'a' - u'A';
            }
            i = end;
            continue;
        }
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            appendFolded(out, QChar::surrogateToUcs4(ch, text[i + 1]));
            i += 2;
        } else {
            appendFolded(out, char32_t(ch.unicode()));
            ++i;
        }
    }
    return out;
}

FoldedText foldMapped(QStringView text)
{
    FoldedText folded;
    folded.text.reserve(text.size());
    folded.sourceStart.reserve(size_t(text.size()));
    folded.sourceEnd.reserve(size_t(text.size()));
    forEachCodePoint(text, [&folded](char32_t c, qsizetype start, qsizetype end) {
        const qsizetype appended = appendFolded(folded.text, c);
        folded.sourceStart.insert(folded.sourceStart.end(), size_t(appended), start);
        folded.sourceEnd.insert(folded.sourceEnd.end(), size_t(appended), end);
    });
    return folded;
}

QStringList tokens(QStringView query)
{
    QStringList result;
    QString current;
    forEachCodePoint(query, [&](char32_t c, qsizetype start, qsizetype end) {
        if (isTokenCharacter(c)) {
            current.append(query.sliced(start, end - start));
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    });
    if (!current.isEmpty())
        result.append(current);
    if (result.size() > maxQueryTokens)
        result.resize(maxQueryTokens);
    return result;
}

QString matchExpression(const QStringList &tokens)
{
    QString expression;
    for (const QString &token : tokens) {
        if (!expression.isEmpty())
            expression.append(u' ');
        expression.append(u'"' + token + QStringLiteral("\"*"));
    }
    return expression;
}

void addWords(QStringView text, QSet<QStringView> &words)
{
    qsizetype start = -1;
    forEachCodePoint(text, [&](char32_t c, qsizetype at, qsizetype) {
        if (isTokenCharacter(c)) {
            if (start < 0)
                start = at;
        } else if (start >= 0) {
            words.insert(text.sliced(start, at - start));
            start = -1;
        }
    });
    if (start >= 0)
        words.insert(text.sliced(start));
}

bool isWord(QStringView text)
{
    bool word = true;
    forEachCodePoint(text, [&word](char32_t c, qsizetype, qsizetype) { word = word && isTokenCharacter(c); });
    return word;
}

QString quoted(QStringView text)
{
    QString phrase = text.toString();
    phrase.replace(u'"', QStringLiteral("\"\""));
    return u'"' + phrase + u'"';
}

QString trigramExpression(const QStringList &tokens)
{
    QStringList runs;
    QSet<QString> seen;
    for (const QString &token : tokens) {
        const QList<uint> folded = fold(token).toUcs4();
        for (qsizetype i = 0; i + 3 <= folded.size(); ++i) {
            const QString run = QString::fromUcs4(reinterpret_cast<const char32_t *>(folded.constData() + i), 3);
            if (seen.contains(run))
                continue;
            seen.insert(run);
            runs.append(quoted(run));
        }
    }
    return runs.join(QStringLiteral(" AND "));
}

QString likePattern(QStringView token)
{
    QString escaped = fold(token);
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

QString fallbackSnippet(QStringView content, QStringView token)
{
    const QString needle = fold(token);
    if (needle.isEmpty())
        return {};
    // The first match, folding the content a piece at a time and no further
    // than the match. Folding goes code point by code point, so the pieces
    // fold as the whole would; a match may straddle two pieces.
    qsizetype at = -1;
    QString folded;
    for (qsizetype done = 0; done < content.size() && at < 0;) {
        qsizetype end = std::min(content.size(), done + 1024);
        if (end < content.size() && content[end - 1].isHighSurrogate())
            ++end;
        const qsizetype searchFrom = std::max<qsizetype>(0, folded.size() - needle.size() + 1);
        folded.append(fold(content.sliced(done, end - done)));
        at = folded.indexOf(needle, searchFrom);
        done = end;
    }
    if (at < 0)
        return {};
    // The code points that gave the match's first and last folded units.
    qsizetype matchStart = -1;
    qsizetype matchEnd = -1;
    qsizetype unit = 0;
    QString scratch;
    for (qsizetype i = 0; i < content.size() && matchEnd < 0;) {
        const QChar ch = content[i];
        const bool pair = ch.isHighSurrogate() && i + 1 < content.size() && content[i + 1].isLowSurrogate();
        const qsizetype next = i + (pair ? 2 : 1);
        qsizetype units = 1;
        if (ch.unicode() >= 0x80) {
            scratch.clear();
            units = appendFolded(scratch, pair ? QChar::surrogateToUcs4(ch, content[i + 1]) : char32_t(ch.unicode()));
        }
        if (matchStart < 0 && unit + units > at)
            matchStart = i;
        if (unit + units >= at + needle.size())
            matchEnd = next;
        unit += units;
        i = next;
    }

    // Counted in user-perceived characters; a match that begins or ends
    // inside one widens to its whole cluster. The clusters are found in a
    // stretch around the match, widened until it holds them all.
    qsizetype start = 0;
    qsizetype end = content.size();
    for (qsizetype reach = 128;; reach *= 4) {
        const qsizetype from = plainBoundaryAtOrBefore(content, matchStart - reach);
        const qsizetype to = plainBoundaryAtOrAfter(content, matchEnd + reach);
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, content.data() + from, to - from);
        clusters.setPosition(matchStart - from);
        if (!clusters.isAtBoundary())
            clusters.toPreviousBoundary();
        int before = 0;
        for (; before < 30 && clusters.position() > 0; ++before)
            clusters.toPreviousBoundary();
        start = from + std::max<qsizetype>(0, clusters.position());

        clusters.setPosition(matchEnd - from);
        if (!clusters.isAtBoundary())
            clusters.toNextBoundary();
        int after = 0;
        for (; after < 50 && clusters.position() >= 0 && clusters.position() < to - from; ++after)
            clusters.toNextBoundary();
        end = clusters.position() < 0 ? to : from + clusters.position();

        // Stopped by the stretch's edge rather than by the text's.
        const bool fewerBefore = before < 30 && start == from && from > 0;
        const bool fewerAfter = after < 50 && end == to && to < content.size();
        if (!fewerBefore && !fewerAfter)
            break;
    }

    // A line break of any convention (LF, CRLF, CR) reads as one blank.
    QString excerpt = content.sliced(start, end - start).toString();
    excerpt.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    excerpt.replace(u'\r', u' ');
    excerpt.replace(u'\n', u' ');
    qsizetype first = 0;
    qsizetype last = excerpt.size();
    while (first < last && isBlank(excerpt[first]))
        ++first;
    while (last > first && isBlank(excerpt[last - 1]))
        --last;
    excerpt = excerpt.sliced(first, last - first);
    if (end < content.size())
        excerpt.append(u'…');
    return excerpt;
}

namespace {

// The block markers at the start of a line, after up to three blanks of
// indent; list items and quotes nest, so they repeat.
const QRegularExpression &blockMarkers()
{
    static const QRegularExpression markers(QStringLiteral(
        "^[ \\t]*(?:(?:>[ \\t]?|(?:[-*+]|\\d{1,9}[.)])[ \\t]+(?:\\[[ xX]\\][ \\t]+)?)[ \\t]*)*(?:#{1,6}(?:[ \\t]+|$))?"));
    return markers;
}

// What a link or image points at, as a reader would write it: the
// destination of "(dest "title")" without its angle brackets and title, its
// percent escapes read ("Plan%20B.md" is "Plan B.md").
QString linkDestination(QStringView inside)
{
    inside = inside.trimmed();
    QStringView destination;
    if (inside.startsWith(u'<')) {
        const qsizetype close = inside.indexOf(u'>');
        destination = close < 0 ? inside.sliced(1) : inside.sliced(1, close - 1);
    } else {
        qsizetype end = 0;
        while (end < inside.size() && !inside[end].isSpace())
            ++end;
        destination = inside.first(end);
    }
    return QUrl::fromPercentEncoding(destination.toUtf8());
}

QString readableLine(QStringView line, bool &inFence)
{
    static const QRegularExpression fence(QStringLiteral("^[ \\t]*(?:```|~~~)"));
    static const QRegularExpression thematicBreak(QStringLiteral("^[ \\t]*(?:(?:-[ \\t]*){3,}|(?:\\*[ \\t]*){3,}|(?:_[ \\t]*){3,})$"));
    static const QRegularExpression tableSeparator(QStringLiteral("^[ \\t]*\\|?(?:[ \\t]*:?-+:?[ \\t]*\\|)+[ \\t]*:?-*:?[ \\t]*$"));
    static const QRegularExpression marker(QStringLiteral("[ \\t]?<!--[ \\t]*kelvo:task:[^>]*?-->"));
    // A link, or with "!" an image: its text (the image's description) and
    // what is inside its parentheses.
    static const QRegularExpression link(QStringLiteral("!?\\[([^\\]]*)\\]\\(([^)]*)\\)"));
    static const QRegularExpression paired(QStringLiteral("\\*\\*|__|~~|`"));
    // A single "*" or "_" that opens (before a word) or closes (after one)
    // emphasis, not one inside a word.
    static const QRegularExpression single(
        QStringLiteral("(?<![\\p{L}\\p{N}])[*_](?=[^\\s*_])|(?<=[^\\s*_])[*_](?![\\p{L}\\p{N}])"));
    // Stands where a link's destination goes back in, so that the emphasis
    // rules read the line around it and never touch the destination.
    constexpr QChar destinationMark(0xFFFC);

    // A rule whose characters the line does not hold cannot match, and is
    // not run: most lines are prose. (What the rules leave of the line holds
    // no character it did not.)
    const bool star = line.contains(u'*');
    const bool underscore = line.contains(u'_');
    const bool tilde = line.contains(u'~');
    const bool backtick = line.contains(u'`');
    const bool dash = line.contains(u'-');
    if ((backtick || tilde) && fence.match(line).hasMatch()) {
        inFence = !inFence;
        return {};
    }
    QString text = line.toString();
    if (line.contains(u'<'))
        text.remove(marker);
    if (inFence)
        return text;
    if ((dash || star || underscore) && thematicBreak.match(text).hasMatch())
        return {};
    if (dash && tableSeparator.match(text).hasMatch())
        return {};
    // Block markers stand first, after blanks.
    qsizetype blanks = 0;
    while (blanks < text.size() && (text[blanks] == u' ' || text[blanks] == u'\t'))
        ++blanks;
    const QChar first = blanks < text.size() ? text[blanks] : QChar();
    const bool marked = QStringView(u">-*+#").contains(first) || (first >= u'0' && first <= u'9');
    text.remove(0, marked ? blockMarkers().match(text).capturedLength() : blanks);
    if (text.startsWith(u'|') || text.endsWith(u'|')) {
        // A table row: its cells with blanks between them.
        text.replace(u'|', u' ');
        text = text.simplified();
    }
    text.remove(destinationMark);
    // A link reads as its text and then where it leads, in parentheses; an
    // image as its description and its path. Alone where there is no text,
    // once where the text says it already ("[https://a.b](https://a.b)").
    QStringList destinations;
    QString linked;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it
         = line.contains(u'[') ? link.globalMatch(text) : QRegularExpressionMatchIterator();
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringView linkText = match.capturedView(1);
        const QString destination = linkDestination(match.capturedView(2));
        linked += QStringView(text).sliced(from, match.capturedStart() - from);
        linked += linkText;
        linked += destinationMark;
        if (destination.isEmpty() || destination == linkText)
            destinations.append(QString());
        else if (linkText.trimmed().isEmpty())
            destinations.append(destination);
        else
            destinations.append(QStringLiteral(" (") + destination + u')');
        from = match.capturedEnd();
    }
    linked += QStringView(text).sliced(from);
    if (star || underscore || tilde || backtick)
        linked.remove(paired);
    if (star || underscore)
        linked.remove(single);
    QString result;
    result.reserve(linked.size());
    qsizetype next = 0;
    for (const QChar ch : std::as_const(linked)) {
        if (ch == destinationMark)
            result += destinations.at(next++);
        else
            result += ch;
    }
    return result;
}

} // namespace

QString readableText(QStringView markdown)
{
    QString result;
    result.reserve(markdown.size());
    bool inFence = false;
    qsizetype from = 0;
    while (from <= markdown.size()) {
        qsizetype end = markdown.indexOf(u'\n', from);
        if (end < 0)
            end = markdown.size();
        QStringView line = markdown.sliced(from, end - from);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (from > 0)
            result += u'\n';
        result += readableLine(line, inFence);
        from = end + 1;
    }
    return result;
}

} // namespace kelvo::SearchText
