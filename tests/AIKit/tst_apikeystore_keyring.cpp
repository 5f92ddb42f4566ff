// The key store over the desktop keyring: a gnome-keyring of this test's own
// (its own data folder, a throwaway password) on the private D-Bus session
// that CTest starts for it, ended when the test ends.
#include "AIKit/APIKeyStore.h"
#include "AwaitTask.h"
#include "PersistenceKit/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;
using kelvo::test::awaitTask;

class TestAPIKeyStoreKeyring : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_daemon;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(
            QDBusConnection::sessionBus().isConnected(), "runs in the private session of dbus-run-session");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        QVERIFY2(!daemon.isEmpty(), "gnome-keyring-daemon is missing: run scripts/setup.sh");
        QVERIFY(m_home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(daemon,
            { QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                QStringLiteral("--components=secrets") });
        QVERIFY(m_daemon.waitForStarted(5000));
        m_daemon.write("kelvo-test");
        m_daemon.closeWriteChannel();
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")), 10000);
    }

    void keysLiveInTheKeyring()
    {
        KeychainSecretStore secrets;
        {
            APIKeyStore keys(secrets);
            awaitTask(keys.load());
            QVERIFY(!keys.hasKey(AIProviderKind::claude));
            QVERIFY(awaitTask(keys.save(u"  sk-ant-kelvo-secret-1 \n"_qs, AIProviderKind::claude)));
            QVERIFY(awaitTask(keys.save(u"sk-openai-kelvo-secret-2"_qs, AIProviderKind::openAI)));
            QVERIFY(awaitTask(keys.save(u"sk-openai-kelvo-secret-3"_qs, AIProviderKind::openAI)));
        }

        // A new store (the next launch) reads what was saved, trimmed.
        APIKeyStore keys(secrets);
        awaitTask(keys.load());
        QCOMPARE(keys.key(AIProviderKind::claude), u"sk-ant-kelvo-secret-1"_qs);
        QCOMPARE(keys.key(AIProviderKind::openAI), u"sk-openai-kelvo-secret-3"_qs);
        const SecretReadResult raw
            = awaitTask(secrets.read(QString::fromLatin1(APIKeyStore::service), u"claude"_qs));
        QCOMPARE(raw.secret, QByteArray("sk-ant-kelvo-secret-1"));

        // Nothing of the keys is on disk in the clear.
        QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains("kelvo-secret"), qPrintable(file.fileName()));
        }

        QVERIFY(awaitTask(keys.remove(AIProviderKind::claude)));
        QVERIFY(awaitTask(keys.remove(AIProviderKind::claude)));
        APIKeyStore later(secrets);
        awaitTask(later.load());
        QVERIFY(!later.hasKey(AIProviderKind::claude));
        QCOMPARE(later.key(AIProviderKind::openAI), u"sk-openai-kelvo-secret-3"_qs);
    }

    void cleanupTestCase()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000))
                m_daemon.kill();
        }
    }
};

QTEST_GUILESS_MAIN(TestAPIKeyStoreKeyring)
#include "tst_apikeystore_keyring.moc"
