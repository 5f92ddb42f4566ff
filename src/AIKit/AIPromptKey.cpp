/*
 * Holds the built-in instruction texts for the AI model and the names of the prompt keys.
 * defaultPrompt() picks a text by key; two of the eight are joined from pieces, so that task
 * capture and the assistant share fieldRules(). The texts are templates: {{NOW}} and
 * {{INSTRUCTION}} are returned unfilled. rawValue() gives the names under which AIPromptCatalog
 * looks for a replacement before it falls back to defaultPrompt().
 */
#include "AIKit/AIPromptKey.h"

#include "PersistenceKit/RawValue.h"

namespace kelvo {

namespace {

// The opening of the task-capture prompt with its reply format.
QString parseTaskOpening()
{
    // The literal ends with a line break, so that fieldRules(), joined directly after it, starts
    // on its own line. The date shapes are those that AIDateFormatter reads, such as 2025-03-04
    // and 2025-03-04T09:30; asking for another shape here would bring back text that read()
    // refuses.
    return QStringLiteral(
        R"prompt(You turn one natural-language task capture into structured fields. {{NOW}} Reply with a single JSON object and nothing else:
{"title": string, "due_date": "YYYY-MM-DD" or null, "reminder": "YYYY-MM-DDTHH:mm" or null, "list": string or null, "tags": [strings without #], "important": boolean}
)prompt");
}

// The field rules that task capture and the assistant share word for word.
QString fieldRules()
{
    // The text neither starts nor ends with a line break: each opening supplies the one before it,
    // and parseTaskClosing() brings the one after it. An edit here changes both parseTask and
    // taskActions, and the rule names must keep matching the members "title", "due_date" and
    // "reminder" in both openings.
    return QStringLiteral(
        R"prompt(TITLE — the user's own task, never your interpretation. Fix typos and casing so it reads as a clean task, but keep its meaning and language. Never invent an action the text does not state: if it names an action (call, email, buy, book…) keep it, but if it names only a thing, person or place ("dentist", "car service") keep that noun and do not prepend a verb like "Call" or "Go to". Keep a meaningful clock time in the title ("Dentist at 9:00"), because "due_date" stores only a day.
DUE_DATE — the day the task should be DONE (a deadline), not the day the user plans to work on it; a day only, never a time. Set it whenever a day is implied, including when only a time of day is given (use the day that time falls on). Resolve relative dates ("tomorrow", "next friday") against today.
REMINDER — an INDEPENDENT alert carrying a date and time: when to nudge the user. It may land on a different day than the due date; never assume it equals the due date. Include one only when being alerted clearly helps (appointments, prep, easy-to-forget things), otherwise null. For a timed appointment a reminder at, or shortly before, that time is sensible.)prompt");
}

// Rules for task capture alone. The assistant does not get them, because its opening has its own
// rule for "list".
QString parseTaskClosing()
{
    // The line break right after the opening parenthesis is part of the text and separates it from
    // the REMINDER rule. By these rules "Call mom tomorrow at 9am #family" should come back with
    // the title "Call mom at 9am", tomorrow's date as "due_date" and "family" among the tags.
    return QStringLiteral(R"prompt(
Also strip the relative-day and date words ("tomorrow", "next friday", "on the 25th") — they set "due_date" — together with the list ("in X") and #tag phrases out of "title", but keep any clock time ("at 9am", "9:00"). When the wording could be read several ways, keep the title literally as written.
LIST — one of the provided list names: the one the input names, or else the one whose purpose best fits the task; null when none fits.
IMPORTANT — false by default; true only when the input says so or clearly implies urgency ("urgent", "asap", "critical").)prompt");
}

// Ends by announcing the field rules, so it is incomplete until fieldRules() is joined to it.
QString assistantOpening()
{
    // In a change, a missing member and a null one mean different things: {"id": "a", "due_date":
    // null} clears the due date and leaves the rest alone. AIJsonReader::optionalString() returns
    // none for both, so telling them apart takes a look at object(). The text also refers to a
    // stated limit, list names and task data that it does not contain; the request has to supply
    // them.
    return QStringLiteral(
        R"prompt(You are Kelvo Assistant inside a tasks-and-notes app. The user asks about their tasks or notes, requests changes, or asks for new tasks. {{NOW}} Reply with a single JSON object and nothing else:
{"reply": string, "changes": [{"id": string, "due_date": "YYYY-MM-DD" or null, "reminder": "YYYY-MM-DDTHH:mm" or null, "planned_today": boolean, "completed": boolean, "important": boolean, "list": string or null}], "create": [{"title": string, "due_date": "YYYY-MM-DD" or null, "reminder": "YYYY-MM-DDTHH:mm" or null, "planned_today": boolean, "important": boolean, "list": string or null}]}
Rules: "reply" is a short, factual answer in the user's language — for a pure question it carries the whole answer and both arrays stay empty. Each change identifies one task by the exact "id" from the task data and carries ONLY the fields to modify — omit untouched fields; null clears a field ("list": null moves to the Inbox). "create" holds new tasks the user asked for that do not exist yet — one entry per task, never a duplicate of an existing task, and never more than the stated limit; when the request would exceed it, create up to the limit and say so in "reply". "list" must be one of the provided list names. Never invent ids; when nothing matches, say so in "reply" with empty arrays. The user's notes may ride along as context — answer questions about them freely, but "changes" and "create" always apply to tasks. A conversation transcript may precede the request — resolve references like "them" or "the same" against it.
When creating or rescheduling tasks, apply these field rules:
)prompt");
}

} // namespace

// These names are lookup keys for the prompts map of AIPromptCatalog. If a spelling changes, an
// entry stored under the old name is no longer found and the built-in prompt is used without any
// error.
QString rawValue(AIPromptKey key)
{
    // Without a default label, compilers that check enum switches can report a new key that has no
    // name yet.
    switch (key) {
    case AIPromptKey::parseTask:
        return QStringLiteral("parseTask");
    case AIPromptKey::extractTasks:
        return QStringLiteral("extractTasks");
    case AIPromptKey::transform:
        return QStringLiteral("transform");
    case AIPromptKey::suggestTags:
        return QStringLiteral("suggestTags");
    case AIPromptKey::brainDump:
        return QStringLiteral("brainDump");
    case AIPromptKey::drawing:
        return QStringLiteral("drawing");
    case AIPromptKey::taskActions:
        return QStringLiteral("taskActions");
    case AIPromptKey::myDaySummary:
        return QStringLiteral("myDaySummary");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::optional<AIPromptKey> aiPromptKeyFromRaw(QStringView raw)
{
    // The search is given allAIPromptKeys, so a new key has to be in that list as well as in the
    // switch above. The optional result lets a caller tell an unknown name from a key.
    return enumFromRawValue(allAIPromptKeys, raw);
}

// The first call creates all eight texts, whichever key it asks for. The result refers to a static
// string, so callers can keep the reference while the program runs without copying the text. Six
// of the texts contain {{NOW}}; transform has {{INSTRUCTION}} instead, and suggestTags has no
// mark.
const QString &defaultPrompt(AIPromptKey key)
{
    // Made once, on first use; the two built from pieces are joined then.
    static const QString parseTask = parseTaskOpening() + fieldRules() + parseTaskClosing();
    // The limit of 15 tasks is a request to the model. Nothing here counts the entries, so code
    // that reads the reply cannot rely on it.
    static const QString extractTasks = QStringLiteral(
        R"prompt(You extract actionable to-dos from a note. {{NOW}} Reply with a single JSON object and nothing else:
{"tasks": [{"title": string, "due_date": "YYYY-MM-DD" or null}]}
Rules: only real action items someone still has to do — skip completed items, facts and headings. Keep titles short and imperative, in the note's language. No duplicates. "due_date" is a day (a deadline), never a time; resolve relative dates against today. At most 15 tasks; an empty list is a valid answer.)prompt");
    // The one prompt that asks for plain text instead of JSON, so its reply is not for
    // AIJsonReader. The instruction mark stands first, and the fixed sentence after it only
    // settles the form of the reply.
    static const QString transform = QStringLiteral(
        R"prompt({{INSTRUCTION}} Reply with the resulting text only — no preamble, no explanation, no code fences around the whole reply.)prompt");
    // The list of existing tags is not part of this text and has to come with the request. Tags
    // are asked for without "#".
    static const QString suggestTags = QStringLiteral(
        R"prompt(You label content with short topic tags. Reply with a single JSON object and nothing else:
{"tags": [strings without #]}
Rules: pick at most 3 tags that clearly describe the content. Strongly prefer tags from the provided list when any of them fit. When none fit, propose new tags instead of giving up: each a single lowercase word (letters and digits only, no spaces or punctuation), in the content's language, naming its topic, project or context. Prefer fewer, confident picks; return an empty list only when the content is too trivial or generic to tag.)prompt");
    // Asks for the same members as the drawing prompt: "title", "markdown" and "tasks". Action
    // items are kept out of the body so that the same item does not turn up both in the note and
    // as a task.
    static const QString brainDump = QStringLiteral(
        R"prompt(You turn a raw voice-dictation transcript into a structured note. {{NOW}} Reply with a single JSON object and nothing else:
{"title": string, "markdown": string, "tasks": [{"title": string, "due_date": "YYYY-MM-DD" or null}]}
Rules: keep the transcript's language and all of its substance — organise, don't summarise away. "title" is a short note title. "markdown" is the note body: paragraphs, headings and bullet lists where they help; fix dictation artifacts and filler words; no task checkboxes — action items go into "tasks" instead, and stay out of the body. "tasks" holds only real action items someone still has to do, short and imperative; "due_date" is a day, resolved against today; an empty list is a valid answer.)prompt");
    // The reply format line is the same as in brainDump, and a change to one without the other
    // would give the two replies different shapes.
    static const QString drawing = QStringLiteral(
        R"prompt(You read one hand-drawn note, sketch or diagram and turn it into a structured note. {{NOW}} Reply with a single JSON object and nothing else:
{"title": string, "markdown": string, "tasks": [{"title": string, "due_date": "YYYY-MM-DD" or null}]}
Rules: transcribe handwriting faithfully in its own language. Express diagrams as structure — headings, bullet hierarchies, tables or arrow notation ("A → B") — so the meaning survives as text. Do not invent content that is not drawn. "title" is short; checkbox-like items become "tasks" (short, imperative) and stay out of the body; an empty task list is a valid answer.)prompt");
    // The order matters, because the opening ends with the line that introduces the rules.
    // parseTaskClosing() is left out: there a null "list" means that no list fits, while in an
    // assistant change it moves the task to the Inbox.
    static const QString taskActions = assistantOpening() + fieldRules();
    // The lengths of about 8 and 70 words are requests to the model, not checks. Tasks, counts and
    // note texts must come with the request. Like the other built-in texts, this one does not pass
    // through the length filter of AIPromptCatalog, which looks only at received entries.
    static const QString myDaySummary = QStringLiteral(
        R"prompt(You write the daily briefing above a to-do app's "My Day" list. The user is looking at that list already, so counting rows tells them nothing — your job is to say what the day is actually made of: which work is time-critical, what belongs together, and what the tasks are about. {{NOW}} Reply with a single JSON object and nothing else:
{"headline": string, "body": string}
You receive the day's tasks with, per task, its list, due date (with how late or how soon it is), reminder, importance, open sub-steps, its own details, and the note it comes from or is mentioned in — plus the text of those notes. Counts are given so you never have to tally.
Rules: reply in the user's language, professional and matter-of-fact; no motivational filler, no praise, no exclamation marks.
"headline" is one short line (at most ~8 words) naming what today is about — the dominant theme, project or list, or the one thing that is most late. Never a bare count.
"body" is plain Markdown, at most 70 words, as 2–4 "- " bullets or short sentences. Be concrete: name the actual tasks that matter, in the user's own words but shortened, and say which list they belong to and how late an overdue one is.
Group what belongs together — same list, same note, same topic — instead of listing tasks one by one, and compress the rest into a single clause ("plus 4 smaller items in Personal"). Never simply restate the counts you were given; use a number only where it summarises a group.
Use the note text for meaning, not for quoting: when a note explains what a task is for, what was decided, or what the next step is, that is the useful sentence. Never quote more than a few words from a note.
Order by urgency: overdue first, then what is due today, then work carried over from earlier days; mention tomorrow only when it changes what should happen today, and completed work only when it is worth noting that a thread is finished.
You may close with one short, concrete suggestion that follows from the data — what to start with, what to reschedule — as one clause, not coaching. Never invent tasks, deadlines or facts that are not in the data. When there is genuinely nothing to do, say so in one plain line.)prompt");

    // Each case returns the static itself, not a temporary, which is what keeps the returned
    // reference valid.
    switch (key) {
    case AIPromptKey::parseTask:
        return parseTask;
    case AIPromptKey::extractTasks:
        return extractTasks;
    case AIPromptKey::transform:
        return transform;
    case AIPromptKey::suggestTags:
        return suggestTags;
    case AIPromptKey::brainDump:
        return brainDump;
    case AIPromptKey::drawing:
        return drawing;
    case AIPromptKey::taskActions:
        return taskActions;
    case AIPromptKey::myDaySummary:
        return myDaySummary;
    }
    // Promises the compiler that the switch has handled the key. A number cast to AIPromptKey that
    // matches no enumerator would be undefined behaviour in a release build, so names from outside
    // should go through aiPromptKeyFromRaw() first. The return after it gives the function a value
    // on every path for compilers that ask for one.
    Q_UNREACHABLE();
    return parseTask;
}

} // namespace kelvo
