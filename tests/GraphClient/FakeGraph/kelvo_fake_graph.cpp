// A stand-in Microsoft identity platform and To Do service for trying the
// program's Microsoft sync by hand: starts the fake server with a few lists
// and tasks, prints its address and serves until it is stopped.
//
//   kelvo-fake-graph [--client-id ID]
//   KELVO_MICROSOFT_TEST_SERVER=<printed address> kelvo
//
// The sign-in page answers at once for the fake user; a browser stand-in
// such as fake-browser.sh hands its callback to the running program.
#include "FakeGraph/FakeGraphServer.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    kelvo::test::FakeGraphServer server;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--client-id")); at > 0 && at + 1 < arguments.size())
        server.setClientID(arguments.at(at + 1));
    if (!server.listen()) {
        std::fprintf(stderr, "kelvo-fake-graph: no free port\n");
        return 1;
    }
    const QString tasks = server.addList(QStringLiteral("Tasks"), QStringLiteral("defaultList"));
    const QString groceries = server.addList(QStringLiteral("Groceries"));
    server.addList(QStringLiteral("Travel"));
    server.addTask(tasks, { { QStringLiteral("title"), QStringLiteral("Renew the passport") } });
    server.addTask(tasks, { { QStringLiteral("title"), QStringLiteral("Call the plumber") },
                              { QStringLiteral("importance"), QStringLiteral("high") } });
    server.addTask(groceries, { { QStringLiteral("title"), QStringLiteral("Oat milk") } });
    server.addTask(groceries, { { QStringLiteral("title"), QStringLiteral("Coffee beans") } });
    std::printf("http://127.0.0.1:%u\n", unsigned(server.http().port()));
    std::printf("client id: %s\n", qPrintable(server.clientID()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
