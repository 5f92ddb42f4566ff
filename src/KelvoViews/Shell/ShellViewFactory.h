#pragma once

#include "KelvoState/AI/AIController.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace kelvo {

class EditorController;
class TaskScope;

// The screens and pieces that other parts of the program put into the
// application's windows. The shell decides where and when each is shown (the
// selection switch, the floating sidebar, the toolbar, the sheets, the
// settings window); a factory makes them. ShellViews is the program's own
// factory: each part of the program plugs its view in there.
//
// Every make function returns a new widget owned by `parent` (the shell
// deletes it when it is no longer shown), or null while that part of the
// program has no view yet; the shell then shows a placeholder or nothing, as
// each function says. Views read the state objects they need from the view
// environment the factory was made with. Main thread only.
class ShellViewFactory
{
public:
    virtual ~ShellViewFactory();

    // Content screens, chosen by the workspace's selection. The shell keeps a
    // screen while the selection keeps its identity: the week board for as
    // long as the week scope is selected, a task board per scope, a note
    // screen per note id, a file screen per path; a new identity gets a fresh
    // screen. A screen fills the content pane right of the floating sidebar,
    // below the toolbar, over a transparent background (the view background
    // lies behind it). Null: the shell shows the selection's title.
    virtual QWidget *makeTaskBoard(const TaskScope &scope, QWidget *parent) = 0; // every scope but week
    virtual QWidget *makeWeekBoard(QWidget *parent) = 0;
    virtual QWidget *makeNoteScreen(const QUuid &noteID, QWidget *parent) = 0;
    virtual QWidget *makeFileScreen(const QString &path, QWidget *parent) = 0;

    // The whole sidebar, made each time the sidebar is shown and deleted
    // when it is hidden. The shell gives it its width (AppSettings's
    // sidebarWidth), an 8 px margin and the resize handle on its trailing
    // edge; the sidebar draws its own panel. Null: the shell draws an empty
    // panel in its place.
    virtual QWidget *makeSidebar(QWidget *parent) = 0;

    // The view background behind the whole window: the background of
    // `scope`, or the plain window background for none (a note or file).
    // Made again when the scope changes. Null: the plain window background.
    virtual QWidget *makeBackground(const std::optional<TaskScope> &scope, QWidget *parent) = 0;

    // Content of the "Background" popover of the toolbar for `scope`. While
    // providesBackgroundPicker() is false the "Background" button is disabled.
    virtual bool providesBackgroundPicker() const = 0;
    virtual QWidget *makeBackgroundPicker(const TaskScope &scope, QWidget *parent) = 0;

    // The command palette, laid over the window centred while the
    // workspace's isPaletteVisible holds; it handles its own keys and hides
    // itself by clearing that flag. While providesCommandPalette() is false,
    // the commands that open the palette are disabled.
    virtual bool providesCommandPalette() const = 0;
    virtual QWidget *makeCommandPalette(QWidget *parent) = 0;

    // Toolbar pieces. Null: the piece takes no room.
    virtual QWidget *makeNewItemButton(QWidget *parent) = 0; // "New Task", "New Note", …
    virtual QWidget *makeAIHubButton(QWidget *parent) = 0; // leading; shows nothing without an AI service
    virtual QWidget *makeAIEditorMenu(QWidget *parent) = 0; // trailing, note or file
    virtual QWidget *makeHeadingMenu(EditorController *editor, QWidget *parent) = 0; // trailing, note or file

    // Sheet contents, shown window-modal over the main window while their
    // field of the workspace's AIController holds; closing the sheet clears
    // the field. Null: nothing is shown and the field stays as it is.
    virtual QWidget *makeAIResultSheet(const AIController::AIResult &result, QWidget *parent) = 0;
    // `onDone` closes the sheet (clears isVoiceCapturePresented).
    virtual QWidget *makeVoiceCaptureSheet(std::function<void()> onDone, QWidget *parent) = 0;
    virtual QWidget *makeAssistantSheet(QWidget *parent) = 0;

    // The content of the single settings window; the window takes the size
    // its content asks for. Null: the window stays empty.
    virtual QWidget *makeSettingsView(QWidget *parent) = 0;
};

} // namespace kelvo
