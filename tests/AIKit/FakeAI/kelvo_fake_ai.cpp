// A stand-in AI provider for trying the program's AI features by hand:
// serves both provider APIs on 127.0.0.1, answers each request with a fitting
// canned reply (chosen by its system prompt), prints its address and serves
// until it is stopped.
//
//   kelvo-fake-ai [--answer complete|cut-off|refusal|reasoning|overloaded|html-error|trickle] [--delay MS]
//   KELVO_AI_TEST_SERVER=<printed address> kelvo
//
// The program then uses it as the chosen provider (any key; a build made
// without test endpoints ignores the variable). --answer makes every reply
// come as the live services send it in that case: cut off at the token
// limit, a refusal, text after reasoning and tool-use blocks, the provider
// overloaded (529 or 503), a gateway's HTML error page, or the complete reply
// trickled four bytes every 100 ms (a request that outlasts its limit).
// --delay holds every answer back that long (a slow service the user types on
// while it answers).
#include "FakeProviderServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

using kelvo::test::FakeProviderServer;

namespace {

QString systemPrompt(const QJsonObject &body)
{
    if (body.contains(QLatin1StringView("system")))
        return body.value(QLatin1StringView("system")).toString();
    const QJsonArray messages = body.value(QLatin1StringView("messages")).toArray();
    for (const QJsonValue &message : messages) {
        if (message.toObject().value(QLatin1StringView("role")).toString() == u"system")
            return message.toObject().value(QLatin1StringView("content")).toString();
    }
    return {};
}

QString userText(const QJsonObject &body)
{
    QString text;
    for (const QJsonValue &message : body.value(QLatin1StringView("messages")).toArray()) {
        const QJsonValue content = message.toObject().value(QLatin1StringView("content"));
        if (content.isString())
            text += content.toString();
        for (const QJsonValue &part : content.toArray())
            text += part.toObject().value(QLatin1StringView("text")).toString();
    }
    return text;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The assistant proposes to mark the first task it was told about important
// and to plan it for today, and drafts two new tasks.
QString assistantReply(const QString &user)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
    QJsonArray changes;
    if (const QRegularExpressionMatch match = uuid.match(user); match.hasMatch()) {
        changes.append(QJsonObject { { QStringLiteral("id"), match.captured() },
            { QStringLiteral("important"), true }, { QStringLiteral("planned_today"), true } });
    }
    const QJsonArray creates { QJsonObject { { QStringLiteral("title"), QStringLiteral("Book the venue") },
                                   { QStringLiteral("important"), true } },
        QJsonObject { { QStringLiteral("title"), QStringLiteral("Send the invitations") },
            { QStringLiteral("planned_today"), true } } };
    return json({ { QStringLiteral("reply"),
                      QStringLiteral("Here is a plan: **mark the first task important** and plan it for today, "
                                     "then draft two tasks. Nothing changes until you press `Apply`.") },
        { QStringLiteral("changes"), changes }, { QStringLiteral("create"), creates } });
}

QString replyFor(const QString &system, const QString &user)
{
    if (system.startsWith(u"You are Kelvo Assistant"))
        return assistantReply(user);
    if (system.startsWith(u"You extract actionable to-dos")) {
        return json({ { QStringLiteral("tasks"),
            QJsonArray { QJsonObject { { QStringLiteral("title"), QStringLiteral("Call the caterer") },
                             { QStringLiteral("due_date"), QStringLiteral("2026-12-18") } },
                QJsonObject { { QStringLiteral("title"), QStringLiteral("Confirm the guest list") },
                    { QStringLiteral("due_date"), QJsonValue::Null } },
                QJsonObject { { QStringLiteral("title"), QStringLiteral("Order the cake") },
                    { QStringLiteral("due_date"), QStringLiteral("2026-12-20") } } } } });
    }
    if (system.startsWith(u"You label content"))
        return json({ { QStringLiteral("tags"), QJsonArray { QStringLiteral("party"), QStringLiteral("planning") } } });
    if (system.startsWith(u"You write the daily briefing")) {
        return json({ { QStringLiteral("headline"), QStringLiteral("The party comes first") },
            { QStringLiteral("body"), QStringLiteral("- Book the venue\n- Send the invitations") } });
    }
    if (system.startsWith(u"You read one hand-drawn note") || system.startsWith(u"You turn a raw voice")) {
        return json({ { QStringLiteral("title"), QStringLiteral("Party plan") },
            { QStringLiteral("markdown"), QStringLiteral("## Party\n- Venue\n- Guests") },
            { QStringLiteral("tasks"),
                QJsonArray { QJsonObject { { QStringLiteral("title"), QStringLiteral("Book the venue") } } } } });
    }
    if (system.contains(u"{\"title\""))
        return json({ { QStringLiteral("title"), QStringLiteral("Book the venue") } });
    // A text transform: the text, tidied up.
    return QStringLiteral("Plan the party together: book the venue early, confirm the guest list by Friday and "
                          "order the cake a week ahead.");
}

// The reply of the kind asked for, to one request.
FakeProviderServer::Reply answerFor(const QString &answer, const FakeProviderServer::Request &request)
{
    const QJsonObject body = request.json();
    const QString text = replyFor(systemPrompt(body), userText(body));
    using Reply = FakeProviderServer::Reply;
    if (answer == u"cut-off")
        return Reply::cutOff(text.left(text.size() / 2));
    if (answer == u"refusal")
        return Reply::refusal(QStringLiteral("I'm very sorry, but I can't assist with that."));
    if (answer == u"reasoning")
        return Reply::withReasoning(text);
    if (answer == u"overloaded")
        return Reply::overloaded();
    if (answer == u"html-error")
        return Reply::htmlErrorPage(502);
    if (answer == u"trickle")
        return Reply::withText(text).trickled(std::chrono::milliseconds(100));
    return Reply::withText(text);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QString answer = QStringLiteral("complete");
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--answer")); at > 0 && at + 1 < arguments.size())
        answer = arguments.at(at + 1);
    static const QStringList answers { QStringLiteral("complete"), QStringLiteral("cut-off"), QStringLiteral("refusal"),
        QStringLiteral("reasoning"), QStringLiteral("overloaded"), QStringLiteral("html-error"),
        QStringLiteral("trickle") };
    if (!answers.contains(answer)) {
        std::fprintf(stderr, "kelvo-fake-ai: --answer takes one of %s\n", qPrintable(answers.join(u", ")));
        return 2;
    }
    std::chrono::milliseconds delay { 0 };
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--delay"));
        at > 0 && at + 1 < arguments.size())
        delay = std::chrono::milliseconds(arguments.at(at + 1).toInt());
    FakeProviderServer server;
    server.setResponder([answer, delay](const FakeProviderServer::Request &request) {
        return answerFor(answer, request).delayed(delay);
    });
    std::printf("%s\n", qPrintable(server.baseUrl().toString()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
