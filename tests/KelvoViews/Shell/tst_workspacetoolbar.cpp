/*
 * Drives a real toolbar over a started app and checks that its buttons and the workspace stay in
 * step, whichever of the two changes first. Each test gets a new app fixture and default fake
 * views, builds its toolbar from them, then clicks a button or changes the workspace and reads
 * back labels, enabled and active states. The flags on the fake views decide which buttons can
 * act, so a test sets them before it builds the toolbar that depends on them.
 */
#include "ShellFixture.h"

#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoViews/Shell/WorkspaceToolbar.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/EditorController.h"

#include <QApplication>
#include <QStandardPaths>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Keeps the order of the buttons, so comparing the result with an expected list checks their
// sequence as well as which ones are there.
QStringList labels(const QList<ToolbarIcon *> &buttons)
{
    QStringList result;
    for (const ToolbarIcon *button : buttons)
        result.append(button->label());
    return result;
}

// The label must match in full, case and shortcut text included, as in "Search (Ctrl+K)"; the
// first match wins and no match gives null.
ToolbarIcon *button(const QList<ToolbarIcon *> &buttons, const QString &label)
{
    for (ToolbarIcon *b : buttons) {
        if (b->label() == label)
            return b;
    }
    return nullptr;
}

// An editor that records what it was asked to do; it lives as long as it
// is attached.
class RecordingEditor final : public QObject, public EditorCommandTarget
{
public:
    // Filled by setRawMode alone, so comparing the whole list also shows that no second switch was
    // made.
    QStringList calls;

    void toggleWrap(const QString &) override { }
    void setHeading(int) override { }
    void toggleChecklist() override { }
    void toggleBullet() override { }
    void convertLineToTask() override { }
    void insertEmbed(const QString &, const QString &) override { }
    void setRawMode(bool raw) override { calls << QStringLiteral("raw %1").arg(raw); }
    void restyleAll() override { }
    // Reports that there is no selection.
    std::optional<EditorSelection> currentSelection() const override { return std::nullopt; }
    bool replaceExpectedText(const QString &, TextRange, const QString &) override { return false; }
    void appendText(const QString &) override { }
};

} // namespace

class TestWorkspaceToolbar : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    // Replaced in init(), so that a flag set by one test doesn't enable buttons in the next. It
    // also counts the views made from it, which backgroundPopover() reads.
    FakeViews m_views;

    WorkspaceState &workspace() const { return m_fixture->app->workspace(); }

    // The toolbar works on the fixture's workspace and settings, so it must be gone before
    // cleanup() drops the fixture; the tests see to that by holding it in a local.
    std::unique_ptr<WorkspaceToolbar> makeToolbar()
    {
        auto toolbar = std::make_unique<WorkspaceToolbar>(workspace(), m_fixture->app->settings(), m_views);
        toolbar->resize(1180, WorkspaceToolbar::height);
        toolbar->show();
        return toolbar;
    }

private Q_SLOTS:
    // Points the standard paths at test locations, away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_fixture = std::make_unique<ShellFixture>();
        m_fixture->start();
        m_views = FakeViews();
    }

    void cleanup() { m_fixture.reset(); }

    void trailingSetFollowsSelection()
    {
        const auto toolbar = makeToolbar();
        const QStringList tasks { "Show completed", "Background" };
        const QStringList editor { "Bold", "Italic", "Bulleted list", "Checklist", "Insert image", "Insert drawing",
            "Convert line to task (Ctrl+Shift+T)", "Raw Markdown" };
        // No selection has been made yet: a new workspace starts with the buttons of a task view.
        QCOMPARE(labels(toolbar->trailingButtons()), tasks);
        workspace().setSelection(WorkspaceSelection::note(QUuid::createUuid()));
        // The same toolbar is asked again after each change, so the set has to follow the
        // selection without a rebuild.
        QCOMPARE(labels(toolbar->trailingButtons()), editor);
        workspace().setSelection(WorkspaceSelection::file(QStringLiteral("/notes/a.md")));
        QCOMPARE(labels(toolbar->trailingButtons()), editor);
        // My Week is a task view like the others.
        workspace().setSelection(WorkspaceSelection::tasks(TaskScope::week()));
        QCOMPARE(labels(toolbar->trailingButtons()), tasks);
    }

    // A plain flag of the workspace: drawn active while it holds, and no
    // setting is written.
    void showCompleted()
    {
        const auto toolbar = makeToolbar();
        ToolbarIcon *showCompleted = button(toolbar->trailingButtons(), QStringLiteral("Show completed"));
        QVERIFY(showCompleted && !showCompleted->isActive());
        // Writes out pending settings first, so that they count towards the bytes kept for
        // comparison and not as a change made by the clicks. A file that can't be opened counts as
        // empty.
        QVERIFY(m_fixture->defaults->sync());
        QFile file(m_fixture->defaults->filePath());
        const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();

        showCompleted->click();
        QVERIFY(workspace().showsCompleted());
        QVERIFY(showCompleted->isActive());
        showCompleted->click();
        QVERIFY(!workspace().showsCompleted());
        QVERIFY(!showCompleted->isActive());

        QVERIFY(m_fixture->defaults->sync());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The flag is back where it began, but a key left behind by either click would still
        // change the bytes.
        QCOMPARE(file.readAll(), written);
    }

    void sidebarButton()
    {
        const auto toolbar = makeToolbar();
        ToolbarIcon *sidebar = toolbar->sidebarButton();
        // The label names what a click will do, not the present state, so it reads "Hide" while
        // the sidebar is visible.
        QCOMPARE(sidebar->label(), QStringLiteral("Hide sidebar (Ctrl+Alt+S)"));
        QCOMPARE(sidebar->toolTip(), sidebar->label());
        sidebar->click();
        QVERIFY(!workspace().isSidebarVisible());
        QCOMPARE(sidebar->label(), QStringLiteral("Show sidebar (Ctrl+Alt+S)"));
        sidebar->click();
        QVERIFY(workspace().isSidebarVisible());
    }

    void searchButton()
    {
        // Without a palette view there is nothing the button could show.
        QVERIFY(!makeToolbar()->searchButton()->isEnabled());
        m_views.palette = true;
        const auto toolbar = makeToolbar();
        QCOMPARE(toolbar->searchButton()->label(), QStringLiteral("Search (Ctrl+K)"));
        // Starts from another mode, so that the check below proves the click itself goes back to
        // searching everything.
        workspace().setPaletteMode(WorkspaceState::PaletteMode::ai);
        toolbar->searchButton()->click();
        QVERIFY(workspace().isPaletteVisible());
        QCOMPARE(workspace().paletteMode(), WorkspaceState::PaletteMode::all);
    }

    void editorButtons()
    {
        // Selected before the toolbar is built, since the raw Markdown button is only in the set
        // for notes and files.
        workspace().setSelection(WorkspaceSelection::note(QUuid::createUuid()));
        const auto toolbar = makeToolbar();
        ToolbarIcon *raw = button(toolbar->trailingButtons(), QStringLiteral("Raw Markdown"));
        QVERIFY(raw && !raw->isActive());
        // Without an editor (the fake views make none) there is nothing to
        // act on; an editor turns the buttons on, and they go off with it.
        QVERIFY(!raw->isEnabled());
        auto editor = std::make_unique<RecordingEditor>();
        // One object serves as both arguments, being a QObject and a command target at once.
        workspace().editor()->attach(editor.get(), editor.get());
        QVERIFY(raw->isEnabled());
        raw->click();
        // The flag is recorded as a number, so true reads "raw 1". A single entry also means that
        // attaching sent no raw mode of its own.
        QCOMPARE(editor->calls, QStringList { QStringLiteral("raw 1") });
        QVERIFY(workspace().editor()->isRawMarkdown());
        QVERIFY(raw->isActive());
        // Goes past the button this time: its active state has to follow the controller, not just
        // its own clicks.
        workspace().editor()->toggleRawMarkdown();
        QVERIFY(!raw->isActive());
        // Nothing detaches the editor; its destruction alone must turn the button off.
        editor.reset();
        QVERIFY(!raw->isEnabled());
    }

    void backgroundPopover()
    {
        // The temporary toolbar lives to the end of this statement, long enough for the button to
        // be asked.
        QVERIFY(!button(makeToolbar()->trailingButtons(), QStringLiteral("Background"))->isEnabled());
        m_views.backgroundPicker = true;
        const auto toolbar = makeToolbar();
        ToolbarIcon *background = button(toolbar->trailingButtons(), QStringLiteral("Background"));
        QVERIFY(background->isEnabled());
        background->click();
        QVERIFY(toolbar->isBackgroundPickerPresented());
        QVERIFY(background->isActive());
        QCOMPARE(m_views.made.count(QStringLiteral("backgroundPicker")), 1);
        QWidget *popover = QApplication::activePopupWidget();
        QVERIFY(popover);
        // Closed from outside, not through the button, and the toolbar must still notice and clear
        // both states.
        popover->close();
        QVERIFY(!toolbar->isBackgroundPickerPresented());
        QVERIFY(!background->isActive());
    }
};

QTEST_MAIN(TestWorkspaceToolbar)
#include "tst_workspacetoolbar.moc"
