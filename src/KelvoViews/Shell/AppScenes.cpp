#include "KelvoViews/Shell/AppScenes.h"

#include "DesignSystem/DSAlert.h"
#include "KelvoViews/Shell/AppMenus.h"
#include "KelvoViews/Shell/AppTheme.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Shell/SettingsWindow.h"
#include "KelvoViews/Shell/ShellViews.h"
#include "KelvoState/SystemServices/DockBadgeUpdater.h"
#include "KelvoState/SystemServices/ReminderNotificationsState.h"
#include "KelvoViews/SystemServices/UpdateAlertsModifier.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/AppVersion.h"

#include <QApplication>
#include <QScreen>

namespace kelvo {

namespace {

// The views' way to the settings window: through the scenes that own them.
ViewEnvironment withSettingsWindow(ViewEnvironment environment, AppScenes *scenes)
{
    environment.openSettings = [scenes] { scenes->openSettings(); };
    return environment;
}

} // namespace

AppScenes::AppScenes(KelvoMacApp &app, QObject *parent)
    : AppScenes(app, std::make_unique<ShellViews>(withSettingsWindow(app.viewEnvironment(), this)),
          std::make_unique<ShellViews>(withSettingsWindow(app.settingsViewEnvironment(), this)), parent)
{ }

AppScenes::AppScenes(KelvoMacApp &app, std::unique_ptr<ShellViewFactory> mainViews,
    std::unique_ptr<ShellViewFactory> settingsViews, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_mainViews(std::move(mainViews))
    , m_settingsViews(std::move(settingsViews))
    , m_theme(std::make_unique<AppTheme>(app.settings()))
{
    m_mainWindow = std::make_unique<MainWindow>(
        app.workspace(), app.settings(), app.updateChecker(), *m_mainViews, app.settings().defaults());
    // The badge follows the data while the main window exists; the update
    // alerts show over it.
    new DockBadgeUpdater(app.context(), app.settings(), app.launcherBadge(), app.serviceClock(), m_mainWindow.get());
    new UpdateAlertsModifier(app.updateChecker(), m_mainWindow.get(), bundleShortVersion(), m_mainWindow.get());
    m_theme->addWindow(m_mainWindow.get());
    app.holdLaunchJobsUntilPainted(m_mainWindow.get());
    // A clicked reminder shows its task (the workspace selects it) in the
    // main window, which comes forward also from behind others or minimised.
    connect(&app.reminderNotifications(), &ReminderNotificationsState::openTaskRequested, m_mainWindow.get(),
        [window = m_mainWindow.get()](const QUuid &, const QString &activationToken) {
            window->bringToFront(activationToken);
        });
    AppMenus *menus = m_mainWindow->menus();
    connect(menus, &AppMenus::settingsRequested, this, &AppScenes::openSettings);
    connect(menus, &AppMenus::aboutRequested, this, &AppScenes::showAbout);
    connect(menus, &AppMenus::quitRequested, m_mainWindow.get(), &MainWindow::quit, Qt::QueuedConnection);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Also when the program ends without the menu (a termination signal,
        // the session ending): the open document's edits go out first.
        m_app.workspace().storeEditsBeforeQuit();
        m_mainWindow->saveGeometryToDefaults();
    });
}

AppScenes::~AppScenes()
{
    // Windows first: their views hold on to the factories.
    m_settingsWindow.reset();
    m_mainWindow.reset();
}

void AppScenes::showMainWindow()
{
    m_mainWindow->bringToFront();
}

void AppScenes::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindow>(*m_settingsViews);
        m_theme->addWindow(m_settingsWindow.get());
        // The first time: centred over the main window, wholly on its screen.
        m_settingsWindow->adjustSize();
        QRect frame(QPoint(), m_settingsWindow->size());
        frame.moveCenter(m_mainWindow->frameGeometry().center());
        if (const QScreen *screen = m_mainWindow->screen()) {
            const QRect available = screen->availableGeometry();
            frame.moveLeft(std::clamp(frame.left(), available.left(),
                std::max(available.left(), available.left() + available.width() - frame.width())));
            frame.moveTop(std::clamp(frame.top(), available.top(),
                std::max(available.top(), available.top() + available.height() - frame.height())));
        }
        m_settingsWindow->move(frame.topLeft());
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void AppScenes::showAbout()
{
    auto *about = new DSAlert(tr("Kelvo"), tr("Version %1").arg(appVersion()), m_mainWindow.get());
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowTitle(tr("About Kelvo"));
    about->addButton(tr("OK"), DSAlert::Role::cancel);
    about->open();
}

} // namespace kelvo
