// The design system's alert: which button Return and Escape press, how the
// row orders the buttons, how it reports the answer, and that it stands
// centred over its window and gives the keyboard back when it closes.

#include "../support/AlertFit.h"
#include "../support/RingContrast.h"
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSAppearance.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSSheet.h"

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace kelvo;
using namespace kelvo::test;

Q_DECLARE_METATYPE(QList<kelvo::DSAlert::Role>)

namespace {

QStringList texts(const QList<QPushButton *> &buttons)
{
    QStringList result;
    for (const QPushButton *button : buttons)
        result << button->text();
    return result;
}

// The buttons as the row shows them, leading to trailing.
QStringList rowOrder(const DSAlert &alert)
{
    QList<QPushButton *> buttons = alert.buttons();
    std::sort(buttons.begin(), buttons.end(),
        [](const QPushButton *a, const QPushButton *b) { return a->x() < b->x(); });
    return texts(buttons);
}

// A shown window with a text field that has the keyboard, as while the user
// types in it.
struct TypingWindow
{
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);

    TypingWindow()
    {
        window.setGeometry(60, 50, 640, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }
};

} // namespace

class TestDSAlert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DSFocusRing::install(); }

    void keys_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<DSAlert::Role>>("roles");
        QTest::addColumn<QString>("returnPresses");
        QTest::addColumn<QString>("escapePresses"); // empty: nothing
        QTest::addColumn<QStringList>("row");
        using R = DSAlert::Role;
        QTest::newRow("deletion") << QStringList { "Delete Task", "Cancel" }
                                  << QList<R> { R::destructive, R::cancel } << "Delete Task" << "Cancel"
                                  << QStringList { "Cancel", "Delete Task" };
        QTest::newRow("only OK") << QStringList { "OK" } << QList<R> { R::cancel } << "OK" << "OK"
                                 << QStringList { "OK" };
        QTest::newRow("two answers and Cancel")
            << QStringList { "Move and Update Links", "Move Without Updating", "Cancel" }
            << QList<R> { R::action, R::action, R::cancel } << "Move and Update Links" << "Cancel"
            << QStringList { "Move Without Updating", "Cancel", "Move and Update Links" };
        QTest::newRow("no cancel button") << QStringList { "Download", "Skip" } << QList<R> { R::action, R::action }
                                          << "Download" << "" << QStringList { "Skip", "Download" };
    }

    // Return gives the first answer that is not Cancel (Cancel when it is
    // the only one), Escape gives Cancel and nothing without one; the row
    // ends with Cancel and then the default answer.
    void keys()
    {
        QFETCH(QStringList, titles);
        QFETCH(QList<DSAlert::Role>, roles);
        QFETCH(QString, returnPresses);
        QFETCH(QString, escapePresses);
        QFETCH(QStringList, row);

        QWidget window;
        window.resize(600, 400);
        window.show();
        for (Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
            DSAlert alert(u"Title"_qs, u"Message"_qs, &window);
            for (qsizetype i = 0; i < titles.size(); ++i)
                QCOMPARE(alert.role(alert.addButton(titles[i], roles[i])), roles[i]);
            QCOMPARE(texts(alert.buttons()), titles);
            QSignalSpy clicked(&alert, &DSAlert::buttonClicked);
            QSignalSpy finished(&alert, &QDialog::finished);
            alert.open();
            QVERIFY(QTest::qWaitForWindowExposed(&alert));
            QCOMPARE(rowOrder(alert), row);
            QCOMPARE(alert.defaultButton()->text(), returnPresses);
            QCOMPARE(alert.defaultButton()->isDefault(), true);
            QCOMPARE(alert.cancelButton() ? alert.cancelButton()->text() : QString(), escapePresses);

            QTest::keyClick(&alert, key);
            const QString expected = key == Qt::Key_Return ? returnPresses : escapePresses;
            if (expected.isEmpty()) {
                QVERIFY(alert.isVisible());
                QCOMPARE(clicked.count(), 0);
                continue;
            }
            QVERIFY(!alert.isVisible());
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(alert.clickedButton()->text(), expected);
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.first().first().toInt(),
                alert.role(alert.clickedButton()) == DSAlert::Role::cancel ? QDialog::Rejected : QDialog::Accepted);
        }
    }

    // The answer is told before the alert closes; a question that typing
    // must not answer names its own default.
    void answerComesBeforeClosing()
    {
        QWidget window;
        window.show();
        DSAlert alert(u"Save changes?"_qs, QString(), &window);
        QPushButton *keep = alert.addButton(u"Keep Editing"_qs, DSAlert::Role::cancel);
        QPushButton *save = alert.addButton(u"Save Anyway"_qs, DSAlert::Role::action);
        alert.setDefaultButton(keep);
        bool visibleWhenTold = false;
        connect(&alert, &DSAlert::buttonClicked, this, [&](QPushButton *) { visibleWhenTold = alert.isVisible(); });
        alert.open();
        QCOMPARE(rowOrder(alert), (QStringList { "Save Anyway", "Keep Editing" }));
        QTest::keyClick(&alert, Qt::Key_Return);
        QCOMPARE(alert.clickedButton(), keep);
        QVERIFY(visibleWhenTold);
        QVERIFY(save);
    }

    void keyboardIsOnAButton_data()
    {
        QTest::addColumn<bool>("unasked");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<DSAlert::Role>>("roles");
        QTest::addColumn<QString>("focused"); // where the keyboard is once the user can answer
        using R = DSAlert::Role;
        QTest::newRow("asked, only OK") << false << QStringList { "OK" } << QList<R> { R::cancel } << "OK";
        QTest::newRow("asked, deletion") << false << QStringList { "Delete Task", "Cancel" }
                                         << QList<R> { R::destructive, R::cancel } << "Delete Task";
        QTest::newRow("asked, its own default") << false << QStringList { "Keep Editing", "Save Anyway" }
                                                << QList<R> { R::cancel, R::action } << "Keep Editing";
        QTest::newRow("unasked, with Cancel") << true << QStringList { "Download", "Skip", "Later" }
                                              << QList<R> { R::action, R::action, R::cancel } << "Later";
        QTest::newRow("unasked, a destructive and an action")
            << true << QStringList { "Reload from Disk", "Keep My Version" }
            << QList<R> { R::destructive, R::action } << "Keep My Version";
        QTest::newRow("unasked, only destructive")
            << true << QStringList { "Discard" } << QList<R> { R::destructive } << "Discard";
    }

    // Once the user can answer (an asked alert as it opens, an unasked one
    // once turned to with F6) the keyboard is on a button: the default, or
    // the safe one where there is no default (Cancel, else an answer that
    // destroys nothing). Tab and Backtab go round the buttons and never
    // stop on the alert itself; a typed letter reaches a button.
    void keyboardIsOnAButton()
    {
        QFETCH(bool, unasked);
        QFETCH(QStringList, titles);
        QFETCH(QList<DSAlert::Role>, roles);
        QFETCH(QString, focused);
        TypingWindow typing;
        DSAlert alert(u"Title"_qs, u"Message"_qs, &typing.window);
        alert.setAppearsUnasked(unasked);
        for (qsizetype i = 0; i < titles.size(); ++i)
            alert.addButton(titles[i], roles[i]);
        if (focused == u"Keep Editing")
            alert.setDefaultButton(alert.button(focused));
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        if (unasked)
            QTest::keyClick(typing.window.windowHandle(), Qt::Key_F6);
        QTRY_COMPARE(QGuiApplication::focusWindow(), alert.windowHandle());
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget(), alert.button(focused));

        QSet<QWidget *> visited;
        for (const Qt::Key key : { Qt::Key_Tab, Qt::Key_Backtab }) {
            for (qsizetype step = 0; step <= titles.size(); ++step) {
                QTest::keyClick(QGuiApplication::focusWindow(), key,
                    key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QWidget *now = QApplication::focusWidget();
                QVERIFY2(qobject_cast<QPushButton *>(now) && alert.isAncestorOf(now),
                    now ? now->metaObject()->className() : "nothing");
                visited.insert(now);
            }
        }
        QCOMPARE(visited.size(), titles.size());
        QVERIFY(alert.isVisible());
        QCOMPARE(typing.field->text(), QString());
    }

    void returnAndSpacePressTheFocusedButton_data()
    {
        QTest::addColumn<bool>("unasked");
        QTest::addColumn<int>("key");
        QTest::newRow("asked, Return") << false << int(Qt::Key_Return);
        QTest::newRow("asked, Enter") << false << int(Qt::Key_Enter);
        QTest::newRow("asked, Space") << false << int(Qt::Key_Space);
        QTest::newRow("unasked, Return") << true << int(Qt::Key_Return);
        QTest::newRow("unasked, Space") << true << int(Qt::Key_Space);
    }

    // Return and Space press the button the keyboard is on, the one whose
    // ring shows, whether or not it is the default.
    void returnAndSpacePressTheFocusedButton()
    {
        QFETCH(bool, unasked);
        QFETCH(int, key);
        TypingWindow typing;
        DSAlert alert(u"Delete “Pay rent”?"_qs, QString(), &typing.window);
        alert.setAppearsUnasked(unasked);
        alert.addButton(u"Delete Task"_qs, DSAlert::Role::destructive);
        QPushButton *keep = alert.addButton(u"Keep"_qs, DSAlert::Role::action);
        QPushButton *cancel = alert.addCancelButton();
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        if (unasked)
            QTest::keyClick(typing.window.windowHandle(), Qt::Key_F6);
        QTRY_COMPARE(QGuiApplication::focusWindow(), alert.windowHandle());
        // Round the row from where the keyboard came in to "Keep".
        for (int step = 0; step < 4 && QApplication::focusWidget() != keep; ++step)
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), keep);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key));
        QCOMPARE(alert.clickedButton(), keep);
        QVERIFY(!alert.isVisible());
        QVERIFY(cancel);
    }

    // F6 in the window turns to an unasked alert each time, however often
    // the user went back to the window in between (Alt+Tab), with the
    // keyboard on its safe button; typing in the window goes on between.
    void f6TurnsToTheAlertEveryTime()
    {
        TypingWindow typing;
        QWidget &window = typing.window;
        DSAlert alert(u"File changed on disk"_qs, QString(), &window);
        alert.setAppearsUnasked(true);
        QPushButton *reload = alert.addButton(u"Reload from Disk"_qs, DSAlert::Role::destructive);
        QPushButton *keep = alert.addButton(u"Keep My Version"_qs, DSAlert::Role::action);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        QTRY_COMPARE(QGuiApplication::focusWindow(), window.windowHandle());
        for (int round = 1; round <= 3; ++round) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A);
            QCOMPARE(typing.field->text(), QString(round, u'a'));
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F6);
            QTRY_COMPARE(QGuiApplication::focusWindow(), alert.windowHandle());
            QVERIFY(alert.isTurnedTo());
            QCOMPARE(QApplication::focusWidget(), keep);
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), reload);
            // Alt+Tab: the window the user types in is active again.
            window.activateWindow();
            QTRY_COMPARE(QGuiApplication::focusWindow(), window.windowHandle());
            QTRY_COMPARE(QApplication::focusWidget(), typing.field);
        }
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F6);
        QTRY_COMPARE(QGuiApplication::focusWindow(), alert.windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCOMPARE(alert.clickedButton(), keep);
        QCOMPARE(typing.field->text(), u"aaa"_qs);
    }

    void focusRingContrasts_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("button");
        for (const bool dark : { false, true }) {
            for (const char *accent : { "green", "orange", "pale system" }) {
                for (const char *button : { "OK", "Cancel", "Delete" }) {
                    QTest::addRow("%s, %s, %s", dark ? "dark" : "light", accent, button)
                        << dark << QString::fromLatin1(accent) << QString::fromLatin1(button);
                }
            }
        }
    }

    // The ring of the button the keyboard is on changes what it is drawn
    // over by 3:1 or more, on a filled button (the default, in the accent or
    // the destructive colour) as on a plain one, in light and dark, whatever
    // the accent (the desktop's own included).
    void focusRingContrasts()
    {
        QFETCH(bool, dark);
        QFETCH(QString, accent);
        QFETCH(QString, button);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        QPalette palette = before;
        if (dark) {
            palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
            palette.setColor(QPalette::WindowText, QColor(0xF2, 0xF2, 0xF2));
        }
        // A pale desktop accent, as some themes have.
        palette.setColor(QPalette::Highlight, dark ? QColor(0x3A, 0x2F, 0x6B) : QColor(0xF6, 0xE2, 0x8C));
        QApplication::setPalette(palette);

        QWidget window;
        window.setGeometry(60, 50, 640, 460);
        setDsAccent(&window,
            accent == u"green"        ? DSAccent::green()
                : accent == u"orange" ? DSAccent::orange()
                                      : DSAccent::system());
        // Over a page of the window, as the program's alerts stand.
        auto *page = new QWidget(&window);
        page->setGeometry(200, 60, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DSAlert alert(u"Could not check for updates"_qs, u"The server did not answer."_qs, page);
        if (button == u"Delete")
            alert.addButton(u"Delete"_qs, DSAlert::Role::destructive);
        else
            alert.addButton(u"OK"_qs, DSAlert::Role::action);
        alert.addCancelButton();
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        QPushButton *target = alert.button(button);
        QVERIFY(target);

        const auto picture = [&](Qt::FocusReason reason) {
            // Focus that comes anew, for the reason given.
            target->clearFocus();
            target->setFocus(reason);
            QTest::qWait(30);
            return alert.grab().toImage();
        };
        const QImage without = picture(Qt::MouseFocusReason);
        const QImage with = picture(Qt::TabFocusReason);
        const qreal dpr = with.devicePixelRatio();
        const QRect place((QPointF(target->mapTo(&alert, QPoint())) * dpr).toPoint(),
            (QSizeF(target->size()) * dpr).toSize());
        const RingChange change = ringChange(without, with, place);
        QVERIFY2(change.isSeen(), qPrintable(change.describe()));
        // All round the button: the middle of each side, just outside it.
        const int out = int(std::ceil((DSFocusRing::gap + DSFocusRing::ringWidth / 2) * dpr));
        for (const QPoint &point :
            { QPoint(place.left() - out, place.center().y()), QPoint(place.right() + out, place.center().y()),
                QPoint(place.center().x(), place.top() - out),
                QPoint(place.center().x(), place.bottom() + out) })
            QVERIFY2(contrast(without.pixel(point), with.pixel(point)) >= 3.0,
                qPrintable(QStringLiteral("at %1,%2").arg(point.x()).arg(point.y())));
    }

    // Centred over its window, and the window and the field that had the
    // keyboard have it again afterwards.
    void placementAndFocus()
    {
        TypingWindow typing;
        QWidget &window = typing.window;
        QLineEdit *field = typing.field;

        DSAlert alert(u"Delete “Pay rent”?"_qs, u"This task will be moved to the Trash."_qs, &window);
        alert.addButton(u"Delete Task"_qs, DSAlert::Role::destructive);
        alert.addCancelButton();
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        QCOMPARE(alert.frameGeometry().center(), window.geometry().center());
        QVERIFY(alert.width() >= DSAlert::minimumWidth);
        QTRY_COMPARE(QApplication::activeWindow(), &alert);

        alert.cancelButton()->click();
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    // The window moves its focus while an alert is open (a field that a
    // request had disabled takes the focus back when the request ends with
    // the failure the alert reports): when the alert closes, that field
    // keeps the focus.
    void focusMovedMeanwhileStays()
    {
        TypingWindow typing;
        QWidget &window = typing.window;
        QLineEdit *field = typing.field;
        auto *close = new QPushButton(u"Close"_qs, &window);
        close->move(0, 60);
        close->show();
        close->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), close);

        DSAlert alert(u"AI action failed"_qs, u"Host not found"_qs, &window);
        alert.addButton(u"OK"_qs, DSAlert::Role::cancel);
        alert.open();
        QTRY_COMPARE(QApplication::activeWindow(), &alert);
        field->setFocus();
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QVERIFY(!alert.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // An alert that appears by itself while the user types in a field:
    // nothing blocks the window, no key answers it, and every key it gets
    // goes on into the field; once the user clicked into it, the keyboard is
    // on its safe button, Tab and Space reach its buttons and Escape
    // cancels.
    void unaskedAlertLeavesTheKeysToTheWindow()
    {
        TypingWindow typing;
        QWidget &window = typing.window;
        QLineEdit *field = typing.field;

        for (const QString &answer : { u"Space"_qs, u"Escape"_qs }) {
            field->clear();
            DSAlert alert(u"File changed on disk"_qs, QString(), &window);
            alert.setAppearsUnasked(true);
            QPushButton *reload = alert.addButton(u"Reload"_qs, DSAlert::Role::destructive);
            QPushButton *keep = alert.addButton(u"Keep"_qs, DSAlert::Role::action);
            alert.addCancelButton();
            QSignalSpy clicked(&alert, &DSAlert::buttonClicked);
            alert.open();
            QVERIFY(QTest::qWaitForWindowExposed(&alert));
            QVERIFY(!alert.defaultButton());
            QVERIFY(!reload->isDefault() && !keep->isDefault());
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(!window.windowHandle()->isModal() && !alert.windowHandle()->isModal());

            // Keys on their way to the window reach the field.
            QTest::keyClick(window.windowHandle(), 'a');
            // Keys that reach the alert (the window manager activated it).
            for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Escape, Qt::Key_B })
                QTest::keyClick(alert.windowHandle(), key);
            QCOMPARE(field->text(), u"a b"_qs);
            QCOMPARE(clicked.count(), 0);
            QVERIFY(alert.isVisible());

            QTest::mouseClick(&alert, Qt::LeftButton, {}, QPoint(alert.width() / 2, 30));
            // Turned to by the click: the keyboard is on its safe button.
            QCOMPARE(alert.focusWidget(), alert.cancelButton());
            if (answer == u"Space") {
                QTest::keyClick(alert.windowHandle(), Qt::Key_Tab);
                QTest::keyClick(alert.windowHandle(), Qt::Key_Tab);
                QVERIFY(alert.focusWidget() == reload || alert.focusWidget() == keep
                    || alert.focusWidget() == alert.cancelButton());
                QPushButton *focused = qobject_cast<QPushButton *>(alert.focusWidget());
                QTest::keyClick(alert.windowHandle(), Qt::Key_Space);
                QCOMPARE(clicked.count(), 1);
                QCOMPARE(alert.clickedButton(), focused);
            } else {
                QTest::keyClick(alert.windowHandle(), Qt::Key_Escape);
                QCOMPARE(clicked.count(), 1);
                QCOMPARE(alert.clickedButton(), alert.cancelButton());
            }
            QVERIFY(!alert.isVisible());
            QCOMPARE(field->text(), u"a b"_qs);
            QTRY_COMPARE(QApplication::focusWidget(), field);
        }
    }

    void unaskedAlertAnswersOnceTurnedTo_data()
    {
        QTest::addColumn<bool>("byF6"); // else the window manager activates it

        QTest::newRow("window manager") << false;
        QTest::newRow("F6") << true;
    }

    // An unasked alert that the desktop activates as it opens hands the
    // keyboard back to the window the user types in. Once the user turns to
    // it (F6, which it names, or the window manager activates it later), its
    // keys are its own: none reaches the field behind, Tab and Space answer
    // it.
    void unaskedAlertAnswersOnceTurnedTo()
    {
        QFETCH(bool, byF6);
        TypingWindow typing;
        QWidget &window = typing.window;
        QLineEdit *field = typing.field;

        DSAlert alert(u"File changed on disk"_qs, QString(), &window);
        alert.setAppearsUnasked(true);
        QPushButton *reload = alert.addButton(u"Reload"_qs, DSAlert::Role::destructive);
        alert.addButton(u"Keep"_qs, DSAlert::Role::action);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        QTRY_COMPARE(QGuiApplication::focusWindow(), window.windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_B);
        QCOMPARE(field->text(), u"ab"_qs);
        QVERIFY(!alert.isTurnedTo());

        QVERIFY(alert.findChild<QLabel *>() && alert.message().isEmpty());
        bool hintShown = false;
        for (const QLabel *label : alert.findChildren<QLabel *>())
            hintShown |= label->isVisible() && label->text() == u"Press F6 to answer from the keyboard."_qs;
        QVERIFY(hintShown);
        if (byF6)
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F6);
        else
            alert.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), alert.windowHandle());
        QVERIFY(alert.isTurnedTo());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_C);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        QCOMPARE(alert.focusWidget(), reload);
        QCOMPARE(field->text(), u"ab"_qs);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        QCOMPARE(alert.clickedButton(), reload);
        QVERIFY(!alert.isVisible());
        QTRY_COMPARE(QGuiApplication::focusWindow(), window.windowHandle());
        QCOMPARE(field->text(), u"ab"_qs);
    }

    void closedByTheWindowManager_data()
    {
        QTest::addColumn<bool>("unasked");
        QTest::addColumn<bool>("withCancel");

        QTest::newRow("asked, with Cancel") << false << true;
        QTest::newRow("unasked, with Cancel") << true << true;
        QTest::newRow("unasked, without Cancel") << true << false;
    }

    // The window manager's close is the answer that changes nothing: the
    // cancel button when there is one, else no answer at all.
    void closedByTheWindowManager()
    {
        QFETCH(bool, unasked);
        QFETCH(bool, withCancel);
        QWidget window;
        window.setGeometry(60, 50, 640, 460);
        window.show();
        DSAlert alert(u"Update Available"_qs, QString(), &window);
        alert.setAppearsUnasked(unasked);
        alert.addButton(u"Download"_qs, DSAlert::Role::action);
        QPushButton *later = withCancel ? alert.addButton(u"Later"_qs, DSAlert::Role::cancel) : nullptr;
        QSignalSpy finished(&alert, &QDialog::finished);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        alert.windowHandle()->close();
        QVERIFY(!alert.isVisible());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(alert.clickedButton(), later);
    }

    // Two alerts that come by themselves over one window: the second waits
    // until the first is answered, so neither hides the other; one that is
    // dismissed while it waits never shows.
    void unaskedAlertsComeOneAtATime()
    {
        QWidget window;
        window.setGeometry(60, 50, 640, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto unasked = [&window](const QString &title) {
            auto alert = std::make_unique<DSAlert>(title, QString(), &window);
            alert->setAppearsUnasked(true);
            alert->addButton(u"OK"_qs, DSAlert::Role::cancel);
            return alert;
        };
        auto first = unasked(u"File changed on disk"_qs);
        auto second = unasked(u"Something went wrong"_qs);
        auto third = unasked(u"Update Available"_qs);
        first->open();
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        second->open();
        third->open();
        QVERIFY(!second->isVisible() && second->isWaiting());
        QVERIFY(!third->isVisible() && third->isWaiting());
        third->reject();
        QVERIFY(!third->isWaiting());

        first->cancelButton()->click();
        QTRY_VERIFY(second->isVisible());
        QVERIFY(!second->isWaiting());
        QVERIFY(!third->isVisible());
        second->cancelButton()->click();
        QTest::qWait(20);
        QVERIFY(!third->isVisible());

        // Over another window an alert does not wait.
        QWidget other;
        other.setGeometry(700, 50, 400, 300);
        other.show();
        auto onOther = std::make_unique<DSAlert>(u"Microsoft sign-in failed"_qs, QString(), &other);
        onOther->setAppearsUnasked(true);
        onOther->addButton(u"OK"_qs, DSAlert::Role::cancel);
        first->open();
        onOther->open();
        QVERIFY(first->isVisible() && onOther->isVisible());
    }

    // Every line of the title and the message lies wholly on the card and
    // above the buttons, however many lines the texts wrap to, in light and
    // dark, in the usual and in a wider font; also when the texts come while
    // the alert is open (a new question shown in the place of the one that
    // was there) and the window manager keeps the window at the size it
    // mapped it with, as some do with a resize that comes later.
    void wrappedTextsShowWhole_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("family"); // empty: the application's font
        QTest::addColumn<bool>("whileOpen");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("messageLines"); // at least

        const QString shortTitle = u"Delete “Plan note”?"_qs;
        const QString longTitle = u"Delete “Quarterly planning notes for the garden, the roof and the "
                                  u"neighbours’ hedge”?"_qs;
        const QString one = u"This task will be moved to the Trash."_qs;
        const QString two = u"This note and any tasks mirrored from it will be moved to the Trash."_qs;
        const QString five = u"This note and any tasks mirrored from it will be moved to the Trash. Its "
                             u"drawings and pictures go with it, its linked tasks keep their lists, and "
                             u"nothing is lost until the Trash is emptied, which you may do at any time "
                             u"from the sidebar; until then everything can be put back where it was, "
                             u"with its place in its notebook and its reminders as they were."_qs;
        for (const bool dark : { false, true }) {
            for (const QString &family : { QString(), u"DejaVu Sans Mono"_qs }) {
                for (const bool whileOpen : { false, true }) {
                    const QByteArray row = QByteArray(dark ? "dark" : "light")
                        + (family.isEmpty() ? "" : ", wide font") + (whileOpen ? ", texts while open" : "");
                    QTest::addRow("%s, one line", row.constData())
                        << dark << family << whileOpen << shortTitle << one << 1;
                    QTest::addRow("%s, two lines", row.constData())
                        << dark << family << whileOpen << shortTitle << two << 2;
                    QTest::addRow("%s, five lines", row.constData())
                        << dark << family << whileOpen << shortTitle << five << 5;
                    QTest::addRow("%s, long title", row.constData())
                        << dark << family << whileOpen << longTitle << two << 2;
                    QTest::addRow("%s, long title alone", row.constData())
                        << dark << family << whileOpen << longTitle << QString() << 0;
                }
            }
        }
    }

    void wrappedTextsShowWhole()
    {
        QFETCH(bool, dark);
        QFETCH(QString, family);
        QFETCH(bool, whileOpen);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, messageLines);

        const QPalette before = QApplication::palette();
        const QFont fontBefore = QApplication::font();
        const auto restore = qScopeGuard([&] {
            QApplication::setPalette(before);
            QApplication::setFont(fontBefore);
        });
        if (dark) {
            QPalette palette = before;
            palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
            palette.setColor(QPalette::WindowText, QColor(0xF2, 0xF2, 0xF2));
            QApplication::setPalette(palette);
        }
        if (!family.isEmpty()) {
            QFont font = fontBefore;
            font.setFamilies({ family });
            QApplication::setFont(font);
        }
        QWidget window;
        window.setGeometry(40, 40, 1100, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        MappedAlertSizes mapped;
        DSAlert alert(whileOpen ? QString() : title, whileOpen ? QString() : message, &window);
        alert.addButton(u"Delete Note"_qs, DSAlert::Role::destructive);
        alert.addCancelButton();
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        if (whileOpen) {
            alert.setTitle(title);
            alert.setMessage(message);
        }
        QCoreApplication::processEvents();
        QCOMPARE(DSAppearance::fromPalette(alert.palette()).isDark(), dark);
        if (!family.isEmpty())
            QCOMPARE(QFontInfo(alert.findChild<QLabel *>()->font()).family(), family);
        QVERIFY(mapped.of(&alert).isValid());
        keepMappedSize(&alert, mapped.of(&alert));
        QCoreApplication::processEvents();

        const AlertTexts texts = alertTexts(alert);
        QVERIFY2(texts.faults.isEmpty(), qPrintable(texts.faults.join(u"; "_qs)));
        QVERIFY(texts.titleLines >= 1);
        if (title.size() > 60)
            QVERIFY(texts.titleLines >= 2);
        if (messageLines == 1)
            QCOMPARE(texts.messageLines, 1);
        else
            QVERIFY2(texts.messageLines >= messageLines, qPrintable(QString::number(texts.messageLines)));
    }

    // Under an open alert the window goes on changing (typing goes on
    // behind one that came by itself): the margin round the card shows no
    // picture of it, which would go stale. The alert's window is the card's
    // rounded shape alone; what is around it is the window below, live.
    void marginShowsTheWindowAsItIsNow()
    {
        QWidget window;
        window.setGeometry(60, 50, 640, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DSAlert alert(u"File changed on disk"_qs, QString(), &window);
        alert.setAppearsUnasked(true);
        alert.addButton(u"OK"_qs, DSAlert::Role::cancel);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));

        const QRegion shown = alert.mask();
        const QRect card = alert.surfaceRect();
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.contains(card.center()));
        QVERIFY(shown.contains(QPoint(card.left() + 1, card.center().y())));
        // Neither the margin nor the card's rounded-off corners.
        QVERIFY(!shown.contains(QPoint(1, 1)));
        QVERIFY(!shown.contains(QPoint(card.left() - 2, card.center().y())));
        QVERIFY(!shown.contains(card.topLeft()));
        QVERIFY(!shown.contains(card.bottomRight()));
        // It follows the card when the alert grows.
        alert.setMessage(u"This file was modified outside Kelvo while you had unsaved edits. "
                         u"Another line of text makes the card taller."_qs);
        QTRY_VERIFY(alert.mask().contains(QPoint(card.center().x(), alert.surfaceRect().bottom() - 2)));
        QVERIFY(alert.surfaceRect().height() > card.height());
    }

    // A sheet is as large as its content and follows it.
    void sheetFollowsItsContent()
    {
        QWidget window;
        window.setGeometry(40, 40, 640, 500);
        window.show();
        auto *content = new QWidget;
        content->setFixedSize(400, 200);
        DSSheet sheet(content, &window);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.surfaceRect().size(), QSize(400, 200));
        QCOMPARE(sheet.frameGeometry().center(), window.geometry().center());
        content->setFixedSize(400, 300);
        QTRY_COMPARE(sheet.surfaceRect().size(), QSize(400, 300));
        QTRY_COMPARE(sheet.frameGeometry().center(), window.geometry().center());
    }
};

QTEST_MAIN(TestDSAlert)
#include "tst_dsalert.moc"
