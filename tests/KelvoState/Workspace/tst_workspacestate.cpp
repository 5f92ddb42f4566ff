/*
 * Runs WorkspaceState against a test store and a defaults file, both kept in a temporary directory
 * that is made anew for each test function or data row. Records go into the store's main context,
 * makeWorkspace() builds the object under test over that context and those defaults, and the
 * checks look at its properties, its signals and what reached the defaults or the store. The order
 * of setup counts: a workspace built the usual way takes its first tag index from the records
 * already inserted. A test that reopens the store to read back what was written lets go of its
 * workspace first, because records and contexts belong to one opening of the store.
 */
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UserDefaults.h"
#include "../../support/TestStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;

namespace {

using Assignment = std::function<void(WorkspaceState &)>;
using Selection = WorkspaceState::Selection;

// The keys are written out here, so the tests also pin the names under which the values are
// stored. Renaming a key in the class alone makes the checks on the defaults fail.
const QString kLastSelection = QStringLiteral("workspace.lastSelection");
const QString kSidebarVisible = QStringLiteral("workspace.sidebarVisible");

// listID and deletedListID differ in their first digit, as the three IDs below do, so a lookup
// that compared just the tail of an ID would mix them up. No test inserts a record with anID into
// the store, which is why a fetch for it can be expected to find nothing.
const QUuid listID = QUuid::fromString(u"0A1B2C3D-4E5F-4061-8273-849506A7B8C9");
const QUuid deletedListID = QUuid::fromString(u"9A1B2C3D-4E5F-4061-8273-849506A7B8C9");
const QUuid noteID = QUuid::fromString(u"1F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B");
const QUuid trashedNoteID = QUuid::fromString(u"2F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B");
const QUuid anID = QUuid::fromString(u"3F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B");

// The records a background build of the tag index runs over, and a change
// of them.
struct TagLibrary
{
    // Plain pointers to records that the context owns. They are good until the store is reopened
    // or closed.
    QList<TodoTask *> tasks;
    QList<Note *> notes;
};
using TagLibraryChange = std::function<void(ModelContext &, const TagLibrary &)>;

} // namespace

// The macro specialises a template of Qt's and has to stand at global scope, so the unnamed
// namespace is closed before it and opened again after it. Without these lines the types could not
// be used as columns of a test table.
Q_DECLARE_METATYPE(Assignment)
Q_DECLARE_METATYPE(TagLibraryChange)
Q_DECLARE_METATYPE(std::optional<UserDefaults::Value>)

namespace {

// Qt takes a message handler as a plain function pointer, which can capture nothing, so the count
// has to live outside the test object. The test that uses it sets it back to 0 first.
int g_failedSaves = 0;
void countFailedSaves(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // "Workspace save failed: ..." contains the searched text and is counted. Nothing is passed on
    // to the handler that was installed before, so other messages vanish as well while this one is
    // in place.
    if (type == QtCriticalMsg && message.contains(u"save failed"))
        ++g_failedSaves;
}

} // namespace

// Qt Test runs the private slots as tests, apart from the four with special names: initTestCase,
// init, cleanup and the _data functions. A slot named x_data fills the table for x, which then
// runs once per row, with init() and cleanup() around each run. The helpers above the slots
// section are plain methods and are not run by themselves.
class TestWorkspaceState : public QObject
{
    Q_OBJECT

private:
    // Holds the defaults file and the store of the current test. Resetting the pointer deletes the
    // directory with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives for the whole run, so that the restore table can name its files.
    QTemporaryDir m_files;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<KelvoStore> m_store;

    // The reference belongs to the store that is open now. After openStore() it has to be asked
    // for again, as the tests do by calling context() each time.
    ModelContext &context() const { return m_store->mainContext(); }

    // In memory unless a test reads back what was written.
    void openStore(bool inMemory = true)
    {
        // Closes the old store before the new one opens on the same directory. With the assignment
        // alone, the new store would be opened while the old one was still open, since the
        // right-hand side is evaluated first. Workspaces and record pointers from the earlier
        // store must be out of use by now.
        m_store.reset();
        m_store = openTestStore(m_dir->path(), inMemory);
    }

    // Builds the workspace with its first tag index ready on return. The short delay is set
    // afterwards and so concerns the rebuilds that follow a save; 10 ms keeps tests that wait for
    // one quick.
    std::unique_ptr<WorkspaceState> makeWorkspace()
    {
        auto workspace = std::make_unique<WorkspaceState>(context(), *m_defaults);
        workspace->setTagIndexDelay(std::chrono::milliseconds(10));
        return workspace;
    }

    // The context keeps the record and the returned pointer refers to it, so a caller can set
    // further fields in the same expression. The record counts as an unsaved change until a save
    // succeeds.
    TodoTask *insertTask(const QString &title) { return context().insert(std::make_shared<TodoTask>(title)); }

    // The fixed title carries no hash sign, so tags found for such a note come from its content.
    // Tests that look a note up later pass a known ID; the others get a fresh one per call.
    Note *insertNote(const QString &content, const QUuid &id = QUuid::createUuid())
    {
        Note *note = context().insert(std::make_shared<Note>(content, QStringLiteral("Note")));
        note->setId(id);
        return note;
    }

    // Stored selections use colons as separators, as in "file:" followed by the path. A file name
    // with colons of its own shows whether the path survives being read back whole.
    QString filePathWithColons() const { return m_files.filePath(QStringLiteral("plan: v2:final.md")); }

private Q_SLOTS:
    // Runs once, before all tests. Test mode points QStandardPaths at separate locations, away
    // from the user's real data. The empty file has to exist on disk because a stored file
    // selection whose file is gone falls back to another one.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QFile file(filePathWithColons());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Runs before every test function and again before every data row, so rows cannot see each
    // other's records or defaults. The directory comes first because the other two put their files
    // in it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
        openStore();
    }

    // The reverse of init(): the store and the defaults go first, so that neither still uses its
    // files when the directory is deleted.
    void cleanup()
    {
        m_store.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    // The records are inserted before the workspace is made, so its first tag index already has to
    // cover them, with no save and no wait.
    void initialValues()
    {
        // Bob and Alpha come from this open task, charlie and a second alpha from the live note
        // below. The completed task, the trashed records and a task's note text add nothing, and
        // "# Heading" is no tag because of the space. Folded to lower case, merged and sorted,
        // that leaves alpha, bob, charlie.
        insertTask(QStringLiteral("Call #Bob about #Alpha"));
        insertTask(QStringLiteral("done #zeta"))->setIsCompleted(true);
        insertTask(QStringLiteral("gone #trash"))->setDeletedAt(QDateTime::currentDateTimeUtc());
        insertTask(QStringLiteral("plain"))->setNoteText(QStringLiteral("#notetext"));
        insertNote(QStringLiteral("# Heading\nsee #charlie and #alpha"));
        insertNote(QStringLiteral("#old"))->setDeletedAt(QDateTime::currentDateTimeUtc());

        const auto workspace = makeWorkspace();
        QCOMPARE(workspace->selection(), Selection::tasks(TaskScope::today()));
        QCOMPARE(workspace->selectedTaskID(), std::nullopt);
        QCOMPARE(workspace->newTaskTitle(), QString());
        QCOMPARE(workspace->newTaskFocusRequest(), 0);
        QCOMPARE(workspace->showsCompleted(), false);
        QCOMPARE(workspace->isPaletteVisible(), false);
        QCOMPARE(workspace->paletteMode(), WorkspaceState::PaletteMode::all);
        QCOMPARE(workspace->isFilePickerPresented(), false);
        QVERIFY(
            !workspace->pendingDeletion() && !workspace->pendingSourceMove() && !workspace->drawingSession());
        QVERIFY(!workspace->filePickerRequest() && !workspace->document() && !workspace->openNoteID());
        QVERIFY(!workspace->lastErrorMessage());
        QCOMPARE(workspace->isSidebarVisible(), true);
        // The editor controller exists from the start, with no editor yet.
        QVERIFY(workspace->editor() && !workspace->editor()->hasEditor());
        QVERIFY(!workspace->editor()->isRawMarkdown());
        // Open tasks' titles and live notes only.
        QCOMPARE(workspace->tagIndex(), (QStringList { "alpha", "bob", "charlie" }));
        // Creation writes nothing.
        QVERIFY(!m_defaults->contains(kLastSelection));
        QVERIFY(!m_defaults->contains(kSidebarVisible));
    }

    void sidebarVisibilityAtCreation_data()
    {
        QTest::addColumn<std::optional<UserDefaults::Value>>("stored");
        QTest::addColumn<bool>("visible");

        QTest::newRow("absent") << std::optional<UserDefaults::Value>() << true;
        QTest::newRow("false") << std::optional<UserDefaults::Value>(false) << false;
        QTest::newRow("true") << std::optional<UserDefaults::Value>(true) << true;
        // A value of another type is not converted: neither this text nor the number 0 below
        // counts as false, so the sidebar keeps its default and is visible.
        QTest::newRow("the text false")
            << std::optional<UserDefaults::Value>(QStringLiteral("false")) << true;
        QTest::newRow("the number 0") << std::optional<UserDefaults::Value>(qint64(0)) << true;
    }

    void sidebarVisibilityAtCreation()
    {
        QFETCH(std::optional<UserDefaults::Value>, stored);
        QFETCH(bool, visible);
        if (stored)
            m_defaults->setValue(kSidebarVisible, *stored);

        const auto workspace = makeWorkspace();
        QCOMPARE(workspace->isSidebarVisible(), visible);
        // Creation leaves the stored value as it was, also one of the wrong type, and does not
        // fill in an absent one.
        QCOMPARE(m_defaults->value(kSidebarVisible), stored);
    }

    // Each row holds an assignment, the name of the signal it should raise, and how many more
    // notices the same assignment raises when made a second time. The values differ from the
    // initial ones, or the first assignment would already be silent.
    void notifications_data()
    {
        QTest::addColumn<Assignment>("assign");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<int>("onRepeat");

        // Taking the assignment as a parameter turns each lambda into an Assignment before it is
        // streamed. Streamed directly, a lambda would have a type of its own and not match the
        // column.
        const auto row = [](const char *name, Assignment assign, const char *signal, int onRepeat) {
            QTest::newRow(name) << assign << QByteArray(signal) << onRepeat;
        };
        // Compared values: a second equal assignment is silent.
        row(
            "selection", [](WorkspaceState &w) { w.setSelection(Selection::tasks(TaskScope::inbox())); },
            "selectionChanged", 0);
        row(
            "selectedTaskID", [](WorkspaceState &w) { w.setSelectedTaskID(anID); }, "selectedTaskIDChanged",
            0);
        row(
            "newTaskTitle", [](WorkspaceState &w) { w.setNewTaskTitle(QStringLiteral("Buy")); },
            "newTaskTitleChanged", 0);
        row(
            "newTaskFocusRequest", [](WorkspaceState &w) { w.setNewTaskFocusRequest(3); },
            "newTaskFocusRequestChanged", 0);
        row(
            "renamingItemID", [](WorkspaceState &w) { w.setRenamingItemID(anID); }, "renamingItemIDChanged",
            0);
        row(
            "showsCompleted", [](WorkspaceState &w) { w.setShowsCompleted(true); }, "showsCompletedChanged",
            0);
        row(
            "isPaletteVisible", [](WorkspaceState &w) { w.setPaletteVisible(true); }, "paletteVisibleChanged",
            0);
        row(
            "paletteMode", [](WorkspaceState &w) { w.setPaletteMode(WorkspaceState::PaletteMode::ai); },
            "paletteModeChanged", 0);
        row(
            "isFilePickerPresented", [](WorkspaceState &w) { w.setFilePickerPresented(true); },
            "filePickerPresentedChanged", 0);
        // The sidebar starts visible, so false is the value that changes something. True would
        // give no notice even the first time.
        row(
            "isSidebarVisible", [](WorkspaceState &w) { w.setSidebarVisible(false); },
            "sidebarVisibleChanged", 0);
        row(
            "openNoteID", [](WorkspaceState &w) { w.setOpenNoteID(anID); }, "openNoteIDChanged", 0);
        row(
            "openFilePath", [](WorkspaceState &w) { w.setOpenFilePath(QStringLiteral("/n/a.md")); },
            "openFilePathChanged", 0);
        row(
            "lastErrorMessage", [](WorkspaceState &w) { w.setLastErrorMessage(QStringLiteral("Failed")); },
            "lastErrorMessageChanged", 0);

        // Records, functions, requests, sessions, documents and counters that
        // only move forward notify on every assignment.
        row(
            "focus request", [](WorkspaceState &w) { w.requestNewTaskFocus(); }, "newTaskFocusRequestChanged",
            1);
        // Unlike the setter above, this flips the value with every call: visible to hidden, then
        // hidden to visible. Both runs are therefore real changes, and the total is two.
        row(
            "toggleSidebar", [](WorkspaceState &w) { w.toggleSidebar(); }, "sidebarVisibleChanged", 1);
        row(
            "pendingSourceMove",
            [](WorkspaceState &w) { w.setPendingSourceMove(WorkspaceState::PendingSourceMove { anID }); },
            "pendingSourceMoveChanged", 1);
        row(
            "pendingDeletion",
            [](WorkspaceState &w) {
                // The cast chooses between the constructors for different record types, which a
                // bare nullptr would leave ambiguous. The row looks at the signal alone and does
                // not ask for the ID, which would need a record.
                w.setPendingDeletion(WorkspaceState::PendingDeletion(static_cast<TodoTask *>(nullptr)));
            },
            "pendingDeletionChanged", 1);
        row(
            "drawingSession",
            [](WorkspaceState &w) { w.setDrawingSession(WorkspaceState::DrawingSession { anID }); },
            "drawingSessionChanged", 1);
        row(
            "document",
            [](WorkspaceState &w) {
                // Ownership moves to the workspace, so each run has to make a new document. The
                // second one replaces the first and raises a notice although the text is the same.
                w.setDocument(std::make_unique<MarkdownDocument>(QStringLiteral("# A"), QUrl()));
            },
            "documentChanged", 1);
    }

    void notifications()
    {
        QFETCH(Assignment, assign);
        QFETCH(QByteArray, signal);
        QFETCH(int, onRepeat);

        const auto workspace = makeWorkspace();
        // The SIGNAL macro puts the digit 2 in front of a signature, and QSignalSpy expects that
        // form when given a string. "selectionChanged" becomes "2selectionChanged()". Building it
        // by hand lets the table name the signal as data.
        const QByteArray signature = QByteArray("2") + signal + QByteArray("()");
        QSignalSpy spy(workspace.get(), signature.constData());
        // A misspelled signal name makes the spy invalid. Stopping here tells that apart from a
        // signal that was not raised.
        QVERIFY(spy.isValid());
        assign(*workspace);
        QCOMPARE(spy.count(), 1);
        assign(*workspace);
        QCOMPARE(spy.count(), 1 + onRepeat);
    }

    // Setting a selection does three things that are checked apart: it notifies if the selection
    // differs, it writes the stored text in any case, and it clears the selected task. The spies
    // count across the whole test, so each expected number includes the earlier steps.
    void selectionAssignment()
    {
        const auto workspace = makeWorkspace();
        QSignalSpy selectionSpy(workspace.get(), &WorkspaceState::selectionChanged);
        QSignalSpy taskSpy(workspace.get(), &WorkspaceState::selectedTaskIDChanged);

        // The same selection again: no selection notice, but persisted and
        // the detail panel closed.
        workspace->setSelectedTaskID(anID);
        workspace->setSelection(Selection::tasks(TaskScope::today()));
        QCOMPARE(selectionSpy.count(), 0);
        QCOMPARE(m_defaults->textValue(kLastSelection), std::optional<QString>(u"tasks:today"_qs));
        QCOMPARE(workspace->selectedTaskID(), std::nullopt);
        // One notice for setting anID and one for clearing it again.
        QCOMPARE(taskSpy.count(), 2);

        // With no task selected, clearing is silent.
        workspace->setSelection(Selection::tasks(TaskScope::tag(QStringLiteral("Work"))));
        QCOMPARE(selectionSpy.count(), 1);
        QCOMPARE(taskSpy.count(), 2);
        QCOMPARE(m_defaults->textValue(kLastSelection), std::optional<QString>(u"tasks:tag:Work"_qs));

        // An equivalent path is stored in its new form without a notice.
        workspace->setSelection(Selection::file(u"/n/caf\u00e9.md"_qs));
        // The first path writes the accented letter as one code point, the second as an e followed
        // by a combining accent. The two compare as equal, so both assignments together raise the
        // count by one, from 1 to 2, yet the later spelling is what the selection and the defaults
        // hold.
        workspace->setSelection(Selection::file(u"/n/cafe\u0301.md"_qs));
        QCOMPARE(selectionSpy.count(), 2);
        QCOMPARE(workspace->selection().filePath(), u"/n/cafe\u0301.md"_qs);
        QCOMPARE(m_defaults->textValue(kLastSelection), std::optional<QString>(u"file:/n/cafe\u0301.md"_qs));

        // Selection first, then the task: the task stays selected.
        workspace->setSelection(Selection::tasks(TaskScope::inbox()));
        workspace->setSelectedTaskID(anID);
        QCOMPARE(workspace->selectedTaskID(), std::optional(anID));
        // The reverse order leaves none.
        workspace->setSelectedTaskID(anID);
        workspace->setSelection(Selection::tasks(TaskScope::important()));
        QCOMPARE(workspace->selectedTaskID(), std::nullopt);
    }

    void sidebarVisibility()
    {
        const auto workspace = makeWorkspace();
        // Every assignment writes, also an unchanged one.
        workspace->setSidebarVisible(true);
        // The key was absent until now and visible was already the value, so finding true here
        // shows that the write does not depend on a change.
        QCOMPARE(m_defaults->boolValue(kSidebarVisible), std::optional(true));

        workspace->toggleSidebar();
        QCOMPARE(m_defaults->boolValue(kSidebarVisible), std::optional(false));
        workspace->toggleSidebar();
        QCOMPARE(workspace->isSidebarVisible(), true);
        QCOMPARE(m_defaults->boolValue(kSidebarVisible), std::optional(true));

        // The animated toggle marks the change while its observers run.
        QList<bool> animated;
        // The flag is read inside the signal because it is set just while observers run;
        // afterwards it is false again, as the last check shows. A plain spy would count the
        // notices but not record the flag at that moment.
        connect(workspace.get(), &WorkspaceState::sidebarVisibleChanged, workspace.get(),
            [&] { animated.append(workspace->isSidebarChangeAnimated()); });
        workspace->toggleSidebarAnimated();
        workspace->toggleSidebar();
        // The first entry comes from the animated toggle, the second from the plain one, which
        // must not inherit the mark.
        QCOMPARE(animated, (QList<bool> { true, false }));
        QCOMPARE(workspace->isSidebarChangeAnimated(), false);
    }

    // Both ways of opening set the mode and show the palette. The spies are made after the first
    // opening, so they count the switch from one mode to the other and nothing before it.
    void palette()
    {
        const auto workspace = makeWorkspace();
        workspace->openAIPalette();
        QCOMPARE(workspace->paletteMode(), WorkspaceState::PaletteMode::ai);
        QCOMPARE(workspace->isPaletteVisible(), true);

        // Switching mode keeps the palette up without a visibility notice.
        QSignalSpy visibleSpy(workspace.get(), &WorkspaceState::paletteVisibleChanged);
        QSignalSpy modeSpy(workspace.get(), &WorkspaceState::paletteModeChanged);
        workspace->openPalette();
        QCOMPARE(workspace->paletteMode(), WorkspaceState::PaletteMode::all);
        QCOMPARE(workspace->isPaletteVisible(), true);
        QCOMPARE(visibleSpy.count(), 0);
        QCOMPARE(modeSpy.count(), 1);
    }

    // Uses a store on disk, since the end of the test opens it again to see what was written. The
    // failure is simulated in the container, so the save takes its usual path up to the refusal.
    void failedSave()
    {
        openStore(false);
        auto workspace = makeWorkspace();
        QSignalSpy dataChanged(workspace.get(), &WorkspaceState::dataChanged);
        QSignalSpy errorSpy(workspace.get(), &WorkspaceState::lastErrorMessageChanged);

        // The ID is kept rather than the pointer, because the record goes away with its context
        // when the store is reopened.
        const QUuid taskID = insertTask(QStringLiteral("Keep me #kept"))->id();
        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        // An ignored message is also an expected one: the test fails if it does not come. Each
        // call covers a single message, so the second failing save needs its own.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Workspace save failed: .+")));
        workspace->save();

        QCOMPARE(workspace->lastErrorMessage(),
            std::optional<QString>(u"Some changes couldn't be saved. Please try again."_qs));
        // A failed save still announces changed data, since the context holds the change even
        // though the disk does not. The change stays pending for the next save.
        QCOMPARE(dataChanged.size(), 1);
        QVERIFY(context().hasChanges());
        // The tag index follows the unsaved task all the same.
        QTRY_COMPARE(workspace->tagIndex(), QStringList { "kept" });

        // A second identical failure does not notify again.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Workspace save failed: .+")));
        workspace->save();
        // The message text is the same as before, so its signal stays at one notice, while
        // dataChanged goes on counting every save.
        QCOMPARE(errorSpy.count(), 1);
        QCOMPARE(dataChanged.size(), 2);

        // The next good save writes what was pending.
        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        workspace->save();
        QCOMPARE(dataChanged.size(), 3);
        QVERIFY(!context().hasChanges());

        // The workspace works on the old store's context and has to go before openStore() closes
        // that store.
        workspace.reset();
        openStore(false);
        const QList<TodoTask *> stored = context().fetch<TodoTask>();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()->id(), taskID);
    }

    // A save that failed (a full disk, a store that refused writes) is tried
    // again by itself, each time a little later, until one succeeds; the
    // failure's message then goes, and a message of something else stays.
    void failedSaveIsRetriedUntilItSucceeds_data()
    {
        QTest::addColumn<bool>("otherMessage");
        QTest::newRow("the failure's message") << false;
        QTest::newRow("another message since") << true;
    }

    void failedSaveIsRetriedUntilItSucceeds()
    {
        QFETCH(bool, otherMessage);
        openStore(false);
        auto workspace = makeWorkspace();
        // Autosave makes the further tries here. A short interval lets several of them fit into
        // the few seconds for which the QTRY macros wait.
        context().setAutosaveInterval(std::chrono::milliseconds(20));
        context().setAutosaveEnabled(true);
        // Each try that fails is logged.
        g_failedSaves = 0;
        // How many tries will fail is not known beforehand, so ignoring a fixed number of messages
        // would not do, and a counting handler takes the place of Qt Test's own. A failed check
        // returns from the function early; the guard puts the old handler back in that case too.
        const QtMessageHandler previous = qInstallMessageHandler(countFailedSaves);
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        const QUuid taskID = insertTask(QStringLiteral("Written while the store refused writes"))->id();
        workspace->save();
        const std::optional<QString> failed(u"Some changes couldn't be saved. Please try again."_qs);
        QCOMPARE(workspace->lastErrorMessage(), failed);
        // Tried again, and failing again, while the disk stays full.
        QTRY_VERIFY(g_failedSaves >= 3);
        QVERIFY(context().hasChanges());
        QCOMPARE(workspace->lastErrorMessage(), failed);
        if (otherMessage)
            workspace->setLastErrorMessage(u"The file is gone."_qs);

        // Room again: the next try saves, with no save asked for.
        m_store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        // The macro runs the event loop while it waits, which is what lets the autosave timer
        // fire.
        QTRY_VERIFY(!context().hasChanges());
        QCOMPARE(workspace->lastErrorMessage(),
            otherMessage ? std::optional<QString>(u"The file is gone."_qs) : std::nullopt);

        workspace.reset();
        openStore(false);
        const QList<TodoTask *> stored = context().fetch<TodoTask>();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()->id(), taskID);
    }

    // The saves come at about 0, 100 and 200 ms, and each one starts the 400 ms delay again, so
    // the single rebuild is due at about 600 ms. A delay that ran from the first save would end at
    // 400 ms, only 200 ms after the last save, and fail the check on the elapsed time.
    void tagIndexRebuildsOnceAfterABurst()
    {
        const auto workspace = makeWorkspace();
        workspace->setTagIndexDelay(std::chrono::milliseconds(400));
        QSignalSpy spy(workspace.get(), &WorkspaceState::tagIndexChanged);

        // Each save brings a new tag, so any early rebuild would show as a
        // notice with fewer tags.
        QElapsedTimer sinceLastSave;
        const QStringList tags { "a", "b", "c" };
        for (const QString &tag : tags) {
            if (tag != u"a")
                QTest::qWait(100);
            insertTask(u"#" + tag);
            // Started before the save, so the measured time includes the save and cannot come out
            // shorter than the delay for that reason. The check below allows 5 ms for a timer that
            // fires slightly early.
            sinceLastSave.start();
            workspace->save();
        }
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
        QVERIFY2(sinceLastSave.elapsed() >= 395, qPrintable(QString::number(sinceLastSave.elapsed())));
        QCOMPARE(workspace->tagIndex(), tags);
    }

    // rebuildTagIndex() works at once, without the delay, so the counts can be checked right after
    // it. "#B" folds into the existing b and changes nothing; then the completed task's "#a" is
    // left out and the note's "#c" comes in, which makes one notice for the list b, c.
    void tagIndexNotifiesOnlyOnChange()
    {
        insertTask(QStringLiteral("#b"));
        const auto workspace = makeWorkspace();
        QSignalSpy spy(workspace.get(), &WorkspaceState::tagIndexChanged);

        insertTask(QStringLiteral("again #B"));
        workspace->rebuildTagIndex();
        QCOMPARE(spy.count(), 0);

        insertTask(QStringLiteral("#a"))->setIsCompleted(true);
        insertNote(QStringLiteral("#c"));
        workspace->rebuildTagIndex();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(workspace->tagIndex(), (QStringList { "b", "c" }));
    }

    void tagIndexFollowsNoteTexts_data()
    {
        QTest::addColumn<int>("noteCount");
        QTest::newRow("a few notes, read one by one") << 3;
        QTest::newRow("many notes, read in one pass") << 40;
    }

    // Note texts stay in the store until asked for; the tags read from them
    // follow every change of a text, saved or not.
    void tagIndexFollowsNoteTexts()
    {
        QFETCH(int, noteCount);
        // On disk, and reopened after saving, so the workspace meets notes whose texts have not
        // been loaded yet.
        openStore(false);
        QStringList tags;
        for (int i = 0; i < noteCount; ++i) {
            // Two digits keep the order of the text equal to that of the numbers: n02 sorts before
            // n10, whereas n2 would sort after it. The list built here is thereby already in the
            // order of the index.
            const QString tag = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
            insertNote(QStringLiteral("# Note\n\nabout #") + tag);
            tags.append(tag);
        }
        QVERIFY(context().save() == std::nullopt);
        openStore(false);
        const auto workspace = makeWorkspace();
        QCOMPARE(workspace->tagIndex(), tags);

        const QList<Note *> notes = context().fetch<Note>();
        // notes[0] is taken to be the one tagged n00, so the fetch has to return the notes in the
        // order in which they were inserted. The edit is not saved; the rebuild must use the text
        // in memory over the one in the store.
        notes[0]->setContent(QStringLiteral("now about #edited"));
        tags.removeFirst();
        tags.prepend(QStringLiteral("edited"));
        workspace->rebuildTagIndex();
        QCOMPARE(workspace->tagIndex(), tags);
        QCOMPARE(workspace->noteTags(*notes[0]), QStringList { "edited" });

        workspace->save();
        // Now one note has a saved edit, another an unsaved one, and the last is in the Trash.
        // Tags remembered for a note must be replaced for the second, dropped for the last, and
        // still be right for the first after its save.
        notes[1]->setContent(QStringLiteral("#second"));
        tags[1] = QStringLiteral("second");
        notes.last()->setDeletedAt(QDateTime::currentDateTimeUtc());
        tags.removeLast();
        workspace->rebuildTagIndex();
        // "second" was put in place of n01 but sorts after all the n tags. With 40 notes it has to
        // move from index 1 to the end.
        sortTags(tags);
        QCOMPARE(workspace->tagIndex(), tags);
        QCOMPARE(workspace->noteTags(*notes[0]), QStringList { "edited" });
    }

    // What may change while a background build reads the note texts, each
    // made after the read has ended and before the build takes what it read.
    void tagIndexBuiltInBackgroundFollowsChangesMadeMeanwhile_data()
    {
        using Change = TagLibraryChange;
        using Library = TagLibrary;
        QTest::addColumn<Change>("before");
        QTest::addColumn<Change>("meanwhile");
        QTest::addColumn<QStringList>("expected");

        const Change none = [](ModelContext &, const Library &) {};
        const Change editNote = [](ModelContext &, const Library &library) {
            library.notes[0]->setContent(QStringLiteral("now #edited"));
        };
        const Change save = [](ModelContext &context, const Library &) { saveTestStore(context); };
        // The test inserts 40 notes: the first three carry n00, n01 and n02, and the other 37
        // share n39. With the two tasks this gives six tags, and editing or trashing one of the
        // first three notes removes a tag that no other note has.
        const QStringList all { "n00", "n01", "n02", "n39", "t0", "t1" };
        const auto without = [&all](const QString &gone) {
            QStringList tags = all;
            tags.removeOne(gone);
            return tags;
        };
        // The expected list after one tag gave way to another, sorted again because the new tag
        // may belong elsewhere: "edited" goes in front of n01, while "renamed" lands between n39
        // and t1.
        const auto with = [&all](const QString &gone, const QString &added) {
            QStringList tags = all;
            tags.removeOne(gone);
            tags.append(added);
            sortTags(tags);
            return tags;
        };
        QTest::newRow("nothing") << none << none << all;
        QTest::newRow("a note edited")
            << none << editNote << with(QStringLiteral("n00"), QStringLiteral("edited"));
        // The lambda copies both changes. It runs in the test function, after this one has
        // returned and its local variables are gone.
        QTest::newRow("a note edited and saved")
            << none
            << Change([editNote, save](ModelContext &context, const Library &library) {
                   editNote(context, library);
                   save(context, library);
               })
            << with(QStringLiteral("n00"), QStringLiteral("edited"));
        // The store held the text from before the edit when the texts were
        // read; the note's revision is the same once the edit is saved.
        QTest::newRow("an edit from before the build saved")
            << editNote << save << with(QStringLiteral("n00"), QStringLiteral("edited"));
        QTest::newRow("a note trashed")
            << none
            << Change([](ModelContext &, const Library &library) {
                   library.notes[1]->setDeletedAt(QDateTime::currentDateTimeUtc());
               })
            << without(QStringLiteral("n01"));
        // The new note is not among those the background read covered, so its tag has to come from
        // the context when the build finishes.
        QTest::newRow("a note added")
            << none
            << Change([](ModelContext &context, const Library &) {
                   context.insert(std::make_shared<Note>(QStringLiteral("#added"), QStringLiteral("Note")));
               })
            << with(QString(), QStringLiteral("added"));
        QTest::newRow("a task renamed")
            << none
            << Change([](ModelContext &, const Library &library) {
                   library.tasks[0]->setTitle(QStringLiteral("#renamed"));
               })
            << with(QStringLiteral("t0"), QStringLiteral("renamed"));
        QTest::newRow("a task completed")
            << none
            << Change([](ModelContext &, const Library &library) { library.tasks[1]->setIsCompleted(true); })
            << without(QStringLiteral("t1"));
    }

    // The note texts are read on a background thread while the window's
    // thread goes on; what changed in the meantime counts in the index as it
    // would in one built at once.
    void tagIndexBuiltInBackgroundFollowsChangesMadeMeanwhile()
    {
        QFETCH(TagLibraryChange, before);
        QFETCH(TagLibraryChange, meanwhile);
        QFETCH(QStringList, expected);
        openStore(false);
        // Enough notes that one build at once reads them in one pass.
        for (int i = 0; i < 40; ++i)
            insertNote(QStringLiteral("about #n%1").arg(i < 3 ? i : 39, 2, 10, QLatin1Char('0')));
        insertTask(QStringLiteral("#t0"));
        insertTask(QStringLiteral("#t1"));
        saveTestStore(context());
        // Reopening leaves the note texts in the store, for the background build to read from
        // there.
        openStore(false);
        TagLibrary library { context().fetch<TodoTask>(), context().fetch<Note>() };
        auto byTitle = [](const TodoTask *a, const TodoTask *b) { return a->title() < b->title(); };
        // The changes in the table pick records by index. Sorted by title and by text, tasks[0] is
        // the one with t0, notes[0] the one with n00 and notes[1] the one with n01, whatever order
        // the fetch gave.
        std::sort(library.tasks.begin(), library.tasks.end(), byTitle);
        auto byText = [](const Note *a, const Note *b) { return a->content() < b->content(); };
        std::sort(library.notes.begin(), library.notes.end(), byText);
        // Comes after the reopening, so an edit made here is still unsaved when the build starts,
        // and the store holds the older text.
        before(context(), library);

        UserDefaults defaults(m_dir->filePath(QStringLiteral("background.json")));
        // With onRequest the first index is left until it is asked for, so the background build is
        // the one that fills it. The defaults are declared before the workspace and so outlive it.
        WorkspaceState workspace(context(), defaults, WorkspaceState::FirstTagIndex::onRequest);
        QSignalSpy built(&workspace, &WorkspaceState::tagIndexBuilt);
        workspace.buildTagIndexInBackground();
        QVERIFY(workspace.isBuildingTagIndex());
        // The texts are read; the build takes them once the event loop turns.
        backgroundThreads().waitForDone();
        meanwhile(context(), library);
        // Runs the event loop, in which the build takes what was read. It returns false if the
        // signal does not come in time.
        QVERIFY(built.wait());
        QVERIFY(!workspace.isBuildingTagIndex());
        QCOMPARE(workspace.tagIndex(), expected);
        // A second workspace over the same context builds its index at once. Both ways have to
        // give the same tags.
        QCOMPARE(WorkspaceState(context(), defaults).tagIndex(), expected);
    }

    // Lookups go by ID within one type of record. A task in the Trash is still found, an ID that
    // no record has gives null, and so does a note's ID when a list is asked for.
    void fetches()
    {
        TodoTask *trashed = insertTask(QStringLiteral("t"));
        trashed->setDeletedAt(QDateTime::currentDateTimeUtc());
        auto list = std::make_shared<TaskList>(QStringLiteral("L"));
        list->setId(listID);
        context().insert(list);
        Note *note = insertNote(QStringLiteral("n"), noteID);

        const auto workspace = makeWorkspace();
        QCOMPARE(workspace->fetchTask(trashed->id()), trashed);
        QCOMPARE(workspace->fetchList(listID), list.get());
        QCOMPARE(workspace->fetchNote(noteID), note);
        QCOMPARE(workspace->fetchTask(anID), nullptr);
        QCOMPARE(workspace->fetchList(noteID), nullptr);
    }

    void scopeQueries_data()
    {
        QTest::addColumn<TaskScope>("scope");
        QTest::addColumn<QStringList>("titles");

        QTest::newRow("list") << TaskScope::list(listID) << QStringList { "list 1", "list 2 important" };
        QTest::newRow("inbox") << TaskScope::inbox() << QStringList { "inbox 0", "inbox 3 important" };
        QTest::newRow("important") << TaskScope::important()
                                   << QStringList { "list 2 important", "inbox 3 important" };
        // The query of this scope, like that of the tag scope below, narrows by neither date nor
        // tag. None of the tasks has a due date set or "#x" in its title, and still all four come
        // back.
        QTest::newRow("today: everything outside the Trash")
            << TaskScope::today()
            << QStringList { "inbox 0", "list 1", "list 2 important", "inbox 3 important" };
        QTest::newRow("tag: everything outside the Trash") << TaskScope::tag(
            "x") << QStringList { "inbox 0", "list 1", "list 2 important", "inbox 3 important" };
    }

    void scopeQueries()
    {
        QFETCH(TaskScope, scope);
        QFETCH(QStringList, titles);

        auto list = std::make_shared<TaskList>(QStringLiteral("L"));
        list->setId(listID);
        context().insert(list);
        // The number in each title repeats the manual order, so the expected lists can be read as
        // sorted. A task without a list is what the inbox query finds.
        const auto add = [&](const QString &title, qint64 order, bool inList, bool important, bool trashed) {
            TodoTask *task = insertTask(title);
            task->setManualOrder(order);
            task->setList(inList ? list.get() : nullptr);
            task->setIsImportant(important);
            if (trashed)
                task->setDeletedAt(QDateTime::currentDateTimeUtc());
        };
        // Inserted out of order; the query sorts by manual order.
        add(QStringLiteral("inbox 3 important"), 3, false, true, false);
        add(QStringLiteral("list 2 important"), 2, true, true, false);
        add(QStringLiteral("list 1"), 1, true, false, false);
        add(QStringLiteral("inbox 0"), 0, false, false, false);
        // In the list, important and first by manual order, this task would head four of the five
        // results if a query let trashed tasks through.
        add(QStringLiteral("trashed"), -1, true, true, true);

        QStringList found;
        for (const TodoTask *task : context().fetch(scope.taskQuery()))
            found.append(task->title());
        QCOMPARE(found, titles);
    }

    // The records share one ID on purpose: the prefix alone keeps the two deletions apart. The ID
    // is written in capitals and without braces. Neither record is in a context, as none is needed
    // for this.
    void pendingDeletionID()
    {
        auto task = std::make_shared<TodoTask>(QStringLiteral("t"));
        task->setId(anID);
        auto notebook = std::make_shared<Notebook>(QStringLiteral("N"));
        notebook->setId(anID);
        QCOMPARE(WorkspaceState::PendingDeletion(task.get()).id(),
            u"task-3F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B"_qs);
        QCOMPARE(WorkspaceState::PendingDeletion(notebook.get()).id(),
            u"notebook-3F2E3D4C-5B6A-4798-8A7B-6C5D4E3F2A1B"_qs);
    }

    // Each row gives the raw stored value, whether restoring is switched on, the scope to fall
    // back to, the setting for the week, and the selection that should result. Where the stored
    // text itself names today, the fallback is the inbox, so that a restored selection cannot be
    // mistaken for the fallback.
    void restore_data()
    {
        QTest::addColumn<std::optional<UserDefaults::Value>>("stored");
        QTest::addColumn<bool>("restore");
        QTest::addColumn<TaskScope>("fallback");
        QTest::addColumn<bool>("showsMyWeek");
        QTest::addColumn<Selection>("expected");

        const auto text = [](const QString &value) { return std::optional<UserDefaults::Value>(value); };
        const std::optional<UserDefaults::Value> nothing;
        const TaskScope today = TaskScope::today();
        const Selection fallbackToday = Selection::tasks(today);
        const auto tasks = [](const TaskScope &scope) { return Selection::tasks(scope); };

        QTest::newRow("upcoming") << text("tasks:upcoming") << true << today << false
                                  << tasks(TaskScope::upcoming());
        QTest::newRow("all shows the inbox")
            << text("tasks:all") << true << today << false << tasks(TaskScope::inbox());
        QTest::newRow("week switched off") << text("tasks:week") << true << today << false << fallbackToday;
        QTest::newRow("week switched on")
            << text("tasks:week") << true << today << true << tasks(TaskScope::week());
        // The list's ID is in lower case here, as QUuid writes it, while the note rows turn theirs
        // into capitals. Both forms are read.
        QTest::newRow("existing list") << text(u"tasks:list:" + listID.toString(QUuid::WithoutBraces)) << true
                                       << today << false << tasks(TaskScope::list(listID));
        QTest::newRow("deleted list") << text(u"tasks:list:" + deletedListID.toString(QUuid::WithoutBraces))
                                      << true << today << false << fallbackToday;
        QTest::newRow("live note") << text(u"note:" + noteID.toString(QUuid::WithoutBraces).toUpper()) << true
                                   << today << false << Selection::note(noteID);
        QTest::newRow("note in the Trash")
            << text(u"note:" + trashedNoteID.toString(QUuid::WithoutBraces).toUpper()) << true << today
            << false << fallbackToday;
        QTest::newRow("removed file") << text(u"file:" + m_files.filePath(QStringLiteral("gone.md"))) << true
                                      << today << false << fallbackToday;
        // Everything after the first colon is the path. Split at every colon, it would end at
        // "plan" and the file would not be found.
        QTest::newRow("file path with colons") << text(u"file:" + filePathWithColons()) << true << today
                                               << false << Selection::file(filePathWithColons());
        QTest::newRow("tag without a tag") << text("tasks:tag:") << true << today << false << fallbackToday;
        QTest::newRow("list without an id") << text("tasks:list") << true << today << false << fallbackToday;
        QTest::newRow("tag keeps its case") << text("tasks:tag:Work") << true << today << false
                                            << tasks(TaskScope::tag(QStringLiteral("Work")));
        // What follows a complete scope is ignored, so this reads as "tasks:inbox".
        QTest::newRow("extra piece") << text("tasks:inbox:extra") << true << today << false
                                     << tasks(TaskScope::inbox());
        // Empty pieces are skipped, so this reads as "tasks:today". With an inbox fallback the
        // result shows that the text was understood.
        QTest::newRow("empty piece") << text("tasks::today") << true << TaskScope::inbox() << false
                                     << tasks(today);
        QTest::newRow("note id that is no UUID")
            << text("note:abc") << true << today << false << fallbackToday;
        QTest::newRow("notes with a valid id")
            << text(u"notes:" + noteID.toString(QUuid::WithoutBraces).toUpper()) << true << today << false
            << fallbackToday;
        // The kind is compared with regard to case. Had it matched, the result would be today
        // rather than the inbox fallback.
        QTest::newRow("capital T") << text("Tasks:today") << true << TaskScope::inbox() << false
                                   << tasks(TaskScope::inbox());
        QTest::newRow("empty string") << text("") << true << today << false << fallbackToday;
        // A stored value of another type counts like a missing one.
        QTest::newRow("not a string")
            << std::optional<UserDefaults::Value>(true) << true << today << false << fallbackToday;
        // The stored text is valid, so the fallback here is due to the flag alone.
        QTest::newRow("flag off") << text("tasks:upcoming") << false << today << false << fallbackToday;
        QTest::newRow("nothing stored, inbox fallback")
            << nothing << true << TaskScope::inbox() << false << tasks(TaskScope::inbox());
    }

    void restore()
    {
        QFETCH(std::optional<UserDefaults::Value>, stored);
        QFETCH(bool, restore);
        QFETCH(TaskScope, fallback);
        QFETCH(bool, showsMyWeek);
        QFETCH(Selection, expected);

        auto list = std::make_shared<TaskList>(QStringLiteral("Kept"));
        list->setId(listID);
        context().insert(list);
        auto deleted = std::make_shared<TaskList>(QStringLiteral("Deleted"));
        deleted->setId(deletedListID);
        context().insert(deleted);
        insertNote(QStringLiteral("live"), noteID);
        insertNote(QStringLiteral("trashed"), trashedNoteID)->setDeletedAt(QDateTime::currentDateTimeUtc());
        // save() returns an optional error, so an empty result means success. The list is saved
        // before it is deleted and the deletion is saved too, so its ID belonged to a real record
        // that is now gone.
        QVERIFY(!context().save());
        context().deleteRecord(deleted.get());
        QVERIFY(!context().save());

        if (stored)
            m_defaults->setValue(kLastSelection, *stored);
        // Written before the workspace exists, so the setting is in place both when it is created
        // and when it restores.
        m_defaults->setBool(QStringLiteral("settings.showsMyWeek"), showsMyWeek);

        const auto workspace = makeWorkspace();
        // Creating a workspace does not restore anything by itself; it starts on today until this
        // call.
        workspace->restoreSelection(restore, fallback);
        QCOMPARE(workspace->selection(), expected);
        // The key then holds what is shown.
        QCOMPARE(m_defaults->textValue(kLastSelection), std::optional(expected.encoded()));
    }
};

// Supplies a main() with a QCoreApplication: timers and signals work, and no display is needed.
// The class is declared in this source file, so the code that moc generates for it has to be
// included after it.
QTEST_GUILESS_MAIN(TestWorkspaceState)
#include "tst_workspacestate.moc"
