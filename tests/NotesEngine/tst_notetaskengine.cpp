#include "NotesEngine/NoteTaskEngine.h"

#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"
#include "StoreFixture.h"

#include <QTest>
#include <QTimeZone>

using namespace kelvo;

namespace {

// Builds a task line in the form the engine writes: line(kA, "Call", true) gives "- [x] Call <!--
// kelvo:task:AAAAAAAA -->". The character in the checkbox sits at index 3, which the rows that
// swap in an "X" depend on.
QString line(const QString &marker, const QString &title, bool done = false)
{
    return (done ? u"- [x] " : u"- [ ] ") + title + u" <!-- kelvo:task:" + marker + u" -->";
}

const QString kA = QStringLiteral("AAAAAAAA");
const QString kB = QStringLiteral("BBBBBBBB");
// Tests plant this time as modifiedAt while the host's clock returns kNow, so the stamp shows
// whether the engine touched a record.
const QDateTime kEarlier = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

// The smallest holder of an open note: the document stores into the note,
// its saves can be made to fail, and what the engine reports is kept.
class NoteHost final : public NoteTaskEngine::Host
{
public:
    // Only a reference is kept, so the context must outlive the host; the tests declare the store
    // first for that reason.
    explicit NoteHost(ModelContext &context)
        : m_context(context)
    { }

    // The save callback holds the note by reference and the host by pointer, so both must live as
    // long as the document. Until this is called, openDocument() is null and openNoteID() is
    // empty, which is how a test gets a note that is not open.
    void open(Note &note)
    {
        m_noteID = note.id();
        m_document = std::make_unique<MarkdownDocument>(
            note.content(), QUrl(), [this, &note](const QString &text) -> std::optional<DocumentError> {
                // Returning before the note is touched keeps the old stored content, while the
                // document goes on holding the new text as unsaved.
                if (failSaves)
                    return DocumentError { DocumentError::Kind::WriteFailed, QStringLiteral("disk full") };
                note.setContent(text);
                // The document saves through the context directly, so its saves do not add to the
                // saves counter.
                if (const std::optional<StoreError> error = m_context.save())
                    return DocumentError { DocumentError::Kind::WriteFailed, error->message };
                return std::nullopt;
            });
    }

    MarkdownDocument *openDocument() const override { return m_document.get(); }
    std::optional<QUuid> openNoteID() const override { return m_noteID; }
    std::optional<QString> openFilePath() const override { return std::nullopt; }
    EditorController &editor() const override { return m_editor; }
    QDateTime now() const override { return kNow; }
    // The fixed value lets a test recognise a task the engine has made; it is what the "o" flag
    // looks for.
    qint64 nextTaskOrder() const override { return 100; }
    void saveRecords() override
    {
        // Counts the engine's requests to save records. A failing comparison here marks the test
        // as failed but returns only from this method.
        ++saves;
        QCOMPARE(m_context.save(), std::nullopt);
    }
    void reportDocumentSaveFailure(const QString &message) override { reports.append(message); }
    void reportTaskLineWriteFailure(const QString &path, const QString &message) override
    {
        reports.append(path + u": " + message);
    }
    std::optional<QString> linkedFolderRootOf(const QString &) const override { return std::nullopt; }

    bool failSaves = false;
    int saves = 0;
    QStringList reports;

private:
    ModelContext &m_context;
    std::unique_ptr<MarkdownDocument> m_document;
    std::optional<QUuid> m_noteID;
    // Mutable because editor() is const in the interface yet hands out a reference that can change
    // the editor.
    mutable EditorController m_editor;
};

} // namespace

class TestNoteTaskEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pass_data();
    void pass();
    void nothingOpenNothingChanges();
    void writeBackIntoTheOpenNote_data();
    void writeBackIntoTheOpenNote();
    void writeBackIntoAStoredNote();
    void markerLookup();

    void rewriteDone_data();
    void rewriteDone();
    void rewriteTitle_data();
    void rewriteTitle();
};

// The pass over the open note, from a note whose one line "Call" (marker A)
// has its task: each row edits the text and says what the tasks are then,
// as "title|flags" by marker (d done, t in the Trash, o order of a new task).
void TestNoteTaskEngine::pass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("stamped"); // the task of marker A

    const QString call = line(kA, QStringLiteral("Call"));
    QTest::newRow("in step: nothing saved") << call << QStringList { "AAAAAAAA|Call|" } << 0 << false;
    // The task is not removed from the store: it keeps its title and marker and gains a deletion
    // time.
    QTest::newRow("a gone line sends its task to the Trash")
        << QStringLiteral("deleted") << QStringList { "AAAAAAAA|Call|t" } << 1 << true;
    QTest::newRow("a retitled and ticked line")
        << line(kA, QStringLiteral("Call Anna"), true) << QStringList { "AAAAAAAA|Call Anna|d" } << 1 << true;
    // One pass makes the new task and saves once; the task already in step keeps its old stamp.
    QTest::newRow("a line without a task gets one")
        << (call + u'\n' + line(kB, QStringLiteral("Mail")))
        << QStringList { "AAAAAAAA|Call|", "BBBBBBBB|Mail|o" } << 1 << false;
    // Two lines with one marker would share a task, so the first keeps marker A and the copy gets
    // a new one. Saves is still 1, because storing the changed text goes through the document's
    // callback.
    QTest::newRow("a line copied within the note gets a marker of its own")
        << (call + u'\n' + call) << QStringList { "AAAAAAAA|Call|", "NEW|Call|o" } << 1 << false;
}

void TestNoteTaskEngine::pass()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(int, saves);
    QFETCH(bool, stamped);
    test::StoreFixture store;
    Note *note = store.insert<Note>(line(kA, QStringLiteral("Call")), QStringLiteral("Note"));
    TodoTask *task = store.insert<TodoTask>(QStringLiteral("Call"));
    task->setNoteMarkerID(kA);
    task->setNoteID(note->id());
    task->setModifiedAt(kEarlier);
    // Committing first leaves the context without changes, so what is pending after the pass can
    // only come from the pass.
    store.commit();
    NoteHost host(store.context());
    NoteTaskEngine engine(store.context(), host);
    host.open(*note);

    host.openDocument()->setText(text);
    engine.syncOpenNote();

    QStringList described;
    for (const TodoTask *each : store.context().fetch<TodoTask>()) {
        // A generated marker cannot be known beforehand, so any id other than the two constants is
        // written as "NEW".
        const QString marker = *each->noteMarkerID() == kA || *each->noteMarkerID() == kB
            ? *each->noteMarkerID()
            : QStringLiteral("NEW");
        QString flags;
        if (each->isCompleted())
            flags += u'd';
        if (each->deletedAt())
            flags += u't';
        if (each->manualOrder() == 100)
            flags += u'o';
        QCOMPARE(each->noteID(), std::optional(note->id()));
        described.append(marker + u'|' + each->title() + u'|' + flags);
    }
    // Sorting makes the comparison independent of the order in which the store returns tasks.
    described.sort();
    QCOMPARE(described, expected);
    QCOMPARE(host.saves, saves);
    // Whatever the pass changed must already be saved when it returns, whether it saved once or
    // not at all.
    QVERIFY(!store.context().hasChanges());
    QCOMPARE(task->modifiedAt(), stamped ? kNow : kEarlier);
    // A marker the pass gave a line anew is stored with the note at once.
    if (expected.join(u' ').contains(u"NEW")) {
        QVERIFY(!host.openDocument()->hasUnsavedChanges());
        QCOMPARE(note->content(), host.openDocument()->text());
        // Both lines must still scan as task lines after one of them was given its new marker.
        QCOMPARE(MarkdownTaskScanner::scan(note->content()).size(), 2);
    }
    QCOMPARE(host.reports, QStringList());
}

void TestNoteTaskEngine::nothingOpenNothingChanges()
{
    test::StoreFixture store;
    // The stored text does hold a task line, so a pass that read stored notes and not just the
    // open one would create a task here.
    store.insert<Note>(line(kA, QStringLiteral("Call")), QStringLiteral("Note"));
    store.commit();
    NoteHost host(store.context());
    NoteTaskEngine engine(store.context(), host);
    engine.syncOpenNote();
    QVERIFY(store.context().fetch<TodoTask>().isEmpty());
    QCOMPARE(host.saves, 0);
}

// A write-back into the open note goes into its live text and is saved at
// once; a failed save is reported and the command knows it failed.
void TestNoteTaskEngine::writeBackIntoTheOpenNote_data()
{
    QTest::addColumn<bool>("failSaves");
    QTest::newRow("saved") << false;
    QTest::newRow("the save fails") << true;
}

void TestNoteTaskEngine::writeBackIntoTheOpenNote()
{
    QFETCH(bool, failSaves);
    test::StoreFixture store;
    Note *note = store.insert<Note>(u"Intro\n" + line(kA, QStringLiteral("Call")), QStringLiteral("Note"));
    store.commit();
    NoteHost host(store.context());
    NoteTaskEngine engine(store.context(), host);
    host.open(*note);
    host.failSaves = failSaves;

    // The marker is passed in lower case although the line has it in upper case, so the match must
    // ignore case. The result follows the save, not the edit.
    QCOMPARE(engine.updateNoteTaskLine(kA.toLower(), note->id(), true), !failSaves);
    const QString ticked = u"Intro\n" + line(kA, QStringLiteral("Call"), true);
    // The tick stays in the live text even when the save fails; only the stored content, checked
    // below, then remains as it was.
    QCOMPARE(host.openDocument()->text(), ticked);
    QCOMPARE(host.openDocument()->hasUnsavedChanges(), failSaves);
    QCOMPARE(note->content(), failSaves ? u"Intro\n" + line(kA, QStringLiteral("Call")) : ticked);
    // The message arrives bare, so it came through reportDocumentSaveFailure; the other report
    // method would have put a path before it.
    QCOMPARE(host.reports, failSaves ? QStringList { QStringLiteral("disk full") } : QStringList());
}

// A note that is not open has its stored text rewritten, stamped and saved;
// an unchanged text is neither stamped nor saved.
void TestNoteTaskEngine::writeBackIntoAStoredNote()
{
    test::StoreFixture store;
    Note *note = store.insert<Note>(line(kA, QStringLiteral("Call")), QStringLiteral("Note"));
    note->setModifiedAt(kEarlier);
    // The task's title differs from the one in the line, so the first write-back has something to
    // change.
    TodoTask *task = store.insert<TodoTask>(QStringLiteral("Call Anna"));
    task->setNoteMarkerID(kA);
    task->setNoteID(note->id());
    store.commit();
    NoteHost host(store.context());
    NoteTaskEngine engine(store.context(), host);

    QVERIFY(engine.updateNoteTaskTitle(*task));
    QCOMPARE(note->content(), line(kA, QStringLiteral("Call Anna")));
    QCOMPARE(note->modifiedAt(), kNow);
    QCOMPARE(host.saves, 1);
    QVERIFY(!store.context().hasChanges());

    // Nothing to write counts as success: the title is in place already, and no line of the note
    // carries marker B. The counter therefore stays at 1.
    QVERIFY(engine.updateNoteTaskTitle(*task));
    QVERIFY(engine.updateNoteTaskLine(kB, note->id(), true));
    QCOMPARE(host.saves, 1);
}

void TestNoteTaskEngine::markerLookup()
{
    test::StoreFixture store;
    TodoTask *task = store.insert<TodoTask>(QStringLiteral("Call"));
    // The task is found without a commit, so the lookup has to see inserts that are still pending.
    task->setNoteMarkerID(kA);
    NoteHost host(store.context());
    NoteTaskEngine engine(store.context(), host);
    QCOMPARE(engine.taskWithMarker(kA.toLower(), true), task);
    task->setDeletedAt(kEarlier);
    // With true as second argument a task in the Trash is passed over; with false it is found. A
    // marker no task carries gives null either way.
    QCOMPARE(engine.taskWithMarker(kA, true), nullptr);
    QCOMPARE(engine.taskWithMarker(kA, false), task);
    QCOMPARE(engine.taskWithMarker(kB, false), nullptr);
}

void TestNoteTaskEngine::rewriteDone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("expected"); // "(none)": no line carries the marker
    const QString a = line(kA, QStringLiteral("Call"));
    const QString aDone = line(kA, QStringLiteral("Call"), true);
    const QString b = line(kB, QStringLiteral("Mail"));
    // The neighbouring heading and the line of marker B must come through untouched.
    QTest::newRow("ticks the line") << (u"# T\n" + a + u'\n' + b) << kA << true
                                    << (u"# T\n" + aDone + u'\n' + b);
    QTest::newRow("unticks it") << aDone << kA << false << a;
    QTest::newRow("an X comes back as a blank")
        << line(kA, QStringLiteral("Call")).replace(3, 1, u'X') << kA << false << a;
    // The rewrite does not stop at the first match, so copies of a line cannot end up in different
    // states.
    QTest::newRow("every line of the marker") << (a + u'\n' + a) << kA << true << (aDone + u'\n' + aDone);
    QTest::newRow("the line's id in lower case") << line(kA.toLower(), QStringLiteral("Call")) << kA << true
                                                 << line(kA.toLower(), QStringLiteral("Call"), true);
    // An unchanged text is still returned here, since a line carries the marker; only the lack of
    // such a line gives no value. The title rewrite below differs, giving no value for an
    // unchanged title too.
    QTest::newRow("already so: the text unchanged") << aDone << kA << true << aDone;
    QTest::newRow("a CRLF line keeps its break") << (a + u"\r\n" + b) << kA << true << (aDone + u"\r\n" + b);
    QTest::newRow("no line with the marker") << b << kA << true << QStringLiteral("(none)");
    // The id's letters stand here as an ordinary title, without the marker comment, so this is no
    // task line.
    QTest::newRow("a checklist line")
        << QStringLiteral("- [ ] AAAAAAAA") << kA << true << QStringLiteral("(none)");
    QTest::newRow("empty text") << QString() << kA << true << QStringLiteral("(none)");
}

void TestNoteTaskEngine::rewriteDone()
{
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(bool, done);
    QFETCH(QString, expected);
    QCOMPARE(
        NoteTaskEngine::rewriteTaskLineDone(text, marker, done).value_or(QStringLiteral("(none)")), expected);
}

void TestNoteTaskEngine::rewriteTitle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected"); // "(none)": no line changed
    const QString a = line(kA, QStringLiteral("Call"));
    QTest::newRow("retitles") << (u"x\n" + a + u"\ny") << QStringLiteral("Call Anna")
                              << (u"x\n" + line(kA, QStringLiteral("Call Anna")) + u"\ny");
    QTest::newRow("the same title") << a << QStringLiteral("Call") << QStringLiteral("(none)");
    // A rewritten line is built anew in the usual form, so the capital "X" comes back as "x" and
    // the task remains done.
    QTest::newRow("a done line stays done") << line(kA, QStringLiteral("Call"), true).replace(3, 1, u'X')
                                            << QStringLiteral("New") << line(kA, QStringLiteral("New"), true);
    QTest::newRow("the id as the line writes it")
        << line(kA.toLower(), QStringLiteral("Call")) << QStringLiteral("New")
        << line(kA.toLower(), QStringLiteral("New"));
    // A break left in the title would split the line and part the title from its marker.
    QTest::newRow("line breaks in the title")
        << a << QStringLiteral("one\ntwo") << line(kA, QStringLiteral("one two"));
    // A marker inside the title would give the line a second id, so it is taken out. The blanks on
    // both sides of it stay, hence two between "Call" and "now".
    QTest::newRow("marker text in the title") << a << QStringLiteral("Call <!-- kelvo:task:BBBBBBBB --> now")
                                              << line(kA, QStringLiteral("Call  now"));
    QTest::newRow("vertical tab and form feed in the title")
        << a << QStringLiteral("one\u000btwo\u000cthree") << line(kA, QStringLiteral("one two three"));
    // Removing just the innermost marker would leave "Call <!-- <!--  now", so the openers before
    // it have to go as well.
    QTest::newRow("nested marker openers in the title")
        << a << QStringLiteral("Call <!-- <!-- <!-- kelvo:task:BBBBBBBB --> now")
        << line(kA, QStringLiteral("Call  now"));
    // The title is trimmed before it is compared, so "Call  " equals the "Call" in the line and
    // nothing changes.
    QTest::newRow("blanks at the end") << a << QStringLiteral("Call  ") << QStringLiteral("(none)");
    QTest::newRow("a carriage return is kept")
        << (a + u"\r\nnext") << QStringLiteral("New") << (line(kA, QStringLiteral("New")) + u"\r\nnext");
    // Blanks after the marker are dropped by a rewrite, unlike the carriage return in the row
    // above, which belongs to the line break.
    QTest::newRow("blanks after the marker go")
        << (a + u"  ") << QStringLiteral("New") << line(kA, QStringLiteral("New"));
    QTest::newRow("no line with the marker")
        << line(kB, QStringLiteral("Call")) << QStringLiteral("New") << QStringLiteral("(none)");
}

void TestNoteTaskEngine::rewriteTitle()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    // Every row uses marker A. The "(none)" text stands for an empty result, so a row can tell it
    // from an empty string.
    QCOMPARE(
        NoteTaskEngine::rewriteTaskLineTitle(text, kA, title).value_or(QStringLiteral("(none)")), expected);
}

QTEST_MAIN(TestNoteTaskEngine)
#include "tst_notetaskengine.moc"
