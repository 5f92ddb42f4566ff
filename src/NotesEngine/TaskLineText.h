#pragma once

#include <QString>
#include <QStringView>

// Writing task lines into Markdown files: "- [ ] " or "- [x] ", the title,
// then the marker comment " <!-- kelvo:task:" + marker id + " -->". The
// Markdown core's task scanner reads them back.
namespace kelvo::TaskLineText {

// A task's title made safe for one task line: every character that ends a
// task line for the Markdown core (chars::isLineTerminator: LF, VT, FF, CR,
// NEL, U+2028, U+2029; CRLF counts once) becomes a blank, and every comment
// that holds marker text ("kelvo:task:"), however many openings it nests, is
// removed whole (without an end: up to the marker text), until none is left,
// so that the line stays one line and stays bound to its own marker. Other
// text is kept as it is.
QString safeTitle(QStringView title);

// The whole line, without its line break, from safeTitle(title).
QString line(QStringView title, bool isDone, QStringView markerID);

} // namespace kelvo::TaskLineText
