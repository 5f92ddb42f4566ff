/*
 * Exercises sending feedback from the JSON body up to the settings pane, against an HTTPS server
 * that runs inside the test. Each test gets a new service fixture and a client whose endpoint,
 * read from the user defaults, points at that server. A test sets the status the server will
 * answer with, sends through the client, the form or the pane, and compares the recorded request
 * with what FeedbackClient::payload gives. A send on the client is waited for with QCoro::waitFor,
 * while the form and the pane return at once, so their state is polled until it changes.
 */
#include "KelvoState/SystemServices/FeedbackClient.h"
#include "KelvoState/SystemServices/FeedbackForm.h"
#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoViews/SystemServices/FeedbackSettingsPane.h"
#include "../../KelvoState/SystemServices/LocalHttpsServer.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;

namespace {

// Given to the client and to payload() alike, so that the expected bodies carry the same version
// and system strings as the sent ones.
const FeedbackClient::Environment environment { QStringLiteral("0.1.0 (45)"),
    QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0") };

using SendState = FeedbackForm::SendState;

} // namespace

// Lets a data column hold an optional text, so that a row can tell a key that is absent from one
// that holds an empty text.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestFeedback : public QObject
{
    Q_OBJECT

private:
    // Made once with the test object; init() hands its path to each new service fixture.
    QTemporaryDir m_dir;
    // Owns the defaults, the server and the transport that the client is made on, so it has to
    // outlive m_client.
    std::unique_ptr<MakerServiceFixture> m_service;
    // Borrowed from m_service, like m_server: both are set anew by init() and are valid until
    // cleanup() resets the fixture.
    UserDefaults *m_defaults = nullptr;
    LocalHttpsServer *m_server = nullptr;
    std::unique_ptr<FeedbackClient> m_client;

    // Has to be called before the send that is to get this status.
    void answer(int status) { m_server->answer(QStringLiteral("/api/feedback"), { status, {} }); }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<MakerServiceFixture>(m_dir.path());
        m_defaults = &m_service->defaults;
        m_server = &m_service->server;
        // A port of 0 ends the set-up here, before a URL is built from it.
        QVERIFY(m_server->port() != 0);
        m_defaults->setText(FeedbackClient::feedbackURLKey, m_server->url(QStringLiteral("/api/feedback")));
        m_client = std::make_unique<FeedbackClient>(*m_defaults, m_service->transport, environment);
    }

    void cleanup()
    {
        // The client goes first, because it was made on the fixture's defaults and transport.
        m_client.reset();
        m_service.reset();
    }

    // Compares bytes, not parsed JSON, so the order of the keys counts and no blanks may stand
    // between them. A missing address is sent as an empty string and keeps its key; the quotes and
    // the line break of the message come out escaped.
    void payloadKeepsItsOrder()
    {
        QCOMPARE(FeedbackClient::payload(QStringLiteral("Crash \"on\" start\n"), QString(), environment),
            QByteArray("{\"message\":\"Crash \\\"on\\\" start\\n\",\"email\":\"\",\"platform\":\"Linux\","
                       "\"appVersion\":\"0.1.0 (45)\",\"osVersion\":\"Debian GNU/Linux 12 (bookworm), kernel "
                       "6.1.0\"}"));
    }

    void endpoint_data()
    {
        QTest::addColumn<std::optional<QString>>("configured");
        QTest::addColumn<QUrl>("expected");

        using T = std::optional<QString>;
        // The rows take the default from the client itself, so they hold if the address changes;
        // endpoint() checks its scheme and path on their own.
        const QUrl fallback = FeedbackClient::defaultFeedbackURL();
        QTest::newRow("not configured") << T() << fallback;
        QTest::newRow("https") << T(QStringLiteral("https://feedback.example/f"))
                               << QUrl(QStringLiteral("https://feedback.example/f"));
        // QUrl keeps a scheme in lower case, so this gives the same URL as the row above.
        QTest::newRow("upper-case scheme") << T(QStringLiteral("HTTPS://feedback.example/f"))
                                           << QUrl(QStringLiteral("https://feedback.example/f"));
        QTest::newRow("http") << T(QStringLiteral("http://feedback.example/f")) << fallback;
        // The scheme is right, but a space cannot be part of a host name, so this is no valid URL.
        QTest::newRow("no URL") << T(QStringLiteral("https://a b")) << fallback;
        QTest::newRow("bare word") << T(QStringLiteral("feedback")) << fallback;
        QTest::newRow("empty") << T(QString()) << fallback;
    }

    void endpoint()
    {
        QFETCH(std::optional<QString>, configured);
        QFETCH(QUrl, expected);
        // The client exists already, so this also shows that endpoint() reads the defaults when it
        // is called and not when the client is made. With no configured text the key stays absent.
        m_defaults->remove(FeedbackClient::feedbackURLKey);
        if (configured)
            m_defaults->setText(FeedbackClient::feedbackURLKey, *configured);
        QCOMPARE(m_client->endpoint(), expected);
        QCOMPARE(FeedbackClient::defaultFeedbackURL().scheme(), QStringLiteral("https"));
        QCOMPARE(FeedbackClient::defaultFeedbackURL().path(), QStringLiteral("/api/feedback"));
    }

    void send_data()
    {
        QTest::addColumn<int>("status");
        // An empty text stands for a send that succeeds.
        QTest::addColumn<QString>("failure");

        QTest::newRow("200") << 200 << QString();
        QTest::newRow("201") << 201 << QString();
        QTest::newRow("204") << 204 << QString();
        QTest::newRow("404") << 404
                             << QStringLiteral(
                                    "The feedback service answered with status 404. Please try again later.");
        QTest::newRow("500") << 500
                             << QStringLiteral(
                                    "The feedback service answered with status 500. Please try again later.");
    }

    void send()
    {
        QFETCH(int, status);
        QFETCH(QString, failure);
        answer(status);

        // waitFor runs an event loop until the task is done and returns its value; no value means
        // that the feedback was accepted.
        const std::optional<FeedbackError> error
            = QCoro::waitFor(m_client->send(QStringLiteral("It works."), QStringLiteral("me@example.com")));
        QCOMPARE(error ? error->description() : QString(), failure);
        if (error) {
            QCOMPARE(error->kind, FeedbackError::Kind::rejected);
            QCOMPARE(error->status, status);
        }
        // This holds for the failing rows as well: a 404 or 500 is reported after one request and
        // not tried again.
        QCOMPARE(m_server->requests.size(), 1);
        const LocalHttpsServer::Request request = m_server->requests.constFirst();
        QCOMPARE(request.method, QByteArrayLiteral("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArrayLiteral("application/json"));
        QCOMPARE(request.body,
            FeedbackClient::payload(
                QStringLiteral("It works."), QStringLiteral("me@example.com"), environment));
    }

    void transferFailure()
    {
        // A port that was open a moment ago and is closed now refuses.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // Replaces the URL that init() stored; the client picks it up at the next send.
        m_defaults->setText(
            FeedbackClient::feedbackURLKey, QStringLiteral("https://127.0.0.1:%1/api/feedback").arg(port));

        const std::optional<FeedbackError> error
            = QCoro::waitFor(m_client->send(QStringLiteral("Hi"), QString()));
        QVERIFY(error);
        QCOMPARE(error->kind, FeedbackError::Kind::transfer);
        QVERIFY(!error->description().isEmpty());
    }

    // Asks the transport directly, because the timeout is a field of the request and the client's
    // send() takes none.
    void transferTimeout()
    {
        // A server that takes the connection and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/feedback").arg(silent.serverPort()));
        request.timeout = std::chrono::milliseconds(200);
        std::optional<HttpResult> result;
        // The closure is a temporary and captures by reference. That works because waitFor returns
        // only after the coroutine has ended, and the closure lives until the end of this
        // statement.
        QCoro::waitFor([&]() -> QCoro::Task<> { result = co_await m_service->transport.send(request); }());
        // The first test tells that the coroutine stored a result, the second that this result is
        // an error.
        QVERIFY(result && !*result);
        QCOMPARE(result->error().message, QStringLiteral("The request timed out."));
    }

    void canSend_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\t\n ") << false;
        QTest::newRow("text") << QStringLiteral("x") << true;
    }

    void canSend()
    {
        QFETCH(QString, message);
        QFETCH(bool, enabled);
        FeedbackForm form(*m_client);
        form.setMessage(message);
        QCOMPARE(form.canSend(), enabled);
    }

    void sendTrimsAndSucceeds()
    {
        answer(201);
        FeedbackForm form(*m_client);
        form.setMessage(QStringLiteral("\n\n  Sidebar flickers \n\n"));
        // The no-break space (U+00A0) is cut from the sent address like the other blanks, while
        // the form's own field keeps it, as the check after the send shows.
        form.setEmail(QStringLiteral(" \tme@example.com\u00a0\t"));
        form.send();
        // send() sets the state before it returns, so this needs no waiting.
        QCOMPARE(form.state(), SendState::sending);
        QVERIFY(!form.canSend());
        QCOMPARE(form.sendButtonTitle(), QStringLiteral("Sending…"));
        // Typing cannot leave the sending state.
        form.setMessage(QStringLiteral("\n\n  Sidebar flickers \n\nmore"));
        QCOMPARE(form.state(), SendState::sending);

        QTRY_COMPARE(form.state(), SendState::sent);
        // The body has the text as it was when send() was called, without the "more" typed
        // afterwards.
        QCOMPARE(m_server->requests.constFirst().body,
            FeedbackClient::payload(
                QStringLiteral("Sidebar flickers"), QStringLiteral("me@example.com"), environment));
        // Success clears the message, together with what was typed during the send, and keeps the
        // address.
        QCOMPARE(form.message(), QString());
        QCOMPARE(form.email(), QStringLiteral(" \tme@example.com\u00a0\t"));
        QCOMPARE(form.sendButtonTitle(), QStringLiteral("Send Feedback"));

        // The label stays until the user types again.
        form.setMessage(QString());
        QCOMPARE(form.state(), SendState::sent);
        form.setMessage(QStringLiteral("A"));
        QCOMPARE(form.state(), SendState::idle);
    }

    void addressKeepsItsLineBreaks()
    {
        answer(200);
        FeedbackForm form(*m_client);
        form.setMessage(QStringLiteral("Hi"));
        form.setEmail(QStringLiteral(" me@example.com\n"));
        form.send();
        QTRY_COMPARE(form.state(), SendState::sent);
        QCOMPARE(m_server->requests.constFirst().body,
            FeedbackClient::payload(QStringLiteral("Hi"), QStringLiteral("me@example.com\n"), environment));
    }

    void failureKeepsTheTexts()
    {
        answer(500);
        FeedbackForm form(*m_client);
        form.setMessage(QStringLiteral("Hi"));
        form.send();
        QTRY_COMPARE(form.state(), SendState::failed);
        QCOMPARE(form.failureText(),
            QStringLiteral("The feedback service answered with status 500. Please try again later."));
        QCOMPARE(form.message(), QStringLiteral("Hi"));
        // Sending again needs no edit first; an edit takes the failure text away.
        QVERIFY(form.canSend());
        form.setMessage(QStringLiteral("Hi!"));
        QCOMPARE(form.state(), SendState::idle);
        QCOMPARE(form.failureText(), QString());
    }

    // Destroys the form while its request is under way. The client belongs to the fixture and
    // lives on, so the request still arrives, and what follows it must not touch the form.
    void formGoneDuringSend()
    {
        answer(200);
        auto form = std::make_unique<FeedbackForm>(*m_client);
        form->setMessage(QStringLiteral("Hi"));
        form->send();
        form.reset();
        QTRY_COMPARE(m_server->requests.size(), 1);
    }

    void pane()
    {
        answer(204);
        FeedbackSettingsPane pane(*m_client);
        pane.show();
        // The widgets are found by type alone, so a second field or button of the same type in the
        // pane could make these lookups return the wrong one.
        auto *message = pane.findChild<QPlainTextEdit *>();
        auto *email = pane.findChild<QLineEdit *>();
        auto *button = pane.findChild<QPushButton *>();
        QVERIFY(message && email && button);
        QCOMPARE(button->text(), QStringLiteral("Send Feedback"));
        QVERIFY(!button->isEnabled());

        QTest::keyClicks(message, QStringLiteral("Great app"));
        QTest::keyClicks(email, QStringLiteral("me@example.com"));
        QVERIFY(button->isEnabled());
        button->click();
        // The click starts the send at once, so the fields are locked before the event loop runs
        // again.
        QVERIFY(!message->isEnabled());
        QVERIFY(!email->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Sending…"));

        QTRY_COMPARE(pane.form().state(), SendState::sent);
        QCOMPARE(message->toPlainText(), QString());
        QCOMPARE(email->text(), QStringLiteral("me@example.com"));
        QVERIFY(message->isEnabled());
        // Any label of the pane may carry the thanks, but one that has the text and is hidden does
        // not count.
        bool shown = false;
        for (const QLabel *label : pane.findChildren<QLabel *>())
            shown = shown
                || (label->isVisible() && label->text() == QStringLiteral("Thank you — feedback sent."));
        QVERIFY(shown);
    }
};

// Makes the QApplication that the pane's widgets need.
QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
