#include "KelvoViews/Shell/MainWindow.h"

#include "DesignSystem/DSAlert.h"
#include "KelvoViews/Shell/AppMenus.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <utility>

namespace kelvo {

namespace {
const QString kGeometry = QStringLiteral("window.main.geometry");
} // namespace

MainWindow::MainWindow(WorkspaceState &workspace, AppSettings &settings, UpdateChecker &updateChecker,
    ShellViewFactory &views, UserDefaults &defaults, QWidget *parent)
    : QMainWindow(parent)
    , m_workspace(workspace)
    , m_defaults(defaults)
    , m_content(new ContentView(workspace, settings, views, this))
{
    setWindowTitle(QStringLiteral("Kelvo"));
    setCentralWidget(m_content);
    m_menus = new AppMenus(menuBar(), workspace, settings, updateChecker, views);
    const std::optional<QByteArray> stored = m_defaults.bytesValue(kGeometry);
    if (!stored || !restoreGeometry(*stored))
        resize(defaultSize);
}

MainWindow::~MainWindow() = default;

void MainWindow::saveGeometryToDefaults()
{
    m_defaults.setBytes(kGeometry, saveGeometry());
}

void MainWindow::bringToFront(const QString &activationToken)
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    // Qt's Wayland platform takes the token for the activation from this
    // variable (and clears it); it must not outlive the request, or a later
    // activation, or a program started from here, would use it again.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    activateWindow();
    if (!activationToken.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

bool MainWindow::mayQuit()
{
    // What could not be stored is told here, in the question, and nowhere
    // else: Cancel goes back to where the user was, a question of the file
    // page included, with nothing more to answer.
    const QStringList unsaved = m_workspace.storeEditsBeforeQuit();
    if (unsaved.isEmpty())
        return true;
    DSAlert box(tr("Quit anyway and lose these changes?"), unsaved.join(u'\n'), this);
    QPushButton *discard = box.addButton(tr("Discard"), DSAlert::Role::destructive);
    // The edits cannot be had back: Return keeps them.
    box.setDefaultButton(box.addCancelButton());
    box.exec();
    return box.clickedButton() == discard;
}

void MainWindow::quit()
{
    if (!mayQuit())
        return;
    m_quitAgreed = true;
    close();
}

void MainWindow::showEvent(QShowEvent *event)
{
    m_quitAgreed = false;
    QMainWindow::showEvent(event);
    // At start nothing has the keyboard, and what the user types first
    // would go nowhere.
    if (!std::exchange(m_shown, true) && !focusWidget())
        m_content->focusScreen();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the program; asked once, also when the quit
    // that closes every window follows.
    if (!m_quitAgreed) {
        if (!mayQuit()) {
            event->ignore();
            return;
        }
        m_quitAgreed = true;
    }
    saveGeometryToDefaults();
    QMainWindow::closeEvent(event);
    // An alert left open over the window (an error that came unasked) would
    // keep the program running with nothing else on screen.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace kelvo
