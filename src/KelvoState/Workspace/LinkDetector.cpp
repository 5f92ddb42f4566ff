#include "KelvoState/Workspace/LinkDetector.h"

namespace kelvo {

namespace {

// A closing bracket that the address did not open ends it, wherever it
// stands: "(see https://example.com)#work" holds the address
// "https://example.com" and then a tag.
qsizetype untilUnopenedCloser(QStringView candidate)
{
    int open[3] = {};
    for (qsizetype i = 0; i < candidate.size(); ++i) {
        const qsizetype opener = QStringView(u"([{").indexOf(candidate[i]);
        if (opener >= 0) {
            ++open[opener];
            continue;
        }
        const qsizetype closer = QStringView(u")]}").indexOf(candidate[i]);
        if (closer >= 0 && open[closer]-- == 0)
            return i;
    }
    return candidate.size();
}

// Trims what a sentence puts after an address: trailing punctuation, and
// closing brackets that the address itself did not open.
qsizetype trimmedLength(QStringView candidate)
{
    qsizetype length = untilUnopenedCloser(candidate);
    while (length > 0) {
        const QChar last = candidate[length - 1];
        if (QStringView(u".,;:!?'\"*").contains(last)) {
            --length;
            continue;
        }
        const qsizetype closer = QStringView(u")]}>").indexOf(last);
        if (closer >= 0) {
            const QChar opener = u"([{<"[closer];
            const QStringView inside = candidate.first(length);
            if (inside.count(opener) < inside.count(last)) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

} // namespace

LinkDetector::LinkDetector()
    : m_expression(QStringLiteral(
                       // scheme addresses
                       // (full-width punctuation of CJK text ends an address too)
                       "(?<![\\p{L}\\p{N}])(?:(?:https?|ftp)://|www\\.)"
                       "[^\\s<>\"\\x{00A0}\\x{3000}-\\x{303F}\\x{FF01}-\\x{FF0F}\\x{FF1A}-\\x{FF20}"
                       "\\x{FF3B}-\\x{FF40}\\x{FF5B}-\\x{FF65}]+"
                       // e-mail addresses
                       "|(?<![\\p{L}\\p{N}._%+-])[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}-]+(?:\\.[\\p{L}\\p{N}-]+)"
                       "*\\.\\p{L}{2,}"),
        QRegularExpression::CaseInsensitiveOption)
{ }

const LinkDetector &LinkDetector::shared()
{
    static const LinkDetector detector;
    return detector;
}

QList<LinkDetector::Match> LinkDetector::matches(const QString &text) const
{
    QList<Match> result;
    QRegularExpressionMatchIterator it = m_expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch found = it.next();
        const QStringView candidate = found.capturedView();
        const qsizetype length = trimmedLength(candidate);
        if (length == 0)
            continue;
        const QString address = candidate.first(length).toString();
        QUrl url;
        if (address.contains(u'@') && !address.contains(u"://")
            && !address.startsWith(u"www.", Qt::CaseInsensitive))
            url = QUrl(u"mailto:" + address, QUrl::StrictMode);
        else if (address.startsWith(u"www.", Qt::CaseInsensitive))
            url = QUrl(u"http://" + address, QUrl::TolerantMode);
        else
            url = QUrl(address, QUrl::TolerantMode);
        // An address that names no host ("https://" alone) is no link.
        if (!url.isValid() || (url.scheme() != u"mailto" && url.host().isEmpty()))
            continue;
        result.append({ found.capturedStart(), length, std::move(url) });
    }
    return result;
}

} // namespace kelvo
