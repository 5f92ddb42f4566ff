#pragma once

#include <QString>
#include <QStringView>

namespace kelvo::NoteTitle {

// A short title for a Markdown text: the text of its first ATX heading
// ("#" to "######", a blank, then the heading) anywhere in the text;
// otherwise its first non-empty line without a leading "- [ ] ", "- [x] ",
// "- " and "> " (each removed once, in that order); otherwise "Untitled".
// Lines end at "\n" (a "\r" before it belongs to the line break); lines and
// titles are trimmed of blanks and tabs. Never empty. Pure; any thread.
QString derive(QStringView markdown);

} // namespace kelvo::NoteTitle
