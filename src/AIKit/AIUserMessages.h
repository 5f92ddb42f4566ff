#pragma once

#include "AIKit/MyDaySnapshot.h"
#include "AIKit/TextTransform.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvo {

class Calendar;

// The user messages of the AI feature requests and the cleaning of their
// replies. Every user-authored text goes in wrapped in <user_content> tags
// (AIService::wrapUserContent); the lines the program writes around it (list
// names, preferred tags, counts and headings) stay outside.
namespace AIUserMessages {

// Note texts, transform and tag texts and voice transcripts are cut to their
// first 24,000 user-perceived characters; a task capture is sent whole.
inline constexpr qsizetype textLimit = 24000;

// "List names: a, b" (or "(none)"), a line break, then the wrapped text.
QString parseTask(const QString &text, const QStringList &listNames);
QString extractTasks(const QString &noteText);
QString transform(const QString &text);
// What replaces "{{INSTRUCTION}}" in the transform prompt.
QString transformInstruction(TextTransform transform);
// "Existing tags to prefer: a, b" (or "(none yet)"), a line break, then the
// wrapped text.
QString suggestTags(const QString &text, const QStringList &existingTags);
QString structureVoiceNote(const QString &transcript);

// The counts line, the headings and the wrapped sections (and notes) of the
// My Day briefing.
QString summarizeMyDay(const MyDaySnapshot &snapshot, const QDateTime &now, const Calendar &calendar);
// Up to five sections joined by line breaks: OVERDUE, IN MY DAY TODAY, CARRIED
// OVER FROM EARLIER DAYS, DUE TOMORROW (each left out when empty) and the
// titles completed in the last day.
QString myDaySections(const MyDaySnapshot &snapshot, const QDateTime &now, const Calendar &calendar);
// "TITLE (n):" and one "- " line per task for the first 25, then
// "- (and n more)" when there are more.
QString myDaySection(
    const QString &title, const QList<MyDayTask> &tasks, const QDateTime &now, const Calendar &calendar);
// "title | list:Inbox | due:2026-03-05 (today) | reminder:... | important | open steps: ... |
// details: ... | from note: "..."", each field only where it applies.
QString myDayTaskLine(const MyDayTask &task, const QDateTime &now, const Calendar &calendar);
// " (today)", " (tomorrow)", " (in 3 days)", " (1 day late)", " (4 days late)":
// calendar days from the day of `now` to the day of `date`.
QString relativeDay(const QDateTime &now, const QDateTime &date, const Calendar &calendar);
// The first four notes, each "### title", a line break and its first 2,000
// characters, joined by a blank line.
QString myDayNotesText(const QList<MyDayNote> &notes);

// A suggested tag cleaned: "#" and spaces trimmed from both ends, the first
// word only, letters, marks, digits, "_" and "-" kept, lower-cased; none when
// nothing is left.
std::optional<QString> normalizeTag(const QString &tag);
// The tags without repeats, first occurrences kept, in order.
QStringList uniqueTags(const QStringList &tags);

} // namespace AIUserMessages

} // namespace kelvo
