/*
 * Turns HTML into plain text in one pass from left to right, without building a tree. Reader looks
 * at the character at its position and hands markup, references and white space to a method of
 * their own, which returns the position where reading goes on. Visible characters reach the output
 * through text(), which first writes the single space that earlier white space left pending. When
 * the input is used up, tidy() trims the lines and folds blank ones, so the earlier steps may
 * leave stray spaces and breaks behind.
 */
#include "GraphClient/GraphHtmlText.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace kelvo::GraphHtmlText {

namespace {

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'-';
}

// Expects the name in lower case, as readMarkup() passes it. Table cells are not listed, so they
// do not break the line of their row.
bool isBlockElement(QStringView name)
{
    static const std::array<QStringView, 24> blocks { u"p", u"div", u"li", u"ul", u"ol", u"tr", u"table",
        u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"blockquote", u"pre", u"hr", u"dt", u"dd", u"section",
        u"article", u"header", u"footer", u"address", u"body" };
    return std::find(blocks.begin(), blocks.end(), name) != blocks.end();
}

// Elements whose content is not text a reader sees.
bool isHiddenElement(QStringView name)
{
    return name == u"head" || name == u"style" || name == u"script" || name == u"title";
}

// The character a reference names, or none when it is not one we know.
std::optional<QString> decodeReference(QStringView reference)
{
    if (reference.startsWith(u'#')) {
        bool ok = false;
        const QStringView digits = reference.mid(1);
        // "#233" is read as decimal 233, "#x2014" as hexadecimal 0x2014.
        const uint value = digits.startsWith(u'x') || digits.startsWith(u'X') ? digits.mid(1).toUInt(&ok, 16)
                                                                              : digits.toUInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        // These values name no character, so U+FFFD stands in for them and fromUcs4() never sees
        // them.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return QString(QChar::ReplacementCharacter);
        const char32_t code = value;
        return QString::fromUcs4(&code, 1);
    }
    static const std::array<std::pair<QStringView, char16_t>, 22> named { {
        { u"amp", u'&' }, { u"lt", u'<' }, { u"gt", u'>' }, { u"quot", u'"' }, { u"apos", u'\'' },
        // A reader's plain text has no use for the difference.
        { u"nbsp", u' ' }, { u"ndash", u'\u2013' }, { u"mdash", u'\u2014' }, { u"hellip", u'\u2026' },
        { u"lsquo", u'\u2018' }, { u"rsquo", u'\u2019' }, { u"ldquo", u'\u201C' }, { u"rdquo", u'\u201D' },
        { u"copy", u'\u00A9' }, { u"reg", u'\u00AE' }, { u"euro", u'\u20AC' }, { u"bull", u'\u2022' },
        { u"middot", u'\u00B7' }, { u"times", u'\u00D7' }, { u"deg", u'\u00B0' }, { u"laquo", u'\u00AB' },
        { u"raquo", u'\u00BB' },
    } };
    // The comparison is case-sensitive: "&AMP;" is not found and stays in the text as written.
    for (const auto &[name, character] : named) {
        if (name == reference)
            return QString(QChar(character));
    }
    return std::nullopt;
}

class Reader
{
public:
    explicit Reader(QStringView html)
        : m_html(html)
    { }

    QString read()
    {
        const qsizetype size = m_html.size();
        qsizetype i = 0;
        while (i < size) {
            const QChar c = m_html[i];
            if (c == u'<')
                i = readMarkup(i);
            else if (c == u'&')
                i = readReference(i);
            else if (isHtmlSpace(c))
                i = readSpace(i);
            else {
                text(QStringView(&c, 1));
                ++i;
            }
        }
        return tidy(m_out);
    }

private:
    void text(QStringView characters)
    {
        // The space is written only once text follows it, and not at the start of the output,
        // after a line break or after another space.
        if (m_pendingSpace && !m_out.isEmpty() && !m_out.endsWith(u'\n') && !m_out.endsWith(u' '))
            m_out += u' ';
        m_pendingSpace = false;
        m_out += characters;
    }

    void endLine()
    {
        m_pendingSpace = false;
        // Adds a break only to a line that holds something, so the four tags of
        // "<div><p>a</p></div>" end the line once.
        if (!m_out.isEmpty() && !m_out.endsWith(u'\n'))
            m_out += u'\n';
    }

    qsizetype readSpace(qsizetype i)
    {
        const QChar c = m_html[i];
        // Outside <pre> white space only sets a flag, so a run of any length counts once; inside
        // it the characters go straight to the output.
        if (m_preDepth == 0) {
            m_pendingSpace = true;
        } else if (c == u'\r') {
            // CR LF and a lone CR end one line.
            if (i + 1 >= m_html.size() || m_html[i + 1] != u'\n')
                m_out += u'\n';
        } else {
            m_out += c == u'\f' ? u' ' : c;
        }
        return i + 1;
    }

    qsizetype readReference(qsizetype i)
    {
        // Known references are short; a lone "&" is text.
        const qsizetype semicolon = m_html.mid(i, 12).indexOf(u';');
        // In "&amp;" the semicolon is at index 4, the name is the 3 characters before it, and
        // reading goes on 5 characters further. Index 1 would be "&;", which names nothing.
        if (semicolon > 1) {
            if (const std::optional<QString> decoded = decodeReference(m_html.mid(i + 1, semicolon - 1))) {
                // The decoded character is not read again, so "&lt;b&gt;" comes out as "<b>" and
                // is not taken for a tag.
                text(*decoded);
                return i + semicolon + 1;
            }
        }
        text(u"&");
        return i + 1;
    }

    qsizetype readMarkup(qsizetype i)
    {
        const qsizetype size = m_html.size();
        if (m_html.mid(i, 4) == u"<!--") {
            const qsizetype end = m_html.indexOf(u"-->", i + 4);
            // A comment that is never closed swallows the rest of the input.
            return end < 0 ? size : end + 3;
        }
        const QChar next = i + 1 < size ? m_html[i + 1] : QChar();
        // Keeps the "<" of "a < b" as text. At the end of the input `next` is the null character
        // and takes the same path.
        if (!isAsciiLetter(next) && next != u'/' && next != u'!' && next != u'?') {
            text(u"<");
            return i + 1;
        }
        // The tag ends at the first ">" outside a quoted attribute value.
        qsizetype end = i + 1;
        QChar quote;
        // Only the mark that opened a value closes it. If no ">" is found, the tag runs to the end
        // of the input and its text is dropped.
        for (; end < size; ++end) {
            const QChar c = m_html[end];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        const QStringView tag = m_html.mid(i + 1, end - i - 1);
        const qsizetype after = end < size ? end + 1 : size;

        const bool closing = tag.startsWith(u'/');
        qsizetype nameEnd = closing ? 1 : 0;
        // "br/" gives "br"; "!DOCTYPE html" gives an empty name, which matches no element, so the
        // tag just disappears.
        while (nameEnd < tag.size() && isNameChar(tag[nameEnd]))
            ++nameEnd;
        const QString name = tag.mid(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)).toString().toLower();

        if (!closing && isHiddenElement(name) && !tag.endsWith(u'/'))
            return skipElement(name, after);
        if (name == u"br") {
            m_pendingSpace = false;
            // Unlike endLine(), this adds a break to an empty line too, so "a<br><br>b" keeps a
            // blank line.
            m_out += u'\n';
        } else if (isBlockElement(name)) {
            endLine();
        }
        // The depth stops at 0 for a stray end tag, because readSpace() takes any other value, a
        // negative one too, as inside <pre>.
        if (name == u"pre")
            m_preDepth = closing ? std::max(0, m_preDepth - 1) : m_preDepth + 1;
        return after;
    }

    // Past the end tag of `name`, or to the end when there is none.
    qsizetype skipElement(const QString &name, qsizetype from) const
    {
        const qsizetype close = m_html.indexOf(QString(u"</" + name), from, Qt::CaseInsensitive);
        if (close < 0)
            return m_html.size();
        const qsizetype end = m_html.indexOf(u'>', close);
        return end < 0 ? m_html.size() : end + 1;
    }

    // A blank line is only noted, and written when a line with text follows, which drops those at
    // the end; at the start `lines` is still empty, so none is noted. Spaces that begin a line
    // stay, which keeps the indentation of <pre>.
    static QString tidy(const QString &text)
    {
        QStringList lines;
        bool blank = false;
        for (QStringView line : QStringView(text).split(u'\n')) {
            qsizetype length = line.size();
            while (length > 0 && (line[length - 1] == u' ' || line[length - 1] == u'\t'))
                --length;
            line = line.left(length);
            if (line.isEmpty()) {
                blank = !lines.isEmpty();
                continue;
            }
            if (blank)
                lines.append(QString());
            blank = false;
            lines.append(line.toString());
        }
        return lines.join(u'\n');
    }

    // Only a view: the caller's characters must stay alive while the Reader is in use.
    QStringView m_html;
    QString m_out;
    bool m_pendingSpace = false;
    int m_preDepth = 0;
};

} // namespace

QString plainText(QStringView html)
{
    return Reader(html).read();
}

} // namespace kelvo::GraphHtmlText
