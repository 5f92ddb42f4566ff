#include "AIKit/APIKeyStore.h"
#include "AwaitTask.h"
#include "PersistenceKit/MemorySecretStore.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>

using namespace kelvo;
using kelvo::test::awaitTask;

namespace {

const QString kService = QString::fromLatin1(APIKeyStore::service);

// Reads that answer a turn of the event loop later, as the desktop keyring's
// do, so that a save can overtake them.
class SlowReadingSecretStore final : public SecretStore
{
public:
    MemorySecretStore memory;

    QCoro::Task<SecretReadResult> read(QString service, QString account) override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        co_return co_await memory.read(service, account);
    }
    QCoro::Task<std::optional<SecretError>> write(
        QString service, QString account, QByteArray secret) override
    {
        return memory.write(service, account, secret);
    }
    QCoro::Task<std::optional<SecretError>> remove(QString service, QString account) override
    {
        return memory.remove(service, account);
    }
};

const SecretError kLocked { SecretError::Kind::locked, QStringLiteral("The keyring is locked") };

} // namespace

class TestAPIKeyStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadingReadsBothKeys_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("key"); // null: no key
        QTest::newRow("a key") << QByteArray("sk-ant-abc") << u"sk-ant-abc"_qs;
        QTest::newRow("kept as stored, untrimmed") << QByteArray(" sk \n") << u" sk \n"_qs;
        QTest::newRow("empty") << QByteArray("") << QString();
        QTest::newRow("not UTF-8") << QByteArray("sk-\xff\xfe") << QString();
    }
    void loadingReadsBothKeys()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, key);
        MemorySecretStore secrets;
        secrets.setSecret(kService, u"claude"_qs, stored);
        APIKeyStore keys(secrets);
        QSignalSpy loaded(&keys, &APIKeyStore::loaded);
        QVERIFY(!keys.isLoaded());
        awaitTask(keys.load());
        QVERIFY(keys.isLoaded());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(keys.key(AIProviderKind::claude), key.isNull() ? std::nullopt : std::optional(key));
        QVERIFY(!keys.hasKey(AIProviderKind::openAI));
    }

    void savingTrimsReplacesAndRemoves()
    {
        MemorySecretStore secrets;
        APIKeyStore keys(secrets);
        awaitTask(keys.load());

        QVERIFY(awaitTask(keys.save(u"  sk-first \t\n"_qs, AIProviderKind::openAI)));
        QCOMPARE(secrets.secret(kService, u"openai"_qs), QByteArray("sk-first"));
        QCOMPARE(keys.key(AIProviderKind::openAI), u"sk-first"_qs);

        QVERIFY(awaitTask(keys.save(u"sk-second"_qs, AIProviderKind::openAI)));
        QCOMPARE(secrets.secret(kService, u"openai"_qs), QByteArray("sk-second"));

        // The providers' keys are independent.
        QVERIFY(awaitTask(keys.save(u"sk-ant-x"_qs, AIProviderKind::claude)));
        QVERIFY(awaitTask(keys.remove(AIProviderKind::claude)));
        QCOMPARE(keys.key(AIProviderKind::claude), std::nullopt);
        QCOMPARE(secrets.secret(kService, u"claude"_qs), std::nullopt);
        QCOMPARE(keys.key(AIProviderKind::openAI), u"sk-second"_qs);
        QCOMPARE(secrets.secret(kService, u"openai"_qs), QByteArray("sk-second"));

        // A blank text removes the key, and succeeds also when there is none.
        QVERIFY(awaitTask(keys.save(u"\n\n"_qs, AIProviderKind::openAI)));
        QCOMPARE(keys.key(AIProviderKind::openAI), std::nullopt);
        QCOMPARE(secrets.secret(kService, u"openai"_qs), std::nullopt);
        QVERIFY(awaitTask(keys.save(u" "_qs, AIProviderKind::openAI)));
        QVERIFY(awaitTask(keys.remove(AIProviderKind::openAI)));
    }

    // Saving is the last guard before the keyring: invisible characters at
    // the ends go, a key with one inside is refused and the previous key stays.
    void invisibleCharacters()
    {
        MemorySecretStore secrets;
        APIKeyStore keys(secrets);
        awaitTask(keys.load());

        QVERIFY(awaitTask(keys.save(u"\uFEFF\u200B sk-first\u00A0\u2029\U000E0001"_qs, AIProviderKind::openAI)));
        QCOMPARE(secrets.secret(kService, u"openai"_qs), QByteArray("sk-first"));
        QCOMPARE(keys.key(AIProviderKind::openAI), u"sk-first"_qs);

        for (const QString &broken : { u"sk-\u200Bsecond"_qs, u"sk-\r\nsecond"_qs, u"sk-\u00A0second"_qs,
                 u"sk-\u3164second"_qs, u"sk-\u034Fsecond"_qs, u"sk-\uFE0Fsecond"_qs }) {
            const APIKeyStore::Change refused = awaitTask(keys.save(broken, AIProviderKind::openAI));
            QVERIFY(!refused);
            QCOMPARE(secrets.secret(kService, u"openai"_qs), QByteArray("sk-first"));
            QCOMPARE(keys.key(AIProviderKind::openAI), u"sk-first"_qs);
        }
        // Nothing but invisible characters is a blank text: the key goes.
        QVERIFY(awaitTask(keys.save(u"\u200B\uFEFF"_qs, AIProviderKind::openAI)));
        QCOMPARE(secrets.secret(kService, u"openai"_qs), std::nullopt);
    }

    void failuresLeaveThePreviousKey()
    {
        MemorySecretStore secrets;
        secrets.setSecret(kService, u"claude"_qs, "sk-old");
        APIKeyStore keys(secrets);
        awaitTask(keys.load());

        secrets.setWriteFailure(kLocked);
        const APIKeyStore::Change refused = awaitTask(keys.save(u"sk-new"_qs, AIProviderKind::claude));
        QVERIFY(!refused);
        QCOMPARE(refused.error->kind, SecretError::Kind::locked); // the caller says why
        QCOMPARE(keys.key(AIProviderKind::claude), u"sk-old"_qs);
        QCOMPARE(secrets.secret(kService, u"claude"_qs), QByteArray("sk-old"));
        QVERIFY(!awaitTask(keys.remove(AIProviderKind::claude)));
        QCOMPARE(keys.key(AIProviderKind::claude), u"sk-old"_qs);
        QVERIFY(!awaitTask(keys.save(u"sk-x"_qs, AIProviderKind::openAI)));
        QVERIFY(!keys.hasKey(AIProviderKind::openAI));
        QCOMPARE(secrets.secret(kService, u"openai"_qs), std::nullopt);
    }

    void aKeyringThatCannotBeReadHoldsNoKeys()
    {
        MemorySecretStore secrets;
        secrets.setSecret(kService, u"claude"_qs, "sk-old");
        secrets.setReadFailure(
            SecretError { SecretError::Kind::unavailable, QStringLiteral("No Secret Service") });
        APIKeyStore keys(secrets);
        awaitTask(keys.load());
        QVERIFY(keys.isLoaded());
        QVERIFY(!keys.hasKey(AIProviderKind::claude));
    }

    void aSaveDuringTheFirstReadWins()
    {
        SlowReadingSecretStore secrets;
        secrets.memory.setSecret(kService, u"claude"_qs, "sk-old");
        APIKeyStore keys(secrets);
        auto loading = keys.load();
        QVERIFY(awaitTask(keys.save(u"sk-new"_qs, AIProviderKind::claude)));
        awaitTask(std::move(loading));
        QCOMPARE(keys.key(AIProviderKind::claude), u"sk-new"_qs);
    }
};

QTEST_GUILESS_MAIN(TestAPIKeyStore)
#include "tst_apikeystore.moc"
