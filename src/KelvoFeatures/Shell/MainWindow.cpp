/*
 * Builds the main window around one content view and the menu bar, restores its size and position
 * from the user defaults, and writes them back when it closes.
 */
#include "KelvoFeatures/Shell/MainWindow.h"

#include "KelvoFeatures/Shell/AppMenus.h"
#include "KelvoFeatures/Shell/ContentView.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCloseEvent>
#include <QMenuBar>

namespace kelvo {

namespace {
const QString kGeometry = QStringLiteral("window.main.geometry");
} // namespace

MainWindow::MainWindow(WorkspaceState &workspace, AppSettings &settings, UpdateChecker &updateChecker,
    ShellViewFactory &views, UserDefaults &defaults, QWidget *parent)
    : QMainWindow(parent)
    , m_defaults(defaults)
    , m_content(new ContentView(workspace, settings, views, this))
{
    setWindowTitle(QStringLiteral("Kelvo"));
    setCentralWidget(m_content);
    m_menus = new AppMenus(menuBar(), workspace, settings, updateChecker, views);
    const std::optional<QByteArray> stored = m_defaults.bytesValue(kGeometry);
    // Nothing stored and bytes that Qt refuses to restore end the same way, at the default size.
    if (!stored || !restoreGeometry(*stored))
        resize(defaultSize);
}

MainWindow::~MainWindow() = default;

void MainWindow::saveGeometryToDefaults()
{
    m_defaults.setBytes(kGeometry, saveGeometry());
}

void MainWindow::bringToFront()
{
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Saved first, while the window is still as the user left it.
    saveGeometryToDefaults();
    QMainWindow::closeEvent(event);
}

} // namespace kelvo
