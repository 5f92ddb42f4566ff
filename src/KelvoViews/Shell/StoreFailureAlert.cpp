/*
 * Shows a store error in an alert and keeps the program in its event loop until the user quits.
 * The constructor joins the store's message, the folder and advice() into one text and installs an
 * event filter on the alert. runUntilQuit() opens the alert and runs the loop; each time the alert
 * is shown, the filter queues centre().
 */
#include "KelvoViews/Shell/StoreFailureAlert.h"

#include "DesignSystem/DSAlert.h"
#include "KelvoViews/Shell/KelvoMacApp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace kelvo {

StoreFailureAlert::StoreFailureAlert(const StoreError &error, const QString &dataFolder)
    : m_dataFolder(dataFolder)
    , m_alert(std::make_unique<DSAlert>(tr("Kelvo can't open your data"),
          KelvoMacApp::storeFailureMessage(error) + QStringLiteral("\n\n")
              + tr("Data folder: %1").arg(dataFolder) + QStringLiteral("\n\n") + advice(error.kind),
          nullptr))
{
    m_alert->setWindowTitle(QStringLiteral("Kelvo"));
    m_openFolder = m_alert->addButton(tr("Open Data Folder"), DSAlert::Role::action);
    m_quit = m_alert->addButton(tr("Quit"), DSAlert::Role::cancel);
    m_alert->setDefaultButton(m_quit);
    m_alert->installEventFilter(this);
}

StoreFailureAlert::~StoreFailureAlert() = default;

QString StoreFailureAlert::advice(StoreError::Kind kind)
{
    using Kind = StoreError::Kind;
    // With no default label, a compiler that checks enum switches can point out a kind added
    // later. The kinds that break share the general advice at the end.
    switch (kind) {
    case Kind::lockedByAnotherProcess:
        return tr("Kelvo may be running already: switch to its window, or quit it and start Kelvo again.");
    case Kind::diskFull:
        return tr("Free some space on that disk, then start Kelvo again.");
    case Kind::newerSchema:
        return tr("Open your data with the newer version of Kelvo that wrote it.");
    case Kind::damaged:
    case Kind::notADatabase:
    case Kind::notAKelvoStore:
        return tr("Kelvo left every file in the folder as it was. Where the message names a file to move, "
                  "move it into another folder and keep it, then start Kelvo again. Otherwise keep a copy "
                  "of the folder and put your data back from a backup.");
    case Kind::readOnly:
    case Kind::busy:
    case Kind::cloudKitUnavailable:
    case Kind::io:
        break;
    }
    return tr("Check that you may read and write the folder and its files, then start Kelvo again.");
}

void StoreFailureAlert::runUntilQuit()
{
    // In the application's own event loop, which the session's end (a
    // termination signal) quits as well.
    const QMetaObject::Connection answered = connect(m_alert.get(), &QDialog::finished, this, [this] {
        // Testing for the folder button and not for Quit makes every other way of finishing the
        // alert quit too, even one without a clicked button.
        if (m_alert->clickedButton() != m_openFolder) {
            QCoreApplication::quit();
            return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_dataFolder));
        // The dialog has finished and is hidden by now, so it is opened again to stay on screen.
        m_alert->open();
    });
    m_alert->open();
    QCoreApplication::exec();
    // The loop can also end with the alert still open. With the handler gone, finishing the alert
    // later neither quits again nor opens the folder.
    disconnect(answered);
    m_alert->hide();
}

bool StoreFailureAlert::eventFilter(QObject *watched, QEvent *event)
{
    // The alert takes its size as it is shown; placed once it has it.
    if (watched == m_alert.get() && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &StoreFailureAlert::centre);
    return QObject::eventFilter(watched, event);
}

void StoreFailureAlert::centre()
{
    // No window to stand over: the middle of the screen.
    if (const QScreen *shown = m_alert->screen()) {
        // Only the size matters here: on an available area of 1920 × 1080 at the origin, a 400 ×
        // 200 alert moves to (760, 440).
        QRect frame = m_alert->rect();
        frame.moveCenter(shown->availableGeometry().center());
        m_alert->move(frame.topLeft());
    }
}

} // namespace kelvo
