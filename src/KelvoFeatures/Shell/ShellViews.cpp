/*
 * Builds the shell's views on request, handing each one the parts of the environment it works on.
 * Where a method checks for a part and finds it null, it makes no view and returns null, so
 * callers must be ready for that. Two helpers are made on first use and then kept: the task detail
 * panels, shared by both boards and the note screen, and the speech engine behind voice capture.
 * Each view gets the caller's parent, which deletes it under Qt's ownership rules.
 */
#include "KelvoFeatures/Shell/ShellViews.h"

#include "KelvoFeatures/AI/AIAction.h"
#include "KelvoFeatures/AI/AIController.h"
#include "KelvoFeatures/AI/Views/AIAssistantSheet.h"
#include "KelvoFeatures/AI/Views/AIEditorMenu.h"
#include "KelvoFeatures/AI/Views/AIHubToolbarButton.h"
#include "KelvoFeatures/AI/Views/AIResultSheet.h"
#include "KelvoFeatures/AI/Views/AIVoiceCaptureView.h"
#include "KelvoFeatures/EditorScreens/FileEditorScreen.h"
#include "KelvoFeatures/EditorScreens/HeadingMenu.h"
#include "KelvoFeatures/EditorScreens/NoteEditorScreen.h"
#include "KelvoFeatures/Search/CommandPaletteView.h"
#include "KelvoFeatures/Search/SearchModel.h"
#include "KelvoFeatures/Sidebar/Views/NewItemButton.h"
#include "KelvoFeatures/Sidebar/Views/SidebarView.h"
#include "KelvoFeatures/TaskViews/BackgroundPickerView.h"
#include "KelvoFeatures/TaskViews/Detail/TaskDetailPanels.h"
#include "KelvoFeatures/TaskViews/TaskBoardView.h"
#include "KelvoFeatures/TaskViews/WeekBoardView.h"
#include "KelvoFeatures/TaskViews/WorkspaceBackground.h"
#include "KelvoFeatures/Voice/AudioInput.h"
#include "KelvoFeatures/Voice/SphinxSpeechEngine.h"
#include "KelvoFeatures/Voice/SystemAudioInput.h"
#include "KelvoFeatures/Voice/VoiceRecorder.h"
#include "KelvoFeatures/Settings/AppSettings.h"
#include "KelvoFeatures/Settings/Views/SettingsView.h"
#include "KelvoFeatures/Workspace/TaskScope.h"
#include "KelvoFeatures/Workspace/WorkspaceState.h"

#include <QPointer>

namespace kelvo {

namespace {

// The palette's AI rows come from the action catalogue as it is when the
// palette asks; the assistant row hands its question to the assistant sheet.
PaletteAI paletteAI(WorkspaceState &workspace, AppSettings &settings)
{
    // Both functions may be called long after this one returns, so they hold guarded pointers
    // instead of the references. Once the workspace or the settings are gone, the catalogue is
    // empty and a question is dropped.
    PaletteAI ai;
    ai.catalog = [workspace = QPointer<WorkspaceState>(&workspace), settings = QPointer<AppSettings>(&settings)] {
        QList<PaletteAI::Action> rows;
        if (!workspace || !settings)
            return rows;
        for (const AIAction &action :
            AIAction::catalog(AIAction::availability(*workspace), *workspace, settings->aiService()))
            rows << PaletteAI::Action { action.id, action.title, action.subtitle, action.icon, action.run };
        return rows;
    };
    ai.askAssistant = [workspace = QPointer<WorkspaceState>(&workspace)](const QString &question) {
        if (!workspace)
            return;
        // The question goes in before the sheet is presented, so whatever reacts to the
        // presentation finds it already there.
        workspace->ai()->setAssistantPrefill(question);
        workspace->ai()->setAssistantPresented(true);
    };
    return ai;
}

} // namespace

ShellViews::ShellViews(const ViewEnvironment &environment)
    : m_environment(environment)
{ }

// Defined here, where the detail panels' full type is known, as destroying them requires.
ShellViews::~ShellViews() = default;

QWidget *ShellViews::makeTaskBoard(const TaskScope &scope, QWidget *parent)
{
    // Whichever of the boards or the note screen is made first creates the panels, and later ones
    // reuse them. The views get a plain pointer and the factory keeps the panels, so it has to
    // outlive the views that use them.
    if (!m_detailPanels)
        m_detailPanels = std::make_unique<TaskDetailPanels>(m_environment);
    return new TaskBoardView(scope, m_environment, m_detailPanels.get(), parent);
}

QWidget *ShellViews::makeWeekBoard(QWidget *parent)
{
    if (!m_detailPanels)
        m_detailPanels = std::make_unique<TaskDetailPanels>(m_environment);
    return new WeekBoardView(m_environment, m_detailPanels.get(), parent);
}

QWidget *ShellViews::makeNoteScreen(const QUuid &noteID, QWidget *parent)
{
    if (!m_environment.workspace)
        return nullptr;
    // The same detail panels as the task boards: a task line's task shows
    // its details beside the note.
    if (!m_detailPanels)
        m_detailPanels = std::make_unique<TaskDetailPanels>(m_environment);
    return new NoteEditorScreen(
        noteID, *m_environment.workspace, m_detailPanels.get(), m_environment.settings, parent);
}

QWidget *ShellViews::makeFileScreen(const QString &path, QWidget *parent)
{
    // Only the workspace is required, since it is dereferenced here; the linked folders are passed
    // on as they are, null included.
    if (!m_environment.workspace)
        return nullptr;
    return new FileEditorScreen(path, *m_environment.workspace, m_environment.linkedFolders, parent);
}

QWidget *ShellViews::makeSidebar(QWidget *parent)
{
    // The sidebar dereferences both the workspace and the settings in its constructor, so neither
    // may be null past this point.
    if (!m_environment.workspace || !m_environment.settings)
        return nullptr;
    return new SidebarView(m_environment, parent);
}

QWidget *ShellViews::makeBackground(const std::optional<TaskScope> &scope, QWidget *parent)
{
    if (!m_environment.context)
        return nullptr;
    return new WorkspaceBackground(scope, *m_environment.context, parent);
}

bool ShellViews::providesBackgroundPicker() const
{
    // The same condition under which makeBackgroundPicker() returns a view, so a caller can decide
    // whether to offer the picker without building one.
    return m_environment.context != nullptr;
}

QWidget *ShellViews::makeBackgroundPicker(const TaskScope &scope, QWidget *parent)
{
    if (!m_environment.context)
        return nullptr;
    return new BackgroundPickerView(scope, *m_environment.context, parent);
}

bool ShellViews::providesCommandPalette() const
{
    // Holds without a condition because makeCommandPalette() returns a palette even when the
    // workspace, settings or search model is missing; the palette then gets less to work with.
    return true;
}

QWidget *ShellViews::makeCommandPalette(QWidget *parent)
{
    CommandPaletteView::Environment environment;
    environment.workspace = m_environment.workspace;
    environment.settings = m_environment.settings;
    // Without a search model the search function stays unset. With one, the guarded pointer covers
    // a model deleted while the palette is open: the query then gets a future that is already
    // finished with no hits, so the caller can treat both cases alike.
    if (m_environment.searchModel) {
        environment.search = [model = QPointer<SearchModel>(m_environment.searchModel)](const QString &query) {
            return model ? model->search(query) : QtFuture::makeReadyFuture(QList<SearchHit>());
        };
    }
    environment.openSettings = m_environment.openSettings;
    // paletteAI() takes references, so both must exist; otherwise the palette's AI part keeps its
    // default state.
    if (m_environment.workspace && m_environment.settings)
        environment.ai = paletteAI(*m_environment.workspace, *m_environment.settings);
    return new CommandPaletteView(environment, parent);
}

QWidget *ShellViews::makeNewItemButton(QWidget *parent)
{
    if (!m_environment.workspace)
        return nullptr;
    return new NewItemButton(*m_environment.workspace, parent);
}

QWidget *ShellViews::makeAIHubButton(QWidget *parent)
{
    if (!m_environment.workspace || !m_environment.settings)
        return nullptr;
    return new AIHubToolbarButton(*m_environment.workspace, *m_environment.settings, parent);
}

QWidget *ShellViews::makeAIEditorMenu(QWidget *parent)
{
    if (!m_environment.workspace || !m_environment.settings)
        return nullptr;
    return new AIEditorMenu(*m_environment.workspace, *m_environment.settings, parent);
}

QWidget *ShellViews::makeHeadingMenu(EditorController *editor, QWidget *parent)
{
    // The editor is handed over unchecked, null or not.
    return new HeadingMenu(editor, parent);
}

QWidget *ShellViews::makeAIResultSheet(const AIController::AIResult &result, QWidget *parent)
{
    if (!m_environment.workspace)
        return nullptr;
    return new AIResultSheet(result, *m_environment.workspace, parent);
}

QWidget *ShellViews::makeVoiceCaptureSheet(std::function<void()> onDone, QWidget *parent)
{
    if (!m_environment.workspace || !m_environment.settings)
        return nullptr;
    // One engine serves all voice sheets and is created only when the first is opened. Each sheet
    // still gets a recorder and an audio input of its own; the recorder shares ownership of the
    // engine.
    if (!m_speechEngine)
        m_speechEngine = std::make_shared<SphinxSpeechEngine>();
    auto *sheet = new AIVoiceCaptureView(true, *m_environment.workspace, *m_environment.settings,
        std::make_unique<VoiceRecorder>(m_speechEngine, makeSystemAudioInput()), parent);
    // Calling an empty std::function would throw, so an empty onDone is not connected. The sheet
    // is also the connection's context, so the callback is released along with the sheet.
    if (onDone)
        QObject::connect(sheet, &AIVoiceCaptureView::done, sheet, [onDone = std::move(onDone)] { onDone(); });
    return sheet;
}

QWidget *ShellViews::makeAssistantSheet(QWidget *parent)
{
    if (!m_environment.workspace || !m_environment.settings)
        return nullptr;
    return new AIAssistantSheet(*m_environment.workspace, *m_environment.settings, parent);
}

QWidget *ShellViews::makeSettingsView(QWidget *parent)
{
    return new SettingsView(m_environment, parent);
}

} // namespace kelvo
