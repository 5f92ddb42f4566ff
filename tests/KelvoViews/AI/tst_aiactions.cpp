// The AI action catalogue and where the window offers it: the editor's AI
// menu, the toolbar's AI button and the command palette's AI rows.

#include "AIKit/AIService.h"
#include "../../KelvoState/AI/AITestCase.h"
#include "FakeAIProvider.h"
#include "../../KelvoState/AI/FakeAISettings.h"
#include "KelvoState/AI/AIAction.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoViews/AI/AIAssistantSheet.h"
#include "KelvoViews/AI/AIEditorMenu.h"
#include "KelvoViews/AI/AIHubToolbarButton.h"
#include "KelvoViews/AI/AIResultSheet.h"
#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Shell/ShellViews.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Note.h"
#include "../../KelvoState/Workspace/WorkspaceFixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>

using namespace kelvo;
using kelvo::test::FakeAIProvider;
using kelvo::test::WorkspaceFixture;

namespace {

// What open() puts into the workspace. The data tables carry it as an int, which catalogRows()
// casts back.
enum class Open { nothing, file, note };

// Keeps the catalogue's order, so a comparison with an expected list also fails when rows merely
// change places.
QStringList ids(const QList<AIAction> &actions)
{
    QStringList out;
    for (const AIAction &action : actions)
        out << action.id;
    return out;
}

// In catalogue order, as catalogRows() compares whole lists: the two sheets come before these six
// IDs and the note's rows after them.
const QStringList transformIDs { "ai.transform.summarize", "ai.transform.rewrite", "ai.transform.fixGrammar",
    "ai.transform.translateToEnglish", "ai.transform.translateToSlovak", "ai.transform.formatAsMarkdown" };

} // namespace

// The base class supplies workspace(), ai(), the fixture, the settings and the fake provider. A
// test opens something with open(), reads or triggers the offered actions, then checks what
// reached the controller. Qt Test runs init() and cleanup() around each test function and each
// data row, so every row begins with a newly started fixture.
class TestAIActions : public kelvo::test::AITestCase
{
    Q_OBJECT

private:

    // Both kinds of opening load the same text; they differ only in whether the workspace then
    // gets a note ID or a file path. That difference alone decides if "Find Tasks in Note" is
    // offered.
    void open(Open what)
    {
        if (what == Open::nothing)
            return;
        // Inserted for a file too, but there it only lends its text: its ID is never handed to the
        // workspace.
        Note *note = m_fixture->insert<Note>(u"Plan the launch"_qs, u"Plan"_qs);
        // The callback reports no error for any text and stores nothing, so the file path set
        // below needs no real file.
        workspace().setDocument(std::make_unique<MarkdownDocument>(note->content(), QUrl(),
            [](const QString &) -> std::optional<DocumentError> { return std::nullopt; }));
        if (what == Open::note)
            workspace().setOpenNoteID(note->id());
        else
            workspace().setOpenFilePath(u"/notes/plan.md"_qs);
    }

    // Settings whose AI service is the fake provider's once a provider is
    // chosen.

private Q_SLOTS:
    // Points QStandardPaths at its test locations before any fixture starts, which keeps the
    // user's own settings and data out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { startFixture(); }
    void cleanup() { stopFixture(); }

    // The service decides first: without one the list is empty even with a note open. With one,
    // the two sheets need no document, a file adds the six transforms and the tag row (9 in all),
    // and a note adds task extraction as well (10).
    void catalogRows_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::addColumn<int>("open");
        QTest::addColumn<QStringList>("expected");
        const QStringList sheets { "ai.capture.voice", "ai.assistant" };
        QTest::newRow("no service") << false << int(Open::note) << QStringList();
        QTest::newRow("nothing open") << true << int(Open::nothing) << sheets;
        QTest::newRow("linked file") << true << int(Open::file) << sheets + transformIDs + QStringList { "ai.note.suggestTags" };
        QTest::newRow("note") << true << int(Open::note)
                              << sheets + transformIDs + QStringList { "ai.note.extractTasks", "ai.note.suggestTags" };
    }
    void catalogRows()
    {
        QFETCH(bool, withService);
        QFETCH(int, open);
        QFETCH(QStringList, expected);
        // QFETCH declares a local int named open that hides the method, hence the this->.
        this->open(Open(open));
        const QList<AIAction> actions = AIAction::catalog(
            AIAction::availability(workspace()), workspace(), withService ? m_service : nullptr);
        QCOMPARE(ids(actions), expected);
    }

    // Pins the texts a user reads, one string per row in the form group|title|subtitle|icon, then
    // runs one row of each kind: two that present a sheet and one that sends a request.
    void rowsOfANote()
    {
        open(Open::note);
        const QList<AIAction> actions = AIAction::catalog(AIAction::availability(workspace()), workspace(), m_service);
        QStringList rows;
        // The first arg() fills %1; the second call fills the other three places in one pass, so a
        // percent sign in a title could not be taken for a placeholder.
        for (const AIAction &action : actions)
            rows << u"%1|%2|%3|%4"_qs.arg(int(action.group)).arg(action.title, action.subtitle, action.icon);
        QCOMPARE(rows,
            (QStringList { "0|Voice Capture|dictate a note and its tasks|waveform.badge.mic",
                "1|Kelvo Assistant|ask about your tasks and notes, or change them|sparkles",
                "2|Summarize|selected text|sparkles", "2|Improve Writing|selected text|sparkles",
                "2|Fix Spelling & Grammar|selected text|sparkles", "2|Translate to English|selected text|sparkles",
                "2|Translate to Slovak|selected text|sparkles", "2|Format as Markdown|selected text|sparkles",
                "3|Find Tasks in Note|action items as linked tasks|sparkles",
                "3|Suggest Tags|from your existing #tags|sparkles" }));

        // The sheets' rows only raise their flags; a request row hands its
        // request to the controller with the service it was built with.
        actions.at(0).run();
        QVERIFY(ai().isVoiceCapturePresented());
        actions.at(1).run();
        QVERIFY(ai().isAssistantPresented());
        // Holding the provider before the row runs keeps the request in flight long enough to be
        // observed; release() lets the answer through.
        m_provider->hold();
        m_provider->enqueueText(u"Summary"_qs);
        actions.at(2).run();
        QCOMPARE(ai().inFlight(), AIController::Operation::transform);
        m_provider->release();
        QTRY_VERIFY(ai().result());
        // One call in total, so the two sheet rows above sent nothing themselves.
        QCOMPARE(m_provider->calls().size(), 1);
        QVERIFY(m_provider->lastCall().userText.contains(u"Plan the launch"));
    }

    void editorMenu()
    {
        // Starts without a provider, so that choosing one further down shows the menu reacting to
        // the settings while it exists.
        makeSettings(false);
        // As in the toolbar: a child of a shown widget.
        QWidget host;
        // The host owns the menu and deletes it at the end of the test; the reference must not be
        // used beyond that.
        AIEditorMenu &menu = *new AIEditorMenu(workspace(), *m_settings, &host);
        host.show();
        // No AI service: nothing to show.
        QVERIFY(menu.isHidden());
        m_settings->setAIProvider(AIProviderKind::claude);
        QVERIFY(!menu.isHidden());
        QCOMPARE(menu.button()->label(), u"AI actions"_qs);

        // Fills a new QMenu on each call, so the list reflects the workspace at that moment. A
        // disabled entry gets a trailing colon, which is how the section headings stand out from
        // the actions.
        const auto entries = [&menu] {
            QMenu shown;
            menu.populate(shown);
            QStringList out;
            // As the menu shows them: iconText() is the text without its
            // mnemonic marks, so a lone "&" would be lost.
            for (const QAction *action : shown.actions())
                out << (action->isSeparator() ? u"--"_qs
                                              : action->iconText() + (action->isEnabled() ? u""_qs : u":"_qs));
            return out;
        };
        // Nothing open: the two sections stay empty.
        QCOMPARE(entries(), (QStringList { "Selection:", "--", "Note:" }));
        open(Open::note);
        QCOMPARE(entries(),
            (QStringList { "Selection:", "Summarize", "Improve Writing", "Fix Spelling & Grammar",
                "Translate to English", "Translate to Slovak", "Format as Markdown", "--", "Note:",
                "Find Tasks in Note", "Suggest Tags" }));

        // Picking an entry starts its request; while it runs the menu is
        // disabled and spins, and it cannot open.
        m_provider->hold();
        // Queued before the entry is triggered, so the request finds its answer waiting.
        m_provider->enqueueText(QString::fromUtf8(R"({"tasks":[{"title":"Book a hall"}]})"));
        menu.showMenu();
        QVERIFY(menu.menu());
        // Index 9 counts the heading and separator too: "Selection" is 0, the transforms 1 to 6,
        // the separator 7, "Note" 8. The text check below catches a shifted list.
        QAction *findTasks = menu.menu()->actions().at(9);
        QCOMPARE(findTasks->text(), u"Find Tasks in Note"_qs);
        findTasks->trigger();
        QCOMPARE(ai().inFlight(), AIController::Operation::extractTasks);
        QVERIFY(menu.isBusy());
        QVERIFY(!menu.button()->isEnabled());
        QVERIFY(menu.button()->isHidden());
        // The closed menu goes away only once events have run, so this waits; otherwise the next
        // check could see the old menu instead of a refused opening.
        QTRY_VERIFY(!menu.menu());
        menu.showMenu();
        QVERIFY(!menu.menu());
        m_provider->release();
        QTRY_VERIFY(!ai().inFlight());
        QVERIFY(menu.button()->isEnabled());
        QVERIFY(!menu.button()->isHidden());
        QVERIFY(ai().result());
    }

    // The button is active only while the palette is visible in its AI mode: changing the mode
    // alone, without closing the palette, turns it off again.
    void hubButton()
    {
        makeSettings(false);
        QWidget host;
        AIHubToolbarButton &hub = *new AIHubToolbarButton(workspace(), *m_settings, &host);
        host.show();
        QVERIFY(hub.isHidden());
        m_settings->setAIProvider(AIProviderKind::claude);
        QVERIFY(!hub.isHidden());
        QCOMPARE(hub.button()->label(), u"AI — ask the assistant or pick an action"_qs);
        QVERIFY(!hub.button()->isActive());
        hub.button()->click();
        QVERIFY(workspace().isPaletteVisible());
        QCOMPARE(workspace().paletteMode(), WorkspaceState::PaletteMode::ai);
        QVERIFY(hub.button()->isActive());
        workspace().setPaletteMode(WorkspaceState::PaletteMode::all);
        QVERIFY(!hub.button()->isActive());
    }

    // The program's own views put the catalogue into the palette and the
    // assistant's question into the controller.
    void paletteRowsFromTheCatalogue()
    {
        makeSettings(true);
        open(Open::file);
        ViewEnvironment environment;
        environment.workspace = &workspace();
        environment.settings = m_settings.get();
        ShellViews views(environment);
        // Made without a parent, so the test owns each widget the factory returns and deletes it
        // through the unique_ptr.
        const std::unique_ptr<QWidget> hub(views.makeAIHubButton(nullptr));
        QVERIFY(qobject_cast<AIHubToolbarButton *>(hub.get()));
        const std::unique_ptr<QWidget> editorMenu(views.makeAIEditorMenu(nullptr));
        QVERIFY(qobject_cast<AIEditorMenu *>(editorMenu.get()));
        std::unique_ptr<QWidget> widget(views.makeCommandPalette(nullptr));
        auto *palette = qobject_cast<CommandPaletteView *>(widget.get());
        QVERIFY(palette);
        workspace().setPaletteMode(WorkspaceState::PaletteMode::ai);
        QStringList rows;
        for (const PaletteItem &item : palette->commands())
            rows << item.id + u' ' + item.title;
        // A linked file gives two sheets, six transforms and the tag row. Fix Spelling & Grammar
        // is the third transform, so it sits at index 2 + 2 = 4.
        QCOMPARE(rows.size(), 9);
        QCOMPARE(rows.first(), u"cmd:ai.capture.voice AI: Voice Capture"_qs);
        QCOMPARE(rows.at(4), u"cmd:ai.transform.fixGrammar AI: Fix Spelling & Grammar"_qs);
        QCOMPARE(rows.last(), u"cmd:ai.note.suggestTags AI: Suggest Tags"_qs);

        // The outer spaces must be gone both from the row's title and from the prefill it sets.
        palette->field()->setText(u" plan my week "_qs);
        const QList<PaletteItem> items = palette->items();
        QCOMPARE(items.last().title, u"Ask the assistant: “plan my week”"_qs);
        // std::get throws if the last item holds anything but a command, so a wrong kind of row
        // fails here.
        std::get<PaletteItem::Command>(items.last().action)();
        // No assistant sheet is open yet, so the prefill is still waiting in the controller to be
        // read.
        QCOMPARE(ai().assistantPrefill(), std::optional(u"plan my week"_qs));
        QVERIFY(ai().isAssistantPresented());

        // The sheets the window shows for the assistant and for a result.
        const std::unique_ptr<QWidget> assistant(views.makeAssistantSheet(nullptr));
        QVERIFY(qobject_cast<AIAssistantSheet *>(assistant.get()));
        AIController::AIResult result;
        result.kind = QStringList { u"work"_qs };
        const std::unique_ptr<QWidget> review(views.makeAIResultSheet(result, nullptr));
        QVERIFY(qobject_cast<AIResultSheet *>(review.get()));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for Q_OBJECT to
// link.
QTEST_MAIN(TestAIActions)
#include "tst_aiactions.moc"
