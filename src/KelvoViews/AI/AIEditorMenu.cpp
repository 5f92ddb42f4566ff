/*
 * Offers the AI actions in a menu that is built anew for each opening and destroyed on closing.
 * updateState() follows the controller's running request and the settings' AI service, and sets
 * the button, the spinner and the visibility from them. showMenu() fills a fresh menu through
 * populate(), which connects each entry to its action's run. m_menu is null while no menu exists,
 * so it doubles as the open flag.
 */
#include "KelvoViews/AI/AIEditorMenu.h"

#include "DesignSystem/DSFocusHold.h"
#include "KelvoState/AI/AIAction.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoViews/AI/AIBusyStack.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QMenu>

namespace kelvo {

AIEditorMenu::AIEditorMenu(WorkspaceState &workspace, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(settings)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button = new ToolbarIcon(QStringLiteral("sparkles"), tr("AI actions"), this);
    connect(m_button, &ToolbarIcon::clicked, this, &AIEditorMenu::showMenu);
    // The spinner sits in the button's place, centred in its square.
    m_stack = new AIBusyStack(m_button, this);
    m_stack->busyPage()->setFixedSize(m_button->sizeHint());
    m_stack->busyPage()->setToolTip(tr("AI actions"));
    // Fixed to the button's size, as the spinner's page is, so the toolbar does not shift when the
    // two swap.
    setFixedSize(m_button->sizeHint());

    connect(m_workspace.ai(), &AIController::inFlightChanged, this, &AIEditorMenu::updateState);
    connect(&m_settings, &AppSettings::aiServiceInputsChanged, this, &AIEditorMenu::updateState);
    updateState();
}

AIEditorMenu::~AIEditorMenu() = default;

QMenu *AIEditorMenu::menu() const
{
    return m_menu;
}

bool AIEditorMenu::isBusy() const
{
    return m_workspace.ai()->inFlight().has_value();
}

void AIEditorMenu::updateState()
{
    const bool busy = isBusy();
    // The keyboard waits on the button while the spinner stands in its place.
    dsSetEnabledKeepingFocus(m_button, !busy);
    m_stack->setBusy(busy);
    // A menu opened before the request began would still offer its actions, so it is closed.
    if (busy && m_menu)
        m_menu->close();
    setVisible(m_settings.aiService() != nullptr);
}

void AIEditorMenu::populate(QMenu &menu) const
{
    const QList<AIAction> actions
        = AIAction::catalog(AIAction::availability(m_workspace), m_workspace, m_settings.aiService());
    const auto section = [&menu, &actions](const QString &title, AIAction::Group group) {
        // A disabled entry serves as the heading; it is added even when no action falls in the
        // group.
        menu.addAction(title)->setEnabled(false);
        for (const AIAction &action : actions) {
            if (action.group != group)
                continue;
            // "&" marks a menu mnemonic; a title's own "&" is doubled to
            // stay a character ("Fix Spelling & Grammar").
            QString text = action.title;
            text.replace(u'&', QStringLiteral("&&"));
            // The connection keeps its own copy of run, which outlives the local list of actions,
            // and ends with the menu.
            QObject::connect(menu.addAction(text), &QAction::triggered, &menu, action.run);
        }
    };
    section(tr("Selection"), AIAction::Group::selection);
    menu.addSeparator();
    section(tr("Note"), AIAction::Group::note);
}

void AIEditorMenu::showMenu()
{
    if (m_menu || isBusy() || !m_settings.aiService())
        return;
    m_menu = new QMenu(this);
    // Deletion on close is what clears the QPointer; without it showMenu() would refuse every
    // later opening.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    populate(*m_menu);
    // Opens 4 px below the button, at its left edge, and returns at once; the choice arrives later
    // through the triggered connections.
    m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height() + 4)));
}

} // namespace kelvo
