#include "NotesEngine/TaskLineText.h"

#include "MarkdownEditor/core/CharacterClasses.h"

#include <QRegularExpression>

namespace kelvo::TaskLineText {

QString safeTitle(QStringView title)
{
    // The line ends are those that end a task line for the scanner and the
    // editor's line map: anything else would let a title split its own line.
    QString safe;
    safe.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (!chars::isLineTerminator(title[i])) {
            safe.append(title[i]);
            continue;
        }
        if (title[i] == u'\r' && i + 1 < title.size() && title[i + 1] == u'\n')
            ++i;
        safe.append(u' ');
    }
    // A comment that holds marker text goes whole, from its first opening
    // (whatever openings are nested after it) to its end, so that no "-->"
    // and no opening are left behind; without an end, its opening up to the
    // marker text goes. What a removal joins together is looked at again.
    static const QRegularExpression marker(QStringLiteral("<!--(?:(?!-->).)*?kelvo:task:(?:.*?-->)?"),
        QRegularExpression::CaseInsensitiveOption);
    for (qsizetype size = -1; size != safe.size();) {
        size = safe.size();
        safe.remove(marker);
    }
    return safe;
}

QString line(QStringView title, bool isDone, QStringView markerID)
{
    return (isDone ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + safeTitle(title)
        + QStringLiteral(" <!-- kelvo:task:") + markerID + QStringLiteral(" -->");
}

} // namespace kelvo::TaskLineText
