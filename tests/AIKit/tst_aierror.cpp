#include "AIKit/AIError.h"
#include "AIKit/AIFailure.h"
#include "AIKit/AIProviderKind.h"

#include <QTest>

using namespace kelvo;

Q_DECLARE_METATYPE(AIError)
Q_DECLARE_METATYPE(AIFailure)
Q_DECLARE_METATYPE(AIProviderKind)

class TestAIError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void descriptions_data()
    {
        QTest::addColumn<AIError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("http without message")
            << AIError::http(404) << QStringLiteral("The AI provider returned an error (HTTP 404).");
        QTest::newRow("http with message shows it alone")
            << AIError::http(429, QStringLiteral("Rate limit reached for requests"))
            << QStringLiteral("Rate limit reached for requests");
        QTest::newRow("notConfigured")
            << AIError::notConfigured()
            << QStringLiteral(
                   "AI is not set up. Choose a provider and add an API key in Settings \u2192 Intelligence.");
        QTest::newRow("invalidResponse")
            << AIError::invalidResponse()
            << QStringLiteral("The AI provider returned an unexpected response.");
        QTest::newRow("unparseableReply")
            << AIError::unparseableReply()
            << QStringLiteral("The AI reply could not be understood. Please try again.");
    }
    void descriptions()
    {
        QFETCH(AIError, error);
        QFETCH(QString, text);
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(AIFailure(error).description(), text);
    }

    void equality_data()
    {
        QTest::addColumn<AIError>("a");
        QTest::addColumn<AIError>("b");
        QTest::addColumn<bool>("equal");
        const auto message = QStringLiteral("Overloaded");
        QTest::newRow("same status, both without message")
            << AIError::http(500) << AIError::http(500) << true;
        QTest::newRow("same status and message")
            << AIError::http(500, message) << AIError::http(500, message) << true;
        QTest::newRow("message against none") << AIError::http(500) << AIError::http(500, message) << false;
        QTest::newRow("other status") << AIError::http(500) << AIError::http(502) << false;
        QTest::newRow("other message")
            << AIError::http(500, message) << AIError::http(500, QString()) << false;
        QTest::newRow("same plain case") << AIError::invalidResponse() << AIError::invalidResponse() << true;
        QTest::newRow("different cases")
            << AIError::invalidResponse() << AIError::unparseableReply() << false;
        QTest::newRow("http against plain case") << AIError::http(0) << AIError::notConfigured() << false;
    }
    void equality()
    {
        QFETCH(AIError, a);
        QFETCH(AIError, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    void transferFailuresKeepTheirOwnText()
    {
        const AIFailure cancelled(
            TransferError { QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled") });
        QVERIFY(cancelled.isCancelled());
        QVERIFY(!cancelled.aiError());
        QCOMPARE(cancelled.description(), QStringLiteral("Operation canceled"));

        const AIFailure refused(
            TransferError { QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused") });
        QVERIFY(!refused.isCancelled());
        QCOMPARE(refused.description(), QStringLiteral("Connection refused"));
        QVERIFY(!AIFailure(AIError::http(500)).isCancelled());
    }

    // A failure says what the user can do about it where that is known:
    // the connection when the request did not get through, the key when the
    // provider refused it, waiting when the provider is busy or limits
    // requests. The description itself is kept, first.
    void adviceFollowsTheDescription_data()
    {
        QTest::addColumn<AIFailure>("failure");
        QTest::addColumn<QString>("advice"); // empty: none
        const QString connection = u"Check your internet connection, then try again."_qs;
        const QString key = u"Check the API key in Settings \u2192 Intelligence."_qs;
        const QString busy = u"The AI provider is busy or has a problem: try again in a few minutes."_qs;
        const auto transfer = [](QNetworkReply::NetworkError code, const QString &text) {
            return AIFailure(TransferError { code, text });
        };
        QTest::newRow("host not found")
            << transfer(QNetworkReply::HostNotFoundError, u"Host api.openai.com not found"_qs) << connection;
        QTest::newRow("time-out") << transfer(QNetworkReply::TimeoutError, u"Socket operation timed out"_qs)
                                  << connection;
        QTest::newRow("connection refused")
            << transfer(QNetworkReply::ConnectionRefusedError, u"Connection refused"_qs) << connection;
        QTest::newRow("cancelled") << transfer(QNetworkReply::OperationCanceledError, u"Operation canceled"_qs)
                                   << QString();
        QTest::newRow("wrong key") << AIFailure(AIError::http(401, u"Incorrect API key provided: sk-…"_qs)) << key;
        QTest::newRow("no access") << AIFailure(AIError::http(403)) << key;
        QTest::newRow("rate limit") << AIFailure(AIError::http(429, u"Rate limit reached for requests"_qs))
                                    << u"The provider limits how much you can ask of it: wait a moment and try "
                                       u"again, or check the usage limits of your account."_qs;
        QTest::newRow("overloaded") << AIFailure(AIError::http(529, u"Overloaded"_qs)) << busy;
        QTest::newRow("server error") << AIFailure(AIError::http(500)) << busy;
        QTest::newRow("not found") << AIFailure(AIError::http(404)) << QString();
        QTest::newRow("not set up") << AIFailure(AIError::notConfigured()) << QString();
        QTest::newRow("unreadable reply") << AIFailure(AIError::unparseableReply()) << QString();
        QTest::newRow("refused") << AIFailure(AIError::refused()) << QString();
    }
    void adviceFollowsTheDescription()
    {
        QFETCH(AIFailure, failure);
        QFETCH(QString, advice);
        QCOMPARE(failure.advice(), advice);
        QCOMPARE(failure.descriptionWithAdvice(),
            advice.isEmpty() ? failure.description() : failure.description() + u"\n\n"_qs + advice);
    }

    void providerKinds_data()
    {
        QTest::addColumn<AIProviderKind>("kind");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("keysPage");
        QTest::newRow("claude") << AIProviderKind::claude << "claude"
                                << "Claude (Anthropic)"
                                << "claude-opus-4-8"
                                << "sk-ant-\u2026"
                                << "https://console.anthropic.com/settings/keys";
        QTest::newRow("openAI") << AIProviderKind::openAI << "openai"
                                << "OpenAI"
                                << "gpt-5.1"
                                << "sk-\u2026"
                                << "https://platform.openai.com/api-keys";
    }
    void providerKinds()
    {
        QFETCH(AIProviderKind, kind);
        QFETCH(QString, raw);
        QCOMPARE(rawValue(kind), raw);
        QCOMPARE(aiProviderKindFromRaw(raw), kind);
        QFETCH(QString, name);
        QFETCH(QString, model);
        QFETCH(QString, placeholder);
        QFETCH(QString, keysPage);
        QCOMPARE(displayName(kind), name);
        QCOMPARE(defaultModel(kind), model);
        QCOMPARE(keyPlaceholder(kind), placeholder);
        QCOMPARE(apiKeysURL(kind), QUrl(keysPage));
    }

    void providerKindsOnlyFromExactRawValues()
    {
        QCOMPARE(allAIProviderKinds[0], AIProviderKind::claude);
        QCOMPARE(allAIProviderKinds[1], AIProviderKind::openAI);
        for (const char *raw : { "OpenAI", "Claude", "openai ", "", "anthropic" })
            QVERIFY2(!aiProviderKindFromRaw(QString::fromUtf8(raw)), raw);
    }
};

QTEST_GUILESS_MAIN(TestAIError)
#include "tst_aierror.moc"
