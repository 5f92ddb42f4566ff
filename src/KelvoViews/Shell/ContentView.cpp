#include "KelvoViews/Shell/ContentView.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/NewTaskBar.h"
#include "DesignSystem/TaskBackgroundFillView.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Shell/ModalSurfaces.h"
#include "KelvoViews/Shell/PlaceholderScreen.h"
#include "KelvoViews/Shell/ShellViewFactory.h"
#include "KelvoViews/Shell/SidebarColumn.h"
#include "KelvoViews/Shell/SidebarResizeHandle.h"
#include "KelvoViews/Shell/ToolbarInsets.h"
#include "KelvoViews/Shell/WorkspaceToolbar.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"
#include "KelvoViews/ViewKit/WidgetRetirement.h"
#include "MarkdownEditor/core/EditorController.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <algorithm>
#include <utility>

namespace kelvo {

namespace {
// Stands in for the spring (response 0.22 s, damping 0.85) of the slide.
constexpr int kSlideMs = 220;

// Sets the geometry of everything in `widget` that its layouts place, top
// down, now rather than when the layout requests are handled.
void activateLayouts(QWidget *widget)
{
    if (QLayout *layout = widget->layout())
        layout->activate();
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            activateLayouts(child);
    }
}
} // namespace

ContentView::ContentView(WorkspaceState &workspace, AppSettings &settings, ShellViewFactory &views, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_views(views)
    , m_column(new SidebarColumn(settings, this))
    , m_toolbar(new WorkspaceToolbar(workspace, settings, views, this))
    , m_reveal(workspace.isSidebarVisible() ? 1 : 0)
{
    setMinimumSize(minimumWidth, minimumHeight);
    // The sidebar is a panel of its own over the background.
    setDsOverImage(m_column, false);

    m_slide.setDuration(kSlideMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setReveal(value.toDouble()); });
    connect(&m_slide, &QVariantAnimation::finished, this, &ContentView::updateSidebar);

    connect(&m_workspace, &WorkspaceState::selectionChanged, this, [this] {
        updateBackground();
        updateScreen();
    });
    connect(&m_workspace, &WorkspaceState::sidebarVisibleChanged, this, [this] {
        const double target = m_workspace.isSidebarVisible() ? 1 : 0;
        m_slide.stop();
        if (m_workspace.isSidebarChangeAnimated()) {
            m_slide.setStartValue(m_reveal);
            m_slide.setEndValue(target);
            m_slide.start();
        } else {
            setReveal(target);
        }
        updateSidebar();
        updateInsets();
    });
    connect(&m_settings, &AppSettings::sidebarWidthChanged, this, [this] {
        updateInsets();
        layoutChildren();
    });
    connect(&m_settings, &AppSettings::aiServiceInputsChanged, this, &ContentView::updateInsets);
    connect(&m_workspace, &WorkspaceState::paletteVisibleChanged, this, &ContentView::updatePalette);
    connect(&m_workspace, &WorkspaceState::screenFocusRequested, this, &ContentView::focusScreen);

    updateBackground();
    updateScreen();
    updateSidebar();
    updateInsets();
    updatePalette();
    m_modal = new ModalSurfaces(workspace, views, this);
    layoutChildren();
}

ContentView::~ContentView() = default;

void ContentView::updateScreen()
{
    const WorkspaceSelection &selection = m_workspace.selection();
    // The identity of a screen is its selection: the week board stays while
    // the week scope does; another scope, note or file gets a fresh screen.
    if (m_screen && selection == m_screenSelection)
        return;
    // The keyboard in the screen that goes moves to the new one's first
    // control, so that nothing typed next goes nowhere. So it does while
    // another window has the keyboard (a dialog, the settings): this
    // window's own focus is what it gets back when it is active again. Read
    // before the new screen is made: making it may close what the old one
    // shows (its editor, when another document opens), keyboard and all.
    const bool hadFocus = m_screen && holdsWindowFocus(m_screen);
    QWidget *screen = nullptr;
    switch (selection.kind()) {
    case WorkspaceSelection::Kind::tasks:
        screen = selection.scope().kind() == TaskScope::Kind::week ? m_views.makeWeekBoard(this)
                                                                    : m_views.makeTaskBoard(selection.scope(), this);
        break;
    case WorkspaceSelection::Kind::note:
        screen = m_views.makeNoteScreen(selection.noteID(), this);
        break;
    case WorkspaceSelection::Kind::file:
        screen = m_views.makeFileScreen(selection.filePath(), this);
        break;
    }
    if (!screen)
        screen = new PlaceholderScreen(PlaceholderScreen::title(selection, m_workspace), this);
    // The old screen may be the one whose click or key led here (a row of a
    // tag's board that opens a note), its handler still running: it goes
    // once control is back in the event loop, and leaves the screen now.
    QWidget *old = std::exchange(m_screen, screen);
    m_screenSelection = selection;
    // Placed and laid out before it shows: a list lays out its rows when it
    // is shown, and does so at the size it has then. Shown first and sized
    // after, a board's first frame would show the view without its rows.
    layoutChildren();
    m_screen->stackUnder(m_column);
    activateLayouts(m_screen);
    m_screen->show();
    if (hadFocus)
        focusScreen();
    // After the keyboard has moved: hidden with it, the old screen would
    // pass it on down the window's Tab chain first. It keeps hearing the
    // workspace until it goes, as it must: a page's editor lets go of the
    // page's document when the workspace replaces it, before it is freed.
    // Its editor no longer takes the toolbar's and the menus' commands.
    m_workspace.editor()->releaseEditorWithin(old);
    retireWidget(old);
}

void ContentView::focusScreen()
{
    if (!m_screen)
        return;
    if (const auto *bar = m_screen->findChild<NewTaskBar *>(); bar && bar->isVisibleTo(m_screen)) {
        bar->lineEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A screen that names where its keyboard goes (a file's page: its
    // editor, before the controls above it).
    if (QWidget *proxy = m_screen->focusProxy(); proxy && proxy->isVisibleTo(m_screen)) {
        proxy->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QList<QWidget *> order = tabOrder();
    const auto first = std::find_if(
        order.cbegin(), order.cend(), [this](QWidget *widget) { return m_screen->isAncestorOf(widget); });
    if (first != order.cend())
        (*first)->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void ContentView::updateBackground()
{
    const WorkspaceSelection &selection = m_workspace.selection();
    std::optional<TaskScope> scope;
    if (selection.kind() == WorkspaceSelection::Kind::tasks)
        scope = selection.scope();
    if (m_background && m_backgroundScope && *m_backgroundScope == scope)
        return;
    // The new background says whether it shows a photograph.
    setDsOverImage(this, false);
    QWidget *background = m_views.makeBackground(scope, this);
    if (!background)
        background = new TaskBackgroundFillView(this);
    delete m_background;
    m_background = background;
    m_backgroundScope = scope;
    m_background->show();
    m_background->lower();
    layoutChildren();
}

void ContentView::updateSidebar()
{
    // The sidebar view exists while the sidebar is shown or sliding out.
    const bool wanted = m_workspace.isSidebarVisible() || isSidebarAnimating();
    if (wanted && !m_column->isVisible()) {
        m_column->setSidebar(m_views.makeSidebar(nullptr));
        m_column->show();
    } else if (!wanted && m_column->isVisible()) {
        m_column->hide();
        m_column->setSidebar(nullptr);
    }
    layoutChildren();
}

void ContentView::updatePalette()
{
    if (!m_workspace.isPaletteVisible()) {
        const bool hadFocus = m_palette && m_palette->isAncestorOf(QApplication::focusWidget());
        delete m_palette;
        // What the palette ran may move the keyboard after this; until then
        // it goes back where it was.
        if (m_paletteFocusReturn && hadFocus)
            m_paletteFocusReturn->restore();
        m_paletteFocusReturn.reset();
        return;
    }
    if (m_palette)
        return;
    m_palette = m_views.makeCommandPalette(this);
    if (!m_palette)
        return;
    m_paletteFocusReturn.emplace(this);
    m_palette->show();
    m_palette->raise();
    m_palette->setFocus();
    layoutChildren();
}

void ContentView::updateInsets()
{
    m_toolbar->setInsets(ToolbarInsets::compute(
        m_workspace.isSidebarVisible(), m_settings.sidebarWidth(), m_settings.aiService() != nullptr));
}

void ContentView::setReveal(double reveal)
{
    m_reveal = reveal;
    layoutChildren();
}

void ContentView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

QList<QWidget *> ContentView::tabOrder() const
{
    // Three regions: the sidebar, the screen, the detail panel.
    const QRect sidebar(m_column->pos(), m_column->size());
    const auto regionOf = [&](QWidget *widget) {
        for (QWidget *parent = widget; parent && parent != this; parent = parent->parentWidget()) {
            if (qobject_cast<TaskDetailPanel *>(parent))
                return 2;
            if (parent == m_column)
                return 0;
        }
        // The toolbar's buttons go with what they stand over.
        const QRect rect(widget->mapTo(this, QPoint()), widget->size());
        return m_column->isVisible() && sidebar.contains(rect.center()) ? 0 : 1;
    };
    const auto position = [this](QWidget *widget) {
        const QPoint at = widget->mapTo(this, QPoint());
        return std::pair { at.y(), at.x() };
    };
    // The window's focus chain holds the screen's controls in the order they
    // were made (the list before the new-task bar, day by day on the week
    // board); the sidebar and the panel are read top to bottom.
    QList<QWidget *> regions[3];
    // The sidebar's lines are one stop, as a list is.
    const auto *sidebarView = qobject_cast<const SidebarView *>(m_column->sidebar());
    if (QWidget *lines = sidebarView && m_column->isVisible() ? sidebarView->tabStop() : nullptr)
        regions[0].append(lines);
    QWidget *start = window();
    for (QWidget *widget = start->nextInFocusChain(); widget && widget != start; widget = widget->nextInFocusChain()) {
        // A scroll area that only holds controls (the panel's column) is no
        // stop of its own; lists and text fields are.
        if (!isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled() || widget->focusProxy()
            || !(widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QScrollArea *>(widget)
            || (sidebarView && sidebarView->isLineWidget(widget)))
            continue;
        regions[regionOf(widget)].append(widget);
    }
    for (int region : { 0, 2 }) {
        std::stable_sort(regions[region].begin(), regions[region].end(),
            [&](QWidget *a, QWidget *b) { return position(a) < position(b); });
    }
    return regions[0] + regions[1] + regions[2];
}

bool ContentView::focusNextPrevChild(bool next)
{
    // The palette keeps Tab to itself.
    if (m_palette)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> order = tabOrder();
    if (order.isEmpty())
        return QWidget::focusNextPrevChild(next);
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (QWidget *widget = focus; widget && at < 0 && widget != this; widget = widget->parentWidget())
        at = order.indexOf(widget);
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : order.size() - 1;
    else
        target = (at + (next ? 1 : order.size() - 1)) % order.size();
    order[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ContentView::layoutChildren()
{
    const int columnWidth = SidebarColumn::columnWidth(m_settings.sidebarWidth());
    const int shown = int(std::lround(m_reveal * columnWidth));
    if (m_background)
        m_background->setGeometry(rect());
    m_column->setGeometry(shown - columnWidth, 0, columnWidth, height());
    if (m_screen)
        m_screen->setGeometry(shown, WorkspaceToolbar::height, width() - shown, height() - WorkspaceToolbar::height);
    m_toolbar->setGeometry(0, 0, width(), WorkspaceToolbar::height);
    // Over the toolbar's empty stretch, so that its top stays draggable.
    m_column->raise();
    m_toolbar->raise();
    m_column->handle()->raise();
    if (m_palette) {
        m_palette->setGeometry(rect());
        m_palette->raise();
    }
}

} // namespace kelvo
