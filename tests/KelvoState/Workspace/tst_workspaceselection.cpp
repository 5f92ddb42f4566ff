/*
 * Checks the text form in which a workspace selection is stored, and how that text is read back.
 * Encoding depends on the selection alone, while decoding also asks a set of lookups whether the
 * list, note or file still exists and whether My Week is shown. Anything that fails to parse or no
 * longer exists gives nullopt. The lookups are faked with fixed ids and one path, so neither a
 * database nor a disk is needed.
 */
#include "KelvoState/Workspace/WorkspaceSelection.h"

#include <QTest>

using namespace kelvo;

namespace {

const QUuid listID = QUuid::fromString(u"0A1B2C3D-4E5F-4061-8273-849506A7B8C9");
const QUuid noteID = QUuid::fromString(u"1F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B");
// Differs from noteID in its first digit only. The note lookup does not accept it, which is how
// the Trash is modelled here.
const QUuid trashedNoteID = QUuid::fromString(u"2F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B");
// Colons in both folder and file name, plus a space, show that a path is not cut at the separator
// used by the stored form.
const QString filePath = QStringLiteral("/home/u/Notes/a:b/plan: v2.md");

// A world with one list, one live note, one note in the Trash and one file.
WorkspaceSelection::Lookups lookups(bool showsMyWeek)
{
    // The order is list, note, file, My Week. The first three have to be told apart by position,
    // as the two id lookups have the same signature.
    return {
        [](const QUuid &id) { return id == listID; },
        [](const QUuid &id) { return id == noteID; },
        [](const QString &path) { return path == filePath; },
        [showsMyWeek] { return showsMyWeek; },
    };
}

using Selection = WorkspaceSelection;

} // namespace

// Lets the optional be used as a test data column. The macro has to stand outside any namespace
// and before the first use of the type in QTest::addColumn or QFETCH.
Q_DECLARE_METATYPE(std::optional<WorkspaceSelection>)

class TestWorkspaceSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encoded_data()
    {
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QString>("stored");

        QTest::newRow("inbox") << Selection::tasks(TaskScope::inbox()) << "tasks:inbox";
        QTest::newRow("today") << Selection::tasks(TaskScope::today()) << "tasks:today";
        QTest::newRow("week") << Selection::tasks(TaskScope::week()) << "tasks:week";
        QTest::newRow("upcoming") << Selection::tasks(TaskScope::upcoming()) << "tasks:upcoming";
        QTest::newRow("important") << Selection::tasks(TaskScope::important()) << "tasks:important";
        QTest::newRow("list, upper-case id")
            << Selection::tasks(TaskScope::list(listID)) << "tasks:list:0A1B2C3D-4E5F-4061-8273-849506A7B8C9";
        // The tag is written unescaped and may hold the separator itself, so reading has to take
        // everything after "tasks:tag:" as one piece.
        QTest::newRow("tag as held") << Selection::tasks(TaskScope::tag("Work:x")) << "tasks:tag:Work:x";
        QTest::newRow("note") << Selection::note(noteID) << "note:1F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B";
        QTest::newRow("file with colons") << Selection::file(filePath) << u"file:" + filePath;
    }

    void encoded()
    {
        QFETCH(Selection, selection);
        QFETCH(QString, stored);
        // My Week is on for every row because "tasks:week" would otherwise read back as nothing.
        QCOMPARE(selection.encoded(), stored);
        // What is written reads back as itself (My Week switched on).
        QCOMPARE(Selection::decode(stored, lookups(true)), std::optional(selection));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("showsMyWeek");
        QTest::addColumn<std::optional<Selection>>("expected");

        const std::optional<Selection> none;
        const auto tasks = [](const TaskScope &scope) { return std::optional(Selection::tasks(scope)); };

        QTest::newRow("upcoming") << "tasks:upcoming" << false << tasks(TaskScope::upcoming());
        // This works in one direction only: the inbox is written as "tasks:inbox", so "tasks:all"
        // does not survive a read and a write.
        QTest::newRow("all reads as the inbox") << "tasks:all" << false << tasks(TaskScope::inbox());
        QTest::newRow("week while switched off") << "tasks:week" << false << none;
        QTest::newRow("week while switched on") << "tasks:week" << true << tasks(TaskScope::week());
        QTest::newRow("extra piece ignored") << "tasks:inbox:extra" << false << tasks(TaskScope::inbox());
        // Empty pieces are skipped before the scope is looked up, so this splits into "tasks" and
        // "today".
        QTest::newRow("empty piece dropped") << "tasks::today" << false << tasks(TaskScope::today());
        QTest::newRow("leading colon dropped")
            << ":tasks:important" << false << tasks(TaskScope::important());
        QTest::newRow("tag keeps its case") << "tasks:tag:Work" << false << tasks(TaskScope::tag("Work"));
        QTest::newRow("tag with colons") << "tasks:tag:a:b" << false << tasks(TaskScope::tag("a:b"));
        // Tags are an exception to the dropping of empty pieces: the text after "tasks:tag:" is
        // taken as it stands, which leaves ":x".
        QTest::newRow("tag after empty piece") << "tasks:tag::x" << false << tasks(TaskScope::tag(":x"));
        QTest::newRow("tag without a tag") << "tasks:tag:" << false << none;
        QTest::newRow("list without an id") << "tasks:list" << false << none;
        // Ids are compared as UUIDs and not as text, so either case finds the list, though only
        // upper case is written.
        QTest::newRow("list, lower-case id")
            << "tasks:list:0a1b2c3d-4e5f-4061-8273-849506a7b8c9" << false << tasks(TaskScope::list(listID));
        // A well-formed id, but its first digit is 9 instead of 0, so the list lookup rejects it.
        QTest::newRow("list that was deleted")
            << "tasks:list:9A1B2C3D-4E5F-4061-8273-849506A7B8C9" << false << none;
        // QUuid::fromString accepts braces, so decoding has to refuse this form by a check of its
        // own.
        QTest::newRow("list id in braces")
            << "tasks:list:{0A1B2C3D-4E5F-4061-8273-849506A7B8C9}" << false << none;
        QTest::newRow("unknown scope") << "tasks:later" << false << none;
        QTest::newRow("tasks alone") << "tasks" << false << none;
        QTest::newRow("capital T") << "Tasks:today" << false << none;
        QTest::newRow("note") << "note:1F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B" << false
                              << std::optional(Selection::note(noteID));
        QTest::newRow("note in the Trash") << "note:2F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B" << false << none;
        QTest::newRow("note id that is no UUID") << "note:not-a-uuid" << false << none;
        // Stricter than the scopes, where an extra piece is ignored: a note id must be the last
        // piece.
        QTest::newRow("note with an extra piece")
            << "note:1F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B:x" << false << none;
        QTest::newRow("notes instead of note")
            << "notes:1F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B" << false << none;
        // The path is everything after the first colon, so the later ones stay part of it.
        QTest::newRow("file path with colons")
            << u"file:" + filePath << false << std::optional(Selection::file(filePath));
        QTest::newRow("file that is gone") << "file:/home/u/Notes/gone.md" << false << none;
        QTest::newRow("file without a path") << "file:" << false << none;
        QTest::newRow("empty") << "" << false << none;
        // With the empty pieces dropped nothing is left, so it is treated like the empty text.
        QTest::newRow("colons only") << ":::" << false << none;
    }

    void decode()
    {
        QFETCH(QString, stored);
        QFETCH(bool, showsMyWeek);
        QFETCH(std::optional<Selection>, expected);
        QCOMPARE(Selection::decode(stored, lookups(showsMyWeek)), expected);
    }

    void equality()
    {
        // A default-constructed selection is Today, not an empty state.
        QCOMPARE(Selection(), Selection::tasks(TaskScope::today()));
        QVERIFY(Selection::tasks(TaskScope::inbox()) != Selection::tasks(TaskScope::today()));
        QVERIFY(Selection::note(noteID) != Selection::note(trashedNoteID));
        // The same visible name in two Unicode forms: one code point U+00E9 against "e" followed
        // by the combining accent U+0301. File systems may hand out either, so both must select
        // the same file.
        const Selection composed = Selection::file(u"/n/caf\u00e9.md"_qs);
        const Selection decomposed = Selection::file(u"/n/cafe\u0301.md"_qs);
        QCOMPARE(composed, decomposed);
        // Equal values must hash alike, or a QHash or QSet could hold the same file twice.
        QCOMPARE(qHash(composed), qHash(decomposed));
    }
};

// Needs no GUI application, as the test works on values and text only.
QTEST_GUILESS_MAIN(TestWorkspaceSelection)
#include "tst_workspaceselection.moc"
