// A child process for the start-up tests: the program's start as main()
// runs it, over the store and the settings in the XDG folders of its
// environment, for a run as another user. The network, the keyring and the
// session bus are left out. Once the launch jobs' first build of the tag
// index (its note texts read on a background thread) is in, it prints why
// the store cannot be saved (or "none") and the tag index ("tags: a b"), and
// quits; a store that cannot be opened is said on standard error, exit code
// 2.

#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/Shell/KelvoMacApp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContainer.h"
#include "ShellFixture.h"

#include <QApplication>
#include <cstdio>

using namespace kelvo;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setOrganizationDomain(QStringLiteral("kelvo.app"));

    KelvoMacApp::Environment environment = KelvoMacApp::Environment::standard();
    environment.sessionBus = [] { return QDBusConnection(QStringLiteral("kelvo-test-no-bus")); };
    environment.makeHttpTransport = [] { return std::make_unique<test::OfflineTransport>(); };
    environment.aiConfigFetcher
        = [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    environment.makeSecretStore = nullptr;
    auto started = KelvoMacApp::start(std::move(environment));
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(KelvoMacApp::storeFailureMessage(started.error())));
        return 2;
    }
    std::unique_ptr<KelvoMacApp> app = started.take();
    const std::optional<QString> &refusal = app->store().container().saveRefusal();
    std::printf("%s\n", refusal ? qPrintable(*refusal) : "none");
    QObject::connect(&app->workspace(), &WorkspaceState::tagIndexBuilt, app.get(), [&app] {
        std::printf("tags: %s\n", qPrintable(app->workspace().tagIndex().join(u' ')));
        QApplication::quit();
    });
    return QApplication::exec();
}
