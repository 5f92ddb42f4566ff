#include "KelvoViews/Shell/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kelvo;

namespace {

// Runs `send` on a thread of its own, as a second start of the program
// would from its own process, while this thread serves the first.
SingleInstance::Delivery sendFromAnotherThread(const QString &name, const QStringList &arguments, int timeoutMs)
{
    SingleInstance::Delivery delivery = SingleInstance::Delivery::noAnswer;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        SingleInstance second(name);
        delivery = second.send(arguments, timeoutMs);
    }));
    thread->start();
    while (!thread->wait(QDeadlineTimer(5)))
        QCoreApplication::processEvents();
    return delivery;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QString name(const char *suffix) const { return m_runtime.filePath(QString::fromLatin1(suffix)); }

private Q_SLOTS:
    void handsArgumentsToTheRunningProgram()
    {
        SingleInstance first(name("a.socket"));
        QCOMPARE(first.start({}), SingleInstance::Role::primary);
        QVERIFY(first.isListening());
        // The socket is its owner's alone.
        QCOMPARE(QFile::permissions(first.name()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                                                      | QFile::WriteOther),
            QFile::Permissions());

        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        const QStringList arguments { QStringLiteral("kelvotasks://auth?code=abc&state=x"), QStringLiteral("ünï") };
        QCOMPARE(sendFromAnotherThread(first.name(), arguments, 5000), SingleInstance::Delivery::delivered);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), arguments);
        QCOMPARE(sendFromAnotherThread(first.name(), {}, 5000), SingleInstance::Delivery::delivered);
        QCOMPARE(received.size(), 2);
    }

    void nobodyListening()
    {
        SingleInstance lone(name("none.socket"));
        QCOMPARE(lone.send({ QStringLiteral("x") }, 200), SingleInstance::Delivery::noProgram);
    }

    // A socket file left by a program that died is taken over.
    void staleSocket()
    {
        const QString path = name("stale.socket");
        // What a crash leaves: a bound socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFile::exists(path));

        SingleInstance next(path);
        QCOMPARE(next.start({}, 200), SingleInstance::Role::primary);
        QVERIFY(next.isListening());
    }

    // A program that listens but does not answer (still starting) is never
    // taken over: the new start neither listens nor claims it was handed over.
    void busyProgramIsNotReplaced()
    {
        const QString path = name("busy.socket");
        QLocalServer busy;
        QVERIFY(busy.listen(path));
        SingleInstance next(path);
        QCOMPARE(next.start({}, 200), SingleInstance::Role::failed);
        QVERIFY(!next.isListening());
        QVERIFY(busy.isListening());
    }

    // A program that ends (quitting) while a new start waits for its answer
    // leaves its name to the new start, which becomes the program: not a
    // second one that nothing can reach.
    void endingProgramLeavesTheNameToTheNextStart()
    {
        const QString path = name("ending.socket");
        auto first = std::make_unique<SingleInstance>(path);
        QCOMPARE(first->start({}), SingleInstance::Role::primary);
        SingleInstance::Role role = SingleInstance::Role::failed;
        bool listening = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            SingleInstance next(path);
            role = next.start({ QStringLiteral("x") }, 10000);
            listening = next.isListening();
        }));
        thread->start();
        // Its message waits unanswered (this thread serves no events) until
        // the first program goes.
        QVERIFY(!thread->wait(QDeadlineTimer(300)));
        first.reset();
        QVERIFY(thread->wait(QDeadlineTimer(15000)));
        QCOMPARE(role, SingleInstance::Role::primary);
        QVERIFY(listening);
    }

    void malformedMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QByteArray tooLong(4, '\0');
        qToBigEndian(quint32(SingleInstance::maximumMessageSize + 1), tooLong.data());
        QByteArray notArray(4, '\0');
        qToBigEndian(quint32(7), notArray.data());
        QByteArray notTexts(4, '\0');
        qToBigEndian(quint32(5), notTexts.data());
        QTest::newRow("too long") << tooLong;
        QTest::newRow("not an array") << notArray + "{\"a\":1}";
        QTest::newRow("not texts") << notTexts + "[1,2]";
    }

    void malformedMessages()
    {
        QFETCH(QByteArray, message);
        SingleInstance first(name("m.socket"));
        QCOMPARE(first.start({}), SingleInstance::Role::primary);
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        QLocalSocket socket;
        socket.connectToServer(first.name());
        QVERIFY(socket.waitForConnected(1000));
        socket.write(message);
        socket.flush();
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.size(), 0);
        QCOMPARE(socket.bytesAvailable(), 0);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
