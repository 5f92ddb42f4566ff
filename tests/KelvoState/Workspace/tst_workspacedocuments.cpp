#include "DocumentFixture.h"
#include "KelvoState/Workspace/OpenDocumentHooks.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/UuidString.h"

#include <QSignalSpy>

using namespace kelvo;
using kelvo::test::DocumentFixture;
using kelvo::test::readFile;
using kelvo::test::writeFile;

namespace {

const QString kMarker = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");

QString taskLine(const QString &title, const QString &marker = kMarker, bool done = false)
{
    return (done ? u"- [x] " : u"- [ ] ") + title + u" <!-- kelvo:task:" + marker + u" -->";
}

} // namespace

class TestWorkspaceDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void reopeningGivesTheSameDocument();
    void noteEmbedsResolveInTheAssetCache();
    void switchingStoresTheEdits_data();
    void switchingStoresTheEdits();
    void anUnchangedTextIsNotStamped();
    void aFileThatCannotBeOpenedKeepsTheSlot_data();
    void aFileThatCannotBeOpenedKeepsTheSlot();
    void aFailedSaveNeverKeepsTheNextDocumentOut();
    void aSaveNeverWritesOverAnOutsideChange();
    void aBackgroundSaveKeepsTheSameRules_data();
    void aBackgroundSaveKeepsTheSameRules();
    void bytesThatAreNotUtf8NeverTrapTheUser();
    void aLongFileIsReadInTheBackground_data();
    void aLongFileIsReadInTheBackground();
    void reloadReadsTheDiskAgain();
    void theOpenFileFollowsFileOperations();
    void unlinkingClosesTheFolder_sFile_data();
    void unlinkingClosesTheFolder_sFile();
    void aNoteIsSavedOnlyOnceTheStoreHasIt_data();
    void aNoteIsSavedOnlyOnceTheStoreHasIt();
    void theQuitListNamesEachThingFirst();
    void fileSavesWriteTheFileAndReportTheChange();
    void bytesThatAreNotUtf8AreReplacedOnlyWithAgreement();
    void saveAnywayWritesTheOpenFileOrSaysWhyNot_data();
    void saveAnywayWritesTheOpenFileOrSaysWhyNot();
    void aPendingPassRunsBeforeTheNoteIsLeft();
    void trashingTheOpenNoteKeepsItsEdits();
    void exportAsksForAFolderAndWritesTheLibrary();
    void aFailedExportIsReported();
    void legacyImport_data();
    void legacyImport();

private:
    std::unique_ptr<DocumentFixture> m_fixture;
};

void TestWorkspaceDocuments::init()
{
    m_fixture = std::make_unique<DocumentFixture>();
}

void TestWorkspaceDocuments::cleanup()
{
    m_fixture.reset();
}

void TestWorkspaceDocuments::reopeningGivesTheSameDocument()
{
    WorkspaceState &workspace = m_fixture->workspace();
    Note *note = m_fixture->note(QStringLiteral("text"));
    QSignalSpy saves(&m_fixture->context(), &ModelContext::didSave);

    MarkdownDocument *document = workspace.openNote(*note);
    QVERIFY(document);
    QCOMPARE(workspace.document(), document);
    QCOMPARE(workspace.openNoteID(), std::optional(note->id()));
    QCOMPARE(document->text(), QStringLiteral("text"));
    document->setText(QStringLiteral("edited"));

    QCOMPARE(workspace.openNote(*note), document);
    QVERIFY(document->hasUnsavedChanges());
    QCOMPARE(note->content(), QStringLiteral("text"));
    QCOMPARE(saves.count(), 0);

    const QString file = m_fixture->writeLinked(QStringLiteral("a.md"), "file");
    MarkdownDocument *fileDocument = workspace.openFile(file);
    QVERIFY(fileDocument);
    fileDocument->setText(QStringLiteral("unsaved"));
    QCOMPARE(workspace.openFile(file), fileDocument);
    QCOMPARE(readFile(file), QByteArray("file"));
}

void TestWorkspaceDocuments::noteEmbedsResolveInTheAssetCache()
{
    Note *note = m_fixture->note(QStringLiteral("![](assets/pic.png)"));
    auto asset
        = std::make_shared<Asset>(QStringLiteral("pic.png"), AssetKind::image, QByteArray("png bytes"));
    m_fixture->context().insert(asset);
    asset->setNote(note);
    m_fixture->commit();

    MarkdownDocument *document = m_fixture->workspace().openNote(*note);
    const QString folder = m_fixture->path(QStringLiteral("cache/")) + uuidString(note->id());
    QCOMPARE(document->assetBaseUrl(), QUrl::fromLocalFile(folder));
    const QUrl resolved = document->resolvedUrl(QStringLiteral("assets/pic.png"));
    QCOMPARE(readFile(resolved.toLocalFile()), QByteArray("png bytes"));

    // A cache that cannot be written leaves the note without an asset folder.
    Note *other = m_fixture->note(QStringLiteral("other"));
    QVERIFY(writeFile(m_fixture->path(QStringLiteral("blocked")), "x"));
    m_fixture->workspace().setNoteAssetCacheRoot(m_fixture->path(QStringLiteral("blocked")));
    MarkdownDocument *otherDocument = m_fixture->workspace().openNote(*other);
    QVERIFY(otherDocument);
    QVERIFY(otherDocument->assetBaseUrl().isEmpty());
}

void TestWorkspaceDocuments::switchingStoresTheEdits_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("toFile");
    QTest::newRow("note to note") << false << false;
    QTest::newRow("note to file") << false << true;
    QTest::newRow("file to note") << true << false;
    QTest::newRow("file to file") << true << true;
}

void TestWorkspaceDocuments::switchingStoresTheEdits()
{
    QFETCH(bool, fromFile);
    QFETCH(bool, toFile);
    WorkspaceState &workspace = m_fixture->workspace();
    Note *fromNote = m_fixture->note(QStringLiteral("from"), QStringLiteral("From"));
    Note *toNote = m_fixture->note(QStringLiteral("to"), QStringLiteral("To"));
    const QString fromPath = m_fixture->writeLinked(QStringLiteral("from.md"), "from");
    const QString toPath = m_fixture->writeLinked(QStringLiteral("sub/to.md"), "to");

    MarkdownDocument *outgoing = fromFile ? workspace.openFile(fromPath) : workspace.openNote(*fromNote);
    QVERIFY(outgoing);
    outgoing->setText(QStringLiteral("from, edited"));
    m_fixture->setNow(DocumentFixture::fixedNow().addSecs(60));

    MarkdownDocument *incoming = toFile ? workspace.openFile(toPath) : workspace.openNote(*toNote);
    QVERIFY(incoming);
    QCOMPARE(workspace.document(), incoming);
    QCOMPARE(incoming->text(), QStringLiteral("to"));
    QCOMPARE(workspace.openNoteID(), toFile ? std::nullopt : std::optional(toNote->id()));
    QCOMPARE(workspace.openFilePath(), toFile ? std::optional(toPath) : std::nullopt);
    if (fromFile) {
        QCOMPARE(readFile(fromPath), QByteArray("from, edited"));
    } else {
        QCOMPARE(fromNote->content(), QStringLiteral("from, edited"));
        QCOMPARE(fromNote->modifiedAt(), m_fixture->now());
        QCOMPARE(fromNote->title(), QStringLiteral("From"));
        QVERIFY(!m_fixture->context().hasChanges());
    }
    if (toFile)
        QCOMPARE(incoming->resolvedUrl(QStringLiteral("assets/x.png")).toLocalFile(),
            m_fixture->linkedFile(QStringLiteral("sub/assets/x.png")));
}

void TestWorkspaceDocuments::anUnchangedTextIsNotStamped()
{
    Note *note = m_fixture->note(QStringLiteral("same"));
    QSignalSpy saves(&m_fixture->context(), &ModelContext::didSave);
    MarkdownDocument *document = m_fixture->workspace().openNote(*note);
    document->setText(QStringLiteral("changed"));
    document->setText(QStringLiteral("same"));
    QVERIFY(!document->save());
    m_fixture->workspace().saveDocument();
    QCOMPARE(note->modifiedAt(), DocumentFixture::earlier());
    QCOMPARE(saves.count(), 0);
}

void TestWorkspaceDocuments::aFileThatCannotBeOpenedKeepsTheSlot_data()
{
    QTest::addColumn<QString>("name"); // in the linked folder; "/…" stands for a path outside it
    QTest::newRow("missing") << QStringLiteral("gone.md");
    QTest::newRow("a folder") << QStringLiteral("folder.md");
    QTest::newRow("outside every linked folder") << QStringLiteral("/outside.md");
    QTest::newRow("out through a link") << QStringLiteral("escape.md");
}

void TestWorkspaceDocuments::aFileThatCannotBeOpenedKeepsTheSlot()
{
    QFETCH(QString, name);
    WorkspaceState &workspace = m_fixture->workspace();
    QVERIFY(QDir().mkpath(m_fixture->linkedFile(QStringLiteral("folder.md"))));
    QVERIFY(writeFile(m_fixture->path(QStringLiteral("outside.md")), "outside"));
    QVERIFY(QFile::link(
        m_fixture->path(QStringLiteral("outside.md")), m_fixture->linkedFile(QStringLiteral("escape.md"))));
    const QString path = name.startsWith(u'/') ? m_fixture->path(name.mid(1)) : m_fixture->linkedFile(name);

    Note *note = m_fixture->note(QStringLiteral("note"));
    MarkdownDocument *document = workspace.openNote(*note);
    document->setText(QStringLiteral("note, edited"));
    QCOMPARE(workspace.openFile(path), nullptr);
    QCOMPARE(workspace.document(), document);
    QCOMPARE(workspace.openNoteID(), std::optional(note->id()));
    QCOMPARE(workspace.openFilePath(), std::nullopt);
    QCOMPARE(note->content(), QStringLiteral("note, edited"));
}

// Leaving a document, the menu's "Save" and quitting all store the edits or
// say that they could not; the outgoing document never keeps the next one
// from opening, and its edits are not lost for that.
void TestWorkspaceDocuments::aFailedSaveNeverKeepsTheNextDocumentOut()
{
    WorkspaceState &workspace = m_fixture->workspace();
    const QString file = m_fixture->writeLinked(QStringLiteral("a.md"), "text");
    Note *note = m_fixture->note(QStringLiteral("note"));
    MarkdownDocument *document = workspace.openFile(file);
    document->setText(QStringLiteral("text, edited"));
    // Another program changes the file: our edits are not written over it.
    QVERIFY(writeFile(file, "theirs"));

    // The menu's "Save" meets the question that change raises: no failure is
    // reported; the file is selected and its page asked to put the question.
    QSignalSpy asked(&workspace, &WorkspaceState::openFileQuestionRequested);
    workspace.saveDocument();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);
    QCOMPARE(workspace.openFileQuestion(), WorkspaceState::FileQuestion::changedOnDisk);
    QCOMPARE(workspace.selection(), WorkspaceSelection::file(file));
    QCOMPARE(readFile(file), QByteArray("theirs"));
    // (Answered on the page.) A store that the user did not ask for says
    // that it failed.
    workspace.setOpenFileQuestion(WorkspaceState::FileQuestion::none);
    QVERIFY(!workspace.storeOpenDocument());
    QVERIFY(workspace.lastErrorMessage());
    QVERIFY(workspace.lastErrorMessage()->startsWith(
        QStringLiteral("Your changes to “a.md” couldn't be saved.")));
    QCOMPARE(readFile(file), QByteArray("theirs"));

    // The file holds what the edits started from again: they are stored.
    QVERIFY(writeFile(file, "text"));
    QVERIFY(workspace.storeOpenDocument());
    QCOMPARE(readFile(file), QByteArray("text, edited"));

    // Leaving edits that cannot be stored opens the next document all the
    // same; the edits are kept aside with the question they raise, and come
    // back when the file is opened again. Quitting says what would be lost.
    document->setText(QStringLiteral("text, edited again"));
    QVERIFY(writeFile(file, "theirs"));
    workspace.setLastErrorMessage(std::nullopt);
    QVERIFY(workspace.openNote(*note));
    QCOMPARE(workspace.openNoteID(), std::optional(note->id()));
    QCOMPARE(workspace.openFilePath(), std::nullopt);
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);
    QCOMPARE(workspace.keptFilePaths(), QStringList { file });
    QCOMPARE(readFile(file), QByteArray("theirs"));
    QCOMPARE(workspace.storeEditsBeforeQuit(),
        QStringList { QStringLiteral("a.md — another program changed the file since Kelvo last read or saved it") });
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);

    QCOMPARE(workspace.openFile(file), document);
    QCOMPARE(document->text(), QStringLiteral("text, edited again"));
    QCOMPARE(workspace.openFileQuestion(), WorkspaceState::FileQuestion::changedOnDisk);
    QVERIFY(workspace.keptFilePaths().isEmpty());
    QCOMPARE(readFile(file), QByteArray("theirs"));
}

// A save replaces the file only while it holds what the document was read
// from or last saved; "Keep My Version" writes over whatever is there.
void TestWorkspaceDocuments::aSaveNeverWritesOverAnOutsideChange()
{
    WorkspaceState &workspace = m_fixture->workspace();
    const QString file = m_fixture->writeLinked(QStringLiteral("a.md"), "one\n");
    MarkdownDocument *document = workspace.openFile(file);
    document->setText(QStringLiteral("mine\n"));
    QVERIFY(writeFile(file, "theirs\n"));
    const std::optional<DocumentError> refused = document->save();
    QVERIFY(refused);
    QCOMPARE(refused->kind, DocumentError::Kind::ChangedOnDisk);
    QCOMPARE(readFile(file), QByteArray("theirs\n"));
    QVERIFY(document->hasUnsavedChanges());

    // The other program wrote what the document holds: nothing to lose.
    QVERIFY(writeFile(file, "mine\n"));
    QVERIFY(!document->save());
    // What was saved is what the next save expects.
    document->setText(QStringLiteral("mine, more\n"));
    QVERIFY(!document->save());
    QCOMPARE(readFile(file), QByteArray("mine, more\n"));

    QVERIFY(writeFile(file, "theirs again\n"));
    document->setText(QStringLiteral("mine, kept\n"));
    QVERIFY(document->save());
    QVERIFY(workspace.keepOpenFileVersion());
    QCOMPARE(readFile(file), QByteArray("mine, kept\n"));
    QVERIFY(!document->hasUnsavedChanges());
    document->setText(QStringLiteral("mine, after\n"));
    QVERIFY(!document->save());
    QCOMPARE(readFile(file), QByteArray("mine, after\n"));

    // A reload starts from what the disk holds then.
    QVERIFY(writeFile(file, "theirs, reloaded\n"));
    document = workspace.reloadOpenFile();
    document->setText(QStringLiteral("mine, on theirs\n"));
    QVERIFY(!document->save());
    QCOMPARE(readFile(file), QByteArray("mine, on theirs\n"));
}

void TestWorkspaceDocuments::aBackgroundSaveKeepsTheSameRules_data()
{
    using Question = WorkspaceState::FileQuestion;
    QTest::addColumn<QString>("meanwhile"); // what another program does while the save is under way
    QTest::addColumn<bool>("leave"); // another document opens before the save is done
    QTest::addColumn<std::optional<DocumentError::Kind>>("refused");
    QTest::addColumn<Question>("question"); // kept with the edits when left
    for (const bool leave : { false, true }) {
        const char *when = leave ? ", left meanwhile" : "";
        QTest::addRow("nothing%s", when)
            << QString() << leave << std::optional<DocumentError::Kind>() << Question::none;
        QTest::addRow("writes the file%s", when)
            << QStringLiteral("write") << leave << std::optional(DocumentError::Kind::ChangedOnDisk)
            << Question::changedOnDisk;
        QTest::addRow("writes what the save writes%s", when)
            << QStringLiteral("same") << leave << std::optional<DocumentError::Kind>() << Question::none;
        QTest::addRow("deletes the file%s", when)
            << QStringLiteral("delete") << leave << std::optional(DocumentError::Kind::FileMissing)
            << Question::fileGone;
        QTest::addRow("renames the file%s", when)
            << QStringLiteral("rename") << leave << std::optional(DocumentError::Kind::FileMissing)
            << Question::fileGone;
        QTest::addRow("puts a folder in its place%s", when)
            << QStringLiteral("folder") << leave << std::optional(DocumentError::Kind::WriteFailed)
            << Question::none;
    }
}

// The editor's delayed save of a linked file writes it on another thread,
// from a snapshot taken a slice at a time: another program that changes,
// removes or replaces the file while the save is under way (here before the
// snapshot is whole, so before anything is written) keeps what it did, the
// file is never created again at a path that is gone, and the document stays
// unsaved; a save that went through is what the next one expects to find.
// Another document that opens meanwhile finds the save done as a save at
// once would be: edits it could not write are kept aside with the question
// they raise, and a failed write is reported once.
void TestWorkspaceDocuments::aBackgroundSaveKeepsTheSameRules()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, leave);
    QFETCH(std::optional<DocumentError::Kind>, refused);
    QFETCH(WorkspaceState::FileQuestion, question);
    WorkspaceState &workspace = m_fixture->workspace();
    QSignalSpy dataChanges(&workspace, &WorkspaceState::dataChanged);
    QByteArray original;
    while (original.size() < 2 * 1024 * 1024)
        original += "A line of the file as another program wrote it.\n";
    const QString file = m_fixture->writeLinked(QStringLiteral("long.md"), original);
    MarkdownDocument *document = workspace.openFile(file);
    QVERIFY(document);
    QVERIFY(document->applyEditorEdit({ 0, 0 }, QStringLiteral("Mine: ")));
    const QByteArray mine = document->text().toUtf8();

    std::optional<std::optional<DocumentError>> outcome;
    document->saveInBackground([&](const std::optional<DocumentError> &error) { outcome = error; });
    QVERIFY(document->isSavingInBackground());
    const QString moved = m_fixture->linkedFile(QStringLiteral("moved.md"));
    if (meanwhile == u"write") {
        QVERIFY(writeFile(file, "theirs\n"));
    } else if (meanwhile == u"same") {
        QVERIFY(writeFile(file, mine));
    } else if (meanwhile == u"delete") {
        QVERIFY(QFile::remove(file));
    } else if (meanwhile == u"rename") {
        QVERIFY(QFile::rename(file, moved));
    } else if (meanwhile == u"folder") {
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    }
    if (leave) {
        QVERIFY(workspace.openNote(*m_fixture->note(QStringLiteral("next"))));
        // Leaving told what became of the edits; the save's asker hears no
        // more of it, and a document kept aside is saving nothing.
        QVERIFY(!outcome);
        QCOMPARE(workspace.keptFilePaths(), refused ? QStringList { file } : QStringList());
        if (refused)
            QVERIFY(!document->isSavingInBackground());
        QCOMPARE(workspace.lastErrorMessage().has_value(), refused == DocumentError::Kind::WriteFailed);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QCOMPARE(outcome->has_value() ? std::optional((*outcome)->kind) : std::nullopt, refused);
        QCOMPARE(document->hasUnsavedChanges(), refused.has_value());
        QCOMPARE(dataChanges.size(), refused ? 0 : 1);
    }
    if (meanwhile == u"write")
        QCOMPARE(readFile(file), QByteArray("theirs\n"));
    else if (meanwhile == u"delete")
        QVERIFY(!QFileInfo::exists(file));
    else if (meanwhile == u"rename")
        QVERIFY(!QFileInfo::exists(file) && readFile(moved) == original);
    else if (meanwhile == u"folder")
        QVERIFY(QFileInfo(file).isDir());
    else
        QCOMPARE(readFile(file), mine);
    // No file of the save's own is left beside it.
    QCOMPARE(QDir(m_fixture->root()).entryList(QDir::Files | QDir::Hidden),
        meanwhile == u"rename"                                 ? QStringList { QStringLiteral("moved.md") }
            : meanwhile == u"delete" || meanwhile == u"folder" ? QStringList()
                                                               : QStringList { QStringLiteral("long.md") });
    if (leave && refused) {
        // Back on the file: the same document, its edits and its question.
        QCOMPARE(workspace.openFile(file), document);
        QCOMPARE(document->text().toUtf8(), mine);
        QVERIFY(document->hasUnsavedChanges());
        QCOMPARE(workspace.openFileQuestion(), question);
    }
    if (refused || leave)
        return;
    // What the save wrote is what the next save expects to find.
    QVERIFY(document->applyEditorEdit({ 0, 0 }, QStringLiteral("Again ")));
    QVERIFY(!document->save());
    QCOMPARE(readFile(file), document->text().toUtf8());
}

// A file with bytes that are not UTF-8: opening it and leaving it without
// edits, or with edits the user chose not to save, writes nothing, reports
// nothing and never keeps another document or quitting out.
void TestWorkspaceDocuments::bytesThatAreNotUtf8NeverTrapTheUser()
{
    WorkspaceState &workspace = m_fixture->workspace();
    const QByteArray latin1("caf\xE9 au lait\n");
    const QString file = m_fixture->writeLinked(QStringLiteral("latin1.md"), latin1);
    const QString other = m_fixture->writeLinked(QStringLiteral("b.md"), "b");
    Note *note = m_fixture->note(QStringLiteral("note"));

    QVERIFY(workspace.openFile(file));
    QVERIFY(workspace.openFile(other));
    QCOMPARE(workspace.openFilePath(), std::optional(other));
    QVERIFY(workspace.openFile(file));
    QVERIFY(workspace.openNote(*note));
    QCOMPARE(workspace.openNoteID(), std::optional(note->id()));
    QVERIFY(workspace.openFile(file));
    workspace.saveDocument();
    QVERIFY(workspace.storeOpenDocument());
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);

    // Edits that wait for the user's consent are kept aside with that
    // question when another file opens, never dropped.
    MarkdownDocument *edited = workspace.document();
    edited->setText(QStringLiteral("caf\uFFFD au lait, edited\n"));
    QVERIFY(workspace.openFile(other));
    QCOMPARE(workspace.openFilePath(), std::optional(other));
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);
    QCOMPARE(readFile(file), latin1);
    QCOMPARE(workspace.keptFilePaths(), QStringList { file });
    QCOMPARE(workspace.openFile(file), edited);
    QCOMPARE(edited->text(), QStringLiteral("caf\uFFFD au lait, edited\n"));
    QCOMPARE(workspace.openFileQuestion(), WorkspaceState::FileQuestion::storedTextChange);
}

void TestWorkspaceDocuments::aLongFileIsReadInTheBackground_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << QString();
    QTest::newRow("another file opens") << QStringLiteral("file");
    QTest::newRow("the file open before opens again") << QStringLiteral("before");
    QTest::newRow("a note opens") << QStringLiteral("note");
    QTest::newRow("the page goes") << QStringLiteral("page gone");
    QTest::newRow("the page asks again") << QStringLiteral("again");
    QTest::newRow("the read fails") << QStringLiteral("fails");
}

// A long file opens once read and decoded on another thread, with what its
// bytes say (not UTF-8 here, so its first edit asks). The document open
// before is saved at once and stays open until the file is in, so that a
// read that fails leaves it open. A note or file asked for meanwhile (that
// one included) stays open and the read is dropped; so it is when the page
// that asked for it goes. The same page asking again gets the document that
// opened meanwhile.
void TestWorkspaceDocuments::aLongFileIsReadInTheBackground()
{
    QFETCH(QString, meanwhile);
    WorkspaceState &workspace = m_fixture->workspace();
    QByteArray bytes = "# Caf\xE9\r\n";
    while (bytes.size() <= WorkspaceState::kBackgroundReadBytes)
        bytes += "A line of a long file, as people keep them.\r\n";
    QString path = m_fixture->writeLinked(QStringLiteral("long.md"), bytes);
    if (meanwhile == u"fails") {
        // In the folder, but leading out of it: refused when it is read.
        const QString outside = m_fixture->path(QStringLiteral("outside.md"));
        QVERIFY(QFile::rename(path, outside));
        QVERIFY(QFile::link(outside, path));
    }
    const QString other = m_fixture->writeLinked(QStringLiteral("b.md"), "b");
    const QString third = m_fixture->writeLinked(QStringLiteral("c.md"), "c");
    Note *note = m_fixture->note(QStringLiteral("note"));
    MarkdownDocument *before = workspace.openFile(other);
    QVERIFY(before);
    before->setText(QStringLiteral("b, edited"));

    auto page = std::make_unique<QObject>();
    int calls = 0;
    MarkdownDocument *opened = nullptr;
    const auto ask = [&] {
        workspace.openFileSoon(path, page.get(), [&](MarkdownDocument *document) {
            ++calls;
            opened = document;
        });
    };
    ask();
    QCOMPARE(calls, 0);
    QCOMPARE(readFile(other), QByteArray("b, edited"));
    QCOMPARE(workspace.document(), before);
    QCOMPARE(workspace.openFilePath(), std::optional(other));

    if (meanwhile == u"file")
        QVERIFY(workspace.openFile(third));
    else if (meanwhile == u"before")
        QCOMPARE(workspace.openFile(other), before);
    else if (meanwhile == u"note")
        QVERIFY(workspace.openNote(*note));
    else if (meanwhile == u"page gone")
        page.reset();
    else if (meanwhile == u"again")
        ask();
    // The read comes back.
    foregroundThreads().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    if (meanwhile.isEmpty() || meanwhile == u"again") {
        QTRY_COMPARE(calls, meanwhile.isEmpty() ? 1 : 2);
        QVERIFY(opened);
        QCOMPARE(opened, workspace.document());
        QCOMPARE(workspace.openFilePath(), std::optional(path));
        QCOMPARE(opened->text().size(), bytes.size());
        QVERIFY(opened->text().startsWith(QStringLiteral("# Caf\uFFFD\r\nA line")));
        QCOMPARE(opened->pendingStoredTextChange(), MarkdownDocument::StoredTextChange::ReplacesInvalidBytes);
        QVERIFY(workspace.openFileStoredContent().sameBytes(CoordinatedFile::Content::of(bytes)));
        QVERIFY(!workspace.openFileStoredContent().validUtf8);
        return;
    }
    QCOMPARE(calls, meanwhile == u"page gone" ? 0 : 1);
    QCOMPARE(opened, nullptr);
    if (meanwhile == u"file") {
        QCOMPARE(workspace.openFilePath(), std::optional(third));
    } else if (meanwhile == u"note") {
        QCOMPARE(workspace.openNoteID(), std::optional(note->id()));
    } else {
        QCOMPARE(workspace.document(), before);
        QCOMPARE(workspace.openFilePath(), std::optional(other));
        QCOMPARE(before->text(), QStringLiteral("b, edited"));
    }
    if (meanwhile == u"fails") {
        QVERIFY(workspace.openFileError());
        QCOMPARE(workspace.openFileError()->kind, FileError::Kind::outsideFolder);
    }
}

void TestWorkspaceDocuments::reloadReadsTheDiskAgain()
{
    WorkspaceState &workspace = m_fixture->workspace();
    QCOMPARE(workspace.reloadOpenFile(), nullptr);
    Note *note = m_fixture->note(QStringLiteral("note"));
    workspace.openNote(*note);
    QCOMPARE(workspace.reloadOpenFile(), nullptr);
    QCOMPARE(workspace.openNoteID(), std::optional(note->id()));

    const QString file = m_fixture->writeLinked(QStringLiteral("a.md"), "disk");
    workspace.openFile(file)->setText(QStringLiteral("edits"));
    QVERIFY(writeFile(file, "disk, changed"));
    MarkdownDocument *reloaded = workspace.reloadOpenFile();
    QVERIFY(reloaded);
    QCOMPARE(reloaded->text(), QStringLiteral("disk, changed"));
    QVERIFY(!reloaded->hasUnsavedChanges());
    QCOMPARE(readFile(file), QByteArray("disk, changed"));

    QVERIFY(QFile::remove(file));
    QCOMPARE(workspace.reloadOpenFile(), nullptr);
    QCOMPARE(workspace.document(), nullptr);
    QCOMPARE(workspace.openFilePath(), std::nullopt);
}

// The linked folders' file operations store the open file's edits before a
// move or the Trash, and the document follows the file (or leaves with it).
void TestWorkspaceDocuments::theOpenFileFollowsFileOperations()
{
    WorkspaceState &workspace = m_fixture->workspace();
    OpenDocumentHooks hooks(workspace);
    const QString folder = m_fixture->linkedFile(QStringLiteral("sub"));
    const QString file = m_fixture->writeLinked(QStringLiteral("sub/a.md"), "text");
    const QString other = m_fixture->writeLinked(QStringLiteral("b.md"), "other");

    // Nothing open, or another file: nothing to do, and nothing is written.
    QVERIFY(hooks.saveOpenFile(folder));
    workspace.openFile(other)->setText(QStringLiteral("other, edited"));
    QVERIFY(hooks.saveOpenFile(folder));
    hooks.itemTrashed(folder);
    QCOMPARE(workspace.openFilePath(), std::optional(other));
    QCOMPARE(readFile(other), QByteArray("other"));

    workspace.openFile(file)->setText(QStringLiteral("text, edited"));
    QVERIFY(hooks.saveOpenFile(folder));
    QCOMPARE(readFile(file), QByteArray("text, edited"));

    // The folder moves (the file operations move it on disk); the file's
    // page follows it.
    workspace.setSelection(WorkspaceSelection::file(file));
    const QString moved = m_fixture->linkedFile(QStringLiteral("moved"));
    QVERIFY(QDir().rename(folder, moved));
    hooks.itemMoved(folder, moved);
    QCOMPARE(workspace.openFilePath(), std::optional(moved + u"/a.md"));
    QCOMPARE(workspace.selection(), WorkspaceSelection::file(moved + u"/a.md"));
    workspace.document()->setText(QStringLiteral("edited again"));
    QVERIFY(!workspace.document()->save());
    QCOMPARE(readFile(moved + u"/a.md"), QByteArray("edited again"));
    QVERIFY(!QFileInfo::exists(file));

    // Edits that cannot be stored stop the operation.
    workspace.document()->setText(QStringLiteral("unsaved"));
    QVERIFY(writeFile(moved + u"/a.md", "caf\xE9"));
    QVERIFY(!hooks.saveOpenFile(moved));
    QVERIFY(workspace.lastErrorMessage());

    hooks.itemTrashed(moved + u"/a.md");
    QCOMPARE(workspace.document(), nullptr);
    QCOMPARE(workspace.openFilePath(), std::nullopt);
    QCOMPARE(readFile(moved + u"/a.md"), QByteArray("caf\xE9"));
}

void TestWorkspaceDocuments::unlinkingClosesTheFolder_sFile_data()
{
    QTest::addColumn<QString>("open"); // what is open when the folder goes
    QTest::addColumn<bool>("selected"); // the file's page is shown

    QTest::newRow("an edited file of the folder, shown") << "edited" << true;
    QTest::newRow("an edited file of the folder, behind a task list") << "edited" << false;
    QTest::newRow("a file another program changed since") << "changed" << true;
    QTest::newRow("a file of another folder") << "other folder" << true;
    QTest::newRow("a note") << "note" << false;
}

// Before a linked folder is unlinked, its open file closes as when another
// document opens: its edits are written, or kept aside with the question
// they raise when they cannot be; no later save writes into the folder. A
// page that shows a file of the folder gives way to My Day. Another
// folder's file and a note are left alone.
void TestWorkspaceDocuments::unlinkingClosesTheFolder_sFile()
{
    QFETCH(QString, open);
    QFETCH(bool, selected);
    WorkspaceState &workspace = m_fixture->workspace();
    OpenDocumentHooks hooks(workspace);
    const QString file = m_fixture->writeLinked(QStringLiteral("sub/a.md"), "text");
    // A folder outside the one that goes, though its name begins alike.
    const QString besideRoot = m_fixture->root() + u"-2";
    QVERIFY(QDir().mkpath(besideRoot));
    const QString beside = besideRoot + u"/b.md";
    QVERIFY(writeFile(beside, "beside"));
    m_fixture->insert<LinkedFolderRef>(QStringLiteral("Beside"), SecurityBookmark::make(besideRoot).value());
    m_fixture->commit();
    Note *note = m_fixture->note(QStringLiteral("note"));

    MarkdownDocument *document = nullptr;
    QString shown = file;
    if (open == u"note") {
        document = workspace.openNote(*note);
    } else {
        shown = open == u"other folder" ? beside : file;
        document = workspace.openFile(shown);
    }
    QVERIFY(document);
    document->setText(QStringLiteral("edited"));
    if (open == u"changed")
        QVERIFY(writeFile(file, "theirs"));
    workspace.setSelection(selected ? WorkspaceSelection::file(shown) : WorkspaceSelection::tasks(TaskScope::inbox()));

    hooks.folderUnlinking(m_fixture->root());

    if (open == u"other folder" || open == u"note") {
        QCOMPARE(workspace.document(), document);
        QCOMPARE(workspace.selection(),
            selected ? WorkspaceSelection::file(shown) : WorkspaceSelection::tasks(TaskScope::inbox()));
        QVERIFY(document->hasUnsavedChanges());
        QCOMPARE(readFile(file), QByteArray("text"));
        return;
    }
    QCOMPARE(workspace.document(), nullptr);
    QCOMPARE(workspace.openFilePath(), std::nullopt);
    QCOMPARE(workspace.selection(),
        selected ? WorkspaceSelection::tasks(TaskScope::today()) : WorkspaceSelection::tasks(TaskScope::inbox()));
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);
    if (open == u"edited") {
        QCOMPARE(readFile(file), QByteArray("edited"));
        QVERIFY(workspace.keptFilePaths().isEmpty());
    } else {
        QCOMPARE(readFile(file), QByteArray("theirs"));
        QCOMPARE(workspace.keptFilePaths(), QStringList { file });
        // Named when the program ends.
        QCOMPARE(workspace.storeEditsBeforeQuit(),
            QStringList { QStringLiteral("a.md — another program changed the file since Kelvo last read or "
                                         "saved it") });
    }
}

void TestWorkspaceDocuments::aNoteIsSavedOnlyOnceTheStoreHasIt_data()
{
    QTest::addColumn<QString>("route"); // how the edits are to be stored

    QTest::newRow("the editor's save") << "save";
    QTest::newRow("the menu's Save") << "menu";
    QTest::newRow("another document opens") << "leave";
    QTest::newRow("quitting") << "quit";
}

// The disk is full when a note's edits are to be stored: the store keeps
// the text and tries again, the failure is told once (the store's own
// message, which goes when a later try stores it), and the document stays
// unsaved until the store has the text, so that quitting names it.
void TestWorkspaceDocuments::aNoteIsSavedOnlyOnceTheStoreHasIt()
{
    QFETCH(QString, route);
    WorkspaceState &workspace = m_fixture->workspace();
    const QString other = m_fixture->writeLinked(QStringLiteral("b.md"), "b");
    Note *note = m_fixture->note(QStringLiteral("text"), QStringLiteral("Meeting"));
    MarkdownDocument *document = workspace.openNote(*note);
    // Long enough to need room the full disk does not have.
    const QString typed = QStringLiteral("typed\n") + QString(256 * 1024, u'x');
    document->setText(typed);
    m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::diskFull);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("(Workspace save|Save before quitting) failed: .+")));
    const std::optional<QString> storeFailure(QStringLiteral("Some changes couldn't be saved. Please try again."));

    if (route == u"save") {
        QVERIFY(document->save());
        QVERIFY(document->hasUnsavedChanges());
        QCOMPARE(workspace.lastErrorMessage(), storeFailure);
    } else if (route == u"menu") {
        workspace.saveDocument();
        QVERIFY(document->hasUnsavedChanges());
        QCOMPARE(workspace.lastErrorMessage(), storeFailure);
    } else if (route == u"leave") {
        QVERIFY(workspace.openFile(other));
        QCOMPARE(workspace.openFilePath(), std::optional(other));
        QCOMPARE(workspace.lastErrorMessage(), storeFailure);
    } else {
        QCOMPARE(workspace.storeEditsBeforeQuit(), QStringList { QStringLiteral("Note “Meeting” — the disk is full") });
    }
    QCOMPARE(note->content(), typed);
    QVERIFY(m_fixture->context().hasUnsavedChanges(*note));

    // Room again: the store's next try (its autosave) takes the text, and
    // the failure's message goes.
    m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
    QVERIFY(!m_fixture->context().save());
    QVERIFY(!m_fixture->context().hasUnsavedChanges(*note));
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);
    if (route != u"leave") {
        QVERIFY(!document->save());
        QVERIFY(!document->hasUnsavedChanges());
        QVERIFY(workspace.storeEditsBeforeQuit().isEmpty());
    }
}

// What the quit question lists: a line for each file whose edits could not
// be written and for each thing the store refused, its name first and then
// why, with no path in it (a path only breaks across the alert's lines);
// the store's things at most eight, then how many more; a long title cut.
void TestWorkspaceDocuments::theQuitListNamesEachThingFirst()
{
    WorkspaceState &workspace = m_fixture->workspace();
    const QString changed = m_fixture->writeLinked(QStringLiteral("notes/Changed.md"), "changed");
    const QString gone = m_fixture->writeLinked(QStringLiteral("notes/Gone.md"), "gone");
    const QString latin = m_fixture->writeLinked(QStringLiteral("notes/Latin.md"), "caf\xE9");
    TodoTask *call = m_fixture->task(QStringLiteral("Call Bob"), QString(), std::nullopt);
    TaskList *list = m_fixture->insert<TaskList>(QStringLiteral("Home"), 0);
    m_fixture->commit();

    workspace.openFile(changed)->setText(QStringLiteral("mine"));
    QVERIFY(writeFile(changed, "theirs"));
    workspace.openFile(gone)->setText(QStringLiteral("mine"));
    QVERIFY(QFile::remove(gone));
    workspace.openFile(latin)->setText(QStringLiteral("caf\uFFFD, mine"));
    QCOMPARE(workspace.keptFilePaths(), (QStringList { changed, gone }));

    m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
    m_fixture->insert<TodoTask>(QStringLiteral("Buy milk, bread and the good coffee from the shop on the corner"));
    auto step = std::make_shared<TaskStep>(QStringLiteral("Ask about Friday"), 0);
    m_fixture->context().insert(step);
    step->setTask(call);
    list->setName(QStringLiteral("Errands"));
    for (int i = 1; i <= 8; ++i)
        m_fixture->insert<TodoTask>(QStringLiteral("Task %1").arg(i));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Save before quitting failed: .+")));

    const QStringList lines = workspace.storeEditsBeforeQuit();
    const QStringList expected {
        QStringLiteral("Latin.md — saving it would replace its characters that are not UTF-8"),
        QStringLiteral("Changed.md — another program changed the file since Kelvo last read or saved it"),
        QStringLiteral("Gone.md — another program moved, renamed or deleted the file"),
        QStringLiteral("Task “Buy milk, bread and the good coffee fro…” — the data store refuses changes"),
        QStringLiteral("Task “Call Bob” — the data store refuses changes"),
        QStringLiteral("Task “Task 1” — the data store refuses changes"),
        QStringLiteral("Task “Task 2” — the data store refuses changes"),
        QStringLiteral("Task “Task 3” — the data store refuses changes"),
        QStringLiteral("Task “Task 4” — the data store refuses changes"),
        QStringLiteral("Task “Task 5” — the data store refuses changes"),
        QStringLiteral("Task “Task 6” — the data store refuses changes"),
        QStringLiteral("3 other changes — the data store refuses changes"),
    };
    QCOMPARE(lines, expected);
    for (const QString &line : lines)
        QVERIFY2(!line.contains(m_fixture->root()), qPrintable(line));
}

void TestWorkspaceDocuments::fileSavesWriteTheFileAndReportTheChange()
{
    WorkspaceState &workspace = m_fixture->workspace();
    QSignalSpy dataChanges(&workspace, &WorkspaceState::dataChanged);
    const QString file = m_fixture->writeLinked(QStringLiteral("a.md"), "one\r\ntwo\r\n");
    MarkdownDocument *document = workspace.openFile(file);
    document->setEditorText(QStringLiteral("one\ntwo\nthree\n"));
    QVERIFY(!document->save());
    QCOMPARE(readFile(file), QByteArray("one\r\ntwo\r\nthree\r\n"));
    QCOMPARE(dataChanges.size(), 1);
    QVERIFY(!m_fixture->context().hasChanges());
}

void TestWorkspaceDocuments::bytesThatAreNotUtf8AreReplacedOnlyWithAgreement()
{
    WorkspaceState &workspace = m_fixture->workspace();
    const QString file = m_fixture->writeLinked(QStringLiteral("latin1.md"), "caf\xE9");
    MarkdownDocument *document = workspace.openFile(file);
    QCOMPARE(document->text(), QStringLiteral("caf\uFFFD"));
    QCOMPARE(document->pendingStoredTextChange(), MarkdownDocument::StoredTextChange::ReplacesInvalidBytes);
    document->setText(QStringLiteral("caf\uFFFD"));
    QVERIFY(!document->save());
    QCOMPARE(readFile(file), QByteArray("caf\xE9"));
    document->setText(QStringLiteral("caf\uFFFD!"));
    QVERIFY(document->save());
    QCOMPARE(readFile(file), QByteArray("caf\xE9"));

    document->confirmStoredTextChange();
    QVERIFY(!document->save());
    QCOMPARE(readFile(file), QByteArray("caf\xEF\xBF\xBD!"));
    // The agreement was for those bytes; new ones from elsewhere are kept.
    QVERIFY(writeFile(file, "\xFF"));
    document->setText(QStringLiteral("new"));
    const std::optional<DocumentError> refused = document->save();
    QVERIFY(refused);
    QCOMPARE(refused->kind, DocumentError::Kind::ChangedOnDisk);
    QCOMPARE(readFile(file), QByteArray("\xFF"));
}

void TestWorkspaceDocuments::saveAnywayWritesTheOpenFileOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens to the file before the answer
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("reported");
    QTest::newRow("nothing") << "nothing" << true << false;
    // The file page shows the other program's version and asks.
    QTest::newRow("another program writes it") << "theirs" << false << false;
    QTest::newRow("it becomes a folder") << "folder" << false << true;
}

// The answer "Save Anyway" to the question about bytes that are not UTF-8:
// the file is written at once, and a write that fails is reported.
void TestWorkspaceDocuments::saveAnywayWritesTheOpenFileOrSaysWhyNot()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, written);
    QFETCH(bool, reported);
    WorkspaceState &workspace = m_fixture->workspace();
    QVERIFY(!workspace.saveOpenFileAnyway());
    const QString file = m_fixture->writeLinked(QStringLiteral("latin1.md"), "caf\xE9");
    MarkdownDocument *document = workspace.openFile(file);
    QVERIFY(document);
    document->setText(QStringLiteral("caf\uFFFD!"));
    QVERIFY(document->save());
    if (meanwhile == u"theirs") {
        QVERIFY(writeFile(file, "theirs"));
    } else if (meanwhile == u"folder") {
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file + u"/inside"));
    }

    QCOMPARE(workspace.saveOpenFileAnyway(), written);
    if (written)
        QCOMPARE(readFile(file), QByteArray("caf\xEF\xBF\xBD!"));
    else if (meanwhile == u"theirs")
        QCOMPARE(readFile(file), QByteArray("theirs"));
    QCOMPARE(document->hasUnsavedChanges(), !written);
    QCOMPARE(workspace.lastErrorMessage().has_value(), reported);
    if (reported)
        QVERIFY(workspace.lastErrorMessage()->startsWith(
            QStringLiteral("Your changes to “latin1.md” couldn't be saved.")));
}

void TestWorkspaceDocuments::aPendingPassRunsBeforeTheNoteIsLeft()
{
    WorkspaceState &workspace = m_fixture->workspace();
    Note *note = m_fixture->note(taskLine(QStringLiteral("Old")));
    Note *other = m_fixture->note(QStringLiteral("other"));
    TodoTask *task = m_fixture->task(QStringLiteral("Old"), kMarker, note->id());
    workspace.openNote(*note)->setText(taskLine(QStringLiteral("New")));
    workspace.scheduleNoteTaskSync();

    QVERIFY(workspace.openNote(*other));
    QVERIFY(!workspace.noteTaskSyncTask().isPending());
    QCOMPARE(task->title(), QStringLiteral("New"));
    QCOMPARE(note->content(), taskLine(QStringLiteral("New")));
    QVERIFY(!m_fixture->context().hasChanges());
}

void TestWorkspaceDocuments::trashingTheOpenNoteKeepsItsEdits()
{
    WorkspaceState &workspace = m_fixture->workspace();
    Note *note = m_fixture->note(QStringLiteral("text"));
    workspace.openNote(*note)->setText(QStringLiteral("text, edited"));
    workspace.trashNote(*note);
    QCOMPARE(workspace.document(), nullptr);
    QVERIFY(note->deletedAt());
    QCOMPARE(note->content(), QStringLiteral("text, edited"));
}

void TestWorkspaceDocuments::exportAsksForAFolderAndWritesTheLibrary()
{
    WorkspaceState &workspace = m_fixture->workspace();
    Note *note = m_fixture->note(QStringLiteral("stored"), QStringLiteral("Plan"));
    workspace.openNote(*note)->setText(QStringLiteral("as shown"));

    workspace.exportNotes();
    QVERIFY(workspace.isFilePickerPresented());
    QVERIFY(workspace.filePickerRequest());
    QCOMPARE(workspace.filePickerRequest()->contentTypes, QStringList { QStringLiteral("inode/directory") });
    const QString destination = m_fixture->path(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(destination));
    workspace.filePickerRequest()->onPick(QUrl::fromLocalFile(destination));
    QCOMPARE(readFile(destination + u"/Plan.md"), QByteArray("as shown"));
    QCOMPARE(workspace.lastErrorMessage(), std::nullopt);
}

void TestWorkspaceDocuments::aFailedExportIsReported()
{
    m_fixture->note(QStringLiteral("text"));
    const QString blocked = m_fixture->path(QStringLiteral("blocked"));
    QVERIFY(writeFile(blocked, "x"));
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("^Library export failed: .*blocked")));
    m_fixture->workspace().exportLibrary(blocked);
    QCOMPARE(m_fixture->workspace().lastErrorMessage(),
        std::optional(
            QStringLiteral("The export didn't finish. Check the destination folder and try again.")));
}

void TestWorkspaceDocuments::legacyImport_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<bool>("noteInTrash");
    QTest::addColumn<bool>("imported");
    const QByteArray text
        = "# Proposal\n\n- [ ] Send it <!-- kelvo:task:" + kMarker.toLower().toUtf8() + " -->\n";
    QTest::newRow("empty store") << text << false << true;
    QTest::newRow("a note in the Trash") << text << true << false;
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9") << false << false;
    QTest::newRow("no file") << QByteArray() << false << false;
}

void TestWorkspaceDocuments::legacyImport()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, noteInTrash);
    QFETCH(bool, imported);
    WorkspaceState &workspace = m_fixture->workspace();
    const QString data = m_fixture->path(QStringLiteral("data"));
    const QString legacy = data + u"/Kelvo/ClientProposal.md";
    QVERIFY(QDir().mkpath(data + u"/Kelvo"));
    if (!file.isNull())
        QVERIFY(writeFile(legacy, file));
    if (noteInTrash)
        m_fixture->note(QStringLiteral("old"))->setDeletedAt(DocumentFixture::earlier());
    TodoTask *task = m_fixture->task(QStringLiteral("Send it"), kMarker, std::nullopt);
    const qsizetype notesBefore = m_fixture->context().fetchCount<Note>();

    workspace.importLegacyProposal(data);
    const QList<Note *> notes = m_fixture->context().fetch<Note>();
    QCOMPARE(notes.size(), notesBefore + (imported ? 1 : 0));
    QCOMPARE(QFileInfo::exists(legacy), !imported && !file.isNull());
    QCOMPARE(QFileInfo::exists(legacy + u".imported"), imported);
    if (!imported) {
        QCOMPARE(task->noteID(), std::nullopt);
        return;
    }
    const Note *note = notes.last();
    QCOMPARE(note->content(), QString::fromUtf8(file));
    QCOMPARE(note->title(), QStringLiteral("Proposal"));
    QVERIFY(note->notebook());
    QCOMPARE(note->notebook()->name(), QStringLiteral("Notes"));
    QCOMPARE(task->noteID(), std::optional(note->id()));
    QVERIFY(!m_fixture->context().hasChanges());

    // Imported once: a second launch finds a note and does nothing.
    QVERIFY(writeFile(legacy, file));
    workspace.importLegacyProposal(data);
    QCOMPARE(m_fixture->context().fetchCount<Note>(), notesBefore + 1);
    QVERIFY(QFileInfo::exists(legacy));
}

QTEST_MAIN(TestWorkspaceDocuments)
#include "tst_workspacedocuments.moc"
