/*
 * Lays out the toolbar as a leading group, a new-item button and, behind a stretch, a trailing
 * group. The leading part is built once and restyled as the sidebar shows or hides; the trailing
 * group is replaced when the selection moves between tasks and anything else. Workspace and editor
 * hold the state: clicks call into them, and their change signals lead back to the update methods.
 * Buttons and menus that the view factory returns as null are left out.
 */
#include "KelvoViews/Shell/WorkspaceToolbar.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"
#include "KelvoState/Common/ShellShortcuts.h"
#include "KelvoViews/Shell/ShellViewFactory.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/EditorController.h"

#include <QEvent>
#include <QHBoxLayout>

namespace kelvo {

namespace {

QWidget *makeSpacer(QWidget *parent)
{
    auto *spacer = new QWidget(parent);
    // A spacer is a child too, so childrenRegion() counts it into the toolbar's mask. One pixel of
    // height keeps that share to a thin line.
    spacer->setFixedHeight(1);
    spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return spacer;
}

} // namespace

WorkspaceToolbar::WorkspaceToolbar(
    WorkspaceState &workspace, AppSettings &settings, ShellViewFactory &views, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_views(views)
{
    setFixedHeight(height);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(leadingOffset, 0, 14, 0);
    m_layout->setSpacing(0);

    m_toggleSpacer = makeSpacer(this);
    m_layout->addWidget(m_toggleSpacer);

    auto *group = m_leadingGroup = new QWidget(this);
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(10);
    if (QWidget *ai = m_views.makeAIHubButton(group))
        groupLayout->addWidget(ai);
    m_search = new ToolbarIcon(QStringLiteral("magnifyingglass"),
        tr("Search (%1)").arg(ShellShortcuts::text(ShellShortcuts::searchAndCommands())), group);
    connect(m_search, &ToolbarIcon::clicked, &m_workspace, &WorkspaceState::openPalette);
    // The palette itself comes with search: until then nothing could show.
    m_search->setEnabled(m_views.providesCommandPalette());
    groupLayout->addWidget(m_search);
    // The label is left empty because updateLeading(), called at the end of the constructor, sets
    // it from the sidebar's state.
    m_sidebar = new ToolbarIcon(QStringLiteral("sidebar.left"), QString(), group);
    connect(m_sidebar, &ToolbarIcon::clicked, &m_workspace, &WorkspaceState::toggleSidebarAnimated);
    groupLayout->addWidget(m_sidebar);
    m_layout->addWidget(group);

    m_createSpacer = makeSpacer(this);
    m_layout->addWidget(m_createSpacer);
    if (QWidget *newItem = m_views.makeNewItemButton(this))
        m_layout->addWidget(newItem);
    // Takes the spare width and so pushes the trailing group, which buildTrailing() adds after it,
    // to the far end.
    m_layout->addStretch(1);

    connect(&m_workspace, &WorkspaceState::sidebarVisibleChanged, this, &WorkspaceToolbar::updateLeading);
    connect(&m_workspace, &WorkspaceState::selectionChanged, this, &WorkspaceToolbar::updateTrailing);
    connect(&m_workspace, &WorkspaceState::showsCompletedChanged, this, &WorkspaceToolbar::updateActiveStates);
    // Connected once, to the controller the workspace has now: the toolbar counts on editor()
    // being non-null and staying the same object.
    connect(m_workspace.editor(), &EditorController::rawMarkdownChanged, this,
        &WorkspaceToolbar::updateActiveStates);

    // The signals above tell only of later changes, so the present state is applied once by hand,
    // after the spacers and leading buttons exist.
    setInsets(m_insets);
    updateLeading();
    updateTrailing();
}

WorkspaceToolbar::~WorkspaceToolbar() = default;

void WorkspaceToolbar::setInsets(const ToolbarInsets &insets)
{
    m_insets = insets;
    // A fractional sidebar width gives a fractional inset: 220.5 without an AI service gives 60.5,
    // which becomes 61 pixels.
    m_toggleSpacer->setFixedWidth(int(std::lround(insets.toggle)));
    m_createSpacer->setFixedWidth(int(std::lround(insets.create)));
}

bool WorkspaceToolbar::isBackgroundPickerPresented() const
{
    // Visibility is asked for as well, so a popover that is hidden but not yet deleted does not
    // count as presented.
    return m_backgroundPopover && m_backgroundPopover->isVisible();
}

bool WorkspaceToolbar::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The layout has placed the children by now (it sees these events
    // first): the empty stretches let the pointer through.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        setMask(childrenRegion());
    return handled;
}

QList<ToolbarIcon *> WorkspaceToolbar::trailingButtons() const
{
    // Only direct children, so an icon nested inside one of the factory's menus is not taken for a
    // button of the toolbar.
    return m_trailing ? m_trailing->findChildren<ToolbarIcon *>(Qt::FindDirectChildrenOnly) : QList<ToolbarIcon *>();
}

void WorkspaceToolbar::updateLeading()
{
    // Over the sidebar, which is dark in both appearances, the buttons are
    // drawn as in the dark one.
    m_layout->setContentsMargins(
        m_workspace.isSidebarVisible() ? leadingOffset : hiddenSidebarLeadingOffset, 0, 14, 0);
    if (m_workspace.isSidebarVisible()) {
        // Only these two roles: the rest (the accent) follows the window.
        QPalette dark;
        const DSAppearance appearance(DSAppearance::Scheme::Dark);
        dark.setColor(QPalette::Window, DSColor::sidebarBackground().resolve(appearance));
        dark.setColor(QPalette::WindowText, DSColor::sidebarText().resolve(appearance));
        m_leadingGroup->setPalette(dark);
    } else {
        // A default palette sets no role of its own, so the group inherits its colours again.
        m_leadingGroup->setPalette(QPalette());
    }
    // Over the sidebar they are not over the view's background.
    setDsOverImage(m_leadingGroup, m_workspace.isSidebarVisible() ? std::optional(false) : std::nullopt);
    const QString shortcut = ShellShortcuts::text(ShellShortcuts::toggleSidebar());
    m_sidebar->setLabel(m_workspace.isSidebarVisible() ? tr("Hide sidebar (%1)").arg(shortcut)
                                                       : tr("Show sidebar (%1)").arg(shortcut));
}

void WorkspaceToolbar::updateTrailing()
{
    // Every selection other than tasks gets the editor set, even one with no editor open;
    // buildTrailing() then shows that set disabled.
    const TrailingSet set = m_workspace.selection().kind() == WorkspaceSelection::Kind::tasks
        ? TrailingSet::tasks
        : TrailingSet::editor;
    // Going from one note to another keeps the buttons, since they act on the workspace and its
    // controller and not on a particular note.
    if (set != m_trailingSet)
        buildTrailing(set);
}

void WorkspaceToolbar::buildTrailing(TrailingSet set)
{
    // The popover goes before the group, because it was created for the Background button, which
    // is deleted with m_trailing.
    delete m_backgroundPopover;
    delete m_trailing;
    // These pointed into the deleted group. Null makes updateActiveStates() skip the buttons the
    // new set lacks; a stale pointer there would be used after its button was freed.
    m_showCompleted = m_background = m_rawMarkdown = nullptr;
    m_trailingSet = set;
    m_trailing = new QWidget(this);
    auto *layout = new QHBoxLayout(m_trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    EditorController *editor = m_workspace.editor();

    if (set == TrailingSet::tasks) {
        m_showCompleted = addTrailingButton(QStringLiteral("checklist"), tr("Show completed"));
        // The click changes only the workspace; the button's active mark follows through
        // showsCompletedChanged.
        connect(m_showCompleted, &ToolbarIcon::clicked, this,
            [this] { m_workspace.setShowsCompleted(!m_workspace.showsCompleted()); });
        m_background = addTrailingButton(QStringLiteral("paintpalette"), tr("Background"));
        // Disabled while the factory has no picker to show.
        m_background->setEnabled(m_views.providesBackgroundPicker());
        connect(m_background, &ToolbarIcon::clicked, this, [this] { openBackgroundPicker(m_background); });
    } else {
        if (QWidget *aiMenu = m_views.makeAIEditorMenu(m_trailing))
            layout->addWidget(aiMenu);
        if (QWidget *headingMenu = m_views.makeHeadingMenu(editor, m_trailing))
            layout->addWidget(headingMenu);
        connect(addTrailingButton(QStringLiteral("bold"), tr("Bold")), &ToolbarIcon::clicked, editor,
            &EditorController::toggleBold);
        connect(addTrailingButton(QStringLiteral("italic"), tr("Italic")), &ToolbarIcon::clicked, editor,
            &EditorController::toggleItalic);
        connect(addTrailingButton(QStringLiteral("list.bullet"), tr("Bulleted list")), &ToolbarIcon::clicked,
            editor, &EditorController::toggleBullet);
        connect(addTrailingButton(QStringLiteral("checklist"), tr("Checklist")), &ToolbarIcon::clicked, editor,
            &EditorController::toggleChecklist);
        connect(addTrailingButton(QStringLiteral("photo"), tr("Insert image")), &ToolbarIcon::clicked, &m_workspace,
            &WorkspaceState::pickImage);
        connect(addTrailingButton(QStringLiteral("pencil.and.outline"), tr("Insert drawing")), &ToolbarIcon::clicked,
            &m_workspace, &WorkspaceState::startDrawing);
        connect(addTrailingButton(QStringLiteral("plus.app"),
                    tr("Convert line to task (%1)")
                        .arg(ShellShortcuts::text(ShellShortcuts::promoteToTask()))),
            &ToolbarIcon::clicked, editor, &EditorController::convertLineToTask);
        m_rawMarkdown = addTrailingButton(QStringLiteral("chevron.left.forwardslash.chevron.right"), tr("Raw Markdown"));
        connect(m_rawMarkdown, &ToolbarIcon::clicked, editor, &EditorController::toggleRawMarkdown);
        // A page without an editor (a file too large to edit, one that
        // could not be read, a note not found) has nothing these act on.
        const auto followEditor = [trailing = m_trailing, editor] { trailing->setEnabled(editor->hasEditor()); };
        // The group is the context object, so the connection ends when the group is deleted. With
        // the toolbar as context, the lambda would still run after the group it captured was gone.
        connect(editor, &EditorController::editorChanged, m_trailing, followEditor);
        followEditor();
    }
    m_layout->addWidget(m_trailing);
    // New buttons know nothing of the present state, so their active marks are set once here.
    updateActiveStates();
}

// Buttons appear in the order of the calls. m_trailing must have its layout already, which
// buildTrailing() sets up first.
ToolbarIcon *WorkspaceToolbar::addTrailingButton(const QString &symbol, const QString &label)
{
    auto *button = new ToolbarIcon(symbol, label, m_trailing);
    m_trailing->layout()->addWidget(button);
    return button;
}

void WorkspaceToolbar::openBackgroundPicker(ToolbarIcon *button)
{
    // One popover at a time: a click while the last one still exists does nothing. The picker is
    // made for a task scope, so other selections are turned away.
    if (m_backgroundPopover || m_workspace.selection().kind() != WorkspaceSelection::Kind::tasks)
        return;
    QWidget *picker = m_views.makeBackgroundPicker(m_workspace.selection().scope(), nullptr);
    if (!picker)
        return;
    m_backgroundPopover = new PopoverFrame(picker, button);
    // Closing the popover changes nothing in the workspace, so this signal is what clears the
    // Background button's active mark.
    connect(m_backgroundPopover, &PopoverFrame::closed, this, &WorkspaceToolbar::updateActiveStates);
    m_backgroundPopover->popup();
    updateActiveStates();
}

void WorkspaceToolbar::updateActiveStates()
{
    if (m_showCompleted)
        m_showCompleted->setActive(m_workspace.showsCompleted());
    if (m_background)
        m_background->setActive(isBackgroundPickerPresented());
    if (m_rawMarkdown)
        m_rawMarkdown->setActive(m_workspace.editor()->isRawMarkdown());
}

} // namespace kelvo
