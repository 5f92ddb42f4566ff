#include "NotesEngine/TaskLineText.h"

#include <QRegularExpression>

namespace kelvo::TaskLineText {

QString safeTitle(QStringView title)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}\\x{0085}]"));
    // A whole comment first, so that no "-->" is left behind; then an
    // opening without its end.
    static const QRegularExpression marker(QStringLiteral("<!--\\s*kelvo:task:(?:.*?-->)?"),
        QRegularExpression::CaseInsensitiveOption);
    QString safe = title.toString();
    safe.replace(lineBreak, QStringLiteral(" "));
    safe.remove(marker);
    return safe;
}

QString line(QStringView title, bool isDone, QStringView markerID)
{
    return (isDone ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + safeTitle(title)
        + QStringLiteral(" <!-- kelvo:task:") + markerID + QStringLiteral(" -->");
}

} // namespace kelvo::TaskLineText
