/*
 * Checks that the update alerts follow the state of the update checker: an offer for an available
 * release, a result for a manual check that found nothing new or failed. A test sets that state
 * itself or lets checkManually() ask a transport that works without a network, then answers the
 * alert with a button or a key. The answer goes back into the checker, which clears its state, and
 * with it the alert goes away. URLs to open land in a list through a callback, and a skipped
 * version is read back from the defaults.
 */
#include "DesignSystem/DSAlert.h"
#include "KelvoState/SystemServices/AppUpdateInfo.h"
#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoState/SystemServices/UpdateChecker.h"
#include "KelvoViews/SystemServices/UpdateAlertsModifier.h"
#include "PersistenceKit/UserDefaults.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;

namespace {

// The checker's alerts never reach the network in these tests: the service
// cannot be reached, or answers with `answer`.
class NoTransport final : public HttpTransport
{
public:
    // Set before the check that is to find a release. init() empties it, since the transport lives
    // through the whole run.
    std::optional<QByteArray> answer;

    QCoro::Task<HttpResult> send(HttpRequest) override
    {
        if (answer)
            co_return HttpResponse { 200, *answer };
        co_return HttpTransferError { QStringLiteral("offline") };
    }
};

// Build and URL are the same for each version. Notes left out stay null, which the message tests
// tell apart from an empty text.
AppUpdateInfo release(const QString &version, std::optional<QString> notes = std::nullopt)
{
    AppUpdateInfo info;
    info.version = version;
    info.build = 45;
    info.dmgURL = QUrl(QStringLiteral("https://kelvo.app/download/Kelvo.tar.xz"));
    info.releaseNotes = std::move(notes);
    return info;
}

// The callers click the result without a null test, so the text has to name a button that the
// alert has.
QAbstractButton *button(DSAlert *box, const QString &text)
{
    return box->button(text);
}

} // namespace

// Needed for the notes column, where no notes and empty notes are different rows.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestUpdateAlerts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    // A plain member, so it outlives the checkers that init() makes on it.
    NoTransport m_transport;
    std::unique_ptr<UpdateChecker> m_checker;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<UpdateAlertsModifier> m_alerts;
    // What the checker asked to open, in order, instead of a browser showing it.
    QList<QUrl> m_opened;

private Q_SLOTS:
    void init()
    {
        m_transport.answer.reset();
        // The directory is shared by the tests, so a version skipped in one would otherwise still
        // be stored when the next one starts.
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("settings.json")));
        m_opened.clear();
        // The callback captures this object, so the checker must not outlive it.
        m_checker = std::make_unique<UpdateChecker>(*m_defaults, m_transport,
            UpdateChecker::Environment {
                QStringLiteral("2.0.3"), { 12, 0, 0 }, [this](const QUrl &url) { m_opened.append(url); } });
        m_window = std::make_unique<QMainWindow>();
        m_window->show();
        // From here on a state set in the checker shows up as an alert with no further call. The
        // installed version is given once more, for the wording of the offer.
        m_alerts
            = std::make_unique<UpdateAlertsModifier>(*m_checker, m_window.get(), QStringLiteral("2.0.3"));
    }

    void cleanup()
    {
        // Users go before what they use: the alerts refer to the checker and the window, the
        // checker to the defaults and the transport.
        m_alerts.reset();
        m_window.reset();
        m_checker.reset();
        m_defaults.reset();
    }

    void message_data()
    {
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<QString>("message");

        // Null and empty notes add nothing to this sentence, not even the blank line that sets
        // other notes apart.
        const QString sentence = QStringLiteral("Kelvo 2.1.0 is available — you have 2.0.3.");
        QTest::newRow("no notes") << std::optional<QString>() << sentence;
        QTest::newRow("empty notes") << std::optional<QString>(QString()) << sentence;
        // Notes are not trimmed, so two spaces count as notes and the message ends in a blank line
        // and those spaces.
        QTest::newRow("notes of spaces")
            << std::optional<QString>(QStringLiteral("  ")) << sentence + QStringLiteral("\n\n  ");
        QTest::newRow("notes") << std::optional<QString>(QStringLiteral(" Faster sync.\n<b>Fixes</b> "))
                               << sentence + QStringLiteral("\n\n Faster sync.\n<b>Fixes</b> ");
    }

    void message()
    {
        QFETCH(std::optional<QString>, notes);
        QFETCH(QString, message);
        QCOMPARE(UpdateAlertsModifier::updateMessage(
                     release(QStringLiteral("2.1.0"), notes), QStringLiteral("2.0.3")),
            message);
    }

    void offerButtons_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("skips");

        QTest::newRow("Download") << QStringLiteral("Download") << true << false;
        QTest::newRow("Skip This Version") << QStringLiteral("Skip This Version") << false << true;
        // Closes the offer and leaves no trace: nothing is opened and no version is stored.
        QTest::newRow("Later") << QStringLiteral("Later") << false << false;
    }

    void offerButtons()
    {
        QFETCH(QString, pressed);
        QFETCH(bool, opens);
        QFETCH(bool, skips);

        // Tags, an ampersand, doubled blanks and an empty line are what escaping or a rich-text
        // step on the way would change.
        const AppUpdateInfo offered
            = release(QStringLiteral("2.1.0"), QStringLiteral("<b>Bold</b>  & more\n\n  end"));
        m_checker->setAvailableUpdate(offered);
        // The alert exists as soon as the state is set, but it may reach the screen later, so its
        // visibility is waited for.
        DSAlert *alert = m_alerts->offerAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->title(), QStringLiteral("Update Available"));
        // The message is shown as it is, never read as markup.
        QCOMPARE(alert->message(), UpdateAlertsModifier::updateMessage(offered, QStringLiteral("2.0.3")));
        QCOMPARE(alert->buttons().size(), 3);

        button(alert, pressed)->click();
        // This holds for each of the three buttons: the checker forgets the offer and the alert is
        // gone with it.
        QCOMPARE(m_checker->availableUpdate(), std::nullopt);
        QVERIFY(!m_alerts->offerAlert());
        QCOMPARE(m_opened.size(), opens ? 1 : 0);
        // For the other two buttons the key has to be absent, not empty.
        QCOMPARE(m_defaults->textValue(UpdateChecker::skippedVersionKey),
            skips ? std::optional<QString>(QStringLiteral("2.1.0")) : std::nullopt);
    }

    // The offer comes by itself: keys typed on answer nothing; once the
    // user turned to it, the keyboard is on "Later", and Escape is "Later".
    void escapeIsLater()
    {
        m_checker->setAvailableUpdate(release(QStringLiteral("2.1.0")));
        QTRY_VERIFY(m_alerts->offerAlert() && m_alerts->offerAlert()->isVisible());
        DSAlert *alert = m_alerts->offerAlert();
        // Without a default button Return has nothing to press.
        QVERIFY(!alert->defaultButton());
        QTest::keyClick(alert, Qt::Key_Return);
        QTest::keyClick(alert, Qt::Key_Escape);
        QVERIFY(alert->isVisible());
        QVERIFY(m_checker->availableUpdate());
        // This point, 30 pixels below the top in the middle, hits no button: the click moves the
        // focus to the cancel button, and the offer is still open afterwards.
        QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(alert->width() / 2, 30));
        QCOMPARE(alert->focusWidget(), alert->cancelButton());
        QVERIFY(m_checker->availableUpdate());
        QVERIFY(m_opened.isEmpty());
        QTest::keyClick(alert, Qt::Key_Escape);
        QCOMPARE(m_checker->availableUpdate(), std::nullopt);
        // Escape must not be stored as a skip of this version.
        QVERIFY(!m_defaults->contains(UpdateChecker::skippedVersionKey));
    }

    void offerClearedElsewhereClosesTheAlert()
    {
        m_checker->setAvailableUpdate(release(QStringLiteral("2.1.0")));
        // QPointer turns null when the alert is destroyed, so the wait below sees its deletion and
        // not just its hiding.
        QPointer<DSAlert> alert = m_alerts->offerAlert();
        QTRY_VERIFY(alert && alert->isVisible());
        m_checker->setAvailableUpdate(std::nullopt);
        QTRY_VERIFY(!alert);
        QVERIFY(m_opened.isEmpty());
    }

    void result_data()
    {
        QTest::addColumn<UpdateChecker::ManualCheckStatus>("status");
        QTest::addColumn<QString>("title");

        QTest::newRow("up to date") << UpdateChecker::ManualCheckStatus::upToDate
                                    << QStringLiteral("You're up to date");
        QTest::newRow("failed") << UpdateChecker::ManualCheckStatus::failed
                                << QStringLiteral("Could not check for updates");
    }

    void result()
    {
        QFETCH(UpdateChecker::ManualCheckStatus, status);
        QFETCH(QString, title);

        m_checker->setManualCheckStatus(status);
        DSAlert *alert = m_alerts->resultAlert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), title);
        // The status was set directly and no check ran, so there is no reason to show, even for
        // the failed row.
        QCOMPARE(alert->message(), QString());
        QCOMPARE(alert->buttons().size(), 1);
        button(alert, QStringLiteral("OK"))->click();
        // OK has to reset the status as well as close the alert.
        QCOMPARE(m_checker->manualCheckStatus(), std::nullopt);
        QVERIFY(!m_alerts->resultAlert());
    }

    void manualCheckAnswersWhereItWasAsked_data()
    {
        QTest::addColumn<bool>("fromSettings"); // else from the main window's menu
        QTest::addColumn<bool>("offer"); // the check finds a release to offer
        QTest::addColumn<int>("key");

        QTest::newRow("settings, failed, Escape") << true << false << int(Qt::Key_Escape);
        QTest::newRow("settings, failed, Return") << true << false << int(Qt::Key_Return);
        QTest::newRow("menu, failed, Escape") << false << false << int(Qt::Key_Escape);
        QTest::newRow("settings, offer, Escape is Later") << true << true << int(Qt::Key_Escape);
    }

    // "Check for Updates…" pressed in a window: what it finds answers the
    // user's request, so its alert stands over that window and takes the
    // keyboard from it. Keys typed where the keyboard is answer it (Escape,
    // or Return on its default), and the keyboard goes back to that window.
    void manualCheckAnswersWhereItWasAsked()
    {
        QFETCH(bool, fromSettings);
        QFETCH(bool, offer);
        QFETCH(int, key);

        // Shown in each row, also when the main window asks, so that there are two windows and the
        // alert has to choose the right one.
        QWidget settings;
        settings.setWindowTitle(QStringLiteral("Settings"));
        settings.resize(500, 400);
        settings.show();
        QWidget *asking = fromSettings ? &settings : static_cast<QWidget *>(m_window.get());
        asking->activateWindow();
        // The check takes no window as an argument, so the asking one must have the keyboard
        // before it starts.
        QTRY_COMPARE(QGuiApplication::focusWindow(), asking->windowHandle());

        // 2.1.0 is above the installed 2.0.3, so this answer ends in an offer. Without it the
        // transport reports "offline" and the check fails.
        if (offer) {
            m_transport.answer = QByteArray("{\"version\":\"2.1.0\",\"build\":45,\"dmgURL\":\"https://"
                                            "kelvo.app/download/Kelvo.tar.xz\"}");
        }
        QCoro::waitFor(m_checker->checkManually());
        DSAlert *alert = offer ? m_alerts->offerAlert() : m_alerts->resultAlert();
        QVERIFY(alert);
        QCOMPARE(alert->parentWidget(), asking);
        // An offer set without a manual check leaves the keyboard alone; this one was asked for
        // and takes it, as the next lines check.
        QVERIFY(!alert->appearsUnasked());
        QTRY_COMPARE(QGuiApplication::focusWindow(), alert->windowHandle());
        QCOMPARE(QGuiApplication::modalWindow(), alert->windowHandle());

        // The key goes to whichever window has the keyboard, as real typing would, and not to the
        // alert by name.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key));
        QVERIFY(!m_alerts->offerAlert() && !m_alerts->resultAlert());
        QCOMPARE(m_checker->manualCheckStatus(), std::nullopt);
        QCOMPARE(m_checker->availableUpdate(), std::nullopt);
        QVERIFY(m_opened.isEmpty());
        // The window system hands the focus back in its own time, hence the wait.
        QTRY_COMPARE(QGuiApplication::focusWindow(), asking->windowHandle());
    }

    // "Could not check for updates" says why.
    void aFailedCheckSaysWhy()
    {
        // init() left the transport without an answer, so it fails with "offline", and that word
        // has to come through to the alert's message.
        QCoro::waitFor(m_checker->checkManually());
        DSAlert *alert = m_alerts->resultAlert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Could not check for updates"));
        QVERIFY2(alert->message().contains(u"could not be reached: offline."), qPrintable(alert->message()));
        QCOMPARE(alert->message(), m_checker->failureReason());
    }
};

QTEST_MAIN(TestUpdateAlerts)
#include "tst_updatealerts.moc"
