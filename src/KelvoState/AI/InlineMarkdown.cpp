/*
 * Splits a string of inline Markdown into a flat list of styled runs and renders such runs as
 * HTML. parse() hands the text to a Parser, which scans it left to right. When the look-ahead
 * helpers find the end of a delimiter pair or link, the part inside is parsed as a smaller range
 * with the style added, and its runs join the outer list. toHtml() works on finished runs, and
 * isOpenableLink() decides which URLs become links.
 */
#include "KelvoState/AI/InlineMarkdown.h"

namespace kelvo::InlineMarkdown {

namespace {

// The characters a backslash escapes: ASCII punctuation and symbols.
bool isPunctuation(QChar c)
{
    // Both tests are needed: Qt counts characters such as +, <, =, | and ~ as symbols, not
    // punctuation.
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

bool isSpaceAt(const QString &text, qsizetype index)
{
    // Positions outside the text count as blanks, so a delimiter run at the very start cannot
    // close and one at the very end cannot open.
    return index < 0 || index >= text.size() || text[index].isSpace();
}

bool isWordAt(const QString &text, qsizetype index)
{
    return index >= 0 && index < text.size() && text[index].isLetterOrNumber();
}

qsizetype runLength(const QString &text, qsizetype index, QChar c)
{
    qsizetype end = index;
    while (end < text.size() && text[end] == c)
        ++end;
    return end - index;
}

class Parser
{
public:
    explicit Parser(const QString &text)
        : m_text(text)
    { }

    QList<Run> parse() { return parseRange(0, m_text.size(), Run()); }

private:
    // The end of the code span that starts at `index` (after its closing
    // backticks), or -1 when its backticks have no partner.
    qsizetype codeSpanEnd(qsizetype index, qsizetype end) const
    {
        const qsizetype length = runLength(m_text, index, u'`');
        qsizetype at = index + length;
        while (at < end) {
            if (m_text[at] == u'`') {
                const qsizetype closing = runLength(m_text, at, u'`');
                // The lengths must be equal, so a single backtick inside a two-backtick span is
                // content. The end check is needed because runLength() does not stop at the
                // range's end.
                if (closing == length && at + closing <= end)
                    return at + closing;
                at += closing;
            } else {
                ++at;
            }
        }
        return -1;
    }

    // Where a run of `count` delimiters `c` that can close lies after `from`,
    // skipping escapes and code spans; -1 when none.
    qsizetype findCloser(qsizetype from, qsizetype end, QChar c, qsizetype count) const
    {
        qsizetype at = from;
        while (at < end) {
            const QChar ch = m_text[at];
            if (ch == u'\\' && at + 1 < end) {
                at += 2;
                continue;
            }
            if (ch == u'`') {
                const qsizetype spanEnd = codeSpanEnd(at, end);
                // An unpaired backtick run is stepped over whole, so its tail is not tried as a
                // shorter opening run.
                at = spanEnd < 0 ? at + runLength(m_text, at, u'`') : spanEnd;
                continue;
            }
            if (ch == c) {
                const qsizetype length = runLength(m_text, at, c);
                // The test at > from rules out the rest of the opening run when fewer delimiters
                // than it has are tried: for "***a**" with count 2, from is the third star, which
                // must not close.
                const bool closes = !isSpaceAt(m_text, at - 1) && at > from
                    && (c != u'_' || !isWordAt(m_text, at + length));
                if (closes && length >= count && at + count <= end)
                    return at;
                at += length;
                continue;
            }
            ++at;
        }
        return -1;
    }

    // The end of "[text](url)" starting at `index` with its parts, or -1.
    qsizetype linkEnd(qsizetype index, qsizetype end, qsizetype &textEnd, QString &url) const
    {
        int depth = 0;
        qsizetype at = index;
        for (; at < end; ++at) {
            const QChar ch = m_text[at];
            if (ch == u'\\') {
                ++at;
            } else if (ch == u'[') {
                ++depth;
            } else if (ch == u']') {
                if (--depth == 0)
                    break;
            } else if (ch == u'\n' && at + 1 < end && m_text[at + 1] == u'\n') {
                return -1;
            }
        }
        if (at >= end || at + 1 >= end || m_text[at + 1] != u'(')
            return -1;
        // Set before the destination is checked, so the caller may use it only when the result is
        // not -1.
        textEnd = at;
        // The destination may hold balanced parentheses.
        qsizetype close = at + 2;
        // In "(x_(b))" the inner pair takes open to 1 and back to 0, so the last parenthesis is
        // the one that ends the destination.
        for (int open = 0; close < end; ++close) {
            const QChar ch = m_text[close];
            if (ch == u'\\')
                ++close;
            else if (ch == u'(')
                ++open;
            else if (ch == u')' && open-- == 0)
                break;
        }
        if (close >= end)
            return -1;
        QString target = m_text.mid(at + 2, close - at - 2).trimmed();
        if (target.startsWith(u'<') && target.endsWith(u'>'))
            target = target.mid(1, target.size() - 2);
        if (target.contains(u' ') || target.contains(u'\n'))
            return -1;
        url = target;
        return close + 1;
    }

    // Ignores style.text. Empty text is dropped, so flush() may be called with nothing collected.
    void append(QList<Run> &runs, const Run &style, const QString &text) const
    {
        if (text.isEmpty())
            return;
        if (!runs.isEmpty()) {
            Run &last = runs.last();
            // The probe is the last run with its text replaced by the style's, so the comparison
            // depends on the style fields alone.
            Run probe = last;
            probe.text = style.text;
            if (probe == style) {
                last.text += text;
                return;
            }
        }
        Run run = style;
        run.text = text;
        runs.append(run);
    }

    void appendAll(QList<Run> &runs, const QList<Run> &more) const
    {
        for (const Run &run : more)
            append(runs, run, run.text);
    }

    // Plain characters of [begin, end) gather in literal until a styled piece is recognised.
    // flush() must run before that piece is added, or the text in front of it would land behind
    // it.
    QList<Run> parseRange(qsizetype begin, qsizetype end, const Run &style) const
    {
        QList<Run> runs;
        QString literal;
        auto flush = [&] {
            append(runs, style, literal);
            literal.clear();
        };
        qsizetype at = begin;
        while (at < end) {
            const QChar ch = m_text[at];
            if (ch == u'\\' && at + 1 < end && isPunctuation(m_text[at + 1])) {
                literal += m_text[at + 1];
                at += 2;
                continue;
            }
            if (ch == u'`') {
                const qsizetype length = runLength(m_text, at, u'`');
                const qsizetype spanEnd = codeSpanEnd(at, end);
                if (spanEnd < 0) {
                    literal += m_text.mid(at, length);
                    at += length;
                    continue;
                }
                // For a span "`ab`" at 0, length is 1 and spanEnd 4, so two characters from 1 are
                // taken, unparsed.
                QString code = m_text.mid(at + length, spanEnd - length - at - length);
                // One blank is dropped from each end when both have one, which lets a span begin
                // or end with a backtick.
                if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') && !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                flush();
                Run codeStyle = style;
                codeStyle.code = true;
                append(runs, codeStyle, code);
                at = spanEnd;
                continue;
            }
            if (ch == u'*' || ch == u'_' || ch == u'~') {
                const qsizetype length = runLength(m_text, at, ch);
                // An underscore run after a letter or digit cannot open, so the underscore in
                // snake_case stays literal.
                const bool opens = !isSpaceAt(m_text, at + length) && (ch != u'_' || !isWordAt(m_text, at - 1));
                // Strikethrough takes exactly two tildes; emphasis takes the
                // longest pairing the run allows (three: strong emphasis).
                const qsizetype want = ch == u'~' ? (length == 2 ? 2 : 0) : std::min<qsizetype>(length, 3);
                bool paired = false;
                if (opens && want > 0) {
                    // Longest first: for "***a** b" a count of three finds no closer and two does,
                    // leaving one star to be written literally before the strong run.
                    for (qsizetype count = want; count >= 1; --count) {
                        if (ch == u'~' && count != 2)
                            break;
                        const qsizetype closer = findCloser(at + count, end, ch, count);
                        if (closer < 0)
                            continue;
                        flush();
                        Run inner = style;
                        if (ch == u'~')
                            inner.strikethrough = true;
                        else {
                            // One delimiter adds emphasis, two add strong, three add both; styles
                            // of the enclosing range are kept.
                            inner.strong = inner.strong || count >= 2;
                            inner.emphasis = inner.emphasis || count != 2;
                        }
                        // Delimiters the pairing did not use stay literal.
                        literal = m_text.mid(at, length - count);
                        flush();
                        // The content starts after the whole opening run, not after count
                        // delimiters, because the spare ones were just written out.
                        appendAll(runs, parseRange(at + length, closer, inner));
                        at = closer + count;
                        paired = true;
                        break;
                    }
                }
                if (paired)
                    continue;
                literal += m_text.mid(at, length);
                at += length;
                continue;
            }
            if (ch == u'[') {
                qsizetype textEnd = -1;
                QString url;
                const qsizetype endOfLink = linkEnd(at, end, textEnd, url);
                if (endOfLink > 0) {
                    flush();
                    Run inner = style;
                    // The link text is parsed and shown either way; a URL that may not be opened
                    // is just not stored.
                    const QUrl target(url, QUrl::StrictMode);
                    if (isOpenableLink(target))
                        inner.link = target;
                    appendAll(runs, parseRange(at + 1, textEnd, inner));
                    at = endOfLink;
                    continue;
                }
            }
            if (ch == u'<') {
                // indexOf() searches the whole text, so the result must still be checked against
                // this range's end.
                const qsizetype close = m_text.indexOf(u'>', at + 1);
                if (close > 0 && close < end) {
                    const QString inside = m_text.mid(at + 1, close - at - 1);
                    const QUrl target(inside, QUrl::StrictMode);
                    if (!inside.contains(u' ') && !inside.contains(u'<') && isOpenableLink(target)) {
                        flush();
                        Run inner = style;
                        inner.link = target;
                        // The URL is added as it stands, so underscores or stars in it are not
                        // taken for emphasis.
                        append(runs, inner, inside);
                        at = close + 1;
                        continue;
                    }
                }
            }
            literal += ch;
            ++at;
        }
        flush();
        return runs;
    }

    const QString &m_text;
};

} // namespace

QList<Run> parse(const QString &text)
{
    return Parser(text).parse();
}

bool isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A relative URL fails for lack of a scheme, and one such as "https:page" for lack of a host.
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString toHtml(const QList<Run> &runs)
{
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const Run &run : runs) {
        QString piece = run.text.toHtmlEscaped();
        // Must follow the escaping, which would otherwise turn the inserted tag into visible text.
        piece.replace(u'\n', QStringLiteral("<br>"));
        if (run.code)
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (run.strikethrough)
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        if (run.emphasis)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.strong)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (run.link) {
            // The encoded URL still needs HTML escaping, since an ampersand between query items is
            // special inside the attribute.
            piece = QStringLiteral("<a href=\"") + run.link->toString(QUrl::FullyEncoded).toHtmlEscaped()
                + QStringLiteral("\">") + piece + QStringLiteral("</a>");
        }
        html += piece;
    }
    html += QStringLiteral("</span>");
    return html;
}

} // namespace kelvo::InlineMarkdown
