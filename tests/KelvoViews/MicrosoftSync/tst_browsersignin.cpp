/*
 * Tests a sign-in that goes out to the web browser and comes back as a kelvotasks link among the
 * program's arguments. The opener set in init() records each page instead of starting a browser; a
 * test then hands BrowserSignIn a callback, whose state must match that of the waiting sign-in.
 * Started keeps the coroutine's result, so a test can look at the wait first and the outcome
 * afterwards. Other tests cover a link handed over by a second start, waits that end without an
 * answer, and the prompt shown meanwhile.
 */
#include "FakeGraph/FakeGraphServer.h"
#include "KelvoState/MicrosoftSync/BrowserSignIn.h"
#include "KelvoViews/MicrosoftSync/BrowserSignInPrompt.h"
#include "DesignSystem/DSSheet.h"
#include "KelvoViews/Shell/SingleInstance.h"

#include <QCoroTask>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrlQuery>
#include <QWidget>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Starts `task` and keeps its result once it ends, so that a test can go on
// while the coroutine waits.
template<typename T>
struct Started
{
    // Shared with the callback, so a Started may be moved or destroyed while the coroutine waits
    // and a late result still has a place to go.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();

    explicit Started(QCoro::Task<T> task)
    {
        // The application object serves as the context of the connection, since Started is no
        // QObject.
        QCoro::connect(std::move(task), QCoreApplication::instance(),
            [result = result](T value) { *result = std::move(value); });
    }
    bool done() const { return result->has_value(); }
    // Valid only once done() is true; before that the optional is empty and must not be
    // dereferenced.
    const T &value() const { return **result; }
};

// The code in the link is a marker: the log messages expected below must not contain it.
QString withState(const QString &state)
{
    return QStringLiteral("kelvotasks://auth?code=secret-code&state=") + state;
}

} // namespace

class TestBrowserSignIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGraphServer> m_server;
    std::unique_ptr<BrowserSignIn> m_browser;
    QList<QUrl> m_opened;
    // What the opener reports back; false plays a desktop where no browser starts.
    bool m_browserStarts = true;

    // Points both the sign-in pages and the Graph requests at the fake server.
    MicrosoftAuthenticator authenticator() const
    {
        GraphConfiguration configuration { m_server->clientID() };
        configuration.authority = m_server->authority();
        configuration.graphBaseURL = m_server->graphBaseURL();
        return MicrosoftAuthenticator(configuration);
    }

    QString waitingState() const
    {
        return QUrlQuery(m_browser->waitingURL()).queryItemValue(QStringLiteral("state"));
    }

    // Waits with the state S-1, against which the tests' callbacks are judged. Nothing is
    // requested from the address, because the opener only records it.
    Started<GraphResult<QUrl>> startWaiting()
    {
        Started<GraphResult<QUrl>> started(m_browser->authenticate(
            QUrl(QStringLiteral("https://login.example.com/authorize?client_id=c&state=S-1")), QStringLiteral("kelvotasks")));
        return started;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeGraphServer>();
        // If the server cannot listen, the failure here keeps the test function from running at
        // all.
        QVERIFY(m_server->listen());
        m_browser = std::make_unique<BrowserSignIn>();
        m_opened.clear();
        m_browserStarts = true;
        m_browser->setBrowserOpener([this](const QUrl &url) {
            m_opened.append(url);
            return m_browserStarts;
        });
    }

    void cleanup()
    {
        // Already null after the test that destroys the browser sign-in itself; reset() then does
        // nothing.
        m_browser.reset();
        m_server.reset();
    }

    // The browser comes back through a second start of the program, whose
    // arguments reach the waiting sign-in.
    void signInThroughTheBrowser()
    {
        Started<GraphResult<GraphSignIn>> signIn(authenticator().signIn(m_browser->webAuthentication()));
        QTRY_COMPARE(m_opened.size(), 1);
        QVERIFY(m_browser->isWaiting());
        QCOMPARE(m_browser->waitingURL(), m_opened.first());

        // The fake server plays the user and the identity platform: given the page's address, it
        // returns the link a browser would be sent to.
        const QUrl callback = m_server->authorize(m_opened.first());
        // The link comes after an option and a file name, so it has to be picked out from among
        // ordinary arguments.
        QVERIFY(m_browser->handleArguments(
            { QStringLiteral("--new-window"), QStringLiteral("notes.md"), callback.toString() }));
        // The wait ends with the callback, but the sign-in goes on, as the code must still be
        // exchanged for tokens. Hence the QTRY below.
        QVERIFY(!m_browser->isWaiting());
        QTRY_VERIFY(signIn.done());
        QVERIFY(signIn.value());
        QCOMPARE(signIn.value().value().account.id, m_server->userID());
    }

    // The same through the single-instance channel: a second start of the
    // program, here on a thread of its own, hands its command line over.
    void signInThroughASecondStart()
    {
        // A socket in a folder of its own, so that a running copy of the program is not reached.
        QTemporaryDir runtime;
        SingleInstance first(runtime.filePath(QStringLiteral("kelvo.socket")));
        QCOMPARE(first.start({}), SingleInstance::Role::primary);
        connect(&first, &SingleInstance::argumentsReceived, m_browser.get(), &BrowserSignIn::handleArguments);

        Started<GraphResult<GraphSignIn>> signIn(authenticator().signIn(m_browser->webAuthentication()));
        QTRY_COMPARE(m_opened.size(), 1);
        const QStringList arguments { m_server->authorize(m_opened.first()).toString() };
        SingleInstance::Delivery delivery = SingleInstance::Delivery::noAnswer;
        // send() blocks its thread for up to 5000 ms, while the first instance answers from this
        // thread's event loop. Called here it would wait for itself.
        std::unique_ptr<QThread> second(QThread::create([&] {
            delivery = SingleInstance(first.name()).send(arguments, 5000);
        }));
        second->start();
        // Waits in slices of 5 ms and handles events in between, so the first instance can answer.
        // Once wait() returns true the thread has ended, and delivery can be read without a race.
        while (!second->wait(QDeadlineTimer(5)))
            QCoreApplication::processEvents();
        QCOMPARE(delivery, SingleInstance::Delivery::delivered);
        QTRY_VERIFY(signIn.done());
        QVERIFY(signIn.value());
        QCOMPARE(signIn.value().value().account.id, m_server->userID());
    }

    // A link of the program's own scheme that does not match is refused and logged. Another scheme
    // or a file name is an ordinary argument and is passed over in silence.
    void callbacks_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("logged");
        QTest::newRow("the waiting sign-in's") << withState(QStringLiteral("S-1")) << true << false;
        QTest::newRow("scheme in upper case") << QStringLiteral("KELVOTASKS://auth?code=c&state=S-1") << true << false;
        QTest::newRow("an error for it") << QStringLiteral("kelvotasks://auth?error=access_denied&state=S-1") << true
                                         << false;
        QTest::newRow("another state") << withState(QStringLiteral("S-0")) << false << true;
        // S-10 begins with S-1, so comparing only the start of the state would wrongly take it.
        QTest::newRow("a longer state") << withState(QStringLiteral("S-10")) << false << true;
        QTest::newRow("no state") << QStringLiteral("kelvotasks://auth?code=secret-code") << false << true;
        QTest::newRow("another scheme") << QStringLiteral("https://example.com/?code=c&state=S-1") << false << false;
        QTest::newRow("a file name") << QStringLiteral("S-1") << false << false;
    }

    void callbacks()
    {
        QFETCH(QString, argument);
        QFETCH(bool, taken);
        QFETCH(bool, logged);
        Started<GraphResult<QUrl>> waiting = startWaiting();
        QVERIFY(m_browser->isWaiting());
        // The test fails if this message does not come. It ends before the query, so neither code
        // nor state gets into the log.
        if (logged)
            QTest::ignoreMessage(QtCriticalMsg, "Ignored a sign-in callback of another sign-in: kelvotasks://auth");
        QCOMPARE(m_browser->handleArguments({ argument }), taken);
        // Checked without a wait: a callback that is taken ends the coroutine within the call.
        QCOMPARE(waiting.done(), taken);
        QCOMPARE(m_browser->isWaiting(), !taken);
        if (taken)
            QCOMPARE(waiting.value().value(), QUrl(argument));
    }

    // A callback is taken once; every other one is logged without its query.
    void onlyOnce()
    {
        Started<GraphResult<QUrl>> waiting = startWaiting();
        QVERIFY(m_browser->handleCallback(QUrl(withState(QStringLiteral("S-1")))));
        QVERIFY(waiting.done());
        QTest::ignoreMessage(QtCriticalMsg, "Ignored a sign-in callback while no sign-in waits: kelvotasks://auth");
        QVERIFY(!m_browser->handleCallback(QUrl(withState(QStringLiteral("S-1")))));
        QTest::ignoreMessage(QtCriticalMsg, "Ignored a sign-in callback while no sign-in waits: kelvotasks://other");
        // The logged address keeps the host "other" but loses both the query and the fragment.
        m_browser->handleArguments({ QStringLiteral("kelvotasks://other?code=secret-code&state=S-1#frag") });
    }

    void endsWithCancel_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel") << 0;
        QTest::newRow("timeout") << 1;
        QTest::newRow("another sign-in starts") << 2;
        QTest::newRow("destroyed") << 3;
    }

    // Whatever ends the wait, the coroutine must finish with signInCancelled() and not stay
    // suspended.
    void endsWithCancel()
    {
        QFETCH(int, how);
        // Short only in the timeout row; a minute elsewhere, so that the timer cannot be what ends
        // those waits.
        m_browser->setTimeout(std::chrono::milliseconds(how == 1 ? 20 : 60'000));
        QSignalSpy waitingChanged(m_browser.get(), &BrowserSignIn::waitingChanged);
        Started<GraphResult<QUrl>> waiting = startWaiting();
        // Optional because only one row starts a second sign-in, and Started has no default
        // constructor.
        std::optional<Started<GraphResult<QUrl>>> next;
        switch (how) {
        case 0:
            m_browser->cancel();
            break;
        case 1:
            // Nothing to do: the 20 ms run out while QTRY_VERIFY below handles events.
            break;
        case 2:
            next.emplace(m_browser->authenticate(QUrl(QStringLiteral("https://login.example.com/authorize?state=S-2")),
                QStringLiteral("kelvotasks")));
            break;
        case 3:
            m_browser.reset();
            break;
        }
        QTRY_VERIFY(waiting.done());
        QCOMPARE(waiting.value().error(), GraphError::signInCancelled());
        if (how == 2) {
            // The newer sign-in waits on its own state.
            QVERIFY(m_browser->isWaiting());
            QVERIFY(!m_browser->handleCallback(QUrl(withState(QStringLiteral("S-1")))));
            QVERIFY(m_browser->handleCallback(QUrl(withState(QStringLiteral("S-2")))));
            QVERIFY(next->done() && next->value());
        } else if (how != 3) {
            QVERIFY(!m_browser->isWaiting());
            // One signal for the start of the wait and one for its end.
            QCOMPARE(waitingChanged.size(), 2);
        }
    }

    void browserFailures()
    {
        m_browserStarts = false;
        Started<GraphResult<QUrl>> noBrowser = startWaiting();
        // No wait here: an attempt that cannot open its page ends within the call.
        QVERIFY(noBrowser.done());
        QCOMPARE(noBrowser.value().error().kind(), GraphError::Kind::network);
        QVERIFY(!m_browser->isWaiting());

        // Only web pages are handed to the desktop.
        m_browserStarts = true;
        // The failed attempt above was recorded as well, so the list is emptied to show that the
        // next address does not reach the opener.
        m_opened.clear();
        Started<GraphResult<QUrl>> notAPage(
            m_browser->authenticate(QUrl(QStringLiteral("file:///usr/bin/xterm")), QStringLiteral("kelvotasks")));
        QVERIFY(notAPage.done());
        QCOMPARE(notAPage.value().error(), GraphError::invalidResponse());
        QVERIFY(m_opened.isEmpty());
    }

    // The dialog has to exist just as long as a sign-in waits, whichever way the wait ends.
    void promptShowsWhileWaiting()
    {
        QWidget window;
        BrowserSignInPrompt prompt(*m_browser, &window);
        QVERIFY(!prompt.dialog());

        Started<GraphResult<QUrl>> first = startWaiting();
        QVERIFY(prompt.dialog());
        // A sheet of the design system, as every other: no title bar.
        QVERIFY(qobject_cast<DSSheet *>(prompt.dialog()));
        auto *buttons = prompt.dialog()->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QPushButton *again = nullptr;
        // Found by its caption, as it is no standard button like Cancel.
        for (QAbstractButton *button : buttons->buttons()) {
            if (button->text() == u"Open Browser Again")
                again = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(again);
        again->click();
        // Once for the start and once for the click. Opening the page again must keep the same
        // sign-in waiting.
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(prompt.dialog() && m_browser->isWaiting());

        buttons->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(first.done());
        QCOMPARE(first.value().error(), GraphError::signInCancelled());
        QVERIFY(!prompt.dialog());

        // A sign-in that completes closes the note by itself.
        Started<GraphResult<QUrl>> second = startWaiting();
        QVERIFY(prompt.dialog());
        QVERIFY(m_browser->handleCallback(QUrl(withState(QStringLiteral("S-1")))));
        QVERIFY(second.done() && second.value());
        QVERIFY(!prompt.dialog());
    }
};

// Widgets such as the prompt need the application object this creates, and the coroutines its
// event loop.
QTEST_MAIN(TestBrowserSignIn)
#include "tst_browsersignin.moc"
