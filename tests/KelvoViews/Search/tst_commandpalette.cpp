// The command palette: the rows it lists for a workspace, the settings and a
// query (PaletteItems), what a row does, and the view's keyboard handling,
// debounced search, closing and opening from the running shell.

#include "../Shell/ShellFixture.h"
#include "../../KelvoState/SystemServices/ManualClock.h"
#include "../../KelvoState/Workspace/WorkspaceFixture.h"
#include "AIKit/AIService.h"
#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoState/Search/PaletteItems.h"
#include "KelvoViews/Search/PaletteRowView.h"
#include "KelvoViews/Search/PaletteSectionLabel.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoState/Common/TaskScope.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPromise>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

using Mode = WorkspaceState::PaletteMode;

// The order matters as well as the wording. Tests address rows by position: "Go to My Week" goes
// in at 1, the completed-tasks title sits at 12, and "Settings…" at 13 becomes list entry 14 once
// the section label stands before it. Adding or moving a title here means checking those numbers.
const QStringList baseTitles { QStringLiteral("Go to My Day"), QStringLiteral("Go to Tasks"),
    QStringLiteral("Go to Upcoming"), QStringLiteral("Go to Important"), QStringLiteral("New Task"),
    QStringLiteral("New Note"), QStringLiteral("New List"), QStringLiteral("New Group"),
    QStringLiteral("New Notebook"), QStringLiteral("Link Folder…"), QStringLiteral("Export Notes…"),
    QStringLiteral("Toggle Sidebar"), QStringLiteral("Show Completed Tasks"), QStringLiteral("Settings…") };

// Keeps the order of the rows, so a comparison with a title list checks order and count as well as
// wording.
QStringList titles(const QList<PaletteItem> &items)
{
    QStringList out;
    for (const PaletteItem &item : items)
        out << item.title;
    return out;
}

// Subtitle and snippet default to empty, which is the case where a hit row has nothing to add
// after its title.
SearchHit hit(SearchKind kind, const QString &key, const QString &title, const QString &subtitle = {},
    const QString &snippet = {})
{
    return SearchHit { kind, key, title, subtitle, snippet };
}

// An AI catalogue of two actions that records which one ran, and whether the
// palette was still open then.
struct FakeAI
{
    // Collects one entry per action run. The voice action appends whether the palette was open at
    // that moment, as 0 or 1, so "voice 0" means it ran after the close.
    QStringList ran;
    QStringList asked;
    // Left unset, this counts as a closed palette, because the voice action tests the function
    // before calling it.
    std::function<bool()> paletteVisible;

    PaletteAI palette()
    {
        // The closures built here capture this object's address, so the FakeAI has to outlive any
        // palette or row made from it and must not move meanwhile. The test class keeps it as a
        // member for that reason.
        PaletteAI ai;
        ai.catalog = [this] {
            return QList<PaletteAI::Action> {
                { QStringLiteral("voice"), QStringLiteral("Voice Capture"), QString(), QStringLiteral("mic"),
                    [this] { ran << QStringLiteral("voice %1").arg(paletteVisible && paletteVisible()); } },
                { QStringLiteral("assistant"), QStringLiteral("Kelvo Assistant"), QString(),
                    QStringLiteral("sparkles"), [this] { ran << QStringLiteral("assistant"); } },
            };
        };
        ai.askAssistant = [this](const QString &question) { asked << question; };
        return ai;
    }
};

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so no test
// sees another's workspace, settings or clock. The tests fall into three groups: rows built
// straight from PaletteItems, a CommandPaletteView driven without a main window, and the palette
// opened inside the running shell.
class TestCommandPalette : public QObject
{
    Q_OBJECT

private:
    // The fixture comes first because the settings file lies at a path it hands out, and the
    // workspace used everywhere belongs to it. Settings are declared after the defaults they are
    // built on, so even default destruction removes them first.
    std::unique_ptr<WorkspaceFixture> m_fixture;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ManualClock> m_clock;
    FakeAI m_ai;
    QStringList m_settingsOpened;

    // Valid only between init and cleanup, while the fixture exists.
    WorkspaceState &workspace() const { return m_fixture->workspace(); }

    // Settings whose AI service exists exactly when `withAI`.
    void makeSettings(bool withAI)
    {
        // The old settings go before the defaults they were built on are replaced in the next
        // statement.
        m_settings.reset();
        // The flag becomes 0 or 1 in the file name. A test that switches from the settings of init
        // to ones with AI therefore starts from settings-1.json and inherits nothing written to
        // settings-0.json.
        m_defaults = std::make_unique<UserDefaults>(m_fixture->path(QStringLiteral("settings-%1.json").arg(withAI)));
        AppSettings::Services services;
        // The factory hands out a fixed key for whichever provider is asked for and an empty
        // prompt catalogue, so a service can be made without any stored key.
        services.makeAIService = [](AIProviderKind kind, const QString &profile) {
            return AIService::make(
                kind, profile, [](AIProviderKind) { return QStringLiteral("key"); }, AIPromptCatalog::empty());
        };
        m_settings = std::make_unique<AppSettings>(*m_defaults, services);
        if (withAI)
            m_settings->setAIProvider(AIProviderKind::claude);
        // Guards the precondition of the AI tests. QCOMPARE returns only from this helper on a
        // mismatch, so the failure is recorded but the calling test runs on.
        QCOMPARE(m_settings->aiService() != nullptr, withAI);
    }

    PaletteItems::Context context()
    {
        // Built anew on each call, so rows reflect the settings that makeSettings installed last.
        // Opening the settings is only recorded in m_settingsOpened.
        return PaletteItems::Context { workspace(), *m_settings, m_ai.palette(),
            [this] { m_settingsOpened << QStringLiteral("settings"); } };
    }

    QList<PaletteItem> items(Mode mode, const QString &query, const QList<SearchHit> &hits = {})
    {
        // Goes around the view: no waiting, no selection and no section labels, just the rows for
        // the workspace as it is now.
        return PaletteItems::items(mode, query, hits, context());
    }

    // An empty search function is allowed and is what tests pass when they look at commands only.
    // The caller owns the view, which points into the fixture, settings and clock; being a local
    // of the test, it is gone before cleanup frees those.
    std::unique_ptr<CommandPaletteView> makePalette(CommandPaletteView::SearchFunction search)
    {
        CommandPaletteView::Environment environment;
        environment.workspace = &workspace();
        // A raw pointer to the present settings, so makeSettings must be called before the palette
        // is made. Calling it afterwards would leave the view with a dangling pointer.
        environment.settings = m_settings.get();
        environment.search = std::move(search);
        environment.openSettings = [this] { m_settingsOpened << QStringLiteral("settings"); };
        environment.ai = m_ai.palette();
        // The view's search wait runs on the manual clock, so it ends only when a test advances
        // that clock, whatever real time passes.
        environment.clock = m_clock.get();
        auto palette = std::make_unique<CommandPaletteView>(environment);
        // A fixed size makes positions predictable: the panel is centred in 900 pixels and the
        // corner at (5, 5) lies beside it, which the backdrop test relies on.
        palette->resize(900, 700);
        return palette;
    }

    // Turns the visible list into text: a label becomes "[Commands]", the selected row "* New
    // Note" and another row "New Notebook". One comparison thus covers order, grouping and
    // selection. An entry of another widget type would be left out without notice.
    static QStringList shownEntries(const CommandPaletteView &palette)
    {
        QStringList out;
        for (QWidget *entry : palette.listEntries()) {
            if (auto *row = qobject_cast<PaletteRowView *>(entry))
                out << (row->isSelected() ? QStringLiteral("* ") : QString()) + row->item().title;
            else if (auto *label = qobject_cast<PaletteSectionLabel *>(entry))
                out << QStringLiteral("[%1]").arg(label->title());
        }
        return out;
    }

private Q_SLOTS:
    // Redirects the standard locations to test folders before any test runs, so the user's own
    // data and settings stay untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Must come first, since makeSettings below asks the fixture for a path.
        m_fixture = std::make_unique<WorkspaceFixture>();
        m_clock = std::make_unique<ManualClock>(WorkspaceFixture::fixedNow());
        // Replacing the whole object drops what the last test recorded, and the visibility
        // function with it, so that function has to be set after this line.
        m_ai = FakeAI();
        m_ai.paletteVisible = [this] { return workspace().isPaletteVisible(); };
        m_settingsOpened.clear();
        // Tests start without an AI service. Those that need one call makeSettings(true)
        // themselves, before making a palette.
        makeSettings(false);
    }

    void cleanup()
    {
        // Teardown runs from the dependent objects to what they depend on: settings before
        // defaults, and the fixture last.
        m_settings.reset();
        m_defaults.reset();
        m_clock.reset();
        m_fixture.reset();
    }

    // ---- The rows ----------------------------------------------------------

    void commandTable_data()
    {
        QTest::addColumn<bool>("myWeek");
        QTest::addColumn<bool>("completed");
        // 0 nothing, 1 a note, 2 a linked file, 3 a note left open behind My Day
        QTest::addColumn<int>("open");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("base case") << false << false << 0 << baseTitles;
        QStringList withWeek = baseTitles;
        // Position 1 puts the week right after "Go to My Day".
        withWeek.insert(1, QStringLiteral("Go to My Week"));
        QTest::newRow("My Week shown") << true << false << 0 << withWeek;
        QStringList hiding = baseTitles;
        // The command keeps its place and changes only its title, so the list does not grow.
        hiding[12] = QStringLiteral("Hide Completed Tasks");
        QTest::newRow("completed tasks shown") << false << true << 0 << hiding;
        QTest::newRow("a note open") << false << false << 1 << baseTitles + QStringList { "New Drawing" };
        QTest::newRow("a file open") << false << false << 2 << baseTitles + QStringList { "New Drawing" };
        // The note counts as open but is not the selection, so "New Drawing" must be missing. This
        // separates the case from case 1, where the note is both.
        QTest::newRow("a note open behind My Day") << false << false << 3 << baseTitles;
    }

    void commandTable()
    {
        QFETCH(bool, myWeek);
        QFETCH(bool, completed);
        QFETCH(int, open);
        QFETCH(QStringList, expected);
        m_settings->setShowsMyWeek(myWeek);
        workspace().setShowsCompleted(completed);
        // No note with this id is inserted. The command list goes by the ids in the workspace
        // state, so a random one will do.
        const QUuid noteID = QUuid::createUuid();
        const QString filePath = QStringLiteral("/home/u/notes/a.md");
        // Cases 1 and 3 both set the open note, and only case 1 goes on to select it.
        if (open == 1 || open == 3)
            workspace().setOpenNoteID(noteID);
        if (open == 1)
            workspace().setSelection(WorkspaceSelection::note(noteID));
        if (open == 2) {
            workspace().setOpenFilePath(filePath);
            workspace().setSelection(WorkspaceSelection::file(filePath));
        }

        const QList<PaletteItem> rows = items(Mode::all, QString());
        QCOMPARE(titles(rows), expected);
        for (const PaletteItem &row : rows) {
            // A plain command takes its id from its title. The two AI actions use the action's own
            // id instead, as aiRowsAndTheAssistant checks.
            QCOMPARE(row.id, QStringLiteral("cmd:") + row.title);
            QVERIFY(row.subtitle.isEmpty());
            QVERIFY(!row.isHit());
        }
        // No AI service: nothing in mode ai.
        QVERIFY(items(Mode::ai, QString()).isEmpty());
        // The query would match an AI action and, with a service, also bring up the assistant row.
        // Without a service neither may appear.
        QVERIFY(items(Mode::ai, QStringLiteral("voice")).isEmpty());
    }

    void filtering_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // "note" is found inside "Notebook" and "Notes…" too, so matching goes by substring, not
        // by whole word. The rows stay in table order and are not ranked.
        const QStringList notes { "New Note", "New Notebook", "Export Notes…" };
        QTest::newRow("lower case") << "note" << notes;
        QTest::newRow("upper case") << "NOTE" << notes;
        QTest::newRow("blanks and tabs around") << " \tnote  " << notes;
        QTest::newRow("blanks only keep all") << "   " << baseTitles;
        QTest::newRow("diacritics ignored") << "séttings" << QStringList { "Settings…" };
        // The match spans a word boundary: the inner blank of the query counts, while outer blanks
        // are trimmed.
        QTest::newRow("mid-title") << "to u" << QStringList { "Go to Upcoming" };
        QTest::newRow("nothing") << "zebra" << QStringList();
    }

    void filtering()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Runs without an AI service, so a query that matches nothing gives an empty list and not
        // an assistant row.
        QCOMPARE(titles(items(Mode::all, query)), expected);
    }

    void aiRowsAndTheAssistant()
    {
        makeSettings(true);
        const QStringList aiTitles { "AI: Voice Capture", "AI: Kelvo Assistant" };
        QCOMPARE(titles(items(Mode::ai, QString())), aiTitles);
        // The AI rows are appended after the base commands, so the positions in baseTitles hold
        // with or without a service.
        QCOMPARE(titles(items(Mode::all, QString())), baseTitles + aiTitles);
        QCOMPARE(items(Mode::ai, QString()).first().id, QStringLiteral("cmd:voice"));
        // "ai" keeps every AI row through their common prefix.
        QCOMPARE(titles(items(Mode::ai, QStringLiteral("ai"))).mid(0, 2), aiTitles);

        // A query that matches no AI row leaves the assistant row alone.
        const QList<PaletteItem> ask = items(Mode::ai, QStringLiteral("  plan my week "));
        // The title shows the trimmed query, and the same trimmed text must reach askAssistant
        // below.
        QCOMPARE(titles(ask), QStringList { "Ask the assistant: “plan my week”" });
        // The assistant row is not from the catalogue, so its id falls back to the title and
        // changes with the query.
        QCOMPARE(ask.first().id, QStringLiteral("cmd:Ask the assistant: “plan my week”"));
        QCOMPARE(ask.first().subtitle, QStringLiteral("tasks are only changed after you confirm"));
        // Running the stored command by hand stands in for activating the row. std::get throws if
        // the action holds something other than a command, which also fails the test.
        std::get<PaletteItem::Command>(ask.first().action)();
        QCOMPARE(m_ai.asked, QStringList { "plan my week" });

        // Blanks alone: no assistant row.
        QCOMPARE(titles(items(Mode::ai, QStringLiteral("   "))), aiTitles);

        // Hits follow the commands and precede the assistant row.
        const QList<PaletteItem> mixed = items(Mode::all, QStringLiteral("voice"),
            { hit(SearchKind::note, QStringLiteral("K"), QStringLiteral("Voice memo")) });
        // No base command contains "voice", so just three rows remain. The extra parentheses keep
        // the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(titles(mixed),
            (QStringList { "AI: Voice Capture", "Voice memo", "Ask the assistant: “voice”" }));
    }

    void hitRows_data()
    {
        QTest::addColumn<SearchHit>("hit");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("icon");

        QTest::newRow("task with snippet")
            << hit(SearchKind::task, "A", "Call", "Errands", "ask about the roof…") << "Errands — ask about the roof…"
            << "checkmark.circle";
        QTest::newRow("note without snippet") << hit(SearchKind::note, "B", "Plan", "Work › 2024") << "Work › 2024"
                                              << "doc.text";
        // The separator depends on the snippet alone. With an empty subtitle the text still begins
        // with " — ", which the search model test below sees as well.
        QTest::newRow("note outside every notebook")
            << hit(SearchKind::note, "C", "Loose", "", "some text") << " — some text" << "doc.text";
        // Linked files have an icon of their own, "doc", while notes use "doc.text".
        QTest::newRow("file") << hit(SearchKind::file, "/n/a.md", "a", "Notes") << "Notes" << "doc";
    }

    void hitRows()
    {
        QFETCH(SearchHit, hit);
        QFETCH(QString, subtitle);
        QFETCH(QString, icon);
        const PaletteItem row = PaletteItems::hitItem(hit);
        // A hit row keeps the hit's own id and has no "cmd:" prefix, unlike the command rows.
        QCOMPARE(row.id, hit.id());
        QCOMPARE(row.title, hit.title);
        QCOMPARE(row.subtitle, subtitle);
        QCOMPARE(row.icon, icon);
        QVERIFY(row.isHit());
    }

    void openingHits()
    {
        // The task needs a list and must be committed, because opening its hit has to find the
        // task and from it the list to show.
        auto *list = m_fixture->insert<TaskList>(QStringLiteral("Errands"));
        auto *task = m_fixture->insert<TodoTask>(QStringLiteral("Call"));
        task->setList(list);
        m_fixture->commit();

        PaletteItems::openHit(hit(SearchKind::task, uuidString(task->id()), QStringLiteral("Call")), workspace());
        // One hit changes two things: the task becomes the selected one and the view moves to the
        // list that holds it.
        QCOMPARE(workspace().selectedTaskID(), std::optional<QUuid>(task->id()));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::list(list->id())));

        // No such note is inserted, yet the selection moves to it: a note hit goes by its parsed
        // key and does not require the note to exist.
        const QUuid noteID = QUuid::createUuid();
        PaletteItems::openHit(hit(SearchKind::note, uuidString(noteID), QStringLiteral("N")), workspace());
        QCOMPARE(workspace().selection(), WorkspaceSelection::note(noteID));

        // A key that is no UUID opens nothing.
        PaletteItems::openHit(hit(SearchKind::note, QStringLiteral("not-a-uuid"), QStringLiteral("N")), workspace());
        PaletteItems::openHit(hit(SearchKind::task, QStringLiteral("not-a-uuid"), QStringLiteral("T")), workspace());
        // The selection from the valid note hit is still in place, so neither bad key cleared or
        // changed it.
        QCOMPARE(workspace().selection(), WorkspaceSelection::note(noteID));

        // A file opens by its path, even one that is gone from disk.
        const QString gone = m_fixture->path(QStringLiteral("gone.md"));
        PaletteItems::openHit(hit(SearchKind::file, gone, QStringLiteral("gone")), workspace());
        QCOMPARE(workspace().selection(), WorkspaceSelection::file(gone));
    }

    void commandActions()
    {
        // Lists the rows again on each call, so a title is looked up in the current state, and
        // runs the first match. An unknown title fails the test, although QFAIL leaves only the
        // lambda.
        const auto run = [this](const QString &title) {
            for (const PaletteItem &row : items(Mode::all, QString())) {
                if (row.title == title)
                    return std::get<PaletteItem::Command>(row.action)();
            }
            QFAIL(qPrintable(title));
        };
        run(QStringLiteral("Go to Upcoming"));
        QCOMPARE(workspace().selection(), WorkspaceSelection::tasks(TaskScope::upcoming()));
        run(QStringLiteral("Show Completed Tasks"));
        QVERIFY(workspace().showsCompleted());
        run(QStringLiteral("Settings…"));
        QCOMPARE(m_settingsOpened, QStringList { "settings" });

        // The spy must exist before onPick is called below, or the signal would be missed.
        QSignalSpy picked(&workspace(), &WorkspaceState::linkFolderRequested);
        run(QStringLiteral("Link Folder…"));
        QVERIFY(workspace().isFilePickerPresented());
        QVERIFY(workspace().filePickerRequest());
        // The command does nothing with folders itself; it leaves a request in the workspace.
        // "inode/directory" is the MIME type of a folder, so only folders are asked for.
        QCOMPARE(workspace().filePickerRequest()->contentTypes, QStringList { "inode/directory" });
        // Calling onPick plays the part of the user choosing a folder. The choice must come out as
        // one linkFolderRequested signal with the same URL.
        workspace().filePickerRequest()->onPick(QUrl::fromLocalFile("/home/u/notes"));
        QCOMPARE(picked, QList<QVariantList> { { QUrl::fromLocalFile("/home/u/notes") } });

        // The library goes into the folder the user picks.
        m_fixture->insert<Note>(QStringLiteral("Call the roofer"), QStringLiteral("House"));
        m_fixture->commit();
        // Closes the picker left from the previous command, so the check after the next one proves
        // that the export opened it again.
        workspace().setFilePickerPresented(false);
        run(QStringLiteral("Export Notes…"));
        QVERIFY(workspace().isFilePickerPresented());
        QCOMPARE(workspace().filePickerRequest()->contentTypes, QStringList { "inode/directory" });
        const QString exported = m_fixture->path(QStringLiteral("exported"));
        QVERIFY(QDir().mkpath(exported));
        workspace().filePickerRequest()->onPick(QUrl::fromLocalFile(exported));
        // The file is named after the note's title, "House", which is the second argument of the
        // insert; the first is the body.
        QVERIFY(QFile::exists(exported + QStringLiteral("/House.md")));
    }

    // ---- The view ----------------------------------------------------------

    void selectionWrapsAndFollowsTyping()
    {
        workspace().openPalette();
        auto palette = makePalette({});
        palette->show();
        const int count = int(baseTitles.size());
        // The index counts rows and skips labels: index 0 is entry 1 of the list, after
        // "[Commands]".
        QCOMPARE(palette->selectedIndex(), 0);
        QCOMPARE(shownEntries(*palette).mid(0, 2), (QStringList { "[Commands]", "* Go to My Day" }));

        QTest::keyClick(palette->field(), Qt::Key_Up);
        // Up from the first row wraps to the last, index 13 of 14, and Down from there wraps back
        // to 0.
        QCOMPARE(palette->selectedIndex(), count - 1);
        QTest::keyClick(palette->field(), Qt::Key_Down);
        QCOMPARE(palette->selectedIndex(), 0);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(palette->field(), Qt::Key_Down);
        QCOMPARE(palette->selectedIndex(), 3);

        // Typing selects the first row again.
        QTest::keyClicks(palette->field(), QStringLiteral("new n"));
        QCOMPARE(palette->selectedIndex(), 0);
        QCOMPARE(shownEntries(*palette), (QStringList { "[Commands]", "* New Note", "New Notebook" }));

        // One row: both keys leave it selected.
        QTest::keyClicks(palette->field(), QStringLiteral("oteb"));
        QTest::keyClick(palette->field(), Qt::Key_Down);
        QCOMPARE(palette->selectedIndex(), 0);
        QTest::keyClick(palette->field(), Qt::Key_Up);
        QCOMPARE(palette->selectedIndex(), 0);

        // No rows: the list and its divider go, the keys change nothing.
        QTest::keyClicks(palette->field(), QStringLiteral("zz"));
        QVERIFY(palette->listEntries().isEmpty());
        QTest::keyClick(palette->field(), Qt::Key_Down);
        QCOMPARE(palette->selectedIndex(), 0);
        // Return with nothing to activate leaves the palette open.
        QTest::keyClick(palette->field(), Qt::Key_Return);
        // Lets the event loop run first, so that a close put off until later would show up in the
        // check.
        QCoreApplication::processEvents();
        QVERIFY(workspace().isPaletteVisible());
    }

    void aShrunkListHighlightsNothingUntilAnArrowKey()
    {
        workspace().openPalette();
        const QUuid noteID = QUuid::createUuid();
        workspace().setOpenNoteID(noteID);
        // Open and selected together bring up "New Drawing" as a fifteenth row, the one that will
        // vanish under the selection.
        workspace().setSelection(WorkspaceSelection::note(noteID));
        auto palette = makePalette({});
        palette->show();
        const int count = int(baseTitles.size()) + 1;
        QTest::keyClick(palette->field(), Qt::Key_Up); // "New Drawing", the last row
        QCOMPARE(palette->selectedIndex(), count - 1);
        // Fourteen rows remain while the index still says 14, one past the last, so no row is
        // marked and Return finds nothing to activate.
        workspace().setOpenNoteID(std::nullopt);
        QVERIFY(!shownEntries(*palette).join(u'|').contains(u'*'));
        QTest::keyClick(palette->field(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(workspace().isPaletteVisible());
        // Had Return still run the vanished command, a drawing session would exist now.
        QVERIFY(!workspace().drawingSession());
        QTest::keyClick(palette->field(), Qt::Key_Down);
        // Down adds one and wraps by the new length: from 14 it goes to (14 + 1) % 14 = 1, so the
        // second row is selected and not the first.
        QCOMPARE(palette->selectedIndex(), count % (count - 1));
    }

    void searchWaitsThenShowsHitsUnderResults()
    {
        // Declared before the palette because the search function refers to it and must not
        // outlive it.
        QStringList asked;
        auto palette = makePalette([&](const QString &query) {
            asked << query;
            return QtFuture::makeReadyFuture(
                QList<SearchHit> { hit(SearchKind::note, QStringLiteral("K"), QStringLiteral("Roof notes"),
                    QStringLiteral("Home"), QStringLiteral("call the roofer")) });
        });
        palette->show();
        // The empty query of the opening asks once, after the wait.
        m_clock->advance(150ms);
        QCOMPARE(asked, QStringList { "" });

        QTest::keyClicks(palette->field(), QStringLiteral("ro"));
        m_clock->advance(100ms);
        // Typing restarts the wait. The 149 ms that follow make 249 since "ro" was typed, yet no
        // second search has started; one more millisecond completes 150 since the last key.
        QTest::keyClicks(palette->field(), QStringLiteral("of "));
        m_clock->advance(149ms);
        QCOMPARE(asked.size(), 1);
        m_clock->advance(1ms);
        // The raw query, blanks and all.
        QCOMPARE(asked, (QStringList { "", "roof " }));
        // Even a future that is already finished is allowed to deliver through the event loop, so
        // the check retries.
        QTRY_COMPARE(palette->hits().size(), 1);
        QCOMPARE(shownEntries(*palette), (QStringList { "[Results]", "* Roof notes" }));

        // Hits arriving after a move leave the selection where it is.
        palette->field()->setText(QStringLiteral("new"));
        // "new" matches five commands, and three steps down from the first reach "New Group" at
        // index 3.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(palette->field(), Qt::Key_Down);
        QSignalSpy arrived(palette.get(), &CommandPaletteView::hitsChanged);
        m_clock->advance(150ms);
        QTRY_COMPARE(arrived.size(), 1);
        // The hits are added below the commands, so index 3 still names the same row after they
        // arrive.
        QCOMPARE(palette->selectedIndex(), 3);
        QCOMPARE(shownEntries(*palette),
            (QStringList { "[Commands]", "New Task", "New Note", "New List", "* New Group", "New Notebook",
                "[Results]", "Roof notes" }));
    }

    void hitsFromTheSearchModelArriveOnTheMainThread()
    {
        m_fixture->insert<Note>(QStringLiteral("Call the roofer about the leak"), QStringLiteral("House"));
        SearchModel::Environment environment; // in memory
        environment.clock = m_clock.get();
        SearchModel model(m_fixture->context(), environment);
        // Writing the index finishes at a later time, so the test waits for the signal before it
        // searches. Without the wait the query could run against an empty index.
        QSignalSpy written(&model, &SearchModel::writeFinished);
        model.rebuild();
        QVERIFY(written.wait(10000));

        // The lambda refers to the model, so the model is declared first and outlives the palette.
        auto palette = makePalette([&model](const QString &query) { return model.search(query); });
        palette->show();
        QTest::keyClicks(palette->field(), QStringLiteral("roof"));
        m_clock->advance(150ms);
        QTRY_COMPARE(palette->hits().size(), 1);
        QCOMPARE(shownEntries(*palette), (QStringList { "[Results]", "* House" }));
        QCOMPARE(qobject_cast<PaletteRowView *>(palette->listEntries().last())->item().subtitle,
            QStringLiteral(" — Call the roofer about the leak"));
    }

    void rowsKeptAcrossListsShowOnlyTheirNewRows()
    {
        workspace().openPalette();
        // The canned answers by query; one that is not listed yields no hits. No command contains
        // "zq", so only results are shown.
        const QHash<QString, QStringList> found { { "zq", { "Zq one", "Zq two", "Zq three" } },
            { "zqa", { "Zqa only" } } };
        auto palette = makePalette([&found](const QString &query) {
            QList<SearchHit> hits;
            for (const QString &title : found.value(query))
                hits << hit(SearchKind::file, title, title);
            return QtFuture::makeReadyFuture(hits);
        });
        palette->show();
        // Runs one full search: new text, the whole wait, then the arrival of the hits. The spy is
        // created first so the signal cannot slip by. The text must differ from the last, since an
        // unchanged field reports no change.
        const auto search = [&](const QString &query) {
            QSignalSpy arrived(palette.get(), &CommandPaletteView::hitsChanged);
            palette->field()->setText(query);
            m_clock->advance(150ms);
            QTRY_COMPARE(arrived.size(), 1);
        };
        // Rows are shown exactly when they are listed.
        const auto shownRows = [&palette] {
            int count = 0;
            // Finds row widgets that are kept but no longer listed, too. isVisibleTo asks whether
            // a row is hidden within the palette, whatever the state of the window.
            for (auto *row : palette->findChildren<PaletteRowView *>())
                count += row->isVisibleTo(palette.get()) ? 1 : 0;
            return count;
        };
        search(QStringLiteral("zq"));
        // Selects the third row, so the next, shorter list has to bring the selection back to its
        // first row.
        palette->moveSelection(2);
        QCOMPARE(shownEntries(*palette), (QStringList { "[Results]", "Zq one", "Zq two", "* Zq three" }));

        search(QStringLiteral("zqa"));
        QCOMPARE(shownEntries(*palette), (QStringList { "[Results]", "* Zqa only" }));
        QCOMPARE(shownRows(), 1);
        // The accessible name must follow the new item as well, or a screen reader would announce
        // the old row.
        QCOMPARE(palette->listEntries().at(1)->accessibleName(), QStringLiteral("Zqa only"));

        // Back to the longer list: the kept rows hold the new rows, one selected.
        search(QStringLiteral("zq"));
        QCOMPARE(shownEntries(*palette), (QStringList { "[Results]", "* Zq one", "Zq two", "Zq three" }));
        QCOMPARE(shownRows(), 3);

        // A press on a row whose item changes before the release opens nothing.
        auto *first = qobject_cast<PaletteRowView *>(palette->listEntries().at(1));
        QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
        // Swaps the item from "Zq one" to "Zqa only" while the button is down. Acting on the
        // release would open a file the user did not press on.
        search(QStringLiteral("zqa"));
        QCOMPARE(first->item().title, QStringLiteral("Zqa only"));
        QTest::mouseRelease(first, Qt::LeftButton, {}, first->rect().center());
        QCoreApplication::processEvents();
        QVERIFY(workspace().isPaletteVisible());
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        QTRY_VERIFY(!workspace().isPaletteVisible());
        // The canned hits use their title as the key, and a file's key is its path, so the
        // selection names the title.
        QCOMPARE(workspace().selection(), WorkspaceSelection::file(QStringLiteral("Zqa only")));
    }

    void anOvertakenResultIsDropped()
    {
        // Holding the promises lets the test finish the searches after the view has asked, and in
        // the order it chooses.
        QList<std::shared_ptr<QPromise<QList<SearchHit>>>> pending;
        auto palette = makePalette([&](const QString &) {
            auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
            promise->start();
            pending << promise;
            return promise->future();
        });
        palette->show();
        QTest::keyClicks(palette->field(), QStringLiteral("old"));
        m_clock->advance(150ms);
        QTest::keyClicks(palette->field(), QStringLiteral("er"));
        m_clock->advance(150ms);
        // Each pause in typing ran its full wait, so "old" and "older" are both under way at once.
        QCOMPARE(pending.size(), 2);

        const auto deliver = [](QPromise<QList<SearchHit>> &promise, const QString &title) {
            promise.addResult(QList<SearchHit> { hit(SearchKind::task, title, title) });
            promise.finish();
        };
        QSignalSpy arrived(palette.get(), &CommandPaletteView::hitsChanged);
        // The later search answers first. Its hits are in place before the earlier one finishes.
        deliver(*pending[1], QStringLiteral("newer"));
        QVERIFY(arrived.wait(5000));
        deliver(*pending[0], QStringLiteral("older"));
        // Let the older continuation run; it must not replace the newer hits.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(palette->hits().size(), 1);
        QCOMPARE(palette->hits().first().title, QStringLiteral("newer"));
        // The count shows that the older result was dropped entirely: not even a change signal was
        // sent for it.
        QCOMPARE(arrived.size(), 1);
    }

    void switchingToAIEmptiesHitsAndKeepsTheQuery()
    {
        makeSettings(true);
        auto palette = makePalette([](const QString &) {
            return QtFuture::makeReadyFuture(QList<SearchHit> { hit(SearchKind::task, "A", "Voice call") });
        });
        palette->show();
        QTest::keyClicks(palette->field(), QStringLiteral("voice"));
        m_clock->advance(150ms);
        QTRY_COMPARE(palette->hits().size(), 1);
        // The assistant row follows the hits without a label of its own. Only one row is marked,
        // the first command.
        QCOMPARE(shownEntries(*palette),
            (QStringList { "[Commands]", "* AI: Voice Capture", "[Results]", "Voice call",
                "Ask the assistant: “voice”" }));

        workspace().setPaletteMode(Mode::ai);
        // Checked without waiting, so the hits must be gone by the time setPaletteMode returns.
        QVERIFY(palette->hits().isEmpty());
        QCOMPARE(palette->query(), QStringLiteral("voice"));
        QCOMPARE(palette->field()->placeholderText(), QStringLiteral("Ask AI or pick an action…"));
        QCOMPARE(shownEntries(*palette), (QStringList { "[AI]", "* AI: Voice Capture", "Ask the assistant: “voice”" }));
        m_clock->advance(1s); // no search in mode ai
        QVERIFY(palette->hits().isEmpty());
    }

    void activatingClosesFirstThenActs()
    {
        makeSettings(true);
        workspace().openPalette();
        auto palette = makePalette({});
        palette->show();
        // Narrow enough that the voice action is the first row and thus the one Return activates.
        QTest::keyClicks(palette->field(), QStringLiteral("voice cap"));
        QTest::keyClick(palette->field(), Qt::Key_Return);
        // "voice 0" proves the order: the palette was already closed when the action ran, so an
        // action that opens something does not compete with it.
        QTRY_COMPARE(m_ai.ran, QStringList { "voice 0" });
        QVERIFY(!workspace().isPaletteVisible());

        // A click on a row does the same.
        workspace().openPalette();
        palette->field()->clear();
        // With the field cleared the whole list is back. Entry 0 is the label, so "Settings…" at
        // index 13 is entry 14; the AI rows come after it.
        auto *settingsRow = qobject_cast<PaletteRowView *>(palette->listEntries().at(14));
        QVERIFY(settingsRow);
        QCOMPARE(settingsRow->item().title, QStringLiteral("Settings…"));
        QTest::mouseClick(settingsRow, Qt::LeftButton, {}, settingsRow->rect().center());
        QTRY_COMPARE(m_settingsOpened, QStringList { "settings" });
        QVERIFY(!workspace().isPaletteVisible());
    }

    void escapeAndTheBackdropClose()
    {
        workspace().openPalette();
        auto palette = makePalette({});
        palette->show();
        QTest::keyClick(palette->field(), Qt::Key_Escape);
        QTRY_VERIFY(!workspace().isPaletteVisible());

        // Closing only changes the workspace state. The view belongs to the test and survives, so
        // it can be used again once the state says open.
        workspace().openPalette();
        // A click on the panel keeps it open; one beside it closes.
        QTest::mouseClick(palette.get(), Qt::LeftButton, {}, palette->panel()->geometry().center());
        QCoreApplication::processEvents();
        QVERIFY(workspace().isPaletteVisible());
        QTest::mouseClick(palette.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!workspace().isPaletteVisible());
    }

    void layout()
    {
        auto palette = makePalette({});
        palette->show();
        const QRect panel = palette->panel()->geometry();
        QCOMPARE(panel.width(), CommandPaletteView::panelWidth);
        QCOMPARE(panel.top(), CommandPaletteView::panelTop);
        QCOMPARE(panel.center().x(), palette->rect().center().x());
        // Fourteen rows are taller than the list may be: it stops at its cap.
        QCOMPARE(palette->panel()->height(), palette->field()->parentWidget()->height() + 1 + CommandPaletteView::maxListHeight);

        // Rows made while the palette is shown count too: two rows and a label.
        QTest::keyClicks(palette->field(), QStringLiteral("new n"));
        // Entry 1 is the first row, behind the label. The floor of 24 rules out a height taken
        // before the row was laid out.
        const int rowHeight = palette->listEntries().at(1)->sizeHint().height();
        QVERIFY(rowHeight >= 24);
        // More than two row heights, because the section label takes room too. A panel that
        // measured its new rows too early would come out shorter.
        QVERIFY(palette->panel()->height() > palette->field()->parentWidget()->height() + 2 * rowHeight);
        QVERIFY(palette->panel()->height() < CommandPaletteView::maxListHeight);
        palette->field()->clear();

        // With nothing listed the panel is the header row alone.
        QTest::keyClicks(palette->field(), QStringLiteral("zzz"));
        QVERIFY(palette->panel()->height() < 60);
    }

    // ---- In the running program --------------------------------------------

    void opensFromTheShellAndStartsEmptyEachTime()
    {
        // Declared first so that it is destroyed last, after the scenes that use its app.
        ShellFixture shell;
        KelvoMacApp &app = shell.start();
        AppScenes scenes(app);
        scenes.showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(scenes.mainWindow()));
        // Looks the palette up anew each time. The view exists only while the palette is open, so
        // a kept pointer would dangle after Escape.
        const auto findPalette = [&] { return scenes.mainWindow()->findChild<CommandPaletteView *>(); };

        QTest::keyClick(scenes.mainWindow(), Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(findPalette());
        // Focus may arrive after the view appears, so this retries; the keys typed next rely on
        // the field being ready.
        QTRY_VERIFY(findPalette()->field()->hasFocus());
        QTest::keyClicks(findPalette()->field(), QStringLiteral("note"));
        QTest::keyClick(findPalette()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!findPalette());

        app.workspace().openPalette();
        QTRY_VERIFY(findPalette());
        // "note" was typed before the close, so an empty query shows that nothing is carried over.
        // This time the palette is opened through the workspace and not by the shortcut.
        QVERIFY(findPalette()->query().isEmpty());
        QCOMPARE(findPalette()->selectedIndex(), 0);
    }
};

// Creates the application object and runs the private slots, pairing each test with its namesake
// ending in _data where there is one. The .moc include below is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCommandPalette)
#include "tst_commandpalette.moc"
