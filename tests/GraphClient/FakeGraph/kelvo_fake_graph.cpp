// A stand-in Microsoft identity platform and To Do service for trying the
// program's Microsoft sync by hand: starts the fake server with a few lists
// and tasks, prints its address and serves until it is stopped.
//
//   kelvo-fake-graph [--client-id ID] [--answer-time-zone ZONE]
//                    [--latest-delta link|next-link|bad-request] [--reject-client]
//                    [--next-links absolute|relative|unparseable|looping]
//                    [--throttle SECONDS] [--lost-list] [--lost-task]
//                    [--refuse-task-update N|always] [--refuse-step-create N|always]
//                    [--refuse-delete] [--unreadable-task]
//   KELVO_MICROSOFT_TEST_SERVER=<printed address> kelvo
//
// The sign-in page answers at once for the fake user; a browser stand-in
// such as fake-browser.sh hands its callback to the running program.
//
// The seeded tasks are written as Microsoft's own apps write them: a due
// date set in Berlin (kept as local midnight in UTC), a reminder in a Windows
// zone, a note in Outlook's HTML. --answer-time-zone answers date-times in
// that zone (an IANA or Windows name), --latest-delta chooses how a "from
// now" delta request is answered, --reject-client makes the token endpoint
// answer 401 invalid_client. --next-links writes nextLinks that way, two
// items to a page; --throttle answers the first request for tasks 429 with
// Retry-After SECONDS; --lost-list answers 404 once for "Groceries", which
// stays, on the read of its task delta and once on a task made in it;
// --lost-task answers 404 once for a task of "Tasks" that it still has, on
// each of: its update, the first step sent after its creation, and the read
// of its attachments; and once for a step or attachment it still has, on the
// update of a step and on the deletion of a step and of an attachment.
// --refuse-task-update answers the update (PATCH) of any task of "Tasks" 404
// N times (or always), and --refuse-step-create the creation of a step of any
// of its tasks, while the tasks stay: as Graph answers now and then for a
// task it has. --refuse-delete answers every deletion of a task of "Tasks",
// and of the list "Travel", 403, as To Do answers for what the user may not
// delete (a list shared with them). --unreadable-task answers every request
// about "Call the plumber" of "Tasks" 404 while every delta of "Tasks" lists
// it, as To Do does for a task changed and then deleted on another device
// before it caught up.
#include "FakeGraph/FakeGraphServer.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <optional>
#include <utility>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    kelvo::test::FakeGraphServer server;
    const QStringList arguments = QCoreApplication::arguments();
    auto option = [&arguments](const char *name) -> std::optional<QString> {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        if (at > 0 && at + 1 < arguments.size())
            return arguments.at(at + 1);
        return std::nullopt;
    };
    if (const std::optional<QString> clientID = option("--client-id"))
        server.setClientID(*clientID);
    if (const std::optional<QString> zone = option("--answer-time-zone"))
        server.setAnswerTimeZone(zone);
    if (const std::optional<QString> latest = option("--latest-delta")) {
        using Answer = kelvo::test::FakeGraphServer::LatestDeltaAnswer;
        if (*latest == u"next-link")
            server.setLatestDeltaAnswer(Answer::firstPageWithNextLink);
        else if (*latest == u"bad-request")
            server.setLatestDeltaAnswer(Answer::badRequest);
        else if (*latest != u"link") {
            std::fprintf(stderr, "kelvo-fake-graph: --latest-delta takes link, next-link or bad-request\n");
            return 2;
        }
    }
    if (const std::optional<QString> style = option("--next-links")) {
        using Style = kelvo::test::FakeGraphServer::NextLinkStyle;
        const QStringList names { QStringLiteral("absolute"), QStringLiteral("relative"), QStringLiteral("unparseable"),
            QStringLiteral("looping") };
        if (!names.contains(*style)) {
            std::fprintf(stderr, "kelvo-fake-graph: --next-links takes absolute, relative, unparseable or looping\n");
            return 2;
        }
        server.setNextLinkStyle(Style(names.indexOf(*style)));
        server.setDefaultPageSize(2);
        server.setMaxPageSize(2);
    }
    if (const std::optional<QString> seconds = option("--throttle")) {
        bool ok = false;
        const int wait = seconds->toInt(&ok);
        if (!ok || wait < 0) {
            std::fprintf(stderr, "kelvo-fake-graph: --throttle takes a number of seconds\n");
            return 2;
        }
        server.http().addFault(kelvo::test::FakeGraphServer::throttling({}, QStringLiteral("/tasks"), 429, wait));
    }
    // How often a --refuse-… option answers 404: a count, or "always".
    std::optional<int> refuseTaskUpdate;
    std::optional<int> refuseStepCreate;
    for (auto [name, times] : { std::pair("--refuse-task-update", &refuseTaskUpdate),
             std::pair("--refuse-step-create", &refuseStepCreate) }) {
        const std::optional<QString> value = option(name);
        if (!value)
            continue;
        bool ok = false;
        *times = *value == u"always" ? -1 : value->toInt(&ok);
        if (*value != u"always" && (!ok || **times < 1)) {
            std::fprintf(stderr, "kelvo-fake-graph: %s takes a number of times or always\n", name);
            return 2;
        }
    }
    server.setRejectClient(arguments.contains(QStringLiteral("--reject-client")));
    if (!server.listen()) {
        std::fprintf(stderr, "kelvo-fake-graph: no free port\n");
        return 1;
    }
    const QString tasks = server.addList(QStringLiteral("Tasks"), QStringLiteral("defaultList"));
    const QString groceries = server.addList(QStringLiteral("Groceries"));
    const QString travel = server.addList(QStringLiteral("Travel"));
    server.addTask(tasks, { { QStringLiteral("title"), QStringLiteral("Renew the passport") } });
    const QString plumber = server.addTask(tasks,
        { { QStringLiteral("title"), QStringLiteral("Call the plumber") },
            { QStringLiteral("importance"), QStringLiteral("high") } });
    if (arguments.contains(QStringLiteral("--unreadable-task"))) {
        server.setListedInEveryDelta(plumber, true);
        server.http().addFault(kelvo::test::FakeGraphServer::notFoundFault(QByteArray(),
            QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/%2(/.*)?$")
                .arg(QRegularExpression::escape(tasks), QRegularExpression::escape(plumber)),
            -1));
    }
    if (arguments.contains(QStringLiteral("--lost-list"))) {
        server.http().addFault(kelvo::test::FakeGraphServer::liveListDeltaNotFound(groceries));
        server.http().addFault(kelvo::test::FakeGraphServer::liveListCreateNotFound(groceries));
    }
    if (arguments.contains(QStringLiteral("--lost-task"))) {
        using kelvo::test::FakeGraphServer;
        server.http().addFault(FakeGraphServer::liveTaskNotFound("PATCH", tasks, QString()));
        server.http().addFault(FakeGraphServer::liveTaskNotFound("POST", tasks, QString(), QStringLiteral("checklistItems")));
        server.http().addFault(FakeGraphServer::liveTaskNotFound("GET", tasks, QString(), QStringLiteral("attachments")));
        const QString item = QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/[^/]+/%2/[^/]+$").arg(tasks);
        server.http().addFault(FakeGraphServer::notFoundFault("PATCH", item.arg(QStringLiteral("checklistItems"))));
        server.http().addFault(FakeGraphServer::notFoundFault("DELETE", item.arg(QStringLiteral("checklistItems"))));
        server.http().addFault(FakeGraphServer::notFoundFault("DELETE", item.arg(QStringLiteral("attachments"))));
    }
    if (refuseTaskUpdate)
        server.http().addFault(kelvo::test::FakeGraphServer::liveTaskNotFound(
            "PATCH", tasks, QString(), QString(), *refuseTaskUpdate));
    if (refuseStepCreate) {
        server.http().addFault(kelvo::test::FakeGraphServer::liveTaskNotFound(
            "POST", tasks, QString(), QStringLiteral("checklistItems"), *refuseStepCreate));
    }
    if (arguments.contains(QStringLiteral("--refuse-delete"))) {
        using kelvo::test::FakeGraphServer;
        server.http().addFault(FakeGraphServer::refusedFault(
            "DELETE", QStringLiteral("^/v1.0/me/todo/lists/%1/tasks/[^/]+$").arg(tasks), 403, -1));
        server.http().addFault(FakeGraphServer::refusedFault(
            "DELETE", QStringLiteral("^/v1.0/me/todo/lists/%1$").arg(travel), 403, -1));
    }
    server.addTask(groceries, { { QStringLiteral("title"), QStringLiteral("Oat milk") } });
    server.addTask(groceries, { { QStringLiteral("title"), QStringLiteral("Coffee beans") } });
    // As the apps write them.
    server.addTask(tasks,
        { { QStringLiteral("title"), QStringLiteral("Book the train") },
            { QStringLiteral("dueDateTime"),
                QJsonObject { { QStringLiteral("dateTime"), QStringLiteral("2026-10-24T00:00:00.0000000") },
                    { QStringLiteral("timeZone"), QStringLiteral("W. Europe Standard Time") } } },
            { QStringLiteral("isReminderOn"), true },
            { QStringLiteral("reminderDateTime"),
                QJsonObject { { QStringLiteral("dateTime"), QStringLiteral("2026-10-23T09:00:00.0000000") },
                    { QStringLiteral("timeZone"), QStringLiteral("Mountain Standard Time") } } },
            { QStringLiteral("body"),
                kelvo::test::FakeGraphServer::htmlBody(QStringLiteral(
                    "<div>Buy <b>tickets</b> &amp; seat reservations</div><div><br></div><ul><li>Outbound</li>"
                    "<li>Return</li></ul>")) } });
    std::printf("http://127.0.0.1:%u\n", unsigned(server.http().port()));
    std::printf("client id: %s\n", qPrintable(server.clientID()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
