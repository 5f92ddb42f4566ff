/*
 * Exercises the path from a key press to the stored quick-capture shortcut and on to the widgets
 * that show it. A table first checks the static classification of presses without any widget. The
 * later tests drive a live recorder by clicks and key events and read the result back from the
 * settings, the pane's label and the shortcuts sheet. The settings come from a fixture that is
 * rebuilt around each test, so a test starts from the default Ctrl+Shift+N. Widgets are locals of
 * the test function and are gone before cleanup() drops the settings they refer to.
 */
#include "SettingsFixture.h"

#include "KelvoViews/Settings/GeneralSettingsPane.h"
#include "KelvoViews/Settings/KeyboardShortcutsSheet.h"
#include "KelvoViews/Settings/ShortcutRecorderButton.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>

using namespace kelvo;
using namespace kelvo::test;

using Outcome = ShortcutRecorderButton::Outcome;
// QTest's data columns pass values through the meta-type system, and this makes the flags type
// known to it for addColumn and QFETCH below.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {
// Typed qint64 because QCOMPARE wants the same type on both sides and the stored modifiers are
// 64-bit. The value is 0x04000000 | 0x02000000 = 0x06000000.
constexpr qint64 ctrlShift = (Qt::ControlModifier | Qt::ShiftModifier).toInt();
} // namespace

class TestShortcutRecorder : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    // Dereferences the fixture, so it may be called only between init() and cleanup().
    AppSettings &settings() const { return *m_fixture->settings; }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void interpretKeyPress_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<qint64>("storedModifiers");

        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
        // The key is stored in lower case even though Shift is held; Shift is recorded in the
        // modifiers alone.
        QTest::newRow("Ctrl+Shift+K") << int(Qt::Key_K) << (ctrl | shift) << Outcome::accepted << "k" << ctrlShift;
        QTest::newRow("Ctrl+Alt+Meta+7") << int(Qt::Key_7) << (ctrl | Qt::AltModifier | Qt::MetaModifier)
                                         << Outcome::accepted << "7"
                                         << qint64((Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier).toInt());
        // Differs from the next row only by Shift: the same key is refused with Ctrl alone and
        // accepted with Ctrl+Shift.
        QTest::newRow("Ctrl+N refused") << int(Qt::Key_N) << ctrl << Outcome::refused << "" << qint64(0);
        QTest::newRow("Ctrl+Shift+N accepted") << int(Qt::Key_N) << (ctrl | shift) << Outcome::accepted << "n"
                                               << ctrlShift;
        QTest::newRow("letter alone") << int(Qt::Key_K) << Qt::KeyboardModifiers() << Outcome::refused << ""
                                      << qint64(0);
        // Two modifiers are not enough when neither is Ctrl. The accepted rows in this table all
        // hold it.
        QTest::newRow("Shift+Alt+letter") << int(Qt::Key_K) << (shift | Qt::AltModifier) << Outcome::refused << ""
                                          << qint64(0);
        // From here to "Ctrl alone" the key is neither a letter nor a digit. Such a press is
        // ignored rather than refused, even with Ctrl held.
        QTest::newRow("Ctrl+comma") << int(Qt::Key_Comma) << ctrl << Outcome::ignored << "" << qint64(0);
        // On a US layout Shift+1 arrives as Key_Exclam, not Key_1, so it counts as punctuation and
        // not as the digit.
        QTest::newRow("Ctrl+Shift+exclam") << int(Qt::Key_Exclam) << (ctrl | shift) << Outcome::ignored << ""
                                           << qint64(0);
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << Outcome::ignored << "" << qint64(0);
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << ctrl << Outcome::ignored << "" << qint64(0);
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << Outcome::ignored << "" << qint64(0);
        QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << ctrl << Outcome::ignored << "" << qint64(0);
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << ctrl << Outcome::ignored << "" << qint64(0);
        // Escape ends recording with or without Ctrl, so it can't itself become part of a
        // shortcut.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << Outcome::ended << ""
                                << qint64(0);
        QTest::newRow("Ctrl+Escape") << int(Qt::Key_Escape) << ctrl << Outcome::ended << "" << qint64(0);
        // Ctrl+4 typed on the keypad must be stored as the same value as Ctrl+4 from the main row,
        // so the extra flag is masked out and just Ctrl remains.
        QTest::newRow("keypad flag dropped") << int(Qt::Key_4) << (ctrl | Qt::KeypadModifier) << Outcome::accepted
                                             << "4" << qint64(ctrl.toInt());
        QTest::newRow("group switch dropped") << int(Qt::Key_J) << (ctrl | Qt::GroupSwitchModifier)
                                              << Outcome::accepted << "j" << qint64(ctrl.toInt());
        // Qt reports a letter key by its upper-case code point: 0x0416 is Ж, and the stored text
        // is its lower-case form ж, U+0436.
        QTest::newRow("non-Latin letter") << int(0x0416) << ctrl << Outcome::accepted << QStringLiteral("ж")
                                          << qint64(ctrl.toInt());
    }

    void interpretKeyPress()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Outcome, outcome);
        QFETCH(QString, storedKey);
        QFETCH(qint64, storedModifiers);
        const ShortcutRecorderButton::KeyPress press = ShortcutRecorderButton::interpretKeyPress(key, modifiers);
        QCOMPARE(press.outcome, outcome);
        // For the other outcomes the key and modifiers are not compared; the empty string and 0 in
        // those rows just fill the columns.
        if (outcome == Outcome::accepted) {
            QCOMPARE(press.key, storedKey);
            QCOMPARE(press.modifiers, storedModifiers);
        }
    }

    void recordingTakesTheKeysAwayFromShortcuts()
    {
        QWidget window;
        auto *recorder = new ShortcutRecorderButton(settings(), &window);
        int fired = 0;
        // A QShortcut by default fires only while its window is active, which is why the test
        // waits for activation before it sends any key.
        auto *newTask = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), &window);
        connect(newTask, &QShortcut::activated, this, [&fired] { ++fired; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Idle: the button lets the keys through, so shortcuts work.
        QVERIFY(recorder->isDefaultShortcut());
        QVERIFY(recorder->resetButton()->isHidden());
        QCOMPARE(recorder->changeButton()->text(), QStringLiteral("Change"));
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(fired, 1);

        recorder->changeButton()->click();
        QVERIFY(recorder->isRecording());
        QCOMPARE(recorder->changeButton()->text(), QStringLiteral("Press shortcut…"));
        QVERIFY(recorder->changeButton()->hasFocus());
        // Refused and ignored presses neither fire the shortcut nor end recording.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        // Ctrl+N is the refused case and Ctrl+Left the ignored one. Both go to the focused widget,
        // as real typing would, so the count stays at 1 only if the recorder takes them before the
        // shortcut does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(fired, 1);
        QVERIFY(recorder->isRecording());
        // Still the default key: neither press wrote anything.
        QCOMPARE(settings().quickCaptureKey(), QStringLiteral("n"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!recorder->isRecording());
        QVERIFY(recorder->changeButton()->hasFocus());
        QCOMPARE(settings().quickCaptureKey(), QStringLiteral("k"));
        QCOMPARE(settings().quickCaptureModifiers(), ctrlShift);
        // Reads the defaults store directly, past AppSettings, to show that the key was written
        // there and not just held in memory.
        QCOMPARE(m_fixture->defaults->textValue(QStringLiteral("settings.quickCapture.key")),
            std::optional<QString>(QStringLiteral("k")));
        QVERIFY(recorder->resetButton()->isVisible());

        // Ctrl+Shift+N is the default again: Reset goes.
        recorder->changeButton()->click();
        // Recording the default by hand must count the same as pressing Reset, because the default
        // is recognised by its value and not by how it was set.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(recorder->isDefaultShortcut());
        QVERIFY(recorder->resetButton()->isHidden());
    }

    void escapeAndTheButtonEndRecordingWithNothingStored()
    {
        ShortcutRecorderButton recorder(settings());
        recorder.show();
        QVERIFY(QTest::qWaitForWindowActive(&recorder));
        recorder.toggleRecording();
        QTest::keyClick(recorder.changeButton(), Qt::Key_Escape);
        QVERIFY(!recorder.isRecording());
        recorder.toggleRecording();
        // While recording, the same button stops it. This second round covers the click, the first
        // one Escape.
        recorder.changeButton()->click();
        QVERIFY(!recorder.isRecording());
        QCOMPARE(settings().quickCaptureKey(), QStringLiteral("n"));
        QCOMPARE(settings().quickCaptureModifiers(), ctrlShift);
    }

    void resetWritesBothAndKeepsRecording()
    {
        // Written before the recorder exists, so the recorder has to work out its initial Reset
        // button from what is already stored.
        settings().setQuickCaptureKey(QStringLiteral("N"));
        ShortcutRecorderButton recorder(settings());
        // An upper-case N is not the default.
        QVERIFY(!recorder.isDefaultShortcut());
        QVERIFY(!recorder.resetButton()->isHidden());
        recorder.toggleRecording();
        // Created after the "N" above was written, so it counts only what Reset writes: one
        // change, from "N" to "n".
        QSignalSpy keyWritten(&settings(), &AppSettings::quickCaptureKeyChanged);
        recorder.resetButton()->click();
        QCOMPARE(settings().quickCaptureKey(), QStringLiteral("n"));
        QCOMPARE(settings().quickCaptureModifiers(), ctrlShift);
        QCOMPARE(keyWritten.count(), 1);
        // Reset leaves the recording state alone; the user can still press a new shortcut
        // afterwards.
        QVERIFY(recorder.isRecording());
        QVERIFY(recorder.resetButton()->isHidden());
    }

    void quickCaptureDisplayFollowsTheRecorder()
    {
        GeneralSettingsPane pane(m_fixture->environment());
        QCOMPARE(pane.shortcutText()->text(), QStringLiteral("Ctrl+Shift+N"));
        pane.show();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        pane.recorder()->toggleRecording();
        QTest::keyClick(pane.recorder()->changeButton(), Qt::Key_7,
            Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Compared with the settings' own text rather than a literal, so the check is that the
        // label repeats it, whatever order or names the modifiers get there.
        QCOMPARE(pane.shortcutText()->text(), settings().quickCaptureDisplay());
        QCOMPARE(settings().quickCaptureKey(), QStringLiteral("7"));
    }

    void shortcutsSheet()
    {
        const QList<KeyboardShortcutsSheet::Row> rows = KeyboardShortcutsSheet::rows(settings());
        QCOMPARE(rows.size(), 19);
        QStringList sections;
        for (const KeyboardShortcutsSheet::Row &row : rows) {
            // Keeps a section the first time it appears, so the list gives the sections in display
            // order without repeats.
            if (!sections.contains(row.section))
                sections.append(row.section);
        }
        QCOMPARE(sections, (QStringList { "Create", "Navigate", "Editor" }));
        // The rows are checked by position; a row inserted above one of these shifts the indexes
        // as well as the total of 19.
        QCOMPARE(rows[0].keys, QStringLiteral("Ctrl+N"));
        QCOMPARE(rows[1].label, QStringLiteral("Quick capture to Inbox"));
        QCOMPARE(rows[1].keys, QStringLiteral("Ctrl+Shift+N"));
        QCOMPARE(rows[7].keys, QStringLiteral("Ctrl+,"));

        GeneralSettingsPane pane(m_fixture->environment());
        pane.show();
        pane.shortcutsButton()->click();
        KeyboardShortcutsSheet *sheet = pane.shortcutsSheet();
        QVERIFY(sheet && sheet->isVisible());
        // The quick-capture row follows the setting while the sheet is open.
        QCOMPARE(sheet->quickCaptureKeys()->text(), QStringLiteral("Ctrl+Shift+N"));
        // Modifiers and key are two separate writes. The sheet must follow both, and ends up
        // showing the pair.
        settings().setQuickCaptureModifiers((Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier
                                                | Qt::MetaModifier)
                                                .toInt());
        settings().setQuickCaptureKey(QStringLiteral("k"));
        QCOMPARE(sheet->quickCaptureKeys()->text(), settings().quickCaptureDisplay());
        // The key is stored as "k" but displayed in upper case.
        QVERIFY(sheet->quickCaptureKeys()->text().endsWith(QStringLiteral("+K")));
        // Return closes it, as "Done" does.
        QTest::keyClick(sheet, Qt::Key_Return);
        // The pane's pointer to the sheet becomes null once the sheet has gone, which may take a
        // turn of the event loop, hence the retry.
        QTRY_VERIFY(!pane.shortcutsSheet());
    }
};

// The class with Q_OBJECT lives in this source file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestShortcutRecorder)
#include "tst_shortcutrecorder.moc"
