/*
 * Drives the Microsoft accounts settings pane through its widgets, with a sync engine running
 * against a fake Graph server, and checks captions, enabled states, stored settings and server
 * data. init() builds a new fixture, settings and monitor for each test; the test then sets up the
 * client id, accounts or server faults it needs and calls makePane(). Widgets are found by object
 * name or by the position of their section, so the helpers depend on the pane's layout. Sign-in
 * goes through the replaceable signIn function, which can succeed, wait, or cancel. Engine work
 * ends later than the click that starts it, hence the QTRY checks and settle().
 */
#include "DesignSystem/DSAlert.h"
#include "../../KelvoState/MicrosoftSync/SyncFixture.h"

#include "DesignSystem/DSGroupedForm.h"
#include "DesignSystem/DSLabelViews.h"
#include "KelvoViews/MicrosoftSync/AccountsSettingsPane.h"
#include "KelvoViews/Settings/SettingsView.h"
#include "KelvoState/Settings/AppSettings.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/SyncMonitor.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoroSignal>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Authenticate = MicrosoftAuthenticator::WebAuthentication;

// Opens when the test says so: a sign-in page the user has not finished yet.
class Gate final : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // A coroutine awaiting this signal stays suspended until the test emits it, so the state in
    // between can be checked without a race.
    void opened();
};

} // namespace

class TestAccountsSettingsPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    // Stored in a file inside folder, at the same path for each test.
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<SyncMonitor> monitor;
    // Null until makePane(). It is built on the engine, the settings and the monitor, so it has to
    // go before them.
    std::unique_ptr<AccountsSettingsPane> pane;
    // Lives as long as the test object, not just one test function, so files written by one test
    // are still there in the next.
    QTemporaryDir folder;
    // What the pane's sign-in page does; the fake server's user signs in at
    // once unless a test says otherwise.
    Authenticate signIn;

    // The assignment builds the new pane before it destroys an old one, so a test that restarts
    // the engine resets the pane first.
    void makePane()
    {
        // The lambda reads signIn when it is called, not when the pane is built, so a test may
        // still replace the function after makePane().
        pane = std::make_unique<AccountsSettingsPane>(f->engine(), *settings, *monitor, nullptr,
            [this](QUrl url, QString scheme) { return signIn(std::move(url), std::move(scheme)); });
        pane->resize(480, 900);
        // Keyboard focus and window activation need a window that is really shown.
        pane->show();
    }

    // The form's sections, top to bottom.
    QList<DSFormSection *> sections() const
    {
        // Walks the layout instead of using findChildren(), so that an index in the result means a
        // place on the page. Items without a widget, such as spacers, give null, which
        // qobject_cast passes on, and they are skipped.
        QList<DSFormSection *> found;
        for (int i = 0; i < pane->layout()->count(); ++i) {
            if (auto *section = qobject_cast<DSFormSection *>(pane->layout()->itemAt(i)->widget()))
                found.append(section);
        }
        return found;
    }
    // The first section is "Accounts" and the last is the connect form; what lies between are the
    // signed-in accounts. Two sections give mid(1, 0), an empty list; three give mid(1, 1), the
    // one account.
    QList<DSFormSection *> accountSections() const { return sections().mid(1, sections().size() - 2); }
    DSFormSection *connectSection() const { return sections().last(); }
    // Searches the whole subtree of parent, so passing an account's section keeps equal names in
    // other sections apart. A missing widget ends the test program through qFatal(), which is why
    // callers use the result without a null check.
    template<typename W>
    W *in(QWidget *parent, const char *name) const
    {
        W *widget = parent->findChild<W *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("No %s", name);
        return widget;
    }
    QPushButton *addButton() const { return in<QPushButton>(pane.get(), "addAccount"); }
    // Asks whether the widget would be visible if the pane were, so a hidden parent in between
    // counts as hidden, while the state of the window itself does not matter.
    bool shows(const QWidget *widget) const { return widget->isVisibleTo(pane.get()); }

    // click() does nothing on a disabled button, so the check reports that here instead of as a
    // timeout later. A failed QVERIFY leaves only this helper; the calling test goes on.
    void clickAdd()
    {
        QVERIFY(addButton()->isEnabled());
        addButton()->click();
    }
    void settle() { f->settle(); }

private Q_SLOTS:
    // Runs before each test function. Settings are built on defaults, and the engine's id function
    // reads settings, so the order matters.
    void init()
    {
        f = std::make_unique<SyncFixture>();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("settings.json")));
        settings = std::make_unique<AppSettings>(*defaults, AppSettings::Services {});
        // The settings file may still hold the id of the test before, so it is emptied to let each
        // test start without one.
        settings->setMicrosoftClientID(QString());
        monitor = std::make_unique<SyncMonitor>(false);
        // As the program wires it: the engine signs in with the settings' id.
        f->engine().setClientID([this] { return settings->resolvedMicrosoftClientID(); });
        // Set anew each time, because a test may have left its own function behind, with
        // references to its local variables that are gone by now.
        signIn = f->signInAtOnce();
    }
    // The reverse order of init(): the pane goes before everything it shows, and settings before
    // the defaults they were built on.
    void cleanup()
    {
        pane.reset();
        monitor.reset();
        settings.reset();
        defaults.reset();
        f.reset();
    }

    // A blank id must leave the field and the setup help in view and the button disabled. Three
    // ways to be blank are tried: not set, white space only, and emptied while the pane is open.
    void clientIDSetup()
    {
        makePane();
        // Just "Accounts" and the connect form, so accountSections() would be empty.
        QCOMPARE(sections().size(), 2);
        QCOMPARE(sections().first()->header()->text(), u"Accounts"_qs);
        // Linux builds keep the store on this computer.
        QCOMPARE(sections().first()->findChild<DSBadgeView *>()->accessibleName(), u"Off"_qs);
        QLineEdit *field = in<QLineEdit>(pane.get(), "clientID");
        QLabel *footer = connectSection()->footer();
        QCOMPARE(connectSection()->header()->text(), u"Microsoft To Do"_qs);
        QVERIFY(footer->text().contains(u"kelvotasks://auth"));
        // The footer holds rich text, so quotation marks appear in text() as entities.
        QVERIFY(footer->text().contains(u"&quot;Mobile and desktop applications&quot;"));
        QCOMPARE(addButton()->text(), u"Add Microsoft Account…"_qs);
        QVERIFY(shows(field));
        QVERIFY(!addButton()->isEnabled());

        // Spaces and tabs alone count as blank.
        settings->setMicrosoftClientID(u"\t "_qs);
        // The open pane follows a change made in the settings, and the field shows the stored text
        // as it is, untrimmed.
        QCOMPARE(field->text(), u"\t "_qs);
        QVERIFY(shows(field));
        QVERIFY(!addButton()->isEnabled());
        QVERIFY(footer->text().contains(u"kelvotasks://auth"));

        // Emptied elsewhere: the field and the help stay.
        settings->setMicrosoftClientID(QString());
        QVERIFY(shows(field));
        QVERIFY(!addButton()->isEnabled());
        QVERIFY(footer->text().contains(u"kelvotasks://auth"));
    }

    // The ID is typed key by key and stored when the user confirms it; it
    // stays in view to be changed or cleared.
    void clientIDTypedKeyByKey_data()
    {
        QTest::addColumn<bool>("byReturn"); // else the focus leaves the field
        QTest::newRow("Return") << true;
        QTest::newRow("focus leaves") << false;
    }
    // Both rows take the same steps and differ only in confirm(). The spy shows when the setting
    // is written, not only what it holds in the end.
    void clientIDTypedKeyByKey()
    {
        QFETCH(bool, byReturn);
        const QString id = u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"_qs;
        makePane();
        pane->activateWindow();
        // In a window that is not active setFocus() takes no effect yet, so clearFocus() would
        // send no focus-out event and the second row would confirm nothing.
        QVERIFY(QTest::qWaitForWindowActive(pane.get()));
        QLineEdit *field = in<QLineEdit>(pane.get(), "clientID");
        QLabel *error = in<QLabel>(pane.get(), "clientIDError");
        QPushButton *clear = in<QPushButton>(pane.get(), "clearClientID");
        QSignalSpy stored(settings.get(), &AppSettings::microsoftClientIDChanged);
        const auto confirm = [&] {
            if (byReturn)
                QTest::keyClick(field, Qt::Key_Return);
            else
                field->clearFocus();
        };

        field->setFocus();
        // The leading space shows that confirming trims the text: the id is stored without it, and
        // the field then shows the trimmed text too.
        QTest::keyClicks(field, u" "_qs + id);
        // The space and the 36 characters of the id make 37 key strokes, none of which may write
        // the setting.
        QCOMPARE(stored.size(), 0);
        QCOMPARE(settings->microsoftClientID(), QString());
        QVERIFY(shows(field));
        QVERIFY(!clear->isVisibleTo(pane.get()));
        confirm();
        QCOMPARE(settings->microsoftClientID(), id);
        // One change for the whole entry: putting the trimmed text back into the field must not
        // store it again.
        QCOMPARE(stored.size(), 1);
        QVERIFY(shows(field));
        QCOMPARE(field->text(), id);
        QVERIFY(!shows(error));
        QVERIFY(shows(clear));
        QVERIFY(addButton()->isEnabled());
        // With an id stored, the footer changes from the setup help to this note. The note is
        // plain text and the footer rich text, hence the escaping.
        QCOMPARE(connectSection()->footer()->text(), AccountsSettingsPane::disconnectNote().toHtmlEscaped());

        // Changed: a text that is no ID is kept in the field, with a note,
        // and the stored ID stays.
        field->setFocus();
        // With everything selected, the first key typed replaces the old id instead of adding to
        // it.
        field->selectAll();
        QTest::keyClicks(field, u"test-client"_qs);
        confirm();
        QCOMPARE(settings->microsoftClientID(), id);
        QCOMPARE(field->text(), u"test-client"_qs);
        QVERIFY(shows(error));
        QCOMPARE(error->text(), AccountsSettingsPane::malformedClientIDNote());

        // Another ID, in capitals, replaces it; typing hides the note.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, id.toUpper());
        QVERIFY(!shows(error));
        confirm();
        // Capitals are accepted as well formed and stored as typed, without folding the case.
        QCOMPARE(settings->microsoftClientID(), id.toUpper());

        // Clear empties the field and the setting; the help is back.
        clear->click();
        // Clear acts at once and needs no confirm(). It then hides, as there is nothing left to
        // clear.
        QCOMPARE(settings->microsoftClientID(), QString());
        QCOMPARE(field->text(), QString());
        QVERIFY(shows(field));
        QVERIFY(!clear->isVisibleTo(pane.get()));
        QVERIFY(!addButton()->isEnabled());
        QVERIFY(connectSection()->footer()->text().contains(u"kelvotasks://auth"));
    }

    // "Paste, then Add", as the help says: a well-formed ID pasted into the
    // field enables the button at once, without Return or Tab; pressing it
    // stores the ID and signs in with it. A text that is no ID does not.
    void pastedClientIDThenAdd()
    {
        const QString id = u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"_qs;
        // The sign-in at the end uses the pasted id, so the fake server has to know the same one.
        f->server.setClientID(id);
        makePane();
        pane->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pane.get()));
        QLineEdit *field = in<QLineEdit>(pane.get(), "clientID");
        field->setFocus();
        QGuiApplication::clipboard()->setText(u"test-client"_qs);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), u"test-client"_qs);
        QVERIFY(!addButton()->isEnabled());

        field->selectAll();
        // Text copied from a web page often brings spaces along, so the id has to be recognised
        // with them around it.
        QGuiApplication::clipboard()->setText(u" "_qs + id + u" "_qs);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // The focus is still in the field and the setting is still empty, so the button must go by
        // the text in the field and not by the stored id.
        QVERIFY(field->hasFocus());
        QVERIFY(addButton()->isEnabled());
        QCOMPARE(settings->microsoftClientID(), QString());

        QTest::mouseClick(addButton(), Qt::LeftButton);
        // Read straight after the click, before any wait: the id has to be stored by the time the
        // engine asks the settings for it.
        QCOMPARE(settings->microsoftClientID(), id);
        QTRY_VERIFY(!f->engine().status().isConnecting());
        settle();
        QVERIFY(!pane->errorAlert());
        QCOMPARE(accountSections().size(), 1);
    }

    // The iCloud row while the store is local only says so in plain words,
    // without the signing terms of another platform.
    // The settings column does not scroll sideways: the pane fits its width
    // in every state, or its right side is cut off.
    void fitsTheSettingsColumn_data()
    {
        QTest::addColumn<bool>("withID");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("longStatus"); // the account's last sync ended in a long message
        // Each row adds one state to the row before, since signing in needs an id and a status
        // needs an account to show it.
        QTest::newRow("no ID") << false << false << false;
        QTest::newRow("ID set") << true << false << false;
        QTest::newRow("signed in") << true << true << false;
        QTest::newRow("a long status") << true << true << true;
    }
    // A layout cannot shrink below its minimumSizeHint(), so this width shows an overflow whatever
    // size the test window has.
    void fitsTheSettingsColumn()
    {
        QFETCH(bool, withID);
        QFETCH(bool, signedIn);
        QFETCH(bool, longStatus);
        if (withID)
            settings->setMicrosoftClientID(f->server.clientID());
        makePane();
        if (signedIn) {
            clickAdd();
            QTRY_COMPARE(accountSections().size(), 1);
            settle();
        }
        if (longStatus) {
            // A list whose tasks cannot be read.
            f->server.addList(u"Errands with a long name"_qs);
            // Requests for changes succeed with status 200 but carry a body that is not valid
            // JSON, so the run fails in reading the answer, not in the transfer.
            f->server.http().addFault({ "GET", QRegularExpression(u"/delta$"_qs), 200, "{not json", {}, 0, false, 0, -1 });
            // A run still going may already be past the faulty request, so it has to end before
            // sync() starts one that meets the fault.
            QTRY_VERIFY(!f->engine().isRunning());
            f->sync();
            const QLabel *status = in<QLabel>(accountSections().first(), "status");
            // Guards the test itself: with a short status the width check below would pass without
            // proving anything.
            QVERIFY2(status->text().size() > 80, qPrintable(status->text()));
        }
        QVERIFY2(pane->minimumSizeHint().width() <= SettingsView::paneWidth(),
            qPrintable(u"%1 > %2"_qs.arg(pane->minimumSizeHint().width()).arg(SettingsView::paneWidth())));
    }

    // Asks the static function for its words directly, so no pane is needed.
    void iCloudOffInPlainWords()
    {
        const AccountsSettingsPane::ICloudPresentation shown
            = AccountsSettingsPane::iCloudPresentation({ SyncMonitor::Status::Kind::localOnly, QString() });
        QCOMPARE(shown.badge, u"Off"_qs);
        QCOMPARE(shown.subtitle, u"iCloud sync is off — your tasks and notes stay on this computer."_qs);
    }

    // Follows one sign-in from the key press to the new account section, held half-way by the gate
    // so that the busy state can be looked at.
    void addAccountThroughThePane()
    {
        settings->setMicrosoftClientID(f->server.clientID());
        Gate page;
        // The captures live in the closure that signIn holds, not in the coroutine's frame, so
        // signIn must not be replaced while this waits. The url is taken by value and so outlives
        // the wait.
        signIn = [&page, this](QUrl url, QString) -> QCoro::Task<GraphResult<QUrl>> {
            co_await qCoro(&page, &Gate::opened);
            co_return f->server.authorize(url);
        };
        makePane();
        QLabel *intro = in<QLabel>(connectSection(), "intro");
        QVERIFY(shows(intro));
        QProgressBar *busy = connectSection()->findChild<QProgressBar *>();
        QVERIFY(!shows(busy));

        // From the keyboard: while the sign-in runs, no other button takes
        // the focus (a Space meant for the sign-in would clear the ID).
        pane->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pane.get()));
        addButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(addButton(), Qt::Key_Space);
        // The key press starts the sign-in within the call, and the gate then holds it, so the
        // busy state can be read without waiting.
        QVERIFY(f->engine().status().isConnecting());
        // Qt normally passes the focus on when the widget that has it is disabled, which is why
        // the Clear button is checked below.
        QVERIFY(!addButton()->isEnabled());
        QVERIFY(shows(busy));
        QVERIFY(!in<QPushButton>(pane.get(), "clearClientID")->hasFocus());

        Q_EMIT page.opened();
        QTRY_VERIFY(!f->engine().status().isConnecting());
        settle();
        // The focus returns to the button when the sign-in ends, so that a keyboard user goes on
        // from the same place.
        QVERIFY(addButton()->hasFocus());
        QVERIFY(!busy->isVisibleTo(pane.get()));
        QVERIFY(!pane->errorAlert());
        QCOMPARE(accountSections().size(), 1);
        DSFormSection *account = accountSections().first();
        QCOMPARE(account->header()->text(), u"Microsoft To Do — test.user@example.com"_qs);
        QCOMPARE(account->findChild<DSBadgeView *>()->accessibleName(), u"Personal"_qs);
        QCOMPARE(addButton()->text(), u"Add Another Account…"_qs);
        QVERIFY(addButton()->isEnabled());
        QVERIFY(!shows(intro));
        QCOMPARE(connectSection()->footer()->text(), AccountsSettingsPane::disconnectNote().toHtmlEscaped());
    }

    void signInFailures_data()
    {
        QTest::addColumn<QString>("refusal"); // what the identity platform says; empty: the user cancels
        QTest::addColumn<QString>("alert");
        QTest::newRow("cancelled") << "" << "";
        QTest::newRow("refused") << "access_denied" << "The user declined.";
    }
    // Cancelling is the user's own choice and ends in silence. A refusal raises an alert, and
    // closing the alert also clears the engine's error.
    void signInFailures()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, alert);
        settings->setMicrosoftClientID(f->server.clientID());
        // A cancel is answered by the page function itself. For a refusal that function stays the
        // usual one, and the fake server answers with the error code and its description.
        if (refusal.isEmpty())
            signIn = [](QUrl, QString) -> QCoro::Task<GraphResult<QUrl>> { co_return GraphError::signInCancelled(); };
        else
            f->server.setAuthorizeError(refusal, alert);
        makePane();
        clickAdd();
        QTRY_VERIFY(!f->engine().status().isConnecting());
        settle();
        QCOMPARE(accountSections().size(), 0);
        if (alert.isEmpty()) {
            QVERIFY(!pane->errorAlert());
            return;
        }
        QVERIFY(pane->errorAlert());
        QCOMPARE(pane->errorAlert()->title(), u"Microsoft sign-in failed"_qs);
        QVERIFY(pane->errorAlert()->message().contains(alert));
        pane->errorAlert()->buttons().first()->click();
        // The engine's error is gone as soon as the button is clicked; the alert may close a
        // little later, so only that check waits.
        QVERIFY(!f->engine().status().connectError());
        QTRY_VERIFY(!pane->errorAlert());
    }

    // The status line and its button follow the engine's runs; "Sign In…"
    // with a blank client id ends in the engine's error, shown in the alert.
    void syncStates()
    {
        settings->setMicrosoftClientID(f->server.clientID());
        // Connected before the pane exists, so the pane has to show accounts that were already
        // there when it was built.
        f->connectAccount();
        makePane();
        DSFormSection *account = accountSections().first();
        QLabel *status = in<QLabel>(account, "status");
        QPushButton *button = in<QPushButton>(account, "syncButton");
        QCOMPARE(status->text(), u"Waiting for first sync"_qs);
        QCOMPARE(button->text(), u"Sync Now"_qs);

        // Made before the click, or it could miss the start of the run.
        QSignalSpy runs(&f->engine(), &MicrosoftSyncState::runStarted);
        button->click();
        // Lets the scheduler start work that is due now, without moving its clock.
        f->scheduler.advance(0);
        QTRY_COMPARE(runs.size(), 1);
        QTRY_VERIFY(!f->engine().isRunning());
        settle();
        // Taken from the scheduler's clock and formatted in the pane's locale, so the expected
        // text does not hang on the time or language of the computer.
        const QString time = LocaleDateFormat::formatTime(f->scheduler.now().toLocalTime().time(), pane->locale());
        QCOMPARE(status->text(), u"Up to date · "_qs + time);

        // The message in the server's error body has to reach the status line word for word, while
        // the button still offers a new try.
        f->server.http().addFault({ "GET", QRegularExpression(QStringLiteral("^/v1.0/me/todo/lists$")), 403,
            R"({"error":{"code":"Forbidden","message":"No access to lists."}})", {}, 0, false, 0, -1 });
        f->sync();
        QCOMPARE(status->text(), u"No access to lists."_qs);
        QCOMPARE(button->text(), u"Sync Now"_qs);
        f->server.http().clearFaults();

        // An access token alone could be renewed with the refresh token, so both must be revoked
        // before the account counts as signed out.
        f->server.revokeAccessTokens();
        f->server.revokeRefreshToken(f->server.lastIssuedRefreshToken());
        f->sync();
        QCOMPARE(status->text(), u"Signed out — sign in again to resume sync"_qs);
        QCOMPARE(button->text(), u"Sign In…"_qs);

        settings->setMicrosoftClientID(u"  "_qs);
        // The same button object as before: its action has to change together with its caption.
        button->click();
        QTRY_VERIFY(pane->errorAlert());
        QVERIFY(pane->errorAlert()->message().contains(u"Enter the Azure application (client) ID first."));
    }

    // A change Microsoft To Do does not take is named in the status line,
    // with why, for as long as it waits: after a run, while the account must
    // sign in again, and after a restart before any run. "Sync Now" sends it
    // at once, before its next try was due.
    void waitingChangeNamedUntilSent()
    {
        settings->setMicrosoftClientID(f->server.clientID());
        f->connectAccount();
        const QString graphID = f->server.addTask(
            *f->errands->graphID(), { { QStringLiteral("title"), QStringLiteral("Boiler") } });
        // The task is already the same on both sides, so this flag is the one change waiting to be
        // sent, as a PATCH.
        f->addSyncedTask(QStringLiteral("Boiler"), f->errands, graphID)->setIsImportant(true);
        f->save();
        // The update is answered as not found although the task is on the server, so the change
        // has to wait instead of being given up.
        f->server.http().addFault(
            FakeGraphServer::liveTaskNotFound("PATCH", *f->errands->graphID(), graphID, QString(), -1));
        makePane();
        // Looks the label up on each call, because the pane is rebuilt further down and a kept
        // pointer would dangle.
        const auto status = [this] { return in<QLabel>(accountSections().first(), "status")->text(); };
        QPushButton *button = in<QPushButton>(accountSections().first(), "syncButton");
        button->click();
        f->scheduler.advance(0);
        QTRY_VERIFY(!f->engine().isRunning() && status().contains(u"“Boiler”"));
        // Worked out once, two seconds after the scheduler's present time. The sign-out and the
        // restart below must both keep this time and not count from anew.
        const QString waiting
            = u"Microsoft To Do did not take “Boiler” yet (not found there for now); the next try is at %1."_qs
                  .arg(MicrosoftSyncState::clockText(f->scheduler.now().addSecs(2)));
        QCOMPARE(status(), waiting);

        f->server.revokeAccessTokens();
        f->server.revokeRefreshToken(f->server.lastIssuedRefreshToken());
        f->sync();
        QCOMPARE(status(), u"Signed out — sign in again to resume sync "_qs + waiting);

        // The pane was built on the engine from before the restart, so it goes first.
        pane.reset();
        f->restart();
        f->engine().setClientID([this] { return settings->resolvedMicrosoftClientID(); });
        makePane();
        // No run has happened since the restart, so the task's title, the reason and the time must
        // come from stored data.
        QCOMPARE(status(), waiting);

        // Signed in again, Graph takes it, and Sync Now sends it at once.
        const FakeGraphServer::Tokens tokens = f->server.issueTokens();
        // Puts new tokens straight into the store under the account's id, which signs it in
        // without a page. They expire an hour ahead, so no refresh is needed first.
        f->secrets.setSecret(GraphTokenStore::service(), f->accountID(),
            GraphTokens {
                tokens.accessToken, tokens.refreshToken, QDateTime::currentDateTimeUtc().addSecs(3600) }
                .toJson());
        f->server.http().clearFaults();
        in<QPushButton>(accountSections().first(), "syncButton")->click();
        // The clock stands still here, so the change cannot go out merely because its next try
        // came due.
        f->scheduler.advance(0);
        QTRY_VERIFY(!f->engine().isRunning() && status().startsWith(u"Up to date"));
        // Read from the server's copy: the local important flag arrives there as the importance
        // "high".
        QCOMPARE(
            f->server.task(*f->errands->graphID(), graphID)->value(QStringLiteral("importance")).toString(),
            QStringLiteral("high"));
    }

    void defaultListAndUnifiedViews()
    {
        settings->setMicrosoftClientID(f->server.clientID());
        f->connectAccount();
        // Three lists to tell apart: this one belongs to the account but has no Graph id, the next
        // belongs to no account, and the last gets another account's id. Only this one may appear
        // in the picker.
        TaskList *unsent = f->addList(u"Unsent"_qs, std::nullopt, std::nullopt);
        f->context().insert(std::make_shared<TaskList>(u"Local"_qs));
        TaskList *other = f->addList(u"Other account's"_qs, u"other-list"_qs, std::nullopt);
        other->setGraphAccountID(u"someone-else"_qs);
        f->save();
        MicrosoftAccount *record = f->engine().account(f->accountID());
        // Without a user name the section's header falls back to the display name, "Test User".
        record->setUsername(QString());
        f->engine().saveSyncWrites();
        makePane();
        DSFormSection *account = accountSections().first();
        QCOMPARE(account->header()->text(), u"Microsoft To Do — Test User"_qs);

        QComboBox *picker = in<QComboBox>(account, "defaultList");
        QStringList names;
        for (int i = 0; i < picker->count(); ++i)
            names.append(picker->itemText(i));
        // Entry 0 stands for the account's own default, and the lists follow it, so 2 is Errands
        // and 3 is Unsent.
        QCOMPARE(names, (QStringList { u"Tasks (default)"_qs, u"Tasks"_qs, u"Errands"_qs, u"Unsent"_qs }));
        QCOMPARE(picker->currentIndex(), 0);

        // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so
        // the test emits it.
        picker->setCurrentIndex(2);
        Q_EMIT picker->activated(2);
        QCOMPARE(record->defaultListGraphID(), f->errands->graphID());
        // The pane has to save the choice itself; nothing may be left pending in the context.
        QVERIFY(!f->context().hasChanges());
        settle();
        QCOMPARE(picker->currentIndex(), 2);

        // A list not in Graph yet stands for the default, like the first choice.
        QVERIFY(!unsent->graphID());
        picker->setCurrentIndex(3);
        Q_EMIT picker->activated(3);
        // Entry 3 has no Graph id to store, so the record ends up with none, and the refreshed
        // picker goes back from 3 to 0.
        QCOMPARE(record->defaultListGraphID(), std::nullopt);
        settle();
        QCOMPARE(picker->currentIndex(), 0);

        QCheckBox *shown = in<QCheckBox>(account, "showInUnifiedViews");
        QVERIFY(shown->isChecked());
        shown->click();
        // The box is the opposite of the stored flag: unchecked means hidden.
        QVERIFY(record->isHidden());
        QVERIFY(!f->context().hasChanges());
        QVERIFY(f->engine().status().hiddenAccountIDs().contains(f->accountID()));
        settle();
        QVERIFY(!shown->isChecked());
        QCOMPARE(accountSections().size(), 1); // the account stays
    }

    // Goes through the dialog twice: cancelling must leave the account alone, and confirming must
    // remove both the account and its tokens.
    void signOut()
    {
        settings->setMicrosoftClientID(f->server.clientID());
        f->connectAccount();
        makePane();
        QPushButton *signOut = in<QPushButton>(accountSections().first(), "signOut");

        signOut->click();
        // Holds an id only while the dialog asks; either answer empties it again.
        QCOMPARE(pane->accountToSignOut(), f->accountID());
        QVERIFY(pane->signOutDialog());
        QCOMPARE(pane->signOutDialog()->title(), u"Sign out of “Test User”?"_qs);
        pane->signOutDialog()->cancelButton()->click();
        QCOMPARE(pane->accountToSignOut(), std::nullopt);
        settle();
        QVERIFY(f->engine().account(f->accountID()));
        QCOMPARE(accountSections().size(), 1);

        signOut->click();
        DSAlert *dialog = pane->signOutDialog();
        QVERIFY(dialog);
        // Finds the button by its caption, so the order of the buttons does not matter.
        for (QAbstractButton *button : dialog->buttons()) {
            if (button->text() == u"Sign Out")
                button->click();
        }
        QCOMPARE(pane->accountToSignOut(), std::nullopt);
        QVERIFY(!f->engine().account(f->accountID()));
        QVERIFY(!f->hasStoredTokens());
        // The account and its tokens are gone at once, while the pane may drop the section a
        // little later, so this check waits.
        QTRY_COMPARE(accountSections().size(), 0);
        QCOMPARE(addButton()->text(), u"Add Microsoft Account…"_qs);
    }
};

// Creates the application object that widgets need and runs the test slots. The moc file is
// included because classes with Q_OBJECT are defined in a source file here.
QTEST_MAIN(TestAccountsSettingsPane)
#include "tst_accountssettingspane.moc"
