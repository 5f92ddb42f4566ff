#include "AIKit/AIConfigStore.h"
#include "AwaitTask.h"
#include "FakeProviderServer.h"
#include "PersistenceKit/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvo;
using kelvo::test::awaitTask;
using kelvo::test::FakeProviderServer;

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(8, 0), QTimeZone::utc());

QByteArray document(qint64 version, const char *rest = "")
{
    return "{\"version\":" + QByteArray::number(version) + rest + "}";
}

// The store over a fresh defaults file, with a clock and a scripted fetcher.
struct Fixture
{
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("settings.json")) };
    QDateTime now = kNow;
    QList<QUrl> fetched;
    std::optional<QByteArray> answer;

    std::unique_ptr<AIConfigStore> makeStore()
    {
        return std::make_unique<AIConfigStore>(
            defaults, [this] { return now; },
            [this](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
                fetched.append(url);
                co_return answer;
            });
    }

    void accept(AIConfigStore &store, const QByteArray &body)
    {
        answer = body;
        awaitTask(store.refresh(true));
    }
};

QString repeated(const QString &character, int count)
{
    return character.repeated(count);
}

} // namespace

class TestAIConfigStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documents_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("version only") << document(3) << true;
        QTest::newRow("everything") << document(
            3, R"(,"models":{"openai":"m"},"prompts":{"parseTask":"p","x":"y"},"extra":[1])")
                                    << true;
        QTest::newRow("null dictionaries") << document(3, R"(,"models":null,"prompts":null)") << true;
        QTest::newRow("no version") << QByteArray(R"({"models":{}})") << false;
        QTest::newRow("version a string") << QByteArray(R"({"version":"3"})") << false;
        QTest::newRow("version with a fraction") << QByteArray(R"({"version":3.5})") << false;
        QTest::newRow("version a Boolean") << QByteArray(R"({"version":true})") << false;
        QTest::newRow("a model that is a number") << document(3, R"(,"models":{"openai":4})") << false;
        QTest::newRow("prompts an array") << document(3, R"(,"prompts":["p"])") << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void documents()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const std::optional<AIRemoteConfig> config = AIRemoteConfig::fromJson(json);
        QCOMPARE(config.has_value(), decodes);
        if (config)
            QCOMPARE(AIRemoteConfig::fromJson(config->toJson()), config);
    }

    void catalogueLimits_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("modelKept");
        QTest::addColumn<bool>("promptKept");
        QTest::newRow("at the limits") << repeated(u"m"_qs, 100) << repeated(u"p"_qs, 8000) << true << true;
        QTest::newRow("one over") << repeated(u"m"_qs, 101) << repeated(u"p"_qs, 8001) << false << false;
        QTest::newRow("empty") << QString() << QString() << false << false;
        // Characters are counted as the user sees them: e + combining acute is one.
        QTest::newRow("combined characters at the limits")
            << repeated(u"e\u0301"_qs, 100) << repeated(u"e\u0301"_qs, 8000) << true << true;
        QTest::newRow("untrimmed") << u" gpt "_qs << u"\n"_qs << true << true;
    }
    void catalogueLimits()
    {
        QFETCH(QString, model);
        QFETCH(QString, prompt);
        QFETCH(bool, modelKept);
        QFETCH(bool, promptKept);
        const AIPromptCatalog catalog(QMap<QString, QString> { { u"claude"_qs, model } },
            QMap<QString, QString> { { u"drawing"_qs, prompt } });
        QCOMPARE(catalog.model(AIProviderKind::claude), modelKept ? model : u"claude-opus-4-8"_qs);
        QCOMPARE(
            catalog.prompt(AIPromptKey::drawing), promptKept ? prompt : defaultPrompt(AIPromptKey::drawing));
        QCOMPARE(catalog.model(AIProviderKind::openAI), u"gpt-5.1"_qs);
    }

    void aFetchIsAcceptedAndCached()
    {
        Fixture fixture;
        auto store = fixture.makeStore();
        QVERIFY(!store->config());
        QCOMPARE(store->catalog(), AIPromptCatalog::empty());
        QSignalSpy changed(store.get(), &AIConfigStore::configChanged);

        const QByteArray body = document(
            5, R"(, "models": {"openai": "gpt-remote"}, "prompts": {"transform": "T {{INSTRUCTION}}"})");
        fixture.answer = body;
        awaitTask(store->refresh());
        QCOMPARE(fixture.fetched, QList<QUrl> { QUrl(u"https://kelvo.app/api/ai-config"_qs) });
        QCOMPARE(store->config()->version, 5);
        QCOMPARE(store->model(AIProviderKind::openAI), u"gpt-remote"_qs);
        QCOMPARE(store->catalog().prompt(AIPromptKey::transform), u"T {{INSTRUCTION}}"_qs);
        QCOMPARE(fixture.defaults.bytesValue(u"ai.remoteConfig.cached"_qs), body);
        QCOMPARE(fixture.defaults.dateValue(u"ai.remoteConfig.lastRefresh"_qs), kNow);
        QCOMPARE(changed.size(), 1);

        // A later start reads the cache.
        auto next = fixture.makeStore();
        QCOMPARE(next->config(), store->config());
    }

    void theDailyCheck_data()
    {
        QTest::addColumn<bool>("haveConfig");
        QTest::addColumn<qint64>("hoursAgo");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("fetches");
        QTest::newRow("23 hours ago") << true << qint64(23) << false << false;
        QTest::newRow("24 hours ago") << true << qint64(24) << false << true;
        QTest::newRow("in the future") << true << qint64(-5) << false << false;
        QTest::newRow("forced") << true << qint64(1) << true << true;
        QTest::newRow("recent date but no configuration") << false << qint64(1) << false << true;
    }
    void theDailyCheck()
    {
        QFETCH(bool, haveConfig);
        QFETCH(qint64, hoursAgo);
        QFETCH(bool, force);
        QFETCH(bool, fetches);
        Fixture fixture;
        if (haveConfig)
            fixture.defaults.setBytes(u"ai.remoteConfig.cached"_qs, document(1));
        fixture.defaults.setDate(u"ai.remoteConfig.lastRefresh"_qs, kNow.addSecs(-hoursAgo * 3600));
        auto store = fixture.makeStore();
        QCOMPARE(store->config().has_value(), haveConfig);
        fixture.answer = document(2);
        awaitTask(store->refresh(force));
        QCOMPARE(fixture.fetched.size(), fetches ? 1 : 0);
    }

    void theConfiguredURL_data()
    {
        QTest::addColumn<QString>("configured"); // null: not set
        QTest::addColumn<QUrl>("fetched"); // empty: nothing fetched
        const QUrl maker(u"https://kelvo.app/api/ai-config"_qs);
        QTest::newRow("not set") << QString() << maker;
        QTest::newRow("https") << u"https://config.example.net/ai.json"_qs
                               << QUrl(u"https://config.example.net/ai.json"_qs);
        QTest::newRow("http switches fetching off") << u"http://config.example.net/ai.json"_qs << QUrl();
        QTest::newRow("no scheme switches fetching off") << u"config.example.net/ai.json"_qs << QUrl();
        QTest::newRow("not a URL uses the maker's") << u"not a url"_qs << maker;
        QTest::newRow("empty uses the maker's") << u""_qs << maker;
    }
    void theConfiguredURL()
    {
        QFETCH(QString, configured);
        QFETCH(QUrl, fetched);
        Fixture fixture;
        fixture.defaults.setBytes(u"ai.remoteConfig.cached"_qs, document(1));
        if (!configured.isNull())
            fixture.defaults.setText(u"settings.ai.configURL"_qs, configured);
        auto store = fixture.makeStore();
        fixture.answer = document(2);
        awaitTask(store->refresh(true));
        QCOMPARE(fixture.fetched, fetched.isEmpty() ? QList<QUrl>() : QList<QUrl> { fetched });
        QCOMPARE(store->config()->version, fetched.isEmpty() ? 1 : 2);
    }

    void versionsAndBadDocuments()
    {
        Fixture fixture;
        auto store = fixture.makeStore();
        fixture.accept(*store, document(5, R"(,"models":{"claude":"c5"})"));
        const QByteArray cached = *fixture.defaults.bytesValue(u"ai.remoteConfig.cached"_qs);
        const QDateTime accepted = *fixture.defaults.dateValue(u"ai.remoteConfig.lastRefresh"_qs);

        fixture.now = kNow.addDays(2);
        for (const QByteArray &refused :
            { document(4, R"(,"models":{"claude":"c4"})"), QByteArray("garbage") }) {
            fixture.accept(*store, refused);
            QCOMPARE(store->model(AIProviderKind::claude), u"c5"_qs);
            QCOMPARE(fixture.defaults.bytesValue(u"ai.remoteConfig.cached"_qs), cached);
            QCOMPARE(fixture.defaults.dateValue(u"ai.remoteConfig.lastRefresh"_qs), accepted);
        }
        fixture.answer = std::nullopt; // a failed transfer or a status outside 2xx
        awaitTask(store->refresh(true));
        QCOMPARE(store->config()->version, 5);

        // The same version again is accepted; without "models" every model is built in again.
        QSignalSpy changed(store.get(), &AIConfigStore::configChanged);
        fixture.accept(*store, document(5));
        QCOMPARE(store->model(AIProviderKind::claude), u"claude-opus-4-8"_qs);
        QCOMPARE(fixture.defaults.dateValue(u"ai.remoteConfig.lastRefresh"_qs), kNow.addDays(2));
        fixture.accept(*store, document(5));
        QCOMPARE(changed.size(), 1);
    }

    void aBadCacheIsIgnoredUntilReplaced()
    {
        Fixture fixture;
        fixture.defaults.setBytes(u"ai.remoteConfig.cached"_qs, "{\"version\":\"x\"}");
        fixture.defaults.setDate(u"ai.remoteConfig.lastRefresh"_qs, kNow);
        auto store = fixture.makeStore();
        QVERIFY(!store->config());
        QCOMPARE(
            fixture.defaults.bytesValue(u"ai.remoteConfig.cached"_qs), QByteArray("{\"version\":\"x\"}"));
        fixture.answer = document(1);
        awaitTask(store->refresh());
        QCOMPARE(store->config()->version, 1);
        QCOMPARE(fixture.defaults.bytesValue(u"ai.remoteConfig.cached"_qs), document(1));
    }

    // The real fetcher over HTTP: only a 2xx body counts.
    void theNetworkFetcher()
    {
        FakeProviderServer server;
        server.enqueue(FakeProviderServer::Reply::withBody(200, document(7)));
        server.enqueue(FakeProviderServer::Reply::withBody(304, QByteArray()));
        server.enqueue(FakeProviderServer::Reply::withBody(500, document(8)));
        QUrl url = server.baseUrl();
        url.setPath(u"/api/ai-config"_qs);
        const AIConfigStore::Fetcher fetch = AIConfigStore::networkFetcher();
        QCOMPARE(awaitTask(fetch(url)), document(7));
        QCOMPARE(awaitTask(fetch(url)), std::nullopt);
        QCOMPARE(awaitTask(fetch(url)), std::nullopt);
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.lastRequest().method, QByteArray("GET"));
        QCOMPARE(server.lastRequest().path, QByteArray("/api/ai-config"));
    }
};

QTEST_GUILESS_MAIN(TestAIConfigStore)
#include "tst_aiconfigstore.moc"
