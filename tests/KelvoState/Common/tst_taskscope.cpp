/*
 * Pins down which tasks belong to which scope, and how tags are found, linked, styled and sorted.
 * The scope table describes one task per row; contains() builds that task and asks the scope about
 * it, with the clock and the first day of the week passed in so that the results do not depend on
 * the day or the machine. The tag tests share one idea of sameness: case is folded and composed
 * and decomposed letters are equal. That has to hold alike for extraction, the matching
 * expression, links and styled titles.
 */
#include "KelvoState/Settings/SettingsEnums.h"
#include "KelvoState/Workspace/TaggedTitle.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Common/TaskScope.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QTest>

using namespace kelvo;

namespace {

// The constant now is built through at(), which reads this zone. Constants in one source file are
// initialised in the order they are written, so the zone has to stay above it.
const QTimeZone berlin("Europe/Berlin");
const QUuid ownListID = QUuid::fromString(u"11111111-2222-3333-4444-555555555555");
const QUuid otherListID = QUuid::fromString(u"99999999-8888-7777-6666-555555555555");

QDateTime at(int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), berlin);
}

// Wednesday 11 March 2026, 10:00 in Berlin.
const QDateTime now = at(3, 11, 10);

// The table's date columns are plain QDateTime, with an invalid value standing for "not set". This
// turns that into the empty optional the task setters take.
std::optional<QDateTime> optional(const QDateTime &date)
{
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// The lists are created in the test function, after the table has been filled, so a row can only
// say which of them it wants.
enum class ListKind { none, own, other };

// The link ranges of a styled title, as "start+length href [underlined]".
QStringList describe(const TaggedTitle &title)
{
    QStringList result;
    // Start and length count UTF-16 units of the title. The last two values go into one arg()
    // call, which fills both places in a single pass; in separate calls an escape such as %3A
    // inside the address could be taken for a place marker.
    for (const QTextLayout::FormatRange &range : title.formats) {
        result.append(QStringLiteral("%1+%2 %3%4")
                          .arg(range.start)
                          .arg(range.length)
                          .arg(range.format.anchorHref(),
                              range.format.fontUnderline() ? QStringLiteral(" underlined") : QString()));
    }
    return result;
}

} // namespace

Q_DECLARE_METATYPE(ListKind)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTaskScope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contains_data()
    {
        QTest::addColumn<TaskScope>("scope");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<QDateTime>("reminder");
        QTest::addColumn<QDateTime>("planned");
        QTest::addColumn<ListKind>("list");
        QTest::addColumn<bool>("important");
        QTest::addColumn<bool>("trashed");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<Qt::DayOfWeek>("firstWeekday");
        QTest::addColumn<bool>("expected");

        const QDateTime none;
        const TaskScope own = TaskScope::list(ownListID);
        // The values are streamed in the order of the columns above. Qt Test checks them by
        // position, so a new column has to be added at the same place in the column list, here and
        // in QFETCH.
        const auto row
            = [&](const char *name, const TaskScope &scope, const QString &title, const QDateTime &due,
                  const QDateTime &reminder, const QDateTime &planned, ListKind list, bool important,
                  bool trashed, bool completed, Qt::DayOfWeek first, bool expected) {
                  QTest::newRow(name) << scope << title << due << reminder << planned << list << important
                                      << trashed << completed << first << expected;
              };
        const Qt::DayOfWeek mon = Qt::Monday;
        const Qt::DayOfWeek sun = Qt::Sunday;

        // The Trash wins over every other rule.
        row("trash: own list", own, "t", now, none, none, ListKind::own, true, true, false, mon, false);
        // Apart from being trashed, the task in each of these rows would fit its scope, so nothing
        // but the Trash rule can explain the false.
        row("trash: important", TaskScope::important(), "t", now, none, none, ListKind::own, true, true,
            false, mon, false);
        row("trash: due today", TaskScope::today(), "t", now, none, none, ListKind::own, true, true, false,
            mon, false);
        row("trash: inbox", TaskScope::inbox(), "t", none, none, none, ListKind::none, false, true, false,
            mon, false);
        row("trash: tagged", TaskScope::tag("x"), "#x", none, none, none, ListKind::none, false, true, false,
            mon, false);

        row("list: own", own, "t", none, none, none, ListKind::own, false, false, false, mon, true);
        row("list: other", own, "t", none, none, none, ListKind::other, false, false, false, mon, false);
        row("list: none", own, "t", none, none, none, ListKind::none, false, false, false, mon, false);
        row("inbox: in a list", TaskScope::inbox(), "t", none, none, none, ListKind::own, false, false, false,
            mon, false);
        row("important: not flagged", TaskScope::important(), "t", now, none, none, ListKind::none, false,
            false, false, mon, false);
        // Completion does not remove a task from a scope; the rows for My Day and for tags show
        // the same.
        row("important: flagged and completed", TaskScope::important(), "t", none, none, none, ListKind::none,
            true, false, true, mon, true);

        // Overdue: due yesterday, no list, not planned.
        const QDateTime yesterday = at(3, 10, 9);
        row("overdue: inbox", TaskScope::inbox(), "t", yesterday, none, none, ListKind::none, false, false,
            false, mon, true);
        // Upcoming reaches back to tasks already overdue, while My Day leaves out one that was due
        // yesterday and is not planned.
        row("overdue: upcoming", TaskScope::upcoming(), "t", yesterday, none, none, ListKind::none, false,
            false, false, mon, true);
        row("overdue: not today", TaskScope::today(), "t", yesterday, none, none, ListKind::none, false,
            false, false, mon, false);

        // Only a reminder: Upcoming, but neither My Week nor My Day.
        row("reminder only: upcoming", TaskScope::upcoming(), "t", none, at(3, 12, 9), none, ListKind::none,
            false, false, false, mon, true);
        row("reminder only: not week", TaskScope::week(), "t", none, at(3, 12, 9), none, ListKind::none,
            false, false, false, mon, false);
        // The reminder is for 18:00 on the very day, and still only a due date or a plan brings a
        // task into My Day.
        row("reminder only today: not today", TaskScope::today(), "t", none, at(3, 11, 18), none,
            ListKind::none, false, false, false, mon, false);
        // The column filled in here is the plan, set to today. A plan alone does not make a task
        // upcoming.
        row("nothing dated: not upcoming", TaskScope::upcoming(), "t", none, none, at(3, 11), ListKind::none,
            false, false, false, mon, false);

        row("today: planned", TaskScope::today(), "t", none, none, at(3, 11, 0), ListKind::none, false, false,
            false, mon, true);
        // A plan holds for its own day only; yesterday's does not carry the task into today's
        // scope.
        row("today: planned yesterday", TaskScope::today(), "t", none, none, at(3, 10, 0), ListKind::none,
            false, false, false, mon, false);
        // Due dates are compared by calendar day, so 23:59 tonight counts although it is almost 14
        // hours away. The old plan does no harm.
        row("today: due late tonight", TaskScope::today(), "t", at(3, 11, 23, 59), none, at(3, 10),
            ListKind::none, false, false, false, mon, true);
        row("today: completed", TaskScope::today(), "t", now, none, none, ListKind::none, false, false, true,
            mon, true);

        // The week of Wednesday 11 March: 9-16 March from Monday, 8-15 from Sunday.
        row("monday week: first instant", TaskScope::week(), "t", at(3, 9), none, none, ListKind::none, false,
            false, false, mon, true);
        row("monday week: sunday before", TaskScope::week(), "t", at(3, 8, 23, 59), none, none,
            ListKind::none, false, false, false, mon, false);
        // The week includes both of its ends. Midnight of 16 March still belongs to the week that
        // began on 9 March, while 00:01 does not, so a task due on the next Monday without a time
        // appears in this week as well.
        row("monday week: next monday midnight", TaskScope::week(), "t", at(3, 16), none, none,
            ListKind::none, false, false, false, mon, true);
        row("monday week: next monday morning", TaskScope::week(), "t", at(3, 16, 0, 1), none, none,
            ListKind::none, false, false, false, mon, false);
        row("monday week: sunday evening", TaskScope::week(), "t", at(3, 15, 20), none, none, ListKind::none,
            false, false, false, mon, true);
        row("sunday week: first instant", TaskScope::week(), "t", at(3, 8), none, none, ListKind::none, false,
            false, false, sun, true);
        row("sunday week: saturday before", TaskScope::week(), "t", at(3, 7, 23, 59), none, none,
            ListKind::none, false, false, false, sun, false);
        row("sunday week: next sunday midnight", TaskScope::week(), "t", at(3, 15), none, none,
            ListKind::none, false, false, false, sun, true);
        // The same instant, 15 March at 20:00, is inside the week that starts on Monday and
        // outside the one that starts on Sunday.
        row("sunday week: next sunday evening", TaskScope::week(), "t", at(3, 15, 20), none, none,
            ListKind::none, false, false, false, sun, false);

        row("tag: scope folds case", TaskScope::tag("Work"), "see #WORK", none, none, none, ListKind::none,
            false, false, false, mon, true);
        // Tags are compared whole, so "work" must not match the beginning of "#workshop".
        row("tag: prefix is another tag", TaskScope::tag("work"), "#workshop", none, none, none,
            ListKind::none, false, false, false, mon, false);
        row("tag: completed task", TaskScope::tag("x"), "done #x", none, none, none, ListKind::none, false,
            false, true, mon, true);
        row("tag: composed and decomposed", TaskScope::tag(u"cre\u0300me"_qs), u"#cr\u00e8me"_qs, none, none,
            none, ListKind::none, false, false, false, mon, true);
        // The test function gives each task the note text "#x", so this row would turn true if the
        // scope looked beyond the title.
        row("tag: only in the note text", TaskScope::tag("x"), "plain", none, none, none, ListKind::none,
            false, false, false, mon, false);
    }

    void contains()
    {
        QFETCH(TaskScope, scope);
        QFETCH(QString, title);
        QFETCH(QDateTime, due);
        QFETCH(QDateTime, reminder);
        QFETCH(QDateTime, planned);
        QFETCH(ListKind, list);
        QFETCH(bool, important);
        QFETCH(bool, trashed);
        QFETCH(bool, completed);
        QFETCH(Qt::DayOfWeek, firstWeekday);
        QFETCH(bool, expected);

        // Both lists are created before the task and are therefore destroyed after it, so the list
        // set on the task outlives it. Their IDs are fixed because a list scope holds an ID and
        // not a pointer.
        auto ownList = std::make_shared<TaskList>(QStringLiteral("Own"));
        ownList->setId(ownListID);
        auto otherList = std::make_shared<TaskList>(QStringLiteral("Other"));
        otherList->setId(otherListID);
        auto task = std::make_shared<TodoTask>(title);
        task->setNoteText(QStringLiteral("#x"));
        task->setDueDate(optional(due));
        task->setReminderDate(optional(reminder));
        task->setPlannedFor(optional(planned));
        task->setList(list == ListKind::own ? ownList.get()
                : list == ListKind::other   ? otherList.get()
                                            : nullptr);
        task->setIsImportant(important);
        task->setIsCompleted(completed);
        if (trashed)
            task->setDeletedAt(now.addDays(-1));

        // In the United States the week begins on Sunday, so the rows for Monday also prove that
        // the weekday passed in wins over the locale.
        const Calendar calendar(berlin, QLocale(QLocale::English, QLocale::UnitedStates), firstWeekday);
        QCOMPARE(scope.contains(*task, now, calendar), expected);
    }

    void equalityAndKeys()
    {
        // Scopes keep the tag as it was written and tell "Work" from "work", although either would
        // find the same tasks. Only the composed and decomposed spellings count as equal.
        const TaskScope work = TaskScope::tag("Work");
        QVERIFY(work != TaskScope::tag("work"));
        QCOMPARE(TaskScope::tag(u"cr\u00e8me"_qs), TaskScope::tag(u"cre\u0300me"_qs));
        // Equal scopes must have equal hashes, or a lookup in a hash container would miss the
        // entry stored under the other spelling.
        QCOMPARE(qHash(TaskScope::tag(u"cr\u00e8me"_qs)), qHash(TaskScope::tag(u"cre\u0300me"_qs)));
        QCOMPARE(TaskScope::list(ownListID), TaskScope::list(ownListID));
        QVERIFY(TaskScope::list(ownListID) != TaskScope::list(otherListID));
        QVERIFY(TaskScope::inbox() != TaskScope::today());
        QCOMPARE(TaskScope(), TaskScope::today());

        // The key keeps the case of the tag, in line with the comparison above. A list scope has
        // no key at all.
        QCOMPARE(work.backgroundKey(), std::optional<QString>(u"tag:Work"_qs));
        QCOMPARE(TaskScope::today().backgroundKey(), std::optional<QString>(u"today"_qs));
        QCOMPARE(TaskScope::inbox().backgroundKey(), std::optional<QString>(u"inbox"_qs));
        QCOMPARE(TaskScope::list(ownListID).backgroundKey(), std::nullopt);

        QCOMPARE(scope(FallbackScreen::today), TaskScope::today());
        QCOMPARE(scope(FallbackScreen::inbox), TaskScope::inbox());
    }

    void extractTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("repeated in other case") << "Plan #Work and #work" << QStringList { "work" };
        QTest::newRow("lone hash") << "#" << QStringList {};
        QTest::newRow("hash and blank") << "# x" << QStringList {};
        // A hash starts a tag even in the middle of a word, and letters, digits, hyphen and
        // underscore continue it.
        QTest::newRow("no word boundary") << u"caf\u00e9#cr\u00e8me-br\u00fbl\u00e9e_2"_qs
                                          << QStringList { u"cr\u00e8me-br\u00fbl\u00e9e_2"_qs };
        QTest::newRow("order of first occurrence") << "#Zeta #alpha #zeta" << QStringList { "zeta", "alpha" };
        QTest::newRow("digits, underscore and hyphen") << "#2026 #x_y-z." << QStringList { "2026", "x_y-z" };
        QTest::newRow("punctuation ends a tag") << "(#a), #b! #c?" << QStringList { "a", "b", "c" };
        QTest::newRow("non-latin letters")
            << u"#\u00dcBER #\u65e5\u672c"_qs << QStringList { u"\u00fcber"_qs, u"\u65e5\u672c"_qs };
        // The first is a single syllable character, the second the same syllable spelled as three
        // separate letters. They count as one tag, and the first spelling is kept.
        QTest::newRow("composed and decomposed are one tag")
            << u"#\uD55C #\u1112\u1161\u11AB"_qs << QStringList { u"\uD55C"_qs };
        // The first hash has nothing usable after it, so the tag starts at the second.
        QTest::newRow("double hash") << "##x" << QStringList { "x" };
        // These characters take two UTF-16 units each and must be read as one. U+10400 is a letter
        // and is lower-cased to U+10428, the emoji is neither letter nor digit and gives no tag,
        // and U+1D7D9 is a digit and does.
        QTest::newRow("beyond the basic plane") << u"#\U00010400x #\U0001F600 x#\U0001D7D9"_qs
                                                << QStringList { u"\U00010428x"_qs, u"\U0001D7D9"_qs };
        QTest::newRow("tags back to back") << "#a#b ## #c" << QStringList { "a", "b", "c" };
        // Extraction knows nothing of addresses; only the styled title keeps a
        // fragment inside its link.
        QTest::newRow("fragment of an address") << "https://example.com/a#anchor" << QStringList { "anchor" };
    }

    void extractTags()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(kelvo::extractTags(text), expected);
        // The collector scans by hand; the expression other code matches
        // with must find the same tags.
        QStringList matched;
        for (QRegularExpressionMatchIterator it = kelvo::tagExpression().globalMatch(text); it.hasNext();) {
            const QString tag = it.next().captured(1).toLower();
            // The search goes through sameTag() because plain equality would keep the composed and
            // the decomposed spelling as two tags. Skipping later matches preserves the order of
            // first occurrence.
            if (!std::any_of(matched.cbegin(), matched.cend(), [&tag](const QString &m) { return kelvo::sameTag(m, tag); }))
                matched << tag;
        }
        QCOMPARE(matched, expected);
    }

    void tagFromLink_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<std::optional<QString>>("expected");

        const auto tag = [](const QString &text) { return std::optional<QString>(text); };
        QTest::newRow("lower-cased") << QUrl("kelvo-tag://tag/Work") << tag("work");
        // A link without a tag gives no value rather than an empty tag, so a caller has one case
        // to test for.
        QTest::newRow("empty path") << QUrl("kelvo-tag://tag/") << std::optional<QString>();
        QTest::newRow("no path") << QUrl("kelvo-tag://tag") << std::optional<QString>();
        QTest::newRow("other scheme") << QUrl("https://tag/work") << std::optional<QString>();
        QTest::newRow("no scheme") << QUrl("tag/work") << std::optional<QString>();
        QTest::newRow("host plays no part") << QUrl("kelvo-tag://other/x") << tag("x");
        QTest::newRow("percent-decoded") << QUrl("kelvo-tag://tag/cr%C3%A8me%20x") << tag(u"cr\u00e8me x"_qs);
        // A slash at the end is passed over: the components are "a" and "b", and the last of them
        // is the tag.
        QTest::newRow("last component") << QUrl("kelvo-tag://tag/a/b/") << tag("b");
    }

    void tagFromLink()
    {
        QFETCH(QUrl, url);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(kelvo::tagFromLink(url), expected);
    }

    void tagLinkRoundTrip()
    {
        // The round trip does not return the original text: the link is built from the lower-cased
        // tag, so "Crème-2" comes back as "crème-2". In the encoded form, è is written as its two
        // UTF-8 bytes.
        const QUrl link = tagLink(u"Cr\u00e8me-2"_qs);
        QCOMPARE(link.toString(QUrl::FullyEncoded), u"kelvo-tag://tag/cr%C3%A8me-2"_qs);
        QCOMPARE(kelvo::tagFromLink(link), std::optional<QString>(u"cr\u00e8me-2"_qs));
    }

    void taggedTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("links");

        QTest::newRow("plain") << "Buy milk" << QStringList {};
        // The range includes the hash: "#Work" starts at 5 and is 5 long, and "#x" starts at 15.
        QTest::newRow("tags") << "Plan #Work and #x"
                              << QStringList { "5+5 kelvo-tag://tag/work", "15+2 kelvo-tag://tag/x" };
        // The address takes the 28 characters from 5 on, fragment included, so "#anchor" gets no
        // tag link of its own. The next tag starts at 34.
        QTest::newRow("fragment stays in the address")
            << "Read https://example.com/a#anchor #later"
            << QStringList { "5+28 https://example.com/a#anchor underlined", "34+6 kelvo-tag://tag/later" };
        QTest::newRow("tag before the address")
            << "#ref https://example.com/#top"
            << QStringList { "0+4 kelvo-tag://tag/ref", "5+24 https://example.com/#top underlined" };
        // The range covers the 17 characters as typed, while the link gets the missing scheme in
        // front. The full stop ends the sentence and stays outside.
        QTest::newRow("www address") << "see www.example.org/x."
                                     << QStringList { "4+17 http://www.example.org/x underlined" };
        // Brackets are balanced: the one closing "(b)" was opened inside the address and belongs
        // to it, the last one closes the outer bracket and does not.
        QTest::newRow("closing bracket outside")
            << "(https://example.com/a_(b))" << QStringList { "1+25 https://example.com/a_(b) underlined" };
        // The address ends at 24, where the bracket stands, so the tag after it starts at 25 and
        // is not swallowed.
        QTest::newRow("tag right after a closing bracket")
            << "(see https://example.com)#work"
            << QStringList { "5+19 https://example.com underlined", "25+5 kelvo-tag://tag/work" };
        QTest::newRow("full-width full stop ends the address")
            << u"https://example.com\u3002#work"_qs
            << QStringList { "0+19 https://example.com underlined", "20+5 kelvo-tag://tag/work" };
        QTest::newRow("full-width bracket ends the address")
            << u"\uff08https://example.com/a\uff09"_qs << QStringList { "1+21 https://example.com/a underlined" };
        QTest::newRow("mail address")
            << "Ask bob@example.com." << QStringList { "4+15 mailto:bob@example.com underlined" };
        QTest::newRow("tag is percent-encoded")
            << u"#Cr\u00e8me"_qs << QStringList { "0+6 kelvo-tag://tag/cr%C3%A8me" };
        // A scheme with nothing behind it is no address and gets no link, and the tag after it is
        // still found at 9.
        QTest::newRow("scheme without host") << "https:// #a" << QStringList { "9+2 kelvo-tag://tag/a" };
    }

    void taggedTitle()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, links);

        const QColor accent(Qt::darkGreen);
        const TaggedTitle styled = kelvo::taggedTitle(title, accent);
        // Styling adds ranges and leaves the text alone; otherwise the offsets would no longer fit
        // the title.
        QCOMPARE(styled.text, title);
        QCOMPARE(describe(styled), links);
        for (const QTextLayout::FormatRange &range : styled.formats) {
            QVERIFY(range.format.isAnchor());
            QCOMPARE(range.format.foreground().color(), accent);
        }
    }

    void sortTags()
    {
        // U+FB00 sorts before U+1D4B3 by code point, after it by UTF-16 unit.
        QStringList tags { "b", u"\U0001D4B3"_qs, u"\uFB00"_qs, u"\u00e9"_qs, "a" };
        // In UTF-16 the character U+1D4B3 begins with the unit D835, which is below FB00, so a
        // plain QString comparison would swap the last two. The é comes after "b" because the
        // order is by code point and not by alphabet.
        kelvo::sortTags(tags);
        QCOMPARE(tags, (QStringList { "a", "b", u"\u00e9"_qs, u"\uFB00"_qs, u"\U0001D4B3"_qs }));
    }
};

QTEST_GUILESS_MAIN(TestTaskScope)
#include "tst_taskscope.moc"
