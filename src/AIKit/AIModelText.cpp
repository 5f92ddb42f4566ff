#include "AIKit/AIModelText.h"

#include <QRegularExpression>

namespace kelvo::AIModelText {

namespace {

QString withoutCommentMarks(QString text)
{
    // Removing one mark can join the pieces of another ("<!<!----"), so go
    // on until none is left.
    while (text.contains(u"<!--") || text.contains(u"-->")) {
        text.remove(QStringLiteral("<!--"));
        text.remove(QStringLiteral("-->"));
    }
    return text;
}

} // namespace

QString cleanTitle(const QString &title)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\v\f\u0085\u2028\u2029]"));
    QString text = title;
    text.replace(lineBreak, QStringLiteral(" "));
    return withoutCommentMarks(text);
}

QString cleanMarkdown(const QString &markdown)
{
    return withoutCommentMarks(markdown);
}

} // namespace kelvo::AIModelText
