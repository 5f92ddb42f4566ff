/*
 * Checks which Graph replies decode into records, and the exact JSON that recurrences and task
 * payloads are written as. Reply bodies go through decodeGraphReply(), which gives an empty
 * optional when a required member is missing or a known one has the wrong type, while unknown
 * members are passed over. The writing tests compare whole byte arrays, so member order and
 * spacing count as well as values. The tests share nothing but the small helper that wraps items
 * into a collection.
 */
#include "GraphClient/GraphRecords.h"
#include "GraphClient/GraphTaskPayload.h"

#include <QTest>

using namespace kelvo;

namespace {

// Joins the pieces without checking or escaping them, so a row can pass broken items. `extra`
// follows the closing bracket and must bring its own leading comma: page("", ",\"a\":1") gives
// {"value":[],"a":1}.
QByteArray page(const QByteArray &items, const QByteArray &extra = QByteArray())
{
    return "{\"value\":[" + items + "]" + extra + "}";
}

} // namespace

class TestGraphRecords : public QObject
{
    Q_OBJECT

    // The bodies stand below the class: moc cannot read some raw strings.
private Q_SLOTS:
    void taskPage_data();
    void taskPage();
    void presenceIsKept();
    void otherRecords();
    void recurrenceKeepsOnlyKnownMembers();
    void payload_data();
    void payload();
};

// The rule behind the table: `id` is required, other task members may be absent, and a known
// member of the wrong type fails the page.
void TestGraphRecords::taskPage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");

    QTest::newRow("minimal task") << page(R"({"id":"A="})") << true;
    // One bad item fails the whole page, although the first is in order. A sync therefore can't
    // lose a task silently by skipping it.
    QTest::newRow("no id fails the page") << page(R"({"id":"A="},{"title":"no id"})") << false;
    QTest::newRow("id null") << page(R"({"id":null})") << false;
    QTest::newRow("id a number") << page(R"({"id":5})") << false;
    // Values are not converted: a number is no title. The null in the next row is accepted, as it
    // means no title.
    QTest::newRow("title a number") << page(R"({"id":"A","title":5})") << false;
    QTest::newRow("title null") << page(R"({"id":"A","title":null})") << true;
    // A date may be missing, but one that is present needs its zone, and null does not count as
    // one. A time without a zone would fit no single instant.
    QTest::newRow("due without zone") << page(R"({"id":"A","dueDateTime":{"dateTime":"2024-03-10T00:00:00"}})") << false;
    QTest::newRow("reminder zone null")
        << page(R"({"id":"A","reminderDateTime":{"dateTime":"2024-03-10T00:00:00","timeZone":null}})") << false;
    QTest::newRow("completed date not an object") << page(R"({"id":"A","completedDateTime":"2024"})") << false;
    QTest::newRow("isReminderOn a string") << page(R"({"id":"A","isReminderOn":"true"})") << false;
    // A fraction is refused, not rounded to 1 or 2.
    QTest::newRow("interval with a fraction") << page(R"({"id":"A","recurrence":{"pattern":{"interval":1.5}}})") << false;
    // List elements are checked one by one, so a single number among the day names is enough to
    // fail the page.
    QTest::newRow("daysOfWeek with a number") << page(R"({"id":"A","recurrence":{"pattern":{"daysOfWeek":["monday",1]}}})") << false;
    QTest::newRow("checklist item without id") << page(R"({"id":"A","checklistItems":[{"displayName":"x"}]})") << false;
    QTest::newRow("checklistItems an object") << page(R"({"id":"A","checklistItems":{}})") << false;
    QTest::newRow("removed a string") << page(R"({"id":"A","@removed":"deleted"})") << false;
    // Unknown members are ignored at the top of the page, in the task and inside nested objects,
    // whatever their type. A member that Graph adds later does not stop decoding.
    QTest::newRow("unknown members at any depth")
        << page(R"({"id":"A","@odata.etag":"W/1","categories":[1,{}],"body":{"content":"x","extra":[null]},)"
                R"("recurrence":{"pattern":{"type":"daily","odd":{"a":1}},"range":{"x":true}}})",
               R"(,"@odata.context":"https://graph/$metadata")")
        << true;
    // An empty list is a good page, but a missing or null `value` below is not. Otherwise a
    // malformed reply would look like an account without tasks.
    QTest::newRow("empty page") << page("") << true;
    QTest::newRow("no value") << QByteArray(R"({"@odata.nextLink":"https://x"})") << false;
    QTest::newRow("value null") << QByteArray(R"({"value":null})") << false;
    QTest::newRow("nextLink a number") << page("", R"(,"@odata.nextLink":5)") << false;
    QTest::newRow("not json") << QByteArray("<html></html>") << false;
    QTest::newRow("empty body") << QByteArray() << false;
}

void TestGraphRecords::taskPage()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    // Only success or failure is compared here. What the decoded records hold is looked at in
    // presenceIsKept().
    QCOMPARE(decodeGraphReply<GraphCollection<GraphTaskDTO>>(body).has_value(), decodes);
}

void TestGraphRecords::presenceIsKept()
{
    // Three tasks that differ in how `@removed` and `checklistItems` are given: an empty object, a
    // null and a filled object, against an absent, an empty and a filled list.
    const auto decoded = decodeGraphReply<GraphCollection<GraphTaskDTO>>(page(
        R"({"id":"a","@removed":{}},{"id":"b","@removed":null,"checklistItems":[]},)"
        R"({"id":"c","@removed":{"reason":"deleted"},"checklistItems":[{"id":"i","isChecked":true}]})",
        R"(,"@odata.nextLink":"https://next","@odata.deltaLink":null)"));
    QVERIFY(decoded);
    const QList<GraphTaskDTO> &tasks = decoded->value;
    // Leaves the test on a mismatch, so the indexes below stay within the list.
    QCOMPARE(tasks.size(), 3);
    // An empty `@removed` object still marks the task as removed, just without a reason. The null
    // of the second task does not.
    QVERIFY(tasks[0].removed && !tasks[0].removed->reason);
    QVERIFY(!tasks[0].checklistItems);
    QVERIFY(!tasks[1].removed);
    // An absent checklist and an empty one stay apart: the first says nothing about the items, the
    // second says there are none.
    QVERIFY(tasks[1].checklistItems && tasks[1].checklistItems->isEmpty());
    QCOMPARE(tasks[2].removed->reason, QStringLiteral("deleted"));
    QCOMPARE(tasks[2].checklistItems->first().isChecked, true);
    QVERIFY(!tasks[2].checklistItems->first().displayName);
    QCOMPARE(decoded->nextLink, QStringLiteral("https://next"));
    QVERIFY(!decoded->deltaLink);
}

void TestGraphRecords::otherRecords()
{
    const auto user = decodeGraphReply<GraphUser>(R"({"id":"u","displayName":null,"userPrincipalName":"a@b"})");
    QVERIFY(user && user->id == u"u" && !user->displayName && user->userPrincipalName == u"a@b");
    // The user needs its `id` as a task does; a display name alone is not enough.
    QVERIFY(!decodeGraphReply<GraphUser>(R"({"displayName":"x"})"));

    const auto lists = decodeGraphReply<GraphCollection<GraphTaskListDTO>>(
        page(R"({"id":"L=","displayName":"Tasks","wellknownListName":"defaultList"})"));
    QVERIFY(lists);
    QCOMPARE(lists->value.first().wellknownListName, QStringLiteral("defaultList"));

    const auto attachment = decodeGraphReply<GraphAttachmentDTO>(
        R"({"id":"f","name":"a.png","contentType":"image/png","size":12,"contentBytes":"AAAA"})");
    QVERIFY(attachment && attachment->size == 12);
    // The size must be a JSON number. The string "12" is refused although it could be converted.
    QVERIFY(!decodeGraphReply<GraphAttachmentDTO>(R"({"id":"f","size":"12"})"));
}

void TestGraphRecords::recurrenceKeepsOnlyKnownMembers()
{
    // The input has `range` before `pattern`, its members in another order, and three unknown
    // ones: `extra`, `odd` and `more`.
    const auto recurrence = GraphRecurrence::decode(
        R"({"range":{"numberOfOccurrences":0,"type":"noEnd","startDate":"2024-03-10","extra":1},)"
        R"("pattern":{"index":"first","firstDayOfWeek":"sunday","daysOfWeek":["monday"],"dayOfMonth":0,)"
        R"("month":0,"interval":2,"type":"relativeMonthly","odd":true},"more":{}})");
    QVERIFY(recurrence);
    // encode() writes its own member order and drops the unknown ones, so two recurrences with
    // equal known members give equal bytes. The zeros are kept, because zero is a value here and
    // not absence.
    QCOMPARE(recurrence->encode(),
        QByteArray(R"({"pattern":{"type":"relativeMonthly","interval":2,"month":0,"dayOfMonth":0,)"
                   R"("daysOfWeek":["monday"],"firstDayOfWeek":"sunday","index":"first"},)"
                   R"("range":{"type":"noEnd","startDate":"2024-03-10","numberOfOccurrences":0}})"));
    // Decoding the written form gives back the same record, so nothing known is lost on the way.
    QCOMPARE(GraphRecurrence::decode(recurrence->encode()), recurrence);
    QVERIFY(!GraphRecurrence::decode("not json"));
}

void TestGraphRecords::payload_data()
{
    QTest::addColumn<bool>("explicitNulls");
    QTest::addColumn<bool>("withValues");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<QByteArray>("json");

    // The object is left open on purpose. Each row that uses it adds its remaining members and the
    // closing brace.
    const QByteArray head = R"({"title":"Call \"Bo\"","body":{"content":"","contentType":"text"},)"
                            R"("status":"notStarted","importance":"normal","isReminderOn":false)";
    // With explicitNulls an unset date or recurrence is written as null, which can clear it in an
    // update. In the next row the same members are left out.
    QTest::newRow("nulls") << true << false << true
                           << head + R"(,"dueDateTime":null,"reminderDateTime":null,"recurrence":null})";
    QTest::newRow("no nulls") << false << false << true << head + "}";
    // Inside a present value absent members are left out, never null.
    QTest::newRow("values") << true << true << true
                            << head + R"(,"dueDateTime":{"dateTime":"2024-03-10T00:00:00","timeZone":"UTC"},)"
                                      R"("reminderDateTime":null,"recurrence":{"pattern":{"type":"daily"}}})";
    // An update that leaves Graph's note as it is: no body at all, not null.
    QTest::newRow("without a body")
        << false << false << false
        << QByteArray(R"({"title":"Call \"Bo\"","status":"notStarted","importance":"normal","isReminderOn":false})");
}

void TestGraphRecords::payload()
{
    QFETCH(bool, explicitNulls);
    QFETCH(bool, withValues);
    QFETCH(bool, withBody);
    GraphTaskPayload payload;
    payload.title = QStringLiteral("Call \"Bo\"");
    // Assigning even a null QString makes the body present, and it is written with "" as its
    // content. Leaving bodyContent unset omits the body altogether.
    if (withBody)
        payload.bodyContent = QString();
    payload.status = QStringLiteral("notStarted");
    payload.importance = QStringLiteral("normal");
    payload.explicitNulls = explicitNulls;
    // The reminder stays unset in this case, so the "values" row shows a null beside real values.
    if (withValues) {
        payload.dueDateTime = GraphDateTimeTimeZone { QStringLiteral("2024-03-10T00:00:00"), QStringLiteral("UTC") };
        GraphRecurrencePattern pattern;
        pattern.type = QStringLiteral("daily");
        // A pattern without a range. The expected JSON has no `range` member, although
        // explicitNulls is on in that row.
        payload.recurrence = GraphRecurrence { pattern, std::nullopt };
    }
    // The quotes in the title must come out escaped, and the members in the order of the table's
    // text.
    QTEST(payload.toJson(), "json");
}

QTEST_GUILESS_MAIN(TestGraphRecords)
#include "tst_graphrecords.moc"
