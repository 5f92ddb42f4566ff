/*
 * Builds the plain text sent to the model as the user's message and cleans the tags that come
 * back. Most message builders follow one path: cut the user's text, then hand it to AIService for
 * wrapping, with any line of the program's own placed in front. The briefing is built in layers:
 * summarizeMyDay calls myDaySections, which calls myDaySection, which calls myDayTaskLine for one
 * line per task, and each layer applies its own limits. Replies go the other way through
 * normalizeTag and uniqueTags. Nothing here keeps state between calls.
 */
#include "AIKit/AIUserMessages.h"

#include "AIKit/AIDateFormatter.h"
#include "AIKit/AIService.h"
#include "AIKit/AITextLimits.h"
#include "PersistenceKit/Calendar.h"

#include <QRegularExpression>
#include <QSet>

namespace kelvo::AIUserMessages {

namespace {

// Also caps the completed titles, which share one line instead of having one each.
constexpr qsizetype kLinesPerSection = 25;
constexpr qsizetype kTitleLimit = 200;
constexpr qsizetype kStepsPerTask = 6;
constexpr qsizetype kStepLimit = 80;
constexpr qsizetype kDetailsLimit = 400;
constexpr qsizetype kNoteTitleLimit = 120;
constexpr qsizetype kCompletedTitleLimit = 120;
constexpr qsizetype kNotesLimit = 4;
constexpr qsizetype kNoteTextLimit = 2000;

// Cuts before wrapping. The other way round, a long text would lose its closing tag to the cut,
// and the limit would count the tags as well.
QString wrapped(const QString &text, qsizetype limit = textLimit)
{
    return AIService::wrapUserContent(AITextLimits::firstCharacters(text, limit));
}

// A text put on one line of the briefing: line breaks become spaces, spaces
// and tabs are trimmed from both ends, then it is cut to `limit` characters.
QString oneLine(const QString &text, qsizetype limit)
{
    // The pair CR LF stands first in the pattern so that it matches as one break: "a\r\nb" becomes
    // "a b" with one space, where the single-character class alone would give two. The object is
    // static, so the pattern is built once.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n]"));
    QString line = text;
    line.replace(lineBreak, QStringLiteral(" "));
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line[start] == u' ' || line[start] == u'\t'))
        ++start;
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    // The cut comes last, so blanks at the start don't use up the limit. A title of 300 characters
    // behind ten spaces still gives its own first 200.
    return AITextLimits::firstCharacters(line.mid(start, end - start), limit);
}

QString joinedOrNone(const QStringList &names, const QString &none)
{
    return names.isEmpty() ? none : names.join(QStringLiteral(", "));
}

// Marks are kept beside letters because an accent may be stored as a separate code point after its
// letter, and many scripts write vowels as marks; dropping them would change the word. Of the
// numbers only decimal digits pass, so a superscript two or a fraction sign is dropped.
bool isKeptTagCharacter(char32_t c)
{
    if (c == U'_' || c == U'-')
        return true;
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
        return true;
    default:
        return false;
    }
}

} // namespace

// Calls wrapUserContent directly, because wrapped would apply the textLimit cut.
QString parseTask(const QString &text, const QStringList &listNames)
{
    return QStringLiteral("List names: ") + joinedOrNone(listNames, QStringLiteral("(none)")) + u'\n'
        + AIService::wrapUserContent(text);
}

QString extractTasks(const QString &noteText)
{
    return wrapped(noteText);
}

QString transform(const QString &text)
{
    return wrapped(text);
}

QString transformInstruction(TextTransform transform)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // transform added later without a text. Such a value would fall through to the empty string at
    // the end.
    switch (transform) {
    case TextTransform::summarize:
        return QStringLiteral(
            "Summarize the text into a short, faithful digest in the same language. Prefer a few "
            "bullet points for longer text.");
    case TextTransform::rewrite:
        return QStringLiteral(
            "Rewrite the text to be clearer and better written, keeping the meaning, tone and language.");
    case TextTransform::fixGrammar:
        return QStringLiteral("Fix spelling, grammar and punctuation. Change nothing else — keep wording, "
                              "meaning and language.");
    case TextTransform::translateToEnglish:
        return QStringLiteral("Translate the text to English.");
    case TextTransform::translateToSlovak:
        return QStringLiteral("Translate the text to Slovak.");
    case TextTransform::formatAsMarkdown:
        return QStringLiteral(
            "Reformat the text as clean Markdown: headings, bullet lists or a table where the "
            "content calls for it. Keep the content and language unchanged.");
    }
    return {};
}

QString suggestTags(const QString &text, const QStringList &existingTags)
{
    return QStringLiteral("Existing tags to prefer: ")
        + joinedOrNone(existingTags, QStringLiteral("(none yet)")) + u'\n' + wrapped(text);
}

QString structureVoiceNote(const QString &transcript)
{
    return wrapped(transcript);
}

QString relativeDay(const QDateTime &now, const QDateTime &date, const Calendar &calendar)
{
    // Both moments become calendar dates before they are compared, so the hours between them don't
    // count. From 23:50 to 00:10 the next day is twenty minutes, yet days is 1 and the result is
    // "(tomorrow)".
    const qint64 days = calendar.localDate(now).daysTo(calendar.localDate(date));
    if (days == 0)
        return QStringLiteral(" (today)");
    if (days == 1)
        return QStringLiteral(" (tomorrow)");
    // A date three days back gives days = -3 and late = 3, hence "(3 days late)"; only late = 1
    // goes without the "s".
    if (days < 0) {
        const qint64 late = -days;
        return QStringLiteral(" (%1 day%2 late)").arg(late).arg(late == 1 ? QString() : QStringLiteral("s"));
    }
    // Zero, one and negative values have returned above, so days is at least 2 here and the plural
    // fits.
    return QStringLiteral(" (in %1 days)").arg(days);
}

QString myDayTaskLine(const MyDayTask &task, const QDateTime &now, const Calendar &calendar)
{
    // The list is written for every task, with "Inbox" standing in when none is set. So fields is
    // never empty and the separator after the title always has something to follow it.
    QStringList fields { QStringLiteral("list:") + task.list.value_or(QStringLiteral("Inbox")) };
    // The model gets the date and its distance from now together, so it needn't work out the
    // distance itself.
    if (task.dueDate) {
        fields.append(QStringLiteral("due:") + aiDayFormatter().write(*task.dueDate)
            + relativeDay(now, *task.dueDate, calendar));
    }
    if (task.reminderDate)
        fields.append(QStringLiteral("reminder:") + aiDateTimeFormatter().write(*task.reminderDate));
    if (task.isImportant)
        fields.append(QStringLiteral("important"));
    // The number of steps is limited first, then the length of each. Of eight open steps the first
    // six are written, and nothing in the line tells that two were left out. The steps are joined
    // with "; " so that they stay one field among those split by " | ".
    if (!task.openSteps.isEmpty()) {
        QStringList steps;
        for (const QString &step : task.openSteps.mid(0, kStepsPerTask))
            steps.append(oneLine(step, kStepLimit));
        fields.append(QStringLiteral("open steps: ") + steps.join(QStringLiteral("; ")));
    }
    if (task.details && !task.details->isEmpty())
        fields.append(QStringLiteral("details: ") + oneLine(*task.details, kDetailsLimit));
    if (task.noteTitle)
        fields.append(QStringLiteral("from note: \"") + oneLine(*task.noteTitle, kNoteTitleLimit) + u'"');
    // Title, steps, details and note title all pass through oneLine, since a line break in any of
    // them would look like the start of another task.
    return oneLine(task.title, kTitleLimit) + QStringLiteral(" | ") + fields.join(QStringLiteral(" | "));
}

QString myDaySection(
    const QString &title, const QList<MyDayTask> &tasks, const QDateTime &now, const Calendar &calendar)
{
    QStringList lines;
    // mid stops at the end of the list, so a list shorter than the limit needs no check of its
    // own.
    for (const MyDayTask &task : tasks.mid(0, kLinesPerSection))
        lines.append(QStringLiteral("- ") + myDayTaskLine(task, now, calendar));
    // The heading counts the whole list, not the lines written. With 30 tasks it says (30), 25
    // lines follow, and the last line reads "- (and 5 more)".
    QString section = title + QStringLiteral(" (") + QString::number(tasks.size()) + QStringLiteral("):\n")
        + lines.join(u'\n');
    if (tasks.size() > kLinesPerSection)
        section += QStringLiteral("\n- (and %1 more)").arg(tasks.size() - kLinesPerSection);
    return section;
}

QString myDaySections(const MyDaySnapshot &snapshot, const QDateTime &now, const Calendar &calendar)
{
    QStringList sections;
    // The array holds pointers so that the lists aren't copied; they point into snapshot, which
    // outlives the loop. The order here is the order of the sections in the message.
    const std::pair<QString, const QList<MyDayTask> *> groups[] = {
        { QStringLiteral("OVERDUE"), &snapshot.overdue },
        { QStringLiteral("IN MY DAY TODAY"), &snapshot.dueToday },
        { QStringLiteral("CARRIED OVER FROM EARLIER DAYS"), &snapshot.carriedOver },
        { QStringLiteral("DUE TOMORROW"), &snapshot.dueTomorrow },
    };
    for (const auto &[title, tasks] : groups) {
        if (!tasks->isEmpty())
            sections.append(myDaySection(title, *tasks, now, calendar));
    }
    // Completed titles share the heading's line, split by "; ". The count covers all of them,
    // while titles past the 25th are left out without an "and more" note.
    if (!snapshot.completedRecently.isEmpty()) {
        QStringList titles;
        for (const QString &title : snapshot.completedRecently.mid(0, kLinesPerSection))
            titles.append(oneLine(title, kCompletedTitleLimit));
        sections.append(QStringLiteral("COMPLETED IN THE LAST DAY (")
            + QString::number(snapshot.completedRecently.size()) + QStringLiteral("): ")
            + titles.join(QStringLiteral("; ")));
    }
    return sections.join(u'\n');
}

QString myDayNotesText(const QList<MyDayNote> &notes)
{
    QStringList texts;
    for (const MyDayNote &note : notes.mid(0, kNotesLimit)) {
        // Only the title is forced onto one line, as it forms the heading. The text keeps its line
        // breaks and is just cut.
        texts.append(QStringLiteral("### ") + oneLine(note.title, kNoteTitleLimit) + u'\n'
            + AITextLimits::firstCharacters(note.text, kNoteTextLimit));
    }
    return texts.join(QStringLiteral("\n\n"));
}

QString summarizeMyDay(const MyDaySnapshot &snapshot, const QDateTime &now, const Calendar &calendar)
{
    // These counts come from the full lists, so they include tasks that the section limits below
    // leave out.
    QString message
        = QStringLiteral("Counts — overdue: %1, in My Day today: %2, carried over from earlier: %3, "
                         "completed recently: %4, due tomorrow: %5")
              .arg(snapshot.overdue.size())
              .arg(snapshot.dueToday.size())
              .arg(snapshot.carriedOver.size())
              .arg(snapshot.completedRecently.size())
              .arg(snapshot.dueTomorrow.size());
    // The textLimit cut isn't applied here; the limits on lines, titles, steps and details hold
    // the size down instead.
    message += QStringLiteral(".\nThe day's tasks, one per line (title | fields):\n")
        + AIService::wrapUserContent(myDaySections(snapshot, now, calendar));
    // Notes get a wrapper of their own, apart from the tasks, and without notes both the heading
    // and the wrapper are left out.
    if (!snapshot.notes.isEmpty()) {
        message += QStringLiteral("\nThe notes those tasks come from or are mentioned in, for context:\n")
            + AIService::wrapUserContent(myDayNotesText(snapshot.notes));
    }
    return message;
}

std::optional<QString> normalizeTag(const QString &tag)
{
    // Trims "#" and plain spaces in any mix, so " # #Work Items#" becomes "Work Items", of which
    // "work" is left at the end. Tabs and other white space are left to the split below.
    qsizetype start = 0;
    qsizetype end = tag.size();
    while (start < end && (tag[start] == u'#' || tag[start] == u' '))
        ++start;
    while (end > start && (tag[end - 1] == u'#' || tag[end - 1] == u' '))
        --end;
    // The Unicode option lets \s match a non-breaking space too, and skipping empty parts makes
    // the first entry a real word even when white space leads.
    const QStringList words = tag.mid(start, end - start)
                                  .split(QRegularExpression(QStringLiteral("\\s+"),
                                             QRegularExpression::UseUnicodePropertiesOption),
                                      Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;

    QList<char32_t> kept;
    // Works on whole code points: a letter outside the basic plane takes two QChars, and each half
    // alone would be judged a surrogate and dropped.
    for (const char32_t c : words.first().toUcs4()) {
        if (isKeptTagCharacter(c))
            kept.append(c);
    }
    const QString tagText = QString::fromUcs4(kept.constData(), kept.size()).toLower();
    // A word made of signs alone, such as "!!!", has lost everything by now.
    if (tagText.isEmpty())
        return std::nullopt;
    return tagText;
}

// The comparison is exact, so "Work" and "work" both stay unless the tags went through
// normalizeTag first. The set answers what was seen; the list keeps the order.
QStringList uniqueTags(const QStringList &tags)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &tag : tags) {
        if (!seen.contains(tag)) {
            seen.insert(tag);
            unique.append(tag);
        }
    }
    return unique;
}

} // namespace kelvo::AIUserMessages
