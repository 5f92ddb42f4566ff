/*
 * Builds the window's menus and wires each item straight to the object that carries out its
 * command, so little logic lives here. Workspace, editor and update commands are called directly,
 * while settings, about and quit are passed on as signals for the host to handle. After
 * construction the one thing updated here is the quick-capture shortcut, which is read again
 * whenever the settings report a change to its key or modifiers.
 */
#include "KelvoViews/Shell/AppMenus.h"

#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Common/ShellShortcuts.h"
#include "KelvoViews/Shell/ShellViewFactory.h"
#include "KelvoState/SystemServices/UpdateChecker.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/EditorController.h"

#include <QMenu>
#include <QMenuBar>

namespace kelvo {

AppMenus::AppMenus(QMenuBar *menuBar, WorkspaceState &workspace, AppSettings &settings, UpdateChecker &updateChecker,
    ShellViewFactory &views)
    : QObject(menuBar)
    , m_workspace(workspace)
    , m_settings(settings)
{
    // Fetched once, so the Format items stay bound to this controller for as long as the menus
    // exist.
    EditorController *editor = m_workspace.editor();

    QMenu *file = menuBar->addMenu(tr("&File"));
    m_newTask = addItem(file, tr("New Task"), ShellShortcuts::newTask());
    connect(m_newTask, &QAction::triggered, &m_workspace, &WorkspaceState::newTask);
    // Added without a shortcut; updateQuickCaptureShortcut sets it below, and needs m_quickCapture
    // to be assigned first.
    m_quickCapture = addItem(file, tr("Quick Capture to Inbox"));
    connect(m_quickCapture, &QAction::triggered, &m_workspace, &WorkspaceState::quickCaptureToInbox);
    updateQuickCaptureShortcut();
    // Key and modifiers are separate settings with separate signals, so both are followed.
    // Recording a shortcut that changes both can run the update twice, and the last run sees the
    // final pair.
    connect(&m_settings, &AppSettings::quickCaptureKeyChanged, this, &AppMenus::updateQuickCaptureShortcut);
    connect(&m_settings, &AppSettings::quickCaptureModifiersChanged, this, &AppMenus::updateQuickCaptureShortcut);
    connect(addItem(file, tr("New Note"), ShellShortcuts::newNote()), &QAction::triggered, &m_workspace,
        &WorkspaceState::newNote);
    file->addSeparator();
    connect(addItem(file, tr("New List"), ShellShortcuts::newList()), &QAction::triggered, &m_workspace,
        &WorkspaceState::createList);
    connect(addItem(file, tr("New Group")), &QAction::triggered, &m_workspace, &WorkspaceState::createGroup);
    file->addSeparator();
    connect(addItem(file, tr("Save"), ShellShortcuts::save()), &QAction::triggered, &m_workspace,
        &WorkspaceState::saveDocument);
    connect(addItem(file, tr("Export Notes…")), &QAction::triggered, &m_workspace, &WorkspaceState::exportNotes);
    file->addSeparator();
    connect(addItem(file, tr("Settings…"), ShellShortcuts::settings()), &QAction::triggered, this,
        &AppMenus::settingsRequested);
    file->addSeparator();
    QAction *quit = addItem(file, tr("Quit"), ShellShortcuts::quit());
    // An explicit role keeps Qt from guessing it from the item's text, which a translation may
    // change. The About item gets its role for the same reason.
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &AppMenus::quitRequested);

    QMenu *view = menuBar->addMenu(tr("&View"));
    connect(addItem(view, tr("Toggle Sidebar"), ShellShortcuts::toggleSidebar()), &QAction::triggered,
        &m_workspace, &WorkspaceState::toggleSidebarAnimated);

    QMenu *go = menuBar->addMenu(tr("&Go"));
    // The doubled ampersand shows as a single one; alone it would mark a mnemonic. Whether the
    // item is enabled is decided once, here, so a factory that gains a palette later does not
    // enable it.
    QAction *palette = addItem(go, tr("Search && Commands"), ShellShortcuts::searchAndCommands());
    connect(palette, &QAction::triggered, &m_workspace, &WorkspaceState::openPalette);
    // The palette itself comes with search: until then nothing would show.
    palette->setEnabled(views.providesCommandPalette());

    // The mnemonic is the o, because File already uses the F.
    QMenu *format = menuBar->addMenu(tr("F&ormat"));
    connect(addItem(format, tr("Bold"), ShellShortcuts::bold()), &QAction::triggered, editor,
        &EditorController::toggleBold);
    connect(addItem(format, tr("Italic"), ShellShortcuts::italic()), &QAction::triggered, editor,
        &EditorController::toggleItalic);
    format->addSeparator();
    connect(addItem(format, tr("Checklist"), ShellShortcuts::checklist()), &QAction::triggered, editor,
        &EditorController::toggleChecklist);
    connect(addItem(format, tr("Promote to Task"), ShellShortcuts::promoteToTask()), &QAction::triggered,
        editor, &EditorController::convertLineToTask);
    format->addSeparator();
    connect(addItem(format, tr("Raw Markdown"), ShellShortcuts::rawMarkdown()), &QAction::triggered, editor,
        &EditorController::toggleRawMarkdown);

    // The update checker is both captured by reference and given as the connection's context, so
    // the handler is disconnected when the checker is destroyed.
    QMenu *help = menuBar->addMenu(tr("&Help"));
    // The check runs on by itself (its alerts show the outcome); the menu
    // does not wait for it.
    connect(addItem(help, tr("Check for Updates…")), &QAction::triggered, &updateChecker,
        [&updateChecker] { updateChecker.checkManually(); });
    QAction *about = addItem(help, tr("About Kelvo"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &AppMenus::aboutRequested);
}

AppMenus::~AppMenus() = default;

// The menu owns the returned action. An item added without a shortcut gets an empty key sequence,
// which no key press triggers.
QAction *AppMenus::addItem(QMenu *menu, const QString &text, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(shortcut);
    // The items work wherever the focus is in the window, and only there.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

void AppMenus::updateQuickCaptureShortcut()
{
    // Replaces the previous shortcut instead of adding to it, so the old combination stops
    // triggering the item.
    m_quickCapture->setShortcut(m_settings.quickCaptureShortcut());
}

} // namespace kelvo
