/*
 * Checks the stored records as plain objects, without a database or model context: their defaults,
 * how raw stored strings turn into enum cases, the date and ordering rules, and the small helpers
 * for ids, versions and file names. Most rules are tables, where a _data slot fills the rows and
 * the slot of the same name reads them with QFETCH and compares. Later cases link records to each
 * other and destroy some, to show that both ends of a relation stay in step, and compare
 * RecordKeyTable with a QHash. The cases share the default locale, which is set once at the start
 * and which a case that changes it has to put back.
 */
#include "../support/StoredTexts.h"
#include "PersistenceKit/AppVersion.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/RecordKeyTable.h"
#include "PersistenceKit/SafeFileName.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"
#include "PersistenceKit/ViewBackground.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

using namespace kelvo;

namespace {

// Checks that `at` lies between two clock readings taken around a creation.
bool within(const QDateTime &at, const QDateTime &before, const QDateTime &after)
{
    // Both bounds are inclusive, because the clock may show the same millisecond before, during
    // and after the creation.
    return at.isValid() && before <= at && at <= after;
}

// Builds a UTC time from its parts; with hour and minute left out it is midnight, the form in
// which a start of day is expected.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// A zone ahead of UTC, so its days begin earlier: midnight in Berlin is 23:00 UTC of the day
// before in winter and 22:00 in summer.
const Calendar berlin(QTimeZone("Europe/Berlin"), QLocale(QLocale::German, QLocale::Germany));

} // namespace

// Each slot builds its own records, so the order of the cases does not matter apart from
// initTestCase(), which Qt Test runs first.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Name comparison follows the default locale, so it is fixed here and does not depend on the
    // machine. sortsBefore() changes it for a while and returns to this same value.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Covers a task that was given only a title, then checks that its setters have no side
    // effects.
    void newTaskDefaults()
    {
        // The two clock readings enclose the constructor, so the times it sets can be checked
        // without knowing them exactly.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        TodoTask task(QStringLiteral("  Buy milk "));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(!task.id().isNull());
        // Even a task made without arguments gets an id of its own; two new tasks never share a
        // fixed default id.
        QVERIFY(TodoTask().id() != task.id());
        // The blanks at both ends survive: the record does not trim, so a caller that wants a
        // clean title has to trim it first.
        QCOMPARE(task.title(), QStringLiteral("  Buy milk "));
        QCOMPARE(task.noteText(), QString());
        QVERIFY(!task.isCompleted());
        QVERIFY(!task.isImportant());
        QCOMPARE(task.manualOrder(), 0);
        QCOMPARE(task.repeatRule(), RepeatRule::never);
        // The stored text is capitalised although the enumerator is `never`; code that writes raw
        // values must use the stored form.
        QCOMPARE(task.repeatRuleRaw(), QStringLiteral("Never"));
        QCOMPARE(task.sourceRaw(), QStringLiteral("local"));
        QVERIFY(within(task.createdAt(), before, after));
        QVERIFY(within(task.modifiedAt(), before, after));
        QVERIFY(!task.completedAt() && !task.dueDate() && !task.reminderDate() && !task.plannedFor());
        QVERIFY(!task.graphID() && !task.graphListID() && !task.graphRecurrenceData());
        QVERIFY(!task.noteMarkerID() && !task.noteID() && !task.deletedAt());
        QVERIFY(!task.list());
        QVERIFY(task.steps().isEmpty() && task.attachments().isEmpty());
        // The persistent id is separate from id(): a new task has its own UUID at once, but no
        // valid persistent id while it belongs to no context.
        QVERIFY(!task.persistentModelID().isValid());
        QVERIFY(!task.modelContext() && !task.isDeleted());
        QCOMPARE(task.entityName(), QStringLiteral("TodoTask"));

        // Writing a field only stores it.
        const QDateTime modified = task.modifiedAt();
        task.setTitle(QStringLiteral("Buy oat milk"));
        task.setIsCompleted(true);
        // Neither the new title nor the completion moves the modification time, and completing a
        // task does not fill completedAt. Callers that want those dates have to set them
        // themselves.
        QCOMPARE(task.modifiedAt(), modified);
        QVERIFY(!task.completedAt());
    }

    // Creates one record of each remaining type between two clock readings and checks its defaults
    // on the way; the creation times are compared together at the end.
    void newRecordDefaults()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();

        TaskStep step(QStringLiteral("Call"), 5);
        QVERIFY(!step.id().isNull());
        QCOMPARE(step.title(), QStringLiteral("Call"));
        QCOMPARE(step.manualOrder(), 5);
        QVERIFY(!step.isCompleted() && !step.graphID() && !step.task());

        TaskAttachment attachment(QStringLiteral("scan.pdf"), AssetKind::file, std::nullopt);
        QCOMPARE(attachment.filename(), QStringLiteral("scan.pdf"));
        QCOMPARE(attachment.kindRaw(), QStringLiteral("file"));
        QVERIFY(!attachment.data() && !attachment.graphID() && !attachment.task());
        // The kind is stored as text, so kindRaw() gives the stored word for the enum case passed
        // in.
        QCOMPARE(TaskAttachment(QString(), AssetKind::drawing).kindRaw(), QStringLiteral("drawing"));

        TaskList list(QString(), 7);
        // An empty name is accepted and kept; the record puts no placeholder in its place.
        QCOMPARE(list.name(), QString());
        QCOMPARE(list.manualOrder(), 7);
        QCOMPARE(list.sourceRaw(), QStringLiteral("local"));
        QVERIFY(
            !list.graphAccountID() && !list.graphID() && !list.graphWellKnownName() && !list.backgroundID());
        QVERIFY(!list.group() && list.tasks().isEmpty());

        ListGroup group(QStringLiteral("Work"), 2);
        QCOMPARE(group.iconName(), QString());
        QCOMPARE(group.manualOrder(), 2);
        QVERIFY(!group.graphAccountID() && group.lists().isEmpty());

        Note note(QString(), QStringLiteral("Ideas"));
        QCOMPARE(note.content(), QString());
        QCOMPARE(note.title(), QStringLiteral("Ideas"));
        // The two times must match exactly, not just fall in the same range, so a new note does
        // not look as if it had been edited later.
        QCOMPARE(note.createdAt(), note.modifiedAt());
        QVERIFY(!note.deletedAt() && !note.notebook() && note.assets().isEmpty());

        Notebook notebook(QStringLiteral("Home"));
        QCOMPARE(notebook.iconName(), QString());
        QCOMPARE(notebook.manualOrder(), 0);
        QVERIFY(!notebook.parent() && notebook.children().isEmpty() && notebook.notes().isEmpty());

        Asset asset(QStringLiteral("a b.png"), AssetKind::image, QByteArray("png"));
        QCOMPARE(asset.kindRaw(), QStringLiteral("image"));
        QCOMPARE(asset.data(), QByteArray("png"));
        QVERIFY(!asset.drawingData() && !asset.note());
        // The path is the folder name plus the filename as it stands: the blank is not escaped,
        // and without a filename only "assets/" remains.
        QCOMPARE(asset.relativePath(), QStringLiteral("assets/a b.png"));
        QCOMPARE(Asset().relativePath(), QStringLiteral("assets/"));

        BackgroundPhoto photo;
        QCOMPARE(photo.name(), QString());
        QVERIFY(!photo.data());

        ViewBackground background(QStringLiteral("today"));
        QCOMPARE(background.key(), QStringLiteral("today"));
        QVERIFY(!background.backgroundID());

        LinkedFolderRef folder(QStringLiteral("Docs"));
        QVERIFY(!folder.id().isNull());
        QVERIFY(!folder.bookmarkData());
        QCOMPARE(folder.assetFolderName(), QStringLiteral("assets"));
        QVERIFY(folder.showsGitStatus());
        QCOMPARE(folder.manualOrder(), 0);

        const QUuid taskID = QUuid::createUuid();
        const QUuid marker = QUuid::createUuid();
        // QUuid writes the marker in lower case, and the link is expected to give it back in the
        // upper-case form of uuidString(). Text comparisons between markers only work if both
        // sides use that form.
        TaskNoteLink link(
            taskID, marker.toString(QUuid::WithoutBraces), QStringLiteral("/home/u/Notes/a.md"));
        QCOMPARE(link.taskID(), taskID);
        QCOMPARE(link.markerID(), uuidString(marker));
        QCOMPARE(uuidString(QUuid("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}")),
            QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        QCOMPARE(link.filePath(), QStringLiteral("/home/u/Notes/a.md"));
        QCOMPARE(link.state(), TaskNoteLinkState::resolved);
        // The setter stores what it gets: text that is no UUID is neither refused nor changed to
        // upper case, unlike the marker given to the constructor.
        link.setMarkerID(QStringLiteral("abc"));
        QCOMPARE(link.markerID(), QStringLiteral("abc"));

        MicrosoftAccount account(
            QStringLiteral("u1"), QStringLiteral("me@example.com"), QStringLiteral("Me"), false);
        QVERIFY(!account.isPersonal());
        QVERIFY(!account.isHidden());
        QVERIFY(!account.defaultListGraphID() && !account.deltaTokensData());
        // With no data stored the map reads as empty, so callers need not tell "never synced" from
        // "no tokens" when they only look up a token.
        QVERIFY(account.deltaTokens().isEmpty());

        GraphOutboxOp op(QStringLiteral("u1"), GraphOutboxOp::Kind::deleteList);
        QCOMPARE(op.kindRaw(), QStringLiteral("deleteList"));
        QCOMPARE(op.attempts(), 0);
        QVERIFY(!op.taskID() && !op.listID() && !op.graphListID() && !op.graphTaskID());
        // Changing the kind through the enum replaces the stored text as well, so kind and kindRaw
        // cannot drift apart.
        op.setKind(GraphOutboxOp::Kind::createList);
        QCOMPARE(op.kindRaw(), QStringLiteral("createList"));

        // This second reading must stay below the last record created, or the range would not
        // cover it. Two types use another name for the time: updatedAt for a view background and
        // addedAt for an account.
        const QDateTime after = QDateTime::currentDateTimeUtc();
        for (const QDateTime &at :
            { step.createdAt(), attachment.createdAt(), list.createdAt(), group.createdAt(), note.createdAt(),
                notebook.createdAt(), asset.createdAt(), photo.createdAt(), background.updatedAt(),
                folder.createdAt(), link.createdAt(), account.addedAt(), op.createdAt() })
            QVERIFY(within(at, before, after));
    }

    // Reading a stored raw value: each field's own fallback, and the stored
    // string stays as it was.
    // The text form of an id: every digit in upper case, the hyphens in
    // place, whatever the id's bytes; the same text QUuid writes, upper-cased.
    void uuidText_data()
    {
        QTest::addColumn<QUuid>("uuid");
        // The null id is a value like the others here: it has a text of 32 zeros and has to
        // survive the way back.
        QTest::newRow("null") << QUuid();
        QTest::newRow("all bits") << QUuid(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"));
        // Each group must keep its full width: a group holding 0x000a is written as "000A", not as
        // "A".
        QTest::newRow("leading zeros") << QUuid(QStringLiteral("00000001-000a-0b00-0c0d-00000000000e"));
        QTest::newRow("every digit") << QUuid(QStringLiteral("01234567-89ab-cdef-fedc-ba9876543210"));
        // Eight ids that differ on each run go beyond the chosen patterns. Each row needs its own
        // name, hence addRow() with a number.
        for (int i = 0; i < 8; ++i)
            QTest::addRow("random %d", i) << QUuid::createUuid();
    }

    void uuidText()
    {
        QFETCH(QUuid, uuid);
        const QString text = uuidString(uuid);
        // Qt's own text in upper case serves as the reference, so the check does not depend on how
        // uuidString() builds its result.
        QCOMPARE(text, uuid.toString(QUuid::WithoutBraces).toUpper());
        // The expected value is a filled optional. For the null id this matters: parsing has to
        // return that id and not an empty optional, which would mean unreadable text.
        QCOMPARE(uuidFromString(text), std::optional(uuid));
    }

    // Each row names a record type and field, the text to store and the case it should read as.
    // The fallback depends on the field, so the same unknown text can read differently in two of
    // them.
    void rawValueFallbacks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("reads");

        QTest::newRow("task source microsoft") << "task.source"
                                               << "microsoft"
                                               << "microsoft";
        // Matching is case-sensitive, so the capital M makes the text unknown and the task counts
        // as local.
        QTest::newRow("task source capital M") << "task.source"
                                               << "Microsoft"
                                               << "local";
        QTest::newRow("task source graph") << "task.source"
                                           << "graph"
                                           << "local";
        QTest::newRow("task source empty") << "task.source"
                                           << ""
                                           << "local";
        QTest::newRow("list source microsoft") << "list.source"
                                               << "microsoft"
                                               << "microsoft";
        QTest::newRow("list source other") << "list.source"
                                           << "MICROSOFT"
                                           << "local";
        QTest::newRow("attachment image") << "attachment.kind"
                                          << "image"
                                          << "image";
        QTest::newRow("attachment drawing") << "attachment.kind"
                                            << "drawing"
                                            << "drawing";
        // An attachment with an unknown kind reads as a plain file; the asset rows further down
        // fall back to image instead.
        QTest::newRow("attachment capital Image") << "attachment.kind"
                                                  << "Image"
                                                  << "file";
        QTest::newRow("attachment empty") << "attachment.kind"
                                          << ""
                                          << "file";
        QTest::newRow("attachment video") << "attachment.kind"
                                          << "video"
                                          << "file";
        QTest::newRow("asset drawing") << "asset.kind"
                                       << "drawing"
                                       << "drawing";
        QTest::newRow("asset file") << "asset.kind"
                                    << "file"
                                    << "file";
        QTest::newRow("asset capital Drawing") << "asset.kind"
                                               << "Drawing"
                                               << "image";
        QTest::newRow("asset empty") << "asset.kind"
                                     << ""
                                     << "image";
        QTest::newRow("asset video") << "asset.kind"
                                     << "video"
                                     << "image";
        QTest::newRow("outbox deleteTask") << "outbox.kind"
                                           << "deleteTask"
                                           << "deleteTask";
        // An unknown operation falls back to updateTask, so a misspelt "DeleteTask" does not read
        // as a deletion.
        QTest::newRow("outbox capital D") << "outbox.kind"
                                          << "DeleteTask"
                                          << "updateTask";
        QTest::newRow("outbox empty") << "outbox.kind"
                                      << ""
                                      << "updateTask";
        QTest::newRow("outbox unknown") << "outbox.kind"
                                        << "moveTask"
                                        << "updateTask";
        QTest::newRow("link broken") << "link.state"
                                     << "broken"
                                     << "broken";
        QTest::newRow("link resolved") << "link.state"
                                       << "resolved"
                                       << "resolved";
        // An unknown link state reads as resolved; only the exact text "broken" marks a link as
        // broken.
        QTest::newRow("link capital B") << "link.state"
                                        << "Broken"
                                        << "resolved";
        QTest::newRow("link empty") << "link.state"
                                    << ""
                                    << "resolved";
    }

    // Stores the raw text in the field that the row names, reads it once through the enum and once
    // as text, and compares both.
    void rawValueFallbacks()
    {
        QFETCH(QString, field);
        QFETCH(QString, raw);
        QFETCH(QString, reads);

        // Both stay empty if no branch knows the field name, and then the comparison with `reads`
        // fails, because no row expects an empty result. A mistyped field therefore cannot pass
        // unnoticed.
        QString read;
        QString stored;
        if (field == u"task.source") {
            TodoTask task;
            task.setSourceRaw(raw);
            // rawValue() turns the case that was read back into its stored text, so one string
            // column can describe the results of several enum types.
            read = rawValue(task.source());
            stored = task.sourceRaw();
        } else if (field == u"list.source") {
            TaskList list;
            list.setSourceRaw(raw);
            read = rawValue(list.source());
            stored = list.sourceRaw();
        } else if (field == u"attachment.kind") {
            TaskAttachment attachment;
            attachment.setKindRaw(raw);
            read = rawValue(attachment.kind());
            stored = attachment.kindRaw();
        } else if (field == u"asset.kind") {
            Asset asset;
            asset.setKindRaw(raw);
            read = rawValue(asset.kind());
            stored = asset.kindRaw();
        } else if (field == u"outbox.kind") {
            GraphOutboxOp op;
            op.setKindRaw(raw);
            read = rawValue(op.kind());
            stored = op.kindRaw();
        } else if (field == u"link.state") {
            TaskNoteLink link;
            link.setStateRaw(raw);
            read = rawValue(link.state());
            stored = link.stateRaw();
        }
        QCOMPARE(read, reads);
        // Reading must not repair the stored text. A value written by something that knows more
        // cases is kept, even though it reads as the fallback here.
        QCOMPARE(stored, raw);
    }

    // Every case's stored text, in case order, and back.
    void storedTextsOfEveryCase()
    {
        using kelvo::test::storedTexts;
        // These words are what is stored, so a changed spelling would make existing records read
        // as their fallback. The comparison also fixes the order and the number of cases.
        QCOMPARE(storedTexts(allRepeatRules), QStringList({ "Never", "Daily", "Weekly", "Monthly", "Yearly" }));
        QCOMPARE(storedTexts(allAssetKinds), QStringList({ "image", "drawing", "file" }));
        QCOMPARE(storedTexts(allTaskSourceKinds), QStringList({ "local", "microsoft" }));
        QCOMPARE(storedTexts(allTaskNoteLinkStates), QStringList({ "resolved", "broken" }));
        QCOMPARE(storedTexts(GraphOutboxOp::allKinds),
            QStringList({ "createTask", "updateTask", "deleteTask", "createList", "updateList", "deleteList" }));
        // The enumerator's name is no raw value where the stored text differs,
        // and neither is a name qualified with its scope.
        QVERIFY(!repeatRuleFromRaw(u"never"));
        QVERIFY(!assetKindFromRaw(u"AssetKind::image"));
        QVERIFY(!assetKindFromRaw(u"AssetKindEnum::image"));
    }

    // Making a case from a raw value is exact: no fallback here.
    void strictParsing()
    {
        // The FromRaw functions return an optional that is empty for unknown text; the fallbacks
        // belong to the record getters tested above. Code that must notice an unknown value should
        // use these functions.
        QCOMPARE(repeatRuleFromRaw(u"Never"), RepeatRule::never);
        QCOMPARE(repeatRuleFromRaw(u"Yearly"), RepeatRule::yearly);
        QVERIFY(!repeatRuleFromRaw(u"daily"));
        // A trailing blank is enough to be refused: the text is not trimmed before it is compared.
        QVERIFY(!repeatRuleFromRaw(u"Daily "));
        QCOMPARE(assetKindFromRaw(u"file"), AssetKind::file);
        QVERIFY(!assetKindFromRaw(u"FILE"));
        QVERIFY(!assetKindFromRaw(u""));
        QCOMPARE(taskSourceKindFromRaw(u"microsoft"), TaskSourceKind::microsoft);
        QVERIFY(!taskSourceKindFromRaw(u"Microsoft"));
        QCOMPARE(graphOutboxKindFromRaw(u"updateList"), GraphOutboxOp::Kind::updateList);
        QVERIFY(!graphOutboxKindFromRaw(u"UpdateList"));
        QCOMPARE(taskNoteLinkStateFromRaw(u"broken"), TaskNoteLinkState::broken);
        QVERIFY(!taskNoteLinkStateFromRaw(u"Broken"));
        // The display name is separate from the raw value: the case is stored as "microsoft" but
        // shown as "Microsoft To Do".
        QCOMPARE(displayName(TaskSourceKind::microsoft), QStringLiteral("Microsoft To Do"));
        QCOMPARE(displayName(TaskSourceKind::local), QStringLiteral("Local"));
    }

    // A task is in My Day when its due date or its planned date falls on the current day; one of
    // the two is enough, and the reminder has no say.
    void myDay_data()
    {
        QTest::addColumn<int>("dueOffset"); // days from "today"; 99 = none
        QTest::addColumn<int>("plannedOffset");
        QTest::addColumn<int>("reminderOffset");
        QTest::addColumn<bool>("inMyDay");

        // Being overdue does not count by itself; the plan for today is what brings this task in.
        QTest::newRow("due yesterday, planned today") << -1 << 0 << 99 << true;
        QTest::newRow("due today, planned yesterday") << 0 << -1 << 99 << true;
        QTest::newRow("due today only") << 0 << 99 << 99 << true;
        QTest::newRow("planned today only") << 99 << 0 << 99 << true;
        QTest::newRow("neither date") << 99 << 99 << 99 << false;
        QTest::newRow("only a reminder today") << 99 << 99 << 0 << false;
        // Neither date is today. A plan from yesterday does not carry over, and a due date counts
        // only once its day has come.
        QTest::newRow("due tomorrow, planned yesterday") << 1 << -1 << 99 << false;
    }

    // Turns the offsets into dates around a fixed "now", so the result does not depend on when the
    // test runs.
    void myDay()
    {
        QFETCH(int, dueOffset);
        QFETCH(int, plannedOffset);
        QFETCH(int, reminderOffset);
        QFETCH(bool, inMyDay);

        // 23:30 in Berlin is already the next day in UTC: the test must use
        // the calendar's own day.
        const QDateTime now(QDate(2026, 3, 10), QTime(23, 30), QTimeZone("Europe/Berlin"));
        // Gives a time at 01:00 on the wanted Berlin day. For offset -1, now is 10 March 23:30,
        // addDays gives 9 March 23:30, startOfDay 9 March 00:00, and 3600 seconds more make it
        // 01:00. The hour differs from that of `now`, so only a comparison by day can match.
        auto dayAt = [&](int offset) -> std::optional<QDateTime> {
            if (offset == 99)
                return std::nullopt;
            return berlin.startOfDay(*berlin.addDays(now, offset)).addSecs(3600);
        };
        TodoTask task;
        task.setDueDate(dayAt(dueOffset));
        task.setPlannedFor(dayAt(plannedOffset));
        task.setReminderDate(dayAt(reminderOffset));
        // The clock and the calendar are passed in, so the method needs neither the system time
        // nor the system zone here.
        QCOMPARE(task.isInMyDay(now, berlin), inMyDay);

        // Completion and the Trash are not looked at.
        task.setIsCompleted(true);
        task.setDeletedAt(now);
        // The same expectation as before must hold: a list that hides completed or deleted tasks
        // has to filter them itself, for example with isOpen().
        QCOMPARE(task.isInMyDay(now, berlin), inMyDay);
    }

    // The due date decides the day, the reminder stands in when there is no due date, and without
    // both there is no day. The steps build on one another, adding one date at a time to the same
    // task.
    void dueDay()
    {
        const Calendar cal(QTimeZone::utc(), QLocale::c(), Qt::Monday);
        TodoTask task;
        QVERIFY(!task.dueDay(cal));
        task.setReminderDate(utc(2026, 5, 4, 8, 30));
        // The time of day is dropped: a reminder at 08:30 on 4 May gives 4 May 00:00.
        QCOMPARE(task.dueDay(cal), utc(2026, 5, 4));
        task.setDueDate(utc(2026, 5, 6, 17));
        // The due date now wins although the reminder is earlier and still set. Its 17:00 UTC is
        // 19:00 in Berlin, still 6 May, so the Berlin day checked next begins at 22:00 UTC on 5
        // May.
        QCOMPARE(task.dueDay(cal), utc(2026, 5, 6));
        // The start of the day in the calendar's zone, not in UTC.
        QCOMPARE(task.dueDay(berlin), QDateTime(QDate(2026, 5, 6), QTime(0, 0), QTimeZone("Europe/Berlin")));
    }

    // The four rows cover each combination of the two flags; a task is open only when neither
    // applies.
    void isOpen_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("inTrash");
        QTest::addColumn<bool>("open");
        QTest::newRow("open") << false << false << true;
        QTest::newRow("completed") << true << false << false;
        QTest::newRow("in the Trash") << false << true << false;
        QTest::newRow("completed in the Trash") << true << true << false;
    }

    void isOpen()
    {
        QFETCH(bool, completed);
        QFETCH(bool, inTrash);
        QFETCH(bool, open);
        TodoTask task;
        task.setIsCompleted(completed);
        // A deletion date is what puts a task in the Trash, so it is left absent for the other
        // rows and not set to some neutral value.
        if (inTrash)
            task.setDeletedAt(QDateTime::currentDateTimeUtc());
        QCOMPARE(task.isOpen(), open);
    }

    // A list is special only if its source reads as microsoft and its well-known name matches
    // exactly; the rows break one condition at a time.
    void wellKnownLists_data()
    {
        QTest::addColumn<QString>("sourceRaw");
        QTest::addColumn<QString>("wellKnownName"); // "-" = absent
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<bool>("defaultList");

        QTest::newRow("microsoft flagged") << "microsoft"
                                           << "flaggedEmails" << true << false;
        QTest::newRow("microsoft default") << "microsoft"
                                           << "defaultList" << false << true;
        // The right name on a local list is not enough, so a name left on a list of another source
        // has no effect.
        QTest::newRow("local flagged") << "local"
                                       << "flaggedEmails" << false << false;
        // The unknown source "graph" reads as local, as in the fallback table, so the list is not
        // the default list either.
        QTest::newRow("unknown source default") << "graph"
                                                << "defaultList" << false << false;
        QTest::newRow("microsoft absent") << "microsoft"
                                          << "-" << false << false;
        // The well-known name is compared with its case, unlike the display names that
        // sortsBefore() compares.
        QTest::newRow("microsoft other case") << "microsoft"
                                              << "FlaggedEmails" << false << false;
        QTest::newRow("microsoft default other case") << "microsoft"
                                                      << "defaultlist" << false << false;
    }

    void wellKnownLists()
    {
        QFETCH(QString, sourceRaw);
        QFETCH(QString, wellKnownName);
        QFETCH(bool, flagged);
        QFETCH(bool, defaultList);
        TaskList list(QStringLiteral("Tasks"), 0);
        list.setSourceRaw(sourceRaw);
        // "-" leaves the field unset, since a table cell of type QString cannot express an absent
        // value.
        if (wellKnownName != u"-")
            list.setGraphWellKnownName(wellKnownName);
        QCOMPARE(list.isFlaggedEmails(), flagged);
        QCOMPARE(list.isDefaultList(), defaultList);
    }

    // Stored bytes that are not a JSON object with text values only. Each row has to read as an
    // empty map without an error.
    void deltaTokens_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("{\"a\":");
        QTest::newRow("an array") << QByteArray("[\"a\",\"b\"]");
        QTest::newRow("a number") << QByteArray("42");
        // One wrong value spoils the whole map: list1 has a proper text, yet it is not returned
        // either. The reader thus gets all tokens or none, never a part.
        QTest::newRow("a number value") << QByteArray("{\"list1\":\"https://x\",\"list2\":7}");
        QTest::newRow("empty bytes") << QByteArray();
    }

    void deltaTokens()
    {
        QFETCH(QByteArray, stored);
        MicrosoftAccount account;
        account.setDeltaTokensData(stored);
        QVERIFY(account.deltaTokens().isEmpty());
        // Reading never rewrites what is stored.
        QCOMPARE(account.deltaTokensData(), stored);
    }

    // Writes maps through the setter and reads them back, including the way a single token is
    // changed.
    void deltaTokensRoundTrip()
    {
        MicrosoftAccount account;
        account.setDeltaTokens({});
        // An empty map is stored as an empty JSON object and does not clear the field.
        // setUnreadTasks() differs here: it removes its data when the map is empty.
        QCOMPARE(account.deltaTokensData(), QByteArray("{}"));
        QVERIFY(account.deltaTokens().isEmpty());

        const QHash<QString, QString> two { { QStringLiteral("AAMk1"),
                                                QStringLiteral("https://graph/delta?token=1") },
            { QStringLiteral("AAMk2"), QStringLiteral("https://graph/delta?token=2") } };
        account.setDeltaTokens(two);
        QCOMPARE(account.deltaTokens(), two);
        // Neither the keys nor the addresses contain a blank, so one found here could only come
        // from indented JSON; the compact form is expected.
        QVERIFY(!account.deltaTokensData()->contains(' '));

        // The getter returns a copy, so a change takes effect only after the whole map is handed
        // back. The setter replaces everything, which is why the second token must be carried
        // along and is checked below.
        QHash<QString, QString> changed = account.deltaTokens();
        changed.insert(QStringLiteral("AAMk1"), QStringLiteral("https://graph/delta?token=3"));
        account.setDeltaTokens(changed);
        QCOMPARE(account.deltaTokens().value(QStringLiteral("AAMk1")),
            QStringLiteral("https://graph/delta?token=3"));
        QCOMPARE(account.deltaTokens().value(QStringLiteral("AAMk2")),
            QStringLiteral("https://graph/delta?token=2"));
    }

    // The tasks To Do listed but could not show: a map by Graph task id that
    // reads back as written (a time to the millisecond, or none once the
    // tries are over); an entry without a list, or data that is no object,
    // reads as absent; an empty map clears the data.
    void unreadTasksRoundTrip()
    {
        MicrosoftAccount account;
        QVERIFY(account.unreadTasks().isEmpty());
        // The 250 milliseconds are there on purpose: a time stored in whole seconds would come
        // back as 10:35:02.000 and fail the comparison.
        const QDateTime next(QDate(2024, 5, 15), QTime(10, 35, 2, 250), QTimeZone::utc());
        // The first entry has each field filled; the second leaves its two texts empty and has no
        // next time. Together they show that absent parts come back absent.
        const QHash<QString, MicrosoftAccount::UnreadTask> two {
            { QStringLiteral("AAMkT1="),
                { QStringLiteral("AAMkL="), QStringLiteral("Boiler"),
                    QStringLiteral("2024-05-15T10:30:00.1230000Z"), 2, next } },
            { QStringLiteral("AAMkT2="),
                { QStringLiteral("AAMkL="), QString(), QString(), 6, std::nullopt } },
        };
        account.setUnreadTasks(two);
        QCOMPARE(account.unreadTasks(), two);
        QCOMPARE(account.unreadTasks().value(QStringLiteral("AAMkT1=")).nextTryAt, next);

        // The first entry has a title but no list and is dropped; the second has only a list and
        // is kept. So the list is the one field an entry needs, and a bad entry does not take the
        // others with it, unlike in the delta tokens.
        account.setUnreadTasksData(
            QByteArray(R"({"AAMkT1=":{"title":"no list"},"AAMkT2=":{"list":"AAMkL="}})"));
        QCOMPARE(account.unreadTasks().keys(), QStringList { QStringLiteral("AAMkT2=") });
        account.setUnreadTasksData(QByteArray("[1]"));
        QVERIFY(account.unreadTasks().isEmpty());
        account.setUnreadTasks({});
        // Clearing gives an absent value and not "{}", the same state a new account starts in.
        QCOMPARE(account.unreadTasksData(), std::nullopt);
    }

    // Notebooks sort by manual order first and by name only when the orders are equal. Each row
    // states the answer for both directions.
    void sortsBefore_data()
    {
        QTest::addColumn<qint64>("lhsOrder");
        QTest::addColumn<QString>("lhsName");
        QTest::addColumn<qint64>("rhsOrder");
        QTest::addColumn<QString>("rhsName");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QLocale>("locale"); // the default locale while comparing

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // 1 comes before 2 although "Zeta" would follow "alpha" by name, so the names must not be
        // looked at here.
        QTest::newRow("order wins over name")
            << qint64(1) << "Zeta" << qint64(2) << "alpha" << true << false << english;
        QTest::newRow("negative before zero") << qint64(-1) << "b" << qint64(0) << "a" << true << false << english;
        // Compared character by character, "Notebook 10" would come first, because '1' is below
        // '9'; the number has to be compared as a whole.
        QTest::newRow("digits by value")
            << qint64(0) << "Notebook 9" << qint64(0) << "Notebook 10" << true << false << english;
        // By code point "Beta" would come first, since 'B' is 66 and 'a' is 97.
        QTest::newRow("case-insensitive")
            << qint64(0) << "alpha" << qint64(0) << "Beta" << true << false << english;
        // Equal records come before each other in neither direction. A sort function needs this: a
        // comparison that says true both ways makes std::sort undefined.
        QTest::newRow("same name") << qint64(3) << "Work" << qint64(3) << "Work" << false << false << english;
        // LANG=C: the same order, not code points.
        QTest::newRow("C locale: digits by value")
            << qint64(0) << "Notebook 9" << qint64(0) << "Notebook 10" << true << false << QLocale::c();
        QTest::newRow("C locale: case-insensitive")
            << qint64(0) << "alpha" << qint64(0) << "Beta" << true << false << QLocale::c();
    }

    void sortsBefore()
    {
        QFETCH(qint64, lhsOrder);
        QFETCH(QString, lhsName);
        QFETCH(qint64, rhsOrder);
        QFETCH(QString, rhsName);
        QFETCH(bool, before);
        QFETCH(bool, after);
        QFETCH(QLocale, locale);
        // sortsBefore() takes no locale and follows the default one, so it has to be set before
        // the comparison.
        QLocale::setDefault(locale);
        // A failing QCOMPARE returns from the slot at once; the guard restores the locale on that
        // way out too, so that one failed row does not affect the cases after it.
        const auto restore
            = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
        Notebook lhs(lhsName);
        // A new notebook starts with order 0, so the order of the row has to be set separately
        // from the name.
        lhs.setManualOrder(lhsOrder);
        Notebook rhs(rhsName);
        rhs.setManualOrder(rhsOrder);
        QCOMPARE(Notebook::sortsBefore(lhs, rhs), before);
        QCOMPARE(Notebook::sortsBefore(rhs, lhs), after);
    }

    // The build number goes in parentheses behind the short version. If one part is empty, the
    // other stands alone without parentheses, and if both are empty, so is the text.
    void appVersion_data()
    {
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << "1.4"
                              << "87"
                              << "1.4 (87)";
        QTest::newRow("no build") << "1.4"
                                  << ""
                                  << "1.4";
        QTest::newRow("no short version") << ""
                                          << "87"
                                          << "87";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
        // Only a truly empty build is left out; a single blank is kept and shows up between the
        // parentheses.
        QTest::newRow("blank build is not empty") << "2.1"
                                                  << " "
                                                  << "2.1 ( )";
    }

    void appVersion()
    {
        QFETCH(QString, shortVersion);
        QFETCH(QString, build);
        QFETCH(QString, text);
        QCOMPARE(appVersionText(shortVersion, build), text);
    }

    void appVersionFromBuild()
    {
        // The short version is the project's VERSION; the text follows the rule.
        QVERIFY(!bundleShortVersion().isEmpty());
        // The scope is needed: inside this class the plain name appVersion means the test slot,
        // which hides the function of the namespace.
        QCOMPARE(kelvo::appVersion(), appVersionText(bundleShortVersion(), bundleVersion()));
    }

    // For a key, the record with the latest updatedAt is the current one. More than one record may
    // exist for the same key, so the choice must not depend on chance.
    void viewBackgroundCurrent()
    {
        ViewBackground early(QStringLiteral("today"), QStringLiteral("blue"));
        early.setUpdatedAt(utc(2026, 1, 1, 10));
        ViewBackground late(QStringLiteral("today"), QStringLiteral("sand"));
        late.setUpdatedAt(utc(2026, 1, 1, 11));
        // Carries the same time as `late`, to show what happens on a tie.
        ViewBackground lateToo(QStringLiteral("today"), QStringLiteral("mint"));
        lateToo.setUpdatedAt(utc(2026, 1, 1, 11));
        ViewBackground tag(QStringLiteral("tag:Work"), QStringLiteral("red"));

        QCOMPARE(ViewBackground::current(QStringLiteral("today"), {}), nullptr);
        // Records of other keys are passed over, so a list without a match gives a null pointer
        // just as an empty list does. Callers have to check for it.
        QCOMPARE(ViewBackground::current(QStringLiteral("today"), { &tag }), nullptr);
        QCOMPARE(ViewBackground::current(QStringLiteral("today"), { &early }), &early);
        // This line and the next pass the same two records in opposite order: the later time wins
        // wherever it stands.
        QCOMPARE(ViewBackground::current(QStringLiteral("today"), { &early, &late }), &late);
        QCOMPARE(ViewBackground::current(QStringLiteral("today"), { &late, &early }), &late);
        // On equal times the first record in the list wins, as the swapped call after it confirms.
        // The result for ties therefore depends on the order the caller passes.
        QCOMPARE(ViewBackground::current(QStringLiteral("today"), { &lateToo, &late }), &lateToo);
        QCOMPARE(ViewBackground::current(QStringLiteral("today"), { &late, &lateToo }), &late);
        // Keys are compared with their case, so the tags "work" and "Work" have separate
        // backgrounds.
        QCOMPARE(ViewBackground::current(QStringLiteral("tag:work"), { &tag }), nullptr);
        QCOMPARE(ViewBackground::current(QStringLiteral("tag:Work"), { &early, &tag }), &tag);
    }

    // Reduces a name from outside to one path component: the part after the last separator,
    // without NUL characters and at most 255 bytes long. If nothing usable is left, there is no
    // result.
    void safePathComponent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("component"); // "-" = refused

        QTest::newRow("plain") << "photo 1.png"
                               << "photo 1.png";
        QTest::newRow("unicode") << "Übersicht – März.pdf"
                                 << "Übersicht – März.pdf";
        // Everything up to the last slash is dropped, so only the final name remains and the
        // result cannot lead out of the folder it is put in.
        QTest::newRow("parent traversal") << "../../.ssh/authorized_keys"
                                          << "authorized_keys";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "passwd";
        // The backslash counts as a separator as well, although it is an ordinary character in
        // Linux file names; such a name may come from a Windows device.
        QTest::newRow("windows path") << "C:\\Users\\me\\scan.pdf"
                                      << "scan.pdf";
        // An empty part after the last slash is skipped, so the name before it is taken; with
        // slashes only, as in "//" below, there is nothing to take.
        QTest::newRow("trailing slash") << "photos/"
                                        << "photos";
        // A dot in front is part of the name. Only "." and ".." as whole components are refused,
        // because they stand for directories.
        QTest::newRow("leading dot kept") << ".hidden"
                                          << ".hidden";
        QTest::newRow("empty") << ""
                               << "-";
        QTest::newRow("dot") << "."
                             << "-";
        QTest::newRow("dot dot") << ".."
                                 << "-";
        // The check applies to the last component after splitting; the harmless "a" in front is
        // not used as a substitute.
        QTest::newRow("ends in dot dot") << "a/.."
                                         << "-";
        QTest::newRow("only slashes") << "//"
                                      << "-";
        // QStringLiteral takes its length from the literal, so the NUL really reaches the
        // function; a plain C string would end after "a".
        QTest::newRow("NUL removed") << QStringLiteral("a\0b.txt") << "ab.txt";
        // Names end at 255 bytes of UTF-8, cut between whole characters.
        const QString thumbsUp = QStringLiteral("\U0001F44D\U0001F3FD");
        // The extension is kept and the stem shortened: ".pdf" takes 4 of the 255 bytes, which
        // leaves 251 one-byte letters.
        QTest::newRow("long name keeps extension")
            << QString(QString(300, u'a') + u".pdf") << QString(QString(251, u'a') + u".pdf");
        // The limit counts bytes, not characters. After ".png" 251 bytes are left, and 125 letters
        // of two bytes use 250 of them; the last byte stays free because half a letter would be
        // invalid UTF-8.
        QTest::newRow("long name of two-byte letters")
            << QString(QString(200, u'\u00fc') + u".png") << QString(QString(125, u'\u00fc') + u".png");
        // Thumb and skin tone take 4 bytes each, so a pair takes 8. Of the 251 bytes left after
        // ".txt", 31 pairs use 248, and the 3 that remain are too few for another character. In
        // UTF-16 each of these characters is a surrogate pair, which must not be split either.
        QTest::newRow("long name of emoji with skin tones")
            << QString(thumbsUp.repeated(40) + u".txt") << QString(thumbsUp.repeated(31) + u".txt");
        QTest::newRow("long name without extension") << QString(300, u'b') << QString(255, u'b');
        // The 300 letters after the dot cannot be kept as an extension, so the name is cut as a
        // whole: "a." and 253 letters make 255 bytes.
        QTest::newRow("long tail after a dot is no extension")
            << QString(u"a." + QString(300, u'c')) << QString(u"a." + QString(253, u'c'));
        // 251 and 4 bytes reach the limit exactly, so a name of 255 bytes must pass unchanged.
        QTest::newRow("255 bytes stay")
            << QString(QString(251, u'd') + u".txt") << QString(QString(251, u'd') + u".txt");
    }

    void safePathComponent()
    {
        QFETCH(QString, name);
        QFETCH(QString, component);
        // Qualified with the namespace because the slot of the same name hides the function inside
        // this class.
        const std::optional<QString> result = kelvo::safePathComponent(name);
        // "-" stands for a refused name, where the optional has to be empty; an empty string would
        // not be the same answer.
        if (component == u"-") {
            QVERIFY(!result);
        } else {
            QCOMPARE(result, component);
        }
        // The records keep the name as given and use the same reduction.
        TaskAttachment attachment(name, AssetKind::file);
        // The name is kept as received and reduced only on request: filename() and relativePath()
        // show the original, while diskFileName() gives the reduced form, or nothing for a refused
        // name.
        QCOMPARE(attachment.filename(), name);
        QCOMPARE(attachment.diskFileName(), result);
        Asset asset(name, AssetKind::image);
        QCOMPARE(asset.relativePath(), QStringLiteral("assets/") + name);
        QCOMPARE(asset.diskFileName(), result);
    }

    // Without a context: the to-many end follows the to-one end.
    void inversesKeptInStep()
    {
        // The relations return raw pointers, so the shared pointers in this test own the records
        // and decide when each one goes away.
        auto inbox = std::make_shared<TaskList>(QStringLiteral("A"), 0);
        auto work = std::make_shared<TaskList>(QStringLiteral("B"), 1);
        auto task = std::make_shared<TodoTask>(QStringLiteral("t"));
        task->setList(inbox.get());
        QCOMPARE(inbox->tasks(), QList<TodoTask *> { task.get() });
        // Assigning another list is enough to move a task: the setter takes it out of the old list
        // before the check, so no task is listed twice.
        task->setList(work.get());
        QVERIFY(inbox->tasks().isEmpty());
        QCOMPARE(work->tasks(), QList<TodoTask *> { task.get() });
        // A null pointer detaches the task, which itself lives on and is used again further down.
        task->setList(nullptr);
        QVERIFY(work->tasks().isEmpty());

        auto group = std::make_shared<ListGroup>(QStringLiteral("G"), 0);
        inbox->setGroup(group.get());
        work->setGroup(group.get());
        QCOMPARE(group->lists().size(), 2);

        auto step = std::make_shared<TaskStep>(QStringLiteral("s"), 0);
        auto attachment = std::make_shared<TaskAttachment>(QStringLiteral("f"), AssetKind::file);
        step->setTask(task.get());
        attachment->setTask(task.get());
        QCOMPARE(task->steps(), QList<TaskStep *> { step.get() });
        QCOMPARE(task->attachments(), QList<TaskAttachment *> { attachment.get() });

        auto parent = std::make_shared<Notebook>(QStringLiteral("P"));
        // The factory links the child to its parent while creating it, with the same effect on
        // children() as a call to setParent().
        auto child = Notebook::create(QStringLiteral("C"), parent.get());
        QCOMPARE(child->parent(), parent.get());
        QCOMPARE(parent->children(), QList<Notebook *> { child.get() });
        auto note = std::make_shared<Note>(QString(), QStringLiteral("n"));
        note->setNotebook(child.get());
        QCOMPARE(child->notes(), QList<Note *> { note.get() });
        auto asset = std::make_shared<Asset>(QStringLiteral("x.png"), AssetKind::image);
        asset->setNote(note.get());
        QCOMPARE(note->assets(), QList<Asset *> { asset.get() });
        // Only the link to the parent is cut; the child keeps its notes, which the checks below
        // still use.
        child->setParent(nullptr);
        QVERIFY(parent->children().isEmpty());

        // A record dropped outside a context leaves no pointer behind.
        step.reset();
        QVERIFY(task->steps().isEmpty());
        // The note sits in the middle of two relations, so its destruction has to clear both: the
        // notebook's list of notes and the asset's pointer to its note. The asset itself stays
        // alive.
        note.reset();
        QVERIFY(child->notes().isEmpty());
        QCOMPARE(asset->note(), nullptr);
        // Dropping the group does not drop its lists; each merely loses its pointer to the group.
        group.reset();
        QCOMPARE(inbox->group(), nullptr);
    }
    // The key table answers every look-up as a hash of the same keys would,
    // whatever the keys: in order from 1 as a store hands them out, with
    // gaps, far apart, negative, removed and given again.
    void keyTableAnswersAsAHash_data()
    {
        QTest::addColumn<qint64>("reservedUpTo");
        QTest::addColumn<qint64>("smallestKey");
        QTest::addColumn<qint64>("largestKey");
        QTest::addColumn<int>("removeEvery"); // 0: nothing is removed
        // Without removals, the later rounds overwrite keys that are already present.
        QTest::newRow("in order") << qint64(0) << qint64(1) << qint64(6000) << 0;
        QTest::newRow("in order, reserved") << qint64(6000) << qint64(1) << qint64(6000) << 7;
        // Space is reserved for 100 keys but 20000 follow, so the table has to go on answering
        // correctly beyond what was reserved. The far key 9000 lies inside this range and is given
        // again when the sequence reaches it.
        QTest::newRow("reserved short") << qint64(100) << qint64(1) << qint64(20000) << 5;
        // The range holds the single key 1, so nearly all keys are the far ones.
        QTest::newRow("far apart") << qint64(0) << qint64(1) << qint64(1) << 3;
        // The range crosses zero, so 0 and the keys below it have to work like ordinary keys.
        QTest::newRow("negative") << qint64(0) << qint64(-50) << qint64(50) << 4;
    }

    void keyTableAnswersAsAHash()
    {
        QFETCH(qint64, reservedUpTo);
        QFETCH(qint64, smallestKey);
        QFETCH(qint64, largestKey);
        QFETCH(int, removeEvery);
        // The table and the hash only hold raw pointers; this vector keeps the records alive until
        // both are gone. Sixteen records are enough, since several keys may share one.
        std::vector<std::shared_ptr<TaskStep>> steps;
        for (int i = 0; i < 16; ++i)
            steps.push_back(std::make_shared<TaskStep>(QString::number(i), i));
        // The fixed seed gives the same sequence on each run, so a failure can be repeated.
        QRandomGenerator random(58);
        RecordKeyTable table;
        table.reserve(reservedUpTo, qint64(1) << 20);
        QHash<qint64, Record *> hash;
        QList<qint64> keys;
        // An absent key has to give a null pointer, the same default the hash is asked for here.
        const auto check = [&](qint64 key) { return table.value(key) == hash.value(key, nullptr); };
        // Keys far beyond the others, among them ones the array reaches later,
        // before and after the keys in order.
        const QList<qint64> far { qint64(1) << 40, qint64(9000), std::numeric_limits<qint64>::max(),
            std::numeric_limits<qint64>::min(), largestKey + 5000 };
        // Added before and after the range, each far key comes up at least twice per round, so it
        // is also overwritten or removed after the table has grown.
        keys << far;
        for (qint64 key = smallestKey; key <= largestKey; ++key)
            keys.append(key);
        keys << far;
        // Three passes over the same keys: the first fills the table, the later ones meet keys
        // that are present or were removed before.
        for (int round = 0; round < 3; ++round) {
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const qint64 key = keys[i];
                Record *record = steps[std::size_t(random.bounded(16))].get();
                // Adding the round shifts which keys are removed. With 7, the key at index 0 is
                // removed in round 0 and inserted in rounds 1 and 2, while the key at index 6 is
                // inserted first and removed in round 1. Index 0 in round 0 also covers removing a
                // key that was never inserted.
                if (removeEvery != 0 && (i + round) % removeEvery == 0) {
                    table.remove(key);
                    hash.remove(key);
                } else {
                    table.insert(key, record);
                    hash.insert(key, record);
                }
                // Checked right after the change, so the message names the key whose own insertion
                // or removal went wrong.
                QVERIFY2(check(key), qPrintable(QString::number(key)));
            }
            // A second look at all keys after the round finds entries that a later insertion or
            // removal has disturbed.
            for (const qint64 key : std::as_const(keys))
                QVERIFY2(check(key), qPrintable(QString::number(key)));
            // Keys next to both ends of the range and one far outside it. They were never
            // inserted, except 0 where the range contains it, so the table must not report a
            // neighbour's record for them.
            for (const qint64 key : { qint64(0), smallestKey - 1, largestKey + 1, qint64(1) << 41 })
                QVERIFY2(check(key), qPrintable(QString::number(key)));
        }
    }
};

// The records need no window system, so the test runs with a QCoreApplication alone.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
