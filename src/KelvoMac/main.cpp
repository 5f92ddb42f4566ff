#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoViews/Shell/AfterFirstPaint.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/HugePageHeap.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/Shell/SingleInstance.h"
#include "KelvoViews/Shell/StoreFailureAlert.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/UserDefaults.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QWidget>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Before any thread starts (the window system's reader among them): a
    // thread that allocated first would keep a heap of its own.
    kelvo::useHugePageHeap();
    QApplication application(argc, argv);
    // The store and the settings live under these names in the XDG folders.
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setOrganizationDomain(QStringLiteral("kelvo.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.kelvo.Kelvo"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("app.kelvo.Kelvo"), QIcon(QStringLiteral(":/kelvo/app/app.kelvo.Kelvo.svg"))));
    // Dates and times in one locale's forms, in the widgets as in the lists.
    QLocale::setDefault(kelvo::Calendar::userLocale());

    // A second start hands its arguments to the running program and ends
    // here, before it touches the store.
    kelvo::SingleInstance instance(
        kelvo::SingleInstance::serverName(kelvo::KelvoStore::Environment::standard().directory));
    const kelvo::SingleInstance::Role role = instance.start(QApplication::arguments().mid(1));
    if (role == kelvo::SingleInstance::Role::secondary)
        return 0;
    if (role == kelvo::SingleInstance::Role::failed)
        std::fprintf(stderr, "Kelvo: cannot listen for other starts at %s\n", qPrintable(instance.name()));

    kelvo::TerminationSignals terminationSignals;

    kelvo::KelvoMacApp::Environment environment = kelvo::KelvoMacApp::Environment::standard();
    kelvo::UserDefaults &defaults = kelvo::UserDefaults::standard();
    environment.defaults = &defaults;
    auto started = kelvo::KelvoMacApp::start(std::move(environment));
    if (!started) {
        // Also when another program holds the store (lockedByAnotherProcess):
        // one that took our arguments above ended this start already, so this
        // holder cannot be reached; its message names it. Said on standard
        // error and in a window, which a start from the launcher shows.
        std::fprintf(stderr, "%s\n", qPrintable(kelvo::KelvoMacApp::storeFailureMessage(started.error())));
        kelvo::StoreFailureAlert alert(started.error(), kelvo::KelvoStore::Environment::standard().directory);
        alert.runUntilQuit();
        return 1;
    }
    std::unique_ptr<kelvo::KelvoMacApp> app = started.take();

    kelvo::AppScenes scenes(*app);
    // A later start brings the main window forward, except the browser's
    // hand-back of a Microsoft sign-in (a kelvotasks:// callback URL): that
    // brings back the settings window the sign-in was started from.
    kelvo::BrowserSignIn *browserSignIn = &app->microsoftSync().browserSignIn();
    QObject::connect(&instance, &kelvo::SingleInstance::argumentsReceived, &scenes,
        [&scenes, browserSignIn](const QStringList &arguments) {
            if (browserSignIn->handleArguments(arguments))
                scenes.openSettings();
            else
                scenes.showMainWindow();
        });
    // For the start-up benchmark: "painted" on standard output once the
    // main window has painted for the first time.
    if (qEnvironmentVariableIsSet("KELVO_REPORT_FIRST_PAINT")) {
        kelvo::afterFirstPaint(scenes.mainWindow(), [] {
            std::printf("painted\n");
            std::fflush(stdout);
        });
    }
    scenes.showMainWindow();
    const int result = QApplication::exec();

    // The edits are stored and the settings written (aboutToQuit). The
    // windows go now, and with them the name and the settings, so that a
    // start right after this one is the program that receives arguments and
    // keeps its settings while this one tears down (it waits a little for
    // the store).
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    instance.stopListening();
    defaults.release();
    return result;
}
