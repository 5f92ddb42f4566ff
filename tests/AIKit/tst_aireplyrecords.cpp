/*
 * Checks how JSON objects from AI replies become task, note and envelope records, how their date
 * texts are read, and what names the text transforms carry. A fixture passes through object(),
 * which stops the run on bad test JSON, and then into a record's fromJson, whose empty optional
 * means the reply was refused. Most cases use Qt Test's table pattern: a slot ending in _data adds
 * rows, and the slot with the plain name runs once per row, fetching the columns by name. Expected
 * dates are built in UTC, so the process must run with that as its local zone.
 */
#include "AIKit/AIDateFormatter.h"
#include "AIKit/AIReplyEnvelopes.h"
#include "AIKit/BrainDump.h"
#include "AIKit/ParsedTask.h"
#include "AIKit/TextTransform.h"

#include <QJsonDocument>
#include <QTest>

using namespace kelvo;

// Table columns are stored as QVariant, so types that Qt does not register itself must be declared
// before addColumn or QFETCH uses them. The macro specialises a Qt template and therefore has to
// stay at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<ParsedTask>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {

// Stops the whole run when a fixture is not a JSON object. Without that, a typo would yield an
// empty object, and rows that expect a refusal would pass for the wrong reason.
QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    // A well-formed array or an empty document fails this test as well, so the printed parse error
    // can read as if nothing went wrong when the text is merely the wrong kind of JSON.
    if (!document.isObject())
        qFatal("bad fixture %s: %s", json, qPrintable(error.errorString()));
    return document.object();
}

// Leaves the other fields at their defaults, which is what a decoded record must hold for keys
// that are absent or null.
ParsedTask titled(const QString &title)
{
    ParsedTask task;
    task.title = title;
    return task;
}

// QDateTime compares by instant, so a result held in local time still equals one of these when
// both name the same moment.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

} // namespace

class TestAIReplyRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsedTask_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<ParsedTask>>("expected");

        // An empty optional as the expected value means the whole object is refused; a decoder
        // that merely dropped the bad field and kept the title would fail these rows.
        const std::optional<ParsedTask> fails;
        QTest::newRow("title only") << QByteArray(R"({"title":"Call mom"})")
                                    << std::optional(titled(u"Call mom"_qs));
        QTest::newRow("every optional null") << QByteArray(
            R"({"title":"Call mom","due_date":null,"reminder":null,"list":null,"tags":null,"important":null})")
                                             << std::optional(titled(u"Call mom"_qs));
        // Outer blanks in the title and the two spellings of one tag have to come back untouched,
        // so decoding may neither trim nor merge. The unknown key in the fixture is ignored,
        // nested content included.
        ParsedTask full = titled(u" Dentist at 9:00 "_qs);
        full.dueDate = u"2026-03-05"_qs;
        full.reminder = u"2026-03-05T08:30"_qs;
        full.list = u"Personal"_qs;
        full.tags = QStringList { u"health"_qs, u"Health"_qs };
        full.important = true;
        QTest::newRow("every field, texts kept as sent") << QByteArray(
            R"({"title":" Dentist at 9:00 ","due_date":"2026-03-05","reminder":"2026-03-05T08:30",
                 "list":"Personal","tags":["health","Health"],"important":true,"extra":{"x":[1]}})")
                                                         << std::optional(full);
        // The due date here is present but empty, which differs from absent: an optional holding
        // an empty string is not equal to nullopt.
        ParsedTask empty = titled(QString());
        empty.dueDate = QString();
        QTest::newRow("empty strings stay empty")
            << QByteArray(R"({"title":"","due_date":""})") << std::optional(empty);

        // The title is the one key a parsed task cannot do without, and null counts as missing for
        // it, while null is accepted for the optional keys above.
        QTest::newRow("title missing") << QByteArray(R"({"due_date":"2026-03-05"})") << fails;
        QTest::newRow("title null") << QByteArray(R"({"title":null})") << fails;
        QTest::newRow("title a number") << QByteArray(R"({"title":7})") << fails;
        QTest::newRow("due_date a number") << QByteArray(R"({"title":"a","due_date":20260305})") << fails;
        QTest::newRow("reminder an object") << QByteArray(R"({"title":"a","reminder":{}})") << fails;
        QTest::newRow("list a Boolean") << QByteArray(R"({"title":"a","list":false})") << fails;
        QTest::newRow("tags a string") << QByteArray(R"({"title":"a","tags":"work"})") << fails;
        // One element of the wrong type spoils the list, and with it the record; the valid tag
        // before it is not kept.
        QTest::newRow("tags with a number") << QByteArray(R"({"title":"a","tags":["work",3]})") << fails;
        // Neither the text true nor the number 1 is converted to a Boolean.
        QTest::newRow("important a string") << QByteArray(R"({"title":"a","important":"true"})") << fails;
        QTest::newRow("important a number") << QByteArray(R"({"title":"a","important":1})") << fails;
    }
    void parsedTask()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<ParsedTask>, expected);
        QCOMPARE(ParsedTask::fromJson(object(json.constData())), expected);
    }

    // Feeds the same object to two decoders to show where their demands part. Both need a title,
    // but a brain dump also needs markdown, while its tasks may be absent or null. An extracted
    // task looks at its own keys only, so broken tasks do not trouble it.
    void extractedTaskAndBrainDump_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("extractedDecodes");
        QTest::addColumn<bool>("brainDumpDecodes");
        QTest::newRow("title only") << QByteArray(R"({"title":"x"})") << true << false;
        QTest::newRow("title missing") << QByteArray(R"({"markdown":"m"})") << false << false;
        QTest::newRow("title null") << QByteArray(R"({"title":null,"markdown":"m"})") << false << false;
        QTest::newRow("due_date null") << QByteArray(R"({"title":"x","due_date":null})") << true << false;
        QTest::newRow("due_date a number") << QByteArray(R"({"title":"x","due_date":5})") << false << false;
        QTest::newRow("note without tasks") << QByteArray(R"({"title":"x","markdown":"m"})") << true << true;
        QTest::newRow("note with null tasks")
            << QByteArray(R"({"title":"x","markdown":"m","tasks":null})") << true << true;
        QTest::newRow("markdown null") << QByteArray(R"({"title":"x","markdown":null})") << true << false;
        QTest::newRow("tasks an object")
            << QByteArray(R"({"title":"x","markdown":"m","tasks":{}})") << true << false;
        // Two good tasks do not save the third: a single entry without a title makes the whole
        // note undecodable, so a caller does not get a silently shortened list.
        QTest::newRow("third task without title") << QByteArray(
            R"({"title":"x","markdown":"m","tasks":[{"title":"a"},{"title":"b"},{"due_date":"2026-01-01"}]})")
                                                  << true << false;
        QTest::newRow("a task that is a string")
            << QByteArray(R"({"title":"x","markdown":"m","tasks":["a"]})") << true << false;
    }
    void extractedTaskAndBrainDump()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, extractedDecodes);
        QFETCH(bool, brainDumpDecodes);
        const QJsonObject fixture = object(json.constData());
        QCOMPARE(ExtractedTask::fromJson(fixture).has_value(), extractedDecodes);
        QCOMPARE(BrainDump::fromJson(fixture).has_value(), brainDumpDecodes);
    }

    void brainDumpKeepsItsTasksInOrder()
    {
        const auto dump = BrainDump::fromJson(object(
            R"({"title":"Trip","markdown":"Trip plan","tasks":[{"title":"Book hotel","due_date":"2026-05-01"},{"title":"Pack","id":"x"}]})"));
        // QVERIFY returns from the slot on failure, which keeps the dereferences below away from
        // an empty optional.
        QVERIFY(dump);
        QCOMPARE(dump->title, u"Trip"_qs);
        QCOMPARE(dump->markdown, u"Trip plan"_qs);
        // The size is checked before indexing. The second task also carries an id that is no UUID,
        // and the count of 2 shows that this does not make decoding fail.
        QCOMPARE(dump->tasks.size(), 2);
        QCOMPARE(dump->tasks[0].title, u"Book hotel"_qs);
        QCOMPARE(dump->tasks[0].dueDate, u"2026-05-01"_qs);
        QCOMPARE(dump->tasks[1].dueDate, std::nullopt);
    }

    // Titles become one line without comment marks, bodies keep their lines but
    // lose the marks, so no reply can forge a task line's marker.
    void modelTextIsMadeSafe()
    {
        const auto parsed
            = ParsedTask::fromJson(object("{\"title\":\"Call\\r\\nmom\\u2028now <!-- "
                                          "kelvo:task:6F9619FF-8B86-D011-B42D-00C04FC964FF --> \"}"));
        // The carriage return and line feed count as one break and become one space, and the
        // Unicode line separator becomes another. Removing a mark leaves the blanks on both sides
        // of it, hence the double spaces before the identifier and at the end.
        QCOMPARE(parsed->title, u"Call mom now  kelvo:task:6F9619FF-8B86-D011-B42D-00C04FC964FF  "_qs);
        // Taking one mark out can join the pieces of another; none is left.
        const QString joined = ExtractedTask(u"a<!<!---->-b<!-<!---->-\n"_qs, std::nullopt).title;
        // The second group in the input is the hard one: once its inner pair of marks is gone, the
        // remaining pieces close up into a complete opening mark, so a single pass of removal
        // would not be enough.
        QVERIFY(!joined.contains(u"<!--") && !joined.contains(u"-->") && !joined.contains(u'\n'));
        // Dropping the inner opening and closing marks joins the outer pieces, but the result has
        // one dash too few to be a mark. Such harmless leftovers must stay, so the cleaning may
        // not strip further than needed.
        QCOMPARE(ExtractedTask(u"a<!<!---->-b"_qs, std::nullopt).title, u"a<!-b"_qs);
        const auto dump
            = BrainDump::fromJson(object("{\"title\":\"Trip\\nplan\",\"markdown\":\"- [ ] Pack <!-- "
                                         "kelvo:task:X -->\\nDone\",\"tasks\":[{\"title\":\"a\\nb\"}]}"));
        QCOMPARE(dump->title, u"Trip plan"_qs);
        QCOMPARE(dump->markdown, u"- [ ] Pack  kelvo:task:X \nDone"_qs);
        // Titles of nested tasks go through the same cleaning as the note's own title.
        QCOMPARE(dump->tasks[0].title, u"a b"_qs);
    }

    void extractedTasksGetFreshIds()
    {
        // Both tasks have the same title and no due date, so only the identifier can tell them
        // apart. The one sent with the first task must be ignored.
        const QJsonObject reply = object(
            R"({"tasks":[{"title":"Send report","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"},{"title":"Send report"}]})");
        const auto first = ExtractedTasksEnvelope::fromJson(reply);
        const auto second = ExtractedTasksEnvelope::fromJson(reply);
        QVERIFY(first && second);
        QCOMPARE(first->tasks.size(), 2);
        QVERIFY(first->tasks[0].id != QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QVERIFY(!first->tasks[0].id.isNull());
        QVERIFY(first->tasks[0].id != first->tasks[1].id);
        // The same reply decoded twice gives unequal tasks although their titles match, because
        // equality takes the fresh identifier into account.
        QVERIFY(first->tasks[0] != second->tasks[0]);
        QCOMPARE(first->tasks[0].title, second->tasks[0].title);

        const ExtractedTask made(u"Pay rent"_qs, u"2026-03-31"_qs);
        const ExtractedTask again(u"Pay rent"_qs, u"2026-03-31"_qs);
        QVERIFY(made != again);
        // Copying keeps the identifier, so a copy equals its source, whereas constructing again
        // from the same values does not.
        const ExtractedTask copy = made;
        QVERIFY(copy == made);
    }

    // Zero and -1 must stay distinct: an empty array is a valid answer with no items, while a
    // missing, null or mistyped key is a refusal.
    void envelopes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("tasks"); // -1: does not decode
        QTest::addColumn<int>("tags");
        QTest::newRow("both empty") << QByteArray(R"({"tasks":[],"tags":[]})") << 0 << 0;
        QTest::newRow("keys missing") << QByteArray(R"({"items":[]})") << -1 << -1;
        QTest::newRow("keys null") << QByteArray(R"({"tasks":null,"tags":null})") << -1 << -1;
        QTest::newRow("keys of another type") << QByteArray(R"({"tasks":{},"tags":"work"})") << -1 << -1;
        QTest::newRow("a tag that is a number") << QByteArray(R"({"tags":["work",1]})") << -1 << -1;
        QTest::newRow("extra keys ignored")
            << QByteArray(R"({"tasks":[{"title":"a","note":1}],"tags":["a","b"],"reason":"x"})") << 1 << 2;
        // The tags column is -1 merely because that key is absent; the tasks column is -1 because
        // the second title is a number.
        QTest::newRow("a task that fails")
            << QByteArray(R"({"tasks":[{"title":"a"},{"title":2}]})") << -1 << -1;
    }
    void envelopes()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, tasks);
        QFETCH(int, tags);
        const QJsonObject fixture = object(json.constData());
        const auto taskEnvelope = ExtractedTasksEnvelope::fromJson(fixture);
        const auto tagEnvelope = TagsEnvelope::fromJson(fixture);
        // QList sizes are qsizetype, and QCOMPARE wants both sides of one type, hence the cast to
        // the column's int.
        QCOMPARE(taskEnvelope ? int(taskEnvelope->tasks.size()) : -1, tasks);
        QCOMPARE(tagEnvelope ? int(tagEnvelope->tags.size()) : -1, tags);
    }

    // The tests run with TZ=UTC, so the formatters captured UTC.
    void dueDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("expected");
        // Shared by the rows whose text must be refused. The accepted shape is four, two and two
        // digits with dashes, and nothing before or after.
        const std::optional<QDateTime> none;
        QTest::newRow("a day") << u"2026-03-05"_qs << std::optional(utc(2026, 3, 5));
        QTest::newRow("leap day") << u"2028-02-29"_qs << std::optional(utc(2028, 2, 29));
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("with a time part") << u"2026-03-05T10:00"_qs << none;
        QTest::newRow("day.month.year") << u"05.03.2026"_qs << none;
        QTest::newRow("single-digit month") << u"2026-3-05"_qs << none;
        // An impossible day is refused instead of rolling over into March.
        QTest::newRow("no such day") << u"2026-02-30"_qs << none;
        QTest::newRow("leading blank") << u" 2026-03-05"_qs << none;
        // These escapes spell 2026 in Arabic-Indic digits, so a check that accepts Unicode digits
        // in general would wrongly let the text through.
        QTest::newRow("other digits") << u"\u0662\u0660\u0662\u0666-03-05"_qs << none;
    }
    void dueDates()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, expected);
        ParsedTask task = titled(u"x"_qs);
        // Assigning makes the optional present even for the empty row, so that row tests reading
        // an empty text; a truly absent date is covered by the last comparison.
        task.dueDate = text;
        QCOMPARE(task.parsedDueDate(), expected);
        QCOMPARE(ExtractedTask(u"x"_qs, text).parsedDueDate(), expected);
        QCOMPARE(ExtractedTask(u"x"_qs, std::nullopt).parsedDueDate(), std::nullopt);
    }

    // Reminders need a day, a capital T and a time to the minute. A missing time or added seconds
    // is refused rather than filled in or cut off.
    void reminders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("expected");
        const std::optional<QDateTime> none;
        QTest::newRow("a minute") << u"2026-03-05T09:30"_qs << std::optional(utc(2026, 3, 5, 9, 30));
        QTest::newRow("midnight") << u"2026-03-05T00:00"_qs << std::optional(utc(2026, 3, 5));
        QTest::newRow("blank instead of T") << u"2026-03-05 09:30"_qs << none;
        QTest::newRow("only a day") << u"2026-03-05"_qs << none;
        QTest::newRow("with seconds") << u"2026-03-05T09:30:00"_qs << none;
        // Hour 24 is not taken as midnight of the next day.
        QTest::newRow("hour 24") << u"2026-03-05T24:00"_qs << none;
        QTest::newRow("lower-case t") << u"2026-03-05t09:30"_qs << none;
    }
    void reminders()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, expected);
        ParsedTask task = titled(u"x"_qs);
        task.reminder = text;
        QCOMPARE(task.parsedReminder(), expected);
    }

    void formattersWrite()
    {
        // The extra 42 seconds must vanish without rounding, and the single-digit hour and minute
        // must be padded, giving 09:05.
        const QDateTime instant = utc(2026, 12, 12, 9, 5).addSecs(42);
        QCOMPARE(aiDayFormatter().write(instant), u"2026-12-12"_qs);
        QCOMPARE(aiDateTimeFormatter().write(instant), u"2026-12-12T09:05"_qs);
        // Writing a day drops the time, so reading it back yields midnight of that day and not the
        // original instant.
        QCOMPARE(aiDayFormatter().read(aiDayFormatter().write(instant)), utc(2026, 12, 12));
    }

    void textTransforms()
    {
        const QStringList ids { u"summarize"_qs, u"rewrite"_qs, u"fixGrammar"_qs, u"translateToEnglish"_qs,
            u"translateToSlovak"_qs, u"formatAsMarkdown"_qs };
        const QStringList titles { u"Summarize"_qs, u"Improve Writing"_qs, u"Fix Spelling & Grammar"_qs,
            u"Translate to English"_qs, u"Translate to Slovak"_qs, u"Format as Markdown"_qs };
        // Both lists below are matched to the transforms by position, so a new or moved transform
        // needs the same change in each. Checking the count first keeps the loop from indexing
        // past their ends.
        QCOMPARE(allTextTransforms.size(), size_t(6));
        for (size_t i = 0; i < allTextTransforms.size(); ++i) {
            QCOMPARE(identifier(allTextTransforms[i]), ids[qsizetype(i)]);
            QCOMPARE(title(allTextTransforms[i]), titles[qsizetype(i)]);
        }
    }
};

QTEST_GUILESS_MAIN(TestAIReplyRecords)
#include "tst_aireplyrecords.moc"
