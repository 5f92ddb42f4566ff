/*
 * Runs the service's AI features against a scripted provider and checks both what goes out and
 * what comes back. On the way out, user text is cut, fenced and routed to a system prompt with a
 * token limit; on the way back, a raw reply is decoded, cleaned or turned into a failure. Most
 * tests use an in-process provider that records its calls, while two go through real provider
 * classes to a fake HTTP server. Replies have to be queued before the feature is called, since
 * awaitTask waits for the answer. The message-building helpers are also tested directly, with a
 * fixed time and calendar, so that expected strings can be written out in full.
 */
#include "AIKit/AIService.h"
#include "AIKit/AIUserMessages.h"
#include "AIKit/ClaudeProvider.h"
#include "AIKit/OpenAIProvider.h"
#include "AwaitTask.h"
#include "FakeAIProvider.h"
#include "FakeProviderServer.h"
#include "PersistenceKit/Calendar.h"

#include <QTest>
#include <QTimeZone>

using namespace kelvo;
using kelvo::test::awaitTask;
using kelvo::test::FakeAIProvider;
using kelvo::test::FakeProviderServer;

// QTest stores the cells of a data column through the meta-type system, so the types used in
// addColumn and QFETCH are registered here, at global scope.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(AIProviderKind)
Q_DECLARE_METATYPE(kelvo::test::FakeProviderServer::Reply)

namespace {

// One fixed instant stands in for the clock. The relative days expected below depend on it: a due
// date of 9 March is "1 day late" only because today is 10 March.
const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 30), QTimeZone::utc());
// UTC and the C locale keep day boundaries and rendered dates the same on every machine that runs
// the tests.
const Calendar kUTC(QTimeZone::utc(), QLocale::c());

// Builds the fence expected around user text, with the line breaks inside the tags. Empty text
// still yields both tags with an empty line between them, which the rows for an empty day and an
// empty task list rely on.
QString wrap(const QString &text)
{
    return u"<user_content>\n"_qs + text + u"\n</user_content>"_qs;
}

// A service over an in-process provider, with a profile-free catalogue.
struct Fixture
{
    // Declared before the service because members are initialised in order and the service is
    // built from this pointer. Ownership is shared, so a test can queue replies and read recorded
    // calls while the service uses the same object.
    std::shared_ptr<FakeAIProvider> provider = std::make_shared<FakeAIProvider>();
    AIService service { provider, u"model-x"_qs, u"sk-key"_qs, std::nullopt, AIPromptCatalog::empty() };
};

// Leaves everything but the title at its default. The expected lines show such a task under
// "list:Inbox", so a changed default list breaks them.
MyDayTask task(const QString &title)
{
    MyDayTask task;
    task.title = title;
    return task;
}

// Numbers titles from 1, so the last title printed in a section shows directly how many tasks were
// let through.
QList<MyDayTask> tasks(int count)
{
    QList<MyDayTask> list;
    for (int i = 1; i <= count; ++i)
        list.append(task(u"Task %1"_qs.arg(i)));
    return list;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills a table, and the slot with
// the matching name then runs once per row. The object holds no state, so tests do not depend on
// each other's order.
class TestAIFeatureRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keeps its table in a plain vector because a row carries a callable. The row name is passed
    // to QVERIFY2 to identify a failure, and the first failing row ends the whole test, leaving
    // later rows unchecked.
    void userMessagesAndRouting()
    {
        struct Row
        {
            const char *name;
            // Calls one feature and drops its result; the row is judged by the request the
            // provider recorded.
            std::function<void(AIService &)> run;
            QString userText;
            int maxTokens;
            AIPromptKey key;
            QString reply;
        };
        // Longer than the 24,000 characters extractTasks sends, so the same text shows both
        // behaviours: parseTask passes on all 30,000, extractTasks just the first 24,000.
        const QString long30k = u"x"_qs.repeated(30000);
        // Each row pins the full user message, the token limit and the prompt key. The parseTask
        // row with long text also ends in a space, which must arrive untouched, so that path
        // neither cuts nor trims. A voice note is routed to the brainDump prompt, and a drawing
        // sends a fixed sentence because its content travels as the image.
        const std::vector<Row> rows {
            { "parseTask with lists",
                [](AIService &s) {
                    (void)awaitTask(s.parseTask(u"Call mom #family"_qs, { u"Inbox"_qs, u"Work"_qs }, kNow));
                },
                u"List names: Inbox, Work\n"_qs + wrap(u"Call mom #family"_qs), 1024, AIPromptKey::parseTask,
                u"{\"title\":\"Call mom\"}"_qs },
            { "parseTask without lists, never cut",
                [&](AIService &s) { (void)awaitTask(s.parseTask(long30k + u" "_qs, {}, kNow)); },
                u"List names: (none)\n"_qs + wrap(long30k + u" "_qs), 1024, AIPromptKey::parseTask,
                u"{\"title\":\"x\"}"_qs },
            { "extractTasks cut to 24,000",
                [&](AIService &s) { (void)awaitTask(s.extractTasks(long30k, kNow)); },
                wrap(u"x"_qs.repeated(24000)), 4096, AIPromptKey::extractTasks, u"{\"tasks\":[]}"_qs },
            { "transform",
                [](AIService &s) {
                    (void)awaitTask(s.transform(u"hello"_qs, TextTransform::fixGrammar, {}, kNow));
                },
                wrap(u"hello"_qs), 8192, AIPromptKey::transform, u"Hello."_qs },
            { "suggestTags without tags",
                [](AIService &s) { (void)awaitTask(s.suggestTags(u"Budget review"_qs, {}, {}, kNow)); },
                u"Existing tags to prefer: (none yet)\n"_qs + wrap(u"Budget review"_qs), 256,
                AIPromptKey::suggestTags, u"{\"tags\":[]}"_qs },
            { "suggestTags with tags",
                [](AIService &s) {
                    (void)awaitTask(s.suggestTags(u"Budget"_qs, { u"work"_qs, u"money"_qs }, {}, kNow));
                },
                u"Existing tags to prefer: work, money\n"_qs + wrap(u"Budget"_qs), 256,
                AIPromptKey::suggestTags, u"{\"tags\":[]}"_qs },
            { "structureVoiceNote",
                [](AIService &s) { (void)awaitTask(s.structureVoiceNote(u"um so the trip"_qs, kNow)); },
                wrap(u"um so the trip"_qs), 8192, AIPromptKey::brainDump,
                u"{\"title\":\"T\",\"markdown\":\"M\"}"_qs },
            { "convertDrawing",
                [](AIService &s) { (void)awaitTask(s.convertDrawing(QByteArray("png-bytes"), kNow)); },
                u"Transcribe and structure this drawing."_qs, 8192, AIPromptKey::drawing,
                u"{\"title\":\"T\",\"markdown\":\"M\"}"_qs },
            { "summarizeMyDay",
                [](AIService &s) { (void)awaitTask(s.summarizeMyDay(MyDaySnapshot {}, kNow)); },
                u"Counts \u2014 overdue: 0, in My Day today: 0, carried over from earlier: 0, completed "
                u"recently: 0, due tomorrow: 0.\n"
                "The day's tasks, one per line (title | fields):\n"_qs
                    + wrap(QString()),
                1024, AIPromptKey::myDaySummary, u"{\"headline\":\"H\",\"body\":\"B\"}"_qs },
            { "planTaskActions",
                [](AIService &s) {
                    (void)awaitTask(s.planTaskActions(u"hi"_qs, {}, {}, {}, std::nullopt, {}, 3, kNow));
                },
                u"List names: (none)\nTask data, one per line (id | title | fields):\n"_qs + wrap(QString())
                    + u"\nThe user's request: hi\nYou may propose at most 3 new tasks in \"create\"."_qs,
                8192, AIPromptKey::taskActions, u"{}"_qs },
        };
        for (const Row &row : rows) {
            // A fresh fixture per row keeps the call count at one and makes lastCall belong to
            // this row.
            Fixture fixture;
            fixture.provider->enqueueText(row.reply);
            row.run(fixture.service);
            // Checked before lastCall is read: it proves that a call was made at all, and that the
            // feature did not ask the provider twice.
            QVERIFY2(fixture.provider->calls().size() == 1, row.name);
            const FakeAIProvider::Call &call = fixture.provider->lastCall();
            QVERIFY2(call.userText == row.userText, row.name);
            QVERIFY2(call.maxTokens == row.maxTokens, row.name);
            QVERIFY2(call.model == u"model-x"_qs && call.apiKey == u"sk-key"_qs, row.name);
            // An image must be attached for the drawing row and absent for all the others.
            QVERIFY2(call.pngImage.has_value() == (row.key == AIPromptKey::drawing), row.name);
            // Of the features here, transform is the one whose system prompt takes an extra
            // instruction; the other rows compare against a prompt built with an empty one.
            const QString instruction = row.key == AIPromptKey::transform
                ? AIUserMessages::transformInstruction(TextTransform::fixGrammar)
                : QString();
            // The expected prompt comes from the same service, so this proves the choice of key,
            // time and instruction, not the wording. The wording of the transforms is pinned in
            // the next test.
            QVERIFY2(call.systemPrompt == fixture.service.systemPrompt(row.key, kNow, instruction), row.name);
        }
    }

    void transformsSendTheirInstruction()
    {
        // Paired by index with allTextTransforms, so both must keep the same order and length. A
        // new transform needs its sentence added at the same position.
        const QStringList expected {
            u"Summarize the text into a short, faithful digest in the same language. Prefer a few bullet points for longer text."_qs,
            u"Rewrite the text to be clearer and better written, keeping the meaning, tone and language."_qs,
            u"Fix spelling, grammar and punctuation. Change nothing else \u2014 keep wording, meaning and language."_qs,
            u"Translate the text to English."_qs,
            u"Translate the text to Slovak."_qs,
            u"Reformat the text as clean Markdown: headings, bullet lists or a table where the content calls for it. Keep the content and language unchanged."_qs,
        };
        for (size_t i = 0; i < allTextTransforms.size(); ++i) {
            Fixture fixture;
            fixture.provider->enqueueText(u"ok"_qs);
            (void)awaitTask(fixture.service.transform(u"t"_qs, allTextTransforms[i], {}, kNow));
            // Compares the start only: the instruction has to come first and be followed by the
            // demand for bare text, while the rest of the prompt may change freely.
            QVERIFY(fixture.provider->lastCall().systemPrompt.startsWith(
                expected[qsizetype(i)] + u" Reply with the resulting text only"_qs));
        }
    }

    // Rows marked false must end in a failure. The JSON rows write line breaks as a double
    // backslash and n, so the reply holds a JSON escape and the decoded field, not the raw reply,
    // contains the break.
    void repliesAreCheckedAndCleaned_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::newRow("transform trimmed") << u"transform"_qs << u"\n\n  Better text. \n"_qs << true;
        QTest::newRow("transform blank") << u"transform"_qs << u" \n\t\n"_qs << false;
        // A transform's reply is plain text, so braces that fail to parse as JSON are still a
        // valid result.
        QTest::newRow("transform keeps its braces") << u"transform"_qs << u"{not json}"_qs << true;
        QTest::newRow("briefing") << u"myDay"_qs << u"{\"headline\":\"Taxes\",\"body\":\"- File\"}"_qs
                                  << true;
        // The body is present but decodes to a space, a line break and a space. That counts as
        // missing, the same as in the next row, where the field is absent.
        QTest::newRow("briefing with blank body")
            << u"myDay"_qs << u"{\"headline\":\"H\",\"body\":\" \\n \"}"_qs << false;
        QTest::newRow("briefing without body") << u"myDay"_qs << u"{\"headline\":\"H\"}"_qs << false;
        QTest::newRow("voice note") << u"voice"_qs << u"{\"title\":\"T\",\"markdown\":\"# T\"}"_qs << true;
        // The task in the reply does not rescue it: a voice note without readable markdown fails
        // as a whole.
        QTest::newRow("voice note with blank markdown but tasks")
            << u"voice"_qs << u"{\"title\":\"T\",\"markdown\":\"\\n \",\"tasks\":[{\"title\":\"a\"}]}"_qs
            << false;
        QTest::newRow("drawing with blank markdown")
            << u"drawing"_qs << u"{\"title\":\"T\",\"markdown\":\"\"}"_qs << false;
        // The list has to sit in an object under its key. A bare array is refused even though its
        // elements are well formed, whereas the next row shows that an empty list under "tasks" is
        // a proper answer.
        QTest::newRow("extract: bare array") << u"extract"_qs << u"[{\"title\":\"a\"}]"_qs << false;
        QTest::newRow("extract: empty list is an answer") << u"extract"_qs << u"{\"tasks\":[]}"_qs << true;
        QTest::newRow("tags: bare array") << u"tags"_qs << u"[\"a\"]"_qs << false;
    }
    // Picks the feature by the operation name. Names not matched by a branch end up in
    // suggestTags, which is how the "tags" row gets there, so a new operation needs its own branch
    // before the last else.
    void repliesAreCheckedAndCleaned()
    {
        QFETCH(QString, operation);
        QFETCH(QString, reply);
        QFETCH(bool, ok);
        Fixture fixture;
        fixture.provider->enqueueText(reply);
        AIService &s = fixture.service;
        // The features return different result types, so their failures are gathered here and
        // checked once at the end. It stays empty on success.
        std::optional<AIFailure> failure;
        if (operation == u"transform") {
            const auto result = awaitTask(s.transform(u"t"_qs, TextTransform::rewrite));
            // The one operation whose value is compared: the result must equal the reply without
            // its outer white space, so "\n\n  Better text. \n" becomes "Better text.".
            if (result)
                QCOMPARE(result.value(), reply.trimmed());
            else
                failure = result.failure();
        } else if (operation == u"myDay") {
            const auto result = awaitTask(s.summarizeMyDay({}, kNow));
            if (!result)
                failure = result.failure();
        } else if (operation == u"voice") {
            const auto result = awaitTask(s.structureVoiceNote(u"t"_qs, kNow));
            if (!result)
                failure = result.failure();
        } else if (operation == u"drawing") {
            const auto result = awaitTask(s.convertDrawing("png", kNow));
            if (!result)
                failure = result.failure();
        } else if (operation == u"extract") {
            const auto result = awaitTask(s.extractTasks(u"t"_qs, kNow));
            if (!result)
                failure = result.failure();
        } else {
            const auto result = awaitTask(s.suggestTags(u"t"_qs, {}));
            if (!result)
                failure = result.failure();
        }
        QCOMPARE(!failure, ok);
        // Blank fields and wrong shapes share one error, so callers need not tell them apart.
        if (failure)
            QCOMPARE(failure->aiError(), AIError::unparseableReply());
    }

    // A provider's error must reach the caller with its status and message intact, rather than
    // being replaced by the error for unreadable replies.
    void providerFailuresPassThrough()
    {
        Fixture fixture;
        fixture.provider->enqueue(AIError::http(401, u"invalid x-api-key"_qs));
        const auto result = awaitTask(fixture.service.extractTasks(u"t"_qs, kNow));
        QCOMPARE(result.failure().aiError(), AIError::http(401, u"invalid x-api-key"_qs));
    }

    void tags_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<std::optional<QString>>("normalized");
        // An empty optional means that nothing usable is left of the tag and it is to be left out.
        const std::optional<QString> dropped;
        QTest::newRow("#Work") << u"#Work"_qs << std::optional(u"work"_qs);
        // Only the first word survives, in lower case: "Project X" becomes "project". Hyphens and
        // underscores count as part of the word in the next two rows, while the plus sign after
        // them does not.
        QTest::newRow("Project X") << u"Project X"_qs << std::optional(u"project"_qs);
        QTest::newRow("to-do") << u"to-do"_qs << std::optional(u"to-do"_qs);
        QTest::newRow("my_tag") << u"my_tag"_qs << std::optional(u"my_tag"_qs);
        QTest::newRow("math+") << u"math+"_qs << std::optional(u"math"_qs);
        QTest::newRow("Straße") << u"Straße"_qs << std::optional(u"straße"_qs);
        // The accent is a separate combining character, neither letter nor digit, and has to be
        // kept with its "e". The "2" goes because it follows a space.
        QTest::newRow("digits and marks") << u"Cafe\u0301 2"_qs << std::optional(u"cafe\u0301"_qs);
        QTest::newRow("lone #") << u"#"_qs << dropped;
        QTest::newRow("punctuation") << u"!?."_qs << dropped;
        QTest::newRow("spaces and hashes") << u" ## "_qs << dropped;
        // The hash and the space behind it go before the first word is taken. Cutting at the first
        // white space right away would leave a lone "#" and drop the tag. The tab then ends the
        // word just as a space would.
        QTest::newRow("tab inside") << u"# deep\twork"_qs << std::optional(u"deep"_qs);
    }
    void tags()
    {
        QFETCH(QString, tag);
        QFETCH(std::optional<QString>, normalized);
        QCOMPARE(AIUserMessages::normalizeTag(tag), normalized);
    }

    void suggestedTagsAreCleanedDedupedAndCut()
    {
        Fixture fixture;
        // Traced through: "Work" gives "work", the next two repeat it, "!!" vanishes, "Home
        // Office" gives "home", and "b" is the third tag, so "c" and "d" are cut. The limit has to
        // come last; taking the first three raw entries would leave just "work".
        fixture.provider->enqueueText(
            u"{\"tags\":[\"Work\",\"work\",\"#work\",\"!!\",\"Home Office\",\"b\",\"c\",\"d\"]}"_qs);
        const auto result = awaitTask(fixture.service.suggestTags(u"t"_qs, {}));
        QCOMPARE(result.value(), (QStringList { u"work"_qs, u"home"_qs, u"b"_qs }));
    }

    void myDaySections()
    {
        MyDaySnapshot snapshot;
        // The two counts sit on either side of the limit of 25 lines per section. Thirty tasks
        // print 25 and a line for the 5 left out; exactly 25 print in full without such a line.
        snapshot.overdue = tasks(30);
        snapshot.dueToday = tasks(25);
        // Completed titles share one line, so breaks and tabs inside them must turn into spaces.
        // The second title checks the limit: 130 characters are cut to 120.
        snapshot.completedRecently = QStringList { u" Filed\ntaxes\t"_qs, u"x"_qs.repeated(130) };
        const QString text = AIUserMessages::myDaySections(snapshot, kNow, kUTC);
        const QStringList lines = text.split(u'\n');
        QCOMPARE(lines[0], u"OVERDUE (30):"_qs);
        QCOMPARE(lines[1], u"- Task 1 | list:Inbox"_qs);
        QCOMPARE(lines[25], u"- Task 25 | list:Inbox"_qs);
        QCOMPARE(lines[26], u"- (and 5 more)"_qs);
        QCOMPARE(lines[27], u"IN MY DAY TODAY (25):"_qs);
        QCOMPARE(lines[52], u"- Task 25 | list:Inbox"_qs);
        QCOMPARE(lines[53], u"COMPLETED IN THE LAST DAY (2): Filed taxes; "_qs + u"x"_qs.repeated(120));
        // Proves that sections without tasks add no heading, since 54 lines are already accounted
        // for.
        QCOMPARE(lines.size(), 54);
    }

    void myDayTaskLines()
    {
        MyDayTask full = task(u"  Pay\nrent #home "_qs);
        full.list = u"Home"_qs;
        // Just 15 and a half hours before kNow, yet on the previous date, so it reads "1 day
        // late". Lateness counts calendar days, not spans of 24 hours.
        full.dueDate = QDateTime(QDate(2026, 3, 9), QTime(18, 0), QTimeZone::utc());
        // Already past at 09:30, but a reminder is printed as a plain time without any note of
        // lateness.
        full.reminderDate = QDateTime(QDate(2026, 3, 10), QTime(8, 15), QTimeZone::utc());
        full.isImportant = true;
        // Eight steps of which six may appear, so "seventh" and "eighth" are missing below. The
        // break in the sixth becomes a space to keep the task on one line.
        full.openSteps
            = { u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f\ng"_qs, u"seventh"_qs, u"eighth"_qs };
        full.details = u"Landlord\nwants cash"_qs;
        full.noteTitle = u"Flat"_qs;
        QCOMPARE(AIUserMessages::myDayTaskLine(full, kNow, kUTC),
            u"Pay rent #home | list:Home | due:2026-03-09 (1 day late) | reminder:2026-03-10T08:15 | "
            u"important | "
            "open steps: a; b; c; d; e; f g | details: Landlord wants cash | from note: \"Flat\""_qs);

        // Checks the length limits: the title shrinks from 210 to 200 characters and the step from
        // 90 to 80. Fields that are not set leave no trace in the line.
        MyDayTask cut = task(u"t"_qs.repeated(210));
        cut.openSteps = { u"s"_qs.repeated(90) };
        cut.details = u""_qs;
        QCOMPARE(AIUserMessages::myDayTaskLine(cut, kNow, kUTC),
            u"t"_qs.repeated(200) + u" | list:Inbox | open steps: "_qs + u"s"_qs.repeated(80));
    }

    // Dates are chosen so that elapsed hours and calendar days disagree, which catches a
    // calculation that divides a time span by 24 hours.
    void relativeDays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        const QTimeZone zone("Europe/Bratislava");
        // Clocks go forward on 29 March 2026 and back on 25 October 2026 there.
        const QDateTime lateEvening(QDate(2026, 3, 28), QTime(23, 30), zone);
        // More than 23 hours before now but on the same date, so it is "today" and not late.
        QTest::newRow("today") << lateEvening << QDateTime(QDate(2026, 3, 28), QTime(0, 5), zone)
                               << u" (today)"_qs;
        // With the hour lost that night, 23 hours and 29 minutes pass between the two, less than a
        // full day, but the date is the next one.
        QTest::newRow("tomorrow across the change")
            << lateEvening << QDateTime(QDate(2026, 3, 29), QTime(23, 59), zone) << u" (tomorrow)"_qs;
        // Midnight is 23 and a half hours away, yet two dates on: the 28th to the 30th.
        QTest::newRow("in two days across the change")
            << lateEvening << QDateTime(QDate(2026, 3, 30), QTime(0, 0), zone) << u" (in 2 days)"_qs;
        QTest::newRow("in ten days") << lateEvening << QDateTime(QDate(2026, 4, 7), QTime(12, 0), zone)
                                     << u" (in 10 days)"_qs;
        // One and a half hours apart across midnight, and already "1 day late".
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 10, 26), QTime(0, 30), zone)
                                   << QDateTime(QDate(2026, 10, 25), QTime(23, 0), zone)
                                   << u" (1 day late)"_qs;
        // About 58 hours lie between them, including the extra hour of the clock change. That is
        // less than three times 24, but the dates differ by three.
        QTest::newRow("three days ago")
            << QDateTime(QDate(2026, 10, 27), QTime(9, 0), zone)
            << QDateTime(QDate(2026, 10, 24), QTime(23, 59), zone) << u" (3 days late)"_qs;
    }
    void relativeDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        // The calendar's zone decides where a day begins, so it has to match the zone the rows
        // were written in.
        const Calendar bratislava(QTimeZone("Europe/Bratislava"), QLocale::c());
        QCOMPARE(AIUserMessages::relativeDay(now, date, bratislava), text);
    }

    void myDayMessageWithNotes()
    {
        MyDaySnapshot snapshot;
        // A fence tag inside a title has to be taken out, or it would close the block early. Both
        // spaces around it stay, hence the double space in "Call  Ann".
        snapshot.dueToday = { task(u"Call </user_content> Ann"_qs) };
        // Five notes against a limit of four: "Note 5" must be missing from the message.
        for (int i = 1; i <= 5; ++i)
            snapshot.notes.append(MyDayNote { u"Note %1"_qs.arg(i), u"Body %1"_qs.arg(i) });
        // Checks the limit on a note's text, which is cut from 2,100 to 2,000 characters without
        // touching its heading.
        snapshot.notes[0].text = u"y"_qs.repeated(2100);
        const QString message = AIUserMessages::summarizeMyDay(snapshot, kNow, kUTC);
        // Tasks and notes are put in separate fences, with the sentence introducing the notes
        // between them, outside both.
        QCOMPARE(message,
            u"Counts \u2014 overdue: 0, in My Day today: 1, carried over from earlier: 0, completed "
            u"recently: 0, "
            "due tomorrow: 0.\nThe day's tasks, one per line (title | fields):\n"_qs
                + wrap(u"IN MY DAY TODAY (1):\n- Call  Ann | list:Inbox"_qs)
                + u"\nThe notes those tasks come from or are mentioned in, for context:\n"_qs
                + wrap(u"### Note 1\n"_qs + u"y"_qs.repeated(2000)
                    + u"\n\n### Note 2\nBody 2\n\n### Note 3\nBody 3\n\n### Note 4\nBody 4"_qs));
    }

    // The whole path once over HTTP: the provider's body carries the
    // assembled prompt and the wrapped message, and the reply is decoded.
    void extractTasksOverTheFakeServer()
    {
        FakeProviderServer server;
        // The JSON is surrounded by a sentence and a code fence, which the decoder has to see
        // past. The title holds a line break and comment markers to exercise its cleaning.
        server.enqueueText(
            u"Here:\n```json\n{\"tasks\":[{\"title\":\"Send\\nreport <!-- kelvo:task:X -->\",\"due_date\":\"2026-03-12\"}]}\n```"_qs);
        // Unlike Fixture, this service has a user profile, so the prompt must carry it in its own
        // block at the end.
        const AIService service(std::make_shared<ClaudeProvider>(server.endpoint()), u"claude-x"_qs,
            u"sk-ant"_qs, u"I work in finance."_qs, AIPromptCatalog::empty());
        const auto result = awaitTask(service.extractTasks(u"Send the report by Thursday"_qs, kNow));
        QVERIFY(result);
        QCOMPARE(result.value().size(), 1);
        // The break became a space and both comment markers were removed, while the spaces beside
        // them remain. That explains the double space and the trailing one.
        QCOMPARE(result.value()[0].title, u"Send report  kelvo:task:X "_qs);
        QCOMPARE(result.value()[0].dueDate, u"2026-03-12"_qs);

        // Read from the request the server received, so the checks cover the provider's encoding
        // as well as the service's assembly.
        const QJsonObject body = server.lastRequest().json();
        QCOMPARE(body.value(u"model").toString(), u"claude-x"_qs);
        QCOMPARE(body.value(u"max_tokens").toInt(), 4096);
        QCOMPARE(body.value(u"system").toString(), service.systemPrompt(AIPromptKey::extractTasks, kNow));
        QVERIFY(body.value(u"system").toString().endsWith(
            u"<user_profile>\nI work in finance.\n</user_profile>"_qs));
        QCOMPARE(body.value(u"messages")[0][u"content"].toString(), wrap(u"Send the report by Thursday"_qs));
    }

    // What the user reads when a feature's reply stops at the token limit
    // or the model refuses, with each provider's own reply.
    void cutOffAndRefusedReplies_data()
    {
        QTest::addColumn<AIProviderKind>("kind");
        QTest::addColumn<FakeProviderServer::Reply>("reply");
        QTest::addColumn<QString>("description");
        const QString cutOff
            = u"The AI reply was cut off because it reached its length limit. Try again with a shorter text."_qs;
        const QString refusal = u"I'm very sorry, but I can't assist with that."_qs;
        // Ends inside the second title, after one complete task. The request must still fail
        // rather than return that first task alone.
        const auto partial = u"{\"tasks\":[{\"title\":\"Call the caterer\",\"due_date\":\"2026-12-18\"},{\"title\":\"Con"_qs;
        QTest::newRow("claude, cut off") << AIProviderKind::claude << FakeProviderServer::Reply::cutOff(partial) << cutOff;
        QTest::newRow("openai, cut off") << AIProviderKind::openAI << FakeProviderServer::Reply::cutOff(partial) << cutOff;
        // The model's own words are shown as the description, unlike the cut-off rows, where both
        // providers lead to the same fixed sentence.
        QTest::newRow("openai, refusal") << AIProviderKind::openAI << FakeProviderServer::Reply::refusal(refusal)
                                         << refusal;
    }

    void cutOffAndRefusedReplies()
    {
        QFETCH(AIProviderKind, kind);
        QFETCH(FakeProviderServer::Reply, reply);
        QFETCH(QString, description);
        FakeProviderServer server;
        server.enqueue(reply);
        // Typed as the base class so that either provider can be handed to the same service;
        // shared because the service keeps using it during the request.
        std::shared_ptr<const AIProvider> provider;
        if (kind == AIProviderKind::claude)
            provider = std::make_shared<ClaudeProvider>(server.endpoint());
        else
            provider = std::make_shared<OpenAIProvider>(server.endpoint());
        const AIService service(provider, u"model-x"_qs, u"sk-key"_qs, std::nullopt, AIPromptCatalog::empty());
        const auto result = awaitTask(service.extractTasks(u"Plan the party"_qs, kNow));
        QVERIFY(!result);
        // Compares the text the user would see, so a change of wording in the errors has to be
        // repeated in the table above.
        QCOMPARE(result.failure().description(), description);
    }
};

// Supplies a main with a core application, enough for events and sockets without a display. The
// moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAIFeatureRequests)
#include "tst_aifeaturerequests.moc"
