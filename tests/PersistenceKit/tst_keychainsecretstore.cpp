// The production keychain against a real gnome-keyring in the private D-Bus
// session that CTest starts for this test. Skipped, with the reason, when no
// Secret Service can be started here.
#include "PersistenceKit/KeychainSecretStore.h"
#include "PersistenceKit/MemorySecretStore.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <qt6keychain/keychain.h>

using namespace kelvo;

namespace {

// Every case uses this one service name, and exercise() derives a second one from it to show that
// services are kept apart.
const QString service = QStringLiteral("app.kelvo.Kelvo.test");

// The behaviour every SecretStore shares.
void exercise(SecretStore &store)
{
    // The process id makes the account name differ between runs, so an item that an aborted run
    // left behind is unlikely to meet the first read, which expects nothing.
    const QString account = QStringLiteral("account-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(!QCoro::waitFor(store.read(service, account)).secret);
    // The length is given because the value holds a NUL byte: 5 bytes of "first", the NUL and 6 of
    // "secret" make 12. Built from the bare literal, the QByteArray would end at "first", and the
    // round trip would no longer show that binary secrets survive.
    QVERIFY(!QCoro::waitFor(store.write(service, account, QByteArray("first\0secret", 12))));
    QCOMPARE(QCoro::waitFor(store.read(service, account)).secret, QByteArray("first\0secret", 12));
    // A second write to the same service and account replaces the value; it neither fails nor adds
    // a second item.
    QVERIFY(!QCoro::waitFor(store.write(service, account, "second")));
    QCOMPARE(QCoro::waitFor(store.read(service, account)).secret, QByteArray("second"));
    // The account exists, but under another service name, so the look-up has to match both parts.
    QVERIFY(!QCoro::waitFor(store.read(service + QStringLiteral(".other"), account)).secret);
    QVERIFY(!QCoro::waitFor(store.remove(service, account)));
    QVERIFY(!QCoro::waitFor(store.read(service, account)).secret);
    QVERIFY(!QCoro::waitFor(store.remove(service, account))); // nothing there: no error
}

} // namespace

// The slots run in the order they are declared. The first two need no bus, while the two keychain
// cases look at the session bus and skip themselves when it does not suit them.
class TestKeychainSecretStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // A member and not a local, because a failed check or a skip returns from gnomeKeyring() at
    // once; cleanupTestCase() can still end the process then. Declared after m_home, it is also
    // destroyed before the directory the daemon works in.
    QProcess m_daemon;

private Q_SLOTS:
    // Runs the shared behaviour against the in-memory store, which needs no bus, and then the
    // failure that can be set on that store.
    void memoryStore()
    {
        MemorySecretStore store;
        exercise(store);
        store.setWriteFailure(SecretError { SecretError::Kind::locked, QStringLiteral("locked") });
        // The result is dereferenced without a check, which relies on the failure set just before:
        // a successful write returns an empty optional.
        QCOMPARE(QCoro::waitFor(store.write(service, QStringLiteral("a"), "x"))->kind, SecretError::Kind::locked);
        // A write that reports an error must not have stored the value either.
        QVERIFY(!store.secret(service, QStringLiteral("a")));
    }

    // What qtkeychain's errors mean for the user: its codes, and a Secret
    // Service that is not running, which reaches it through libsecret as a
    // plain error naming the D-Bus error.
    void errorKinds_data()
    {
        // Codes and kinds travel through the table as plain int, so neither enum has to be known
        // to Qt's meta-type system; errorKinds() casts its result to match.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        using Kind = SecretError::Kind;
        QTest::newRow("no backend") << int(QKeychain::NoBackendAvailable) << u"No keychain service available"_qs
                                    << int(Kind::unavailable);
        QTest::newRow("not implemented") << int(QKeychain::NotImplemented) << QString() << int(Kind::unavailable);
        QTest::newRow("locked") << int(QKeychain::AccessDenied) << u"Cannot create an item in a locked collection"_qs
                                << int(Kind::locked);
        QTest::newRow("unlock cancelled") << int(QKeychain::AccessDeniedByUser) << u"User canceled the operation."_qs
                                          << int(Kind::cancelled);
        // From here on the code is OtherError in each row, so the message text alone decides the
        // kind.
        QTest::newRow("no Secret Service on the bus")
            << int(QKeychain::OtherError)
            << u"GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.secrets was not "
               "provided by any .service files"_qs
            << int(Kind::unavailable);
        QTest::newRow("no Secret Service, the bus daemon's words")
            << int(QKeychain::OtherError)
            << u"The name org.freedesktop.secrets was not provided by any .service files"_qs << int(Kind::unavailable);
        QTest::newRow("the service failed to start")
            << int(QKeychain::OtherError)
            << u"GDBus.Error:org.freedesktop.DBus.Error.Spawn.ChildExited: Process exited with status 1"_qs
            << int(Kind::unavailable);
        QTest::newRow("keyring creation cancelled")
            << int(QKeychain::OtherError)
            << u"Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d"_qs
            << int(Kind::noKeyring);
        // Words and quotation marks differ from the row above; the object path is what the two
        // messages share, so recognition cannot depend on the English sentence.
        QTest::newRow("keyring creation cancelled, in another language")
            << int(QKeychain::OtherError)
            << u"Objekt existiert nicht unter Pfad \u201e/org/freedesktop/secrets/collection/login\u201c"_qs
            << int(Kind::noKeyring);
        QTest::newRow("no such object") << int(QKeychain::OtherError)
                                        << u"GDBus.Error:org.freedesktop.Secret.Error.NoSuchObject: The collection "
                                           "does not exist"_qs
                                        << int(Kind::noKeyring);
        // An OtherError whose text matches none of the known cases stays `other` and is not taken
        // for a missing service.
        QTest::newRow("anything else") << int(QKeychain::OtherError) << u"Unknown error"_qs << int(Kind::other);
    }
    void errorKinds()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QCOMPARE(int(KeychainSecretStore::errorKind(code, message)), kind);
    }

    // On a session bus where no Secret Service runs or can be started (the
    // CTest entry tst_keychainsecretstore_nosecretservice starts one), every
    // operation fails as `unavailable`: the user is told that no keyring
    // service runs, not to try again.
    void withoutSecretService()
    {
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        if (!bus)
            QSKIP("No D-Bus session bus: the test runs under dbus-run-session");
        const QString secrets = QStringLiteral("org.freedesktop.secrets");
        const QStringList activatable = bus->activatableServiceNames();
        // Both checks are needed: a service that is not running yet but can be activated would be
        // started by the bus on the first call, and the operations below would then not fail as
        // expected.
        if (bus->isServiceRegistered(secrets) || activatable.contains(secrets))
            QSKIP("This bus offers a Secret Service; tst_keychainsecretstore_nosecretservice runs this case");
        KeychainSecretStore store;
        const QString account = QStringLiteral("account");
        const std::optional<SecretError> written = QCoro::waitFor(store.write(service, account, "secret"));
        // The optional is checked before its kind is read, since an unexpected success leaves it
        // empty. The message is passed along so that a wrong kind shows what the backend said.
        QVERIFY(written);
        QVERIFY2(written->kind == SecretError::Kind::unavailable, qPrintable(written->message));
        const SecretReadResult read = QCoro::waitFor(store.read(service, account));
        QVERIFY(read.error);
        QVERIFY2(read.error->kind == SecretError::Kind::unavailable, qPrintable(read.error->message));
        const std::optional<SecretError> removed = QCoro::waitFor(store.remove(service, account));
        QVERIFY(removed);
        QVERIFY2(removed->kind == SecretError::Kind::unavailable, qPrintable(removed->message));
    }

    // Starts a daemon of its own, waits until it owns the Secret Service name, probes it with one
    // read and then runs exercise(). Whatever the machine lacks leads to a skip; once the probe
    // finds a usable backend, errors count as failures.
    void gnomeKeyring()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("No D-Bus session bus: the test runs under dbus-run-session");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty())
            QSKIP("gnome-keyring-daemon is not installed");
        QVERIFY(m_home.isValid());
        // A keyring of its own, unlocked with a throwaway password.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only these two variables change. The rest of the environment is inherited, including the
        // address of the session bus, so that the daemon registers on the bus this test talks to
        // while its files go into m_home.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(daemon, { QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                   QStringLiteral("--components=secrets") });
        if (!m_daemon.waitForStarted(5000))
            QSKIP("gnome-keyring-daemon does not start");
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // channel has to be closed after writing or it would keep waiting.
        m_daemon.write("kelvo-test");
        m_daemon.closeWriteChannel();
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        // Waits up to 10 seconds for the name, but stops early when the daemon exits. The
        // condition is therefore true in both cases, and the check after it tells them apart.
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")) || m_daemon.state() == QProcess::NotRunning, 10000);
        if (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            QSKIP("The Secret Service did not come up");

        KeychainSecretStore store;
        // A read of an item that was never written. A missing item is no error, so any error here
        // concerns the backend itself: `unavailable` skips the case, another kind fails it.
        const SecretReadResult probe = QCoro::waitFor(store.read(service, QStringLiteral("probe")));
        if (probe.error && probe.error->kind == SecretError::Kind::unavailable)
            QSKIP(qPrintable(QStringLiteral("No keychain backend: ") + probe.error->message));
        // The conditional keeps the message argument from dereferencing an empty optional when
        // there is no error.
        QVERIFY2(!probe.error, qPrintable(probe.error ? probe.error->message : QString()));
        exercise(store);
    }

    // Runs once after the last case, also when cases failed or were skipped. If the daemon was
    // never started, its state is NotRunning and nothing happens; otherwise it gets 3 seconds to
    // end on request before it is killed.
    void cleanupTestCase()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000))
                m_daemon.kill();
        }
    }
};

// Creates a QCoreApplication without a GUI, which gives QCoro::waitFor() and QProcess the event
// handling they need with no display.
QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
