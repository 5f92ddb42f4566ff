/*
 * Builds the concrete widgets the shell asks for, handing each the parts of the view environment
 * it needs. A make function whose widget takes a state object by reference first checks the
 * pointer and returns null without it, which the shell answers with its fallback. Two helpers are
 * made on first use and then kept by the factory: the task detail panels, shared by boards and
 * note screens, and the speech engine, shared by successive voice sheets. The command palette gets
 * its search and AI as callbacks instead, which look their objects up again at each call.
 */
#include "KelvoViews/Shell/ShellViews.h"

#include "KelvoState/AI/AIAction.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoViews/AI/AIAssistantSheet.h"
#include "KelvoViews/AI/AIEditorMenu.h"
#include "KelvoViews/AI/AIHubToolbarButton.h"
#include "KelvoViews/AI/AIResultSheet.h"
#include "KelvoViews/AI/AIVoiceCaptureView.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/EditorScreens/HeadingMenu.h"
#include "KelvoViews/EditorScreens/NoteEditorScreen.h"
#include "KelvoViews/Search/CommandPaletteView.h"
#include "KelvoState/Search/SearchModel.h"
#include "KelvoViews/Sidebar/NewItemButton.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "KelvoViews/TaskViews/BackgroundPickerView.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanels.h"
#include "KelvoViews/TaskViews/TaskBoardView.h"
#include "KelvoViews/TaskViews/WeekBoardView.h"
#include "KelvoViews/TaskViews/WorkspaceBackground.h"
#include "KelvoState/Voice/AudioInput.h"
#include "KelvoState/Voice/SphinxSpeechEngine.h"
#include "KelvoState/Voice/SystemAudioInput.h"
#include "KelvoState/Voice/VoiceRecorder.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Settings/SettingsView.h"
#include "KelvoState/Common/TaskScope.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QPointer>

namespace kelvo {

namespace {

// The palette's AI rows come from the action catalogue as it is when the
// palette asks; the assistant row hands its question to the assistant sheet.
PaletteAI paletteAI(WorkspaceState &workspace, AppSettings &settings)
{
    PaletteAI ai;
    // Guarded pointers, because the palette keeps this callback and may run it later: once the
    // workspace or the settings are destroyed they read null, and the palette gets an empty list
    // instead of a dangling reference.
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
        // The question is set before the sheet is presented: ModalSurfaces makes the sheet in
        // answer to the presented flag's change, so the question has to be in place by then.
        workspace->ai()->setAssistantPrefill(question);
        workspace->ai()->setAssistantPresented(true);
    };
    return ai;
}

} // namespace

ShellViews::ShellViews(const ViewEnvironment &environment)
    : m_environment(environment)
{ }

ShellViews::~ShellViews() = default;

QWidget *ShellViews::makeTaskBoard(const TaskScope &scope, QWidget *parent)
{
    // Whichever board or note screen comes first makes the panels; later ones reuse them. Screens
    // get a plain pointer and the factory keeps ownership, so a screen must not delete them.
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
    // Only the workspace is required here, as it is passed by reference; the settings go along as
    // a pointer.
    return new NoteEditorScreen(
        noteID, *m_environment.workspace, m_detailPanels.get(), m_environment.settings, parent);
}

QWidget *ShellViews::makeFileScreen(const QString &path, QWidget *parent)
{
    if (!m_environment.workspace)
        return nullptr;
    return new FileEditorScreen(path, *m_environment.workspace, m_environment.linkedFolders, parent);
}

QWidget *ShellViews::makeSidebar(QWidget *parent)
{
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
    // The same condition makeBackgroundPicker() checks, so the "Background" button is enabled
    // exactly when a picker can be made. Keep the two in step.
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
    // True without any condition, since makeCommandPalette() always returns a palette; absent
    // state objects only leave some of its callbacks unset.
    return true;
}

QWidget *ShellViews::makeCommandPalette(QWidget *parent)
{
    CommandPaletteView::Environment environment;
    environment.workspace = m_environment.workspace;
    environment.settings = m_environment.settings;
    if (m_environment.searchModel) {
        environment.search = [model = QPointer<SearchModel>(m_environment.searchModel)](const QString &query) {
            // A model destroyed after the palette was made gives a finished future with no hits,
            // so the caller still receives a result and does not wait forever.
            return model ? model->search(query) : QtFuture::makeReadyFuture(QList<SearchHit>());
        };
    }
    environment.openSettings = m_environment.openSettings;
    // paletteAI() takes both by reference, so both must exist; otherwise the palette's AI part
    // stays as it was default-constructed.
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
    // The engine is kept after the sheet closes, so the next voice capture reuses it. The recorder
    // and its audio input are made anew for each sheet, which takes ownership of them.
    if (!m_speechEngine)
        m_speechEngine = std::make_shared<SphinxSpeechEngine>();
    auto *sheet = new AIVoiceCaptureView(true, *m_environment.workspace, *m_environment.settings,
        std::make_unique<VoiceRecorder>(m_speechEngine, makeSystemAudioInput()), parent);
    // Calling an empty std::function throws, so the signal is connected only when there is
    // something to call. With the sheet as context the connection ends with it. From
    // ModalSurfaces, onDone clears the presented flag, and that change closes the sheet.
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
    // Never null, so with this factory the settings window takes its size from this view and not
    // from its fixed empty size.
    return new SettingsView(m_environment, parent);
}

} // namespace kelvo
