/*
 * Drives the settings window and its panes as a user would and checks both directions of the link
 * between controls and data. A click or pick in a pane has to reach AppSettings and the stored
 * defaults, and a change made through the settings, the linked folders or the model context has to
 * show in a pane that is already open. QtTest makes a new SettingsFixture before a test runs and
 * drops it afterwards, so tests share no stored state. A slot ending in _data fills the table for
 * the slot of the same name, which then runs once per row. Checks that follow directly on an
 * action expect an immediate effect, while the QTRY macros mark effects that may need the event
 * loop.
 */
#include "SettingsFixture.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSidebarTint.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "KelvoState/Settings/BackgroundReset.h"
#include "KelvoState/Settings/NotificationSettingsCommand.h"
#include "KelvoViews/Settings/AppearanceSettingsPane.h"
#include "KelvoViews/Settings/GeneralSettingsPane.h"
#include "KelvoViews/Settings/LinkedFolderSettingsRow.h"
#include "KelvoViews/Settings/NotesSettingsPane.h"
#include "KelvoViews/Settings/SegmentedControl.h"
#include "KelvoViews/Settings/SettingsView.h"
#include "KelvoViews/Settings/TasksSettingsPane.h"
#include "KelvoViews/Shell/AppTheme.h"
#include "KelvoViews/ViewKit/ElidedLabel.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSSurface.h"
#include "PersistenceKit/AppVersion.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/ViewBackground.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <cmath>

using namespace kelvo;
using namespace kelvo::test;

using Pane = SettingsView::Pane;

namespace {

// WCAG contrast of two sRGB colours.
double contrast(QRgb a, QRgb b)
{
    // Undoes the sRGB transfer curve per channel and weights the results by how bright the eye
    // sees red, green and blue. The weights add up to 1, so white gives 1 and black gives 0. Alpha
    // is not read, so a translucent colour has to be blended with its background before it comes
    // here.
    const auto luminance = [](QRgb pixel) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            // Dark values lie on the straight part of the sRGB curve: 10 gives 0.0392 and is
            // divided by 12.92, while 11 gives 0.0431 and already takes the power branch.
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant. The result
    // runs from 1 for equal colours to 21 for white on black, (1 + 0.05) / (0 + 0.05); the 0.05
    // also keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Keeps the picker's own order, so comparing the result with a list checks the order of the
// options as well as their names.
QStringList itemTexts(const QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

// Picks the item with this text as a user does (activated, not only the
// current index).
void pick(QComboBox *picker, const QString &text)
{
    // The whole text has to match, including its case; findText gives -1 otherwise. The check
    // below returns from this helper alone, so after a failure the calling test is marked as
    // failed but runs on.
    const int index = picker->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    picker->setCurrentIndex(index);
    // setCurrentIndex sends currentIndexChanged but not activated, which Qt keeps for a choice
    // made by the user. Sending it by hand reaches panes that listen to either signal.
    Q_EMIT picker->activated(index);
}

} // namespace

class TestSettingsPanes : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    // Valid between init and cleanup, since it goes through the fixture pointer.
    AppSettings &settings() const { return *m_fixture->settings; }
    ModelContext &context() const { return m_fixture->context(); }

private Q_SLOTS:
    // Runs once before the first fixture exists. Test mode points the writable locations of
    // QStandardPaths at separate test folders, so code that asks it for a path stays away from the
    // real user's files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Called before every test function and again for every data row, so a row never sees what the
    // row before it stored.
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    // The windows and panes are locals of the test functions and are gone by now, so they do not
    // outlive the settings and the environment they were given.
    void cleanup() { m_fixture.reset(); }

    // ---- The window -------------------------------------------------------

    void paneRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Pane>("pane");
        QTest::addColumn<QString>("title");
        QTest::newRow("general") << "general" << true << Pane::general << "General";
        QTest::newRow("appearance") << "appearance" << true << Pane::appearance << "Appearance";
        QTest::newRow("tasks") << "tasks" << true << Pane::tasks << "Tasks";
        QTest::newRow("notes") << "notes" << true << Pane::notes << "Notes";
        QTest::newRow("intelligence") << "intelligence" << true << Pane::intelligence << "Intelligence";
        QTest::newRow("accounts") << "accounts" << true << Pane::accounts << "Accounts";
        QTest::newRow("feedback") << "feedback" << true << Pane::feedback << "Feedback";
        // The last three rows expect no pane. A raw value has to match exactly, so a capital
        // letter is enough to reject it. Their pane and title are fillers: the test returns once
        // it has seen that nothing was parsed.
        QTest::newRow("capitalised") << "Intelligence" << false << Pane::general << "";
        QTest::newRow("empty") << "" << false << Pane::general << "";
        QTest::newRow("other") << "other" << false << Pane::general << "";
    }

    void paneRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, valid);
        QFETCH(Pane, pane);
        QFETCH(QString, title);
        const std::optional<Pane> parsed = SettingsView::pane(raw);
        QCOMPARE(parsed.has_value(), valid);
        if (!valid)
            return;
        // Checks the way there and back: the string gives the pane, and the pane gives the same
        // string again. A pane whose two directions disagree would be stored under one word and
        // not found again under it.
        QCOMPARE(*parsed, pane);
        QCOMPARE(SettingsView::rawValue(pane), raw);
        QCOMPARE(SettingsView::title(pane), title);
        QVERIFY(!SettingsView::icon(pane).isEmpty());
    }

    void windowSwitchesPanes()
    {
        SettingsView view(m_fixture->environment());
        QCOMPARE(view.size(), QSize(660, 560));
        QCOMPARE(view.currentPane(), Pane::general);
        QCOMPARE(view.heading(), QStringLiteral("General"));
        QVERIFY(qobject_cast<GeneralSettingsPane *>(view.paneView()));

        // These pointers are used until the end of the test, so the sidebar rows have to survive a
        // change of pane. The label check below fixes what the indexes mean, such as 0 for General
        // and 1 for Appearance.
        const QList<SidebarItemRowView *> rows = view.findChildren<SidebarItemRowView *>();
        QCOMPARE(rows.size(), 7);
        QStringList labels;
        for (const SidebarItemRowView *row : rows)
            labels.append(row->row().label);
        QCOMPARE(labels,
            (QStringList { "General", "Appearance", "Tasks", "Notes", "Intelligence", "Accounts", "Feedback" }));
        QVERIFY(rows[0]->row().isSelected);

        // Clicking the row on show changes nothing: the same pane lives on.
        QPointer<QWidget> general = view.paneView();
        // Made after the window, so it counts the changes the test causes and not the choice of
        // the first pane.
        QSignalSpy changed(&view, &SettingsView::currentPaneChanged);
        rows[0]->click();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(view.paneView(), general.data());

        // Another pane replaces it; the old one is gone with its state.
        rows[1]->click();
        QCOMPARE(view.currentPane(), Pane::appearance);
        QCOMPARE(view.heading(), QStringLiteral("Appearance"));
        // The QPointer turns null when the widget is destroyed. The test runs no event loop
        // between the click and this check, so the old pane has to be deleted during the switch; a
        // deleteLater would still be pending here.
        QVERIFY(!general);
        QVERIFY(qobject_cast<AppearanceSettingsPane *>(view.paneView()));
        QVERIFY(rows[1]->row().isSelected);
        QVERIFY(!rows[0]->row().isSelected);
        for (Pane pane : { Pane::tasks, Pane::notes, Pane::intelligence, Pane::accounts, Pane::feedback }) {
            view.setCurrentPane(pane);
            QVERIFY(view.paneView());
            QCOMPARE(view.heading(), SettingsView::title(pane));
            // A pane that needs more than paneWidth() could not be laid out in the space the
            // window gives it without being cut off or scrolled sideways.
            QVERIFY(view.paneView()->minimumSizeHint().width() <= SettingsView::paneWidth());
        }
        // One change from the click on Appearance and five from the loop. The click on General,
        // which was already open, adds none.
        QCOMPARE(changed.count(), 6);

        // A new window opens on General again.
        SettingsView second(m_fixture->environment());
        QCOMPARE(second.currentPane(), Pane::general);
    }

    // The pane list by keys alone: Return and Space on a row open its pane.
    void keysOpenPanes()
    {
        SettingsView view(m_fixture->environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<SidebarItemRowView *> rows = view.findChildren<SidebarItemRowView *>();
        // Return is the main key and Enter the one on the keypad, which Qt reports as different
        // keys. The steps lead from General to Appearance, Notes and Accounts, so each one has to
        // change the pane and a key without effect fails at once.
        const struct {
            int row;
            Qt::Key key;
            Pane pane;
        } cases[] = { { 1, Qt::Key_Return, Pane::appearance }, { 3, Qt::Key_Enter, Pane::notes },
            { 5, Qt::Key_Space, Pane::accounts } };
        for (const auto &step : cases) {
            rows[step.row]->setFocus(Qt::TabFocusReason);
            QTest::keyClick(rows[step.row], step.key);
            QCOMPARE(view.currentPane(), step.pane);
        }
    }

    // ---- General ----------------------------------------------------------

    void generalPaneWritesAndFollows()
    {
        GeneralSettingsPane pane(m_fixture->environment());
        QVERIFY(pane.restoreToggle()->isChecked());
        QCOMPARE(itemTexts(pane.fallbackPicker()), (QStringList { "My Day", "Tasks" }));
        QCOMPARE(pane.fallbackPicker()->currentText(), QStringLiteral("My Day"));
        QCOMPARE(pane.findChild<QLabel *>(QStringLiteral("version"))->text(), appVersion());

        pane.restoreToggle()->click();
        QCOMPARE(settings().restoresLastContext(), false);
        QCOMPARE(m_fixture->defaults->boolValue(QStringLiteral("settings.restoresLastContext")), false);
        pick(pane.fallbackPicker(), QStringLiteral("Tasks"));
        // The stored word is not the shown text: "Tasks" is kept as "inbox" and "My Day" as
        // "today". A new label for an option has to leave these words alone, or values stored
        // earlier would no longer be understood.
        QCOMPARE(m_fixture->defaults->textValue(QStringLiteral("settings.fallbackScreen")), u"inbox"_qs);
        // My Day is also the default, so this checks that going back to the default is written out
        // as a value of its own.
        pick(pane.fallbackPicker(), QStringLiteral("My Day"));
        QCOMPARE(m_fixture->defaults->textValue(QStringLiteral("settings.fallbackScreen")), u"today"_qs);

        // Changes made elsewhere show at once.
        settings().setRestoresLastContext(true);
        settings().setFallbackScreen(FallbackScreen::inbox);
        QVERIFY(pane.restoreToggle()->isChecked());
        QCOMPARE(pane.fallbackPicker()->currentText(), QStringLiteral("Tasks"));
        // The setting holds the bare key in lower case; the pane adds the modifiers and shows the
        // letter as a capital.
        settings().setQuickCaptureKey(QStringLiteral("j"));
        QCOMPARE(pane.shortcutText()->text(), QStringLiteral("Ctrl+Shift+J"));

        // "Export…" asks the workspace for the destination folder.
        QVERIFY(!m_fixture->workspace->isFilePickerPresented());
        pane.exportButton()->click();
        QVERIFY(m_fixture->workspace->isFilePickerPresented());
        // inode/directory is the MIME type of a folder, so the request accepts a folder and no
        // ordinary file.
        QCOMPARE(m_fixture->workspace->filePickerRequest()->contentTypes,
            QStringList { QStringLiteral("inode/directory") });
    }

    void checkForUpdatesIsDisabledWhileChecking()
    {
        GeneralSettingsPane pane(m_fixture->environment());
        QPushButton *button = pane.checkForUpdatesButton();
        QVERIFY(button->isEnabled());
        button->click();
        QVERIFY(m_fixture->updateChecker->isChecking());
        QVERIFY(!button->isEnabled());
        // The check stays pending until the transport is opened, which gives the test time to see
        // the disabled button. The end of the check may come through the event loop, so the next
        // line keeps processing events until the button is back or the time runs out.
        m_fixture->transport.open();
        QTRY_VERIFY(button->isEnabled());
        // The outcome goes to the update alerts, not the pane.
        QCOMPARE(m_fixture->updateChecker->manualCheckStatus(),
            std::optional(UpdateChecker::ManualCheckStatus::failed));
    }

    // ---- Appearance -------------------------------------------------------

    // The sidebar section's footer names the control the row really has.
    void appearanceFooterNamesTheCheckbox()
    {
        AppearanceSettingsPane pane(m_fixture->environment());
        // The footer is found by a word from its text. If no label contains that word, the string
        // stays empty and the first check below fails, so a reworded footer cannot pass unnoticed.
        QString footer;
        for (const QLabel *label : pane.findChildren<QLabel *>()) {
            if (label->text().contains(u"monochrome"_qs))
                footer = label->text();
        }
        QVERIFY2(footer.contains(u"checkbox"_qs), qPrintable(footer));
        QVERIFY2(!footer.contains(u"switch"_qs), qPrintable(footer));
    }

    void appearancePaneWritesAndFollows()
    {
        AppearanceSettingsPane pane(m_fixture->environment());
        QCOMPARE(pane.themePicker()->titles(), (QStringList { "System", "Light", "Dark" }));
        QCOMPARE(pane.themePicker()->currentIndex(), 0);
        QStringList accents;
        // The expected names come from the design system's own list, so a new accent needs no
        // change here, but the picker has to offer the accents in the same order. The tints below
        // are handled the same way.
        for (const DSAccent &accent : DSAccent::all())
            accents.append(accent.name());
        QCOMPARE(itemTexts(pane.accentPicker()), accents);
        // The item's data holds the id that is stored, while its text is the name shown to the
        // user. The two are compared separately because the settings know the id alone.
        QCOMPARE(pane.accentPicker()->currentData().toString(), QStringLiteral("green"));
        QStringList tints;
        for (const DSSidebarTint &tint : DSSidebarTint::all())
            tints.append(tint.name());
        QCOMPARE(itemTexts(pane.tagsTintPicker()), tints);
        QCOMPARE(pane.listsTintPicker()->currentData().toString(), QStringLiteral("mint"));
        QCOMPARE(pane.notesTintPicker()->currentData().toString(), QStringLiteral("sand"));
        QCOMPARE(pane.tagsTintPicker()->currentData().toString(), QStringLiteral("lavender"));

        // The pane has to be shown first so that its layout gives the theme picker the size from
        // which the click position is worked out.
        pane.show();
        // With three segments of equal width, 5/6 of the width is the middle of the third one. In
        // a control 300 px wide that is x = 250, inside Dark, which spans 200 to 300.
        QTest::mouseClick(pane.themePicker(), Qt::LeftButton, {},
            QPoint(pane.themePicker()->width() * 5 / 6, pane.themePicker()->height() / 2));
        QCOMPARE(settings().theme(), ThemePreference::dark);
        QCOMPARE(m_fixture->defaults->textValue(QStringLiteral("settings.theme")), u"dark"_qs);
        pick(pane.accentPicker(), DSAccent::purple().name());
        QCOMPARE(settings().accentID(), QStringLiteral("purple"));
        pick(pane.notesTintPicker(), DSSidebarTint::coral().name());
        QCOMPARE(settings().sidebarNotesTintID(), QStringLiteral("coral"));
        // The three tints are separate settings, so choosing one for the notes must leave the
        // lists' tint as it was.
        QCOMPARE(settings().sidebarListsTintID(), QStringLiteral("mint"));

        // Not coloured: the tint pickers are off and keep their values.
        pane.coloredToggle()->click();
        QCOMPARE(settings().sidebarColored(), false);
        QVERIFY(!pane.listsTintPicker()->isEnabled());
        QVERIFY(!pane.notesTintPicker()->isEnabled());
        QVERIFY(!pane.tagsTintPicker()->isEnabled());
        QCOMPARE(settings().sidebarNotesTintID(), QStringLiteral("coral"));
        settings().setSidebarColored(true);
        QVERIFY(pane.notesTintPicker()->isEnabled());
        QVERIFY(pane.coloredToggle()->isChecked());

        // Outside changes, and an id that names no option.
        settings().setTheme(ThemePreference::light);
        QCOMPARE(pane.themePicker()->currentIndex(), 1);
        settings().setAccentID(QStringLiteral("teal"));
        // -1 is Qt's index for no selection. Falling back to some accent would show a choice that
        // differs from the stored id.
        QCOMPARE(pane.accentPicker()->currentIndex(), -1);
        settings().setSidebarTagsTintID(QStringLiteral("sky"));
        QCOMPARE(pane.tagsTintPicker()->currentData().toString(), QStringLiteral("sky"));
    }

    // Every text of every pane is small: it keeps 4.5:1 against the page and
    // against the grouped sections' cards, in the light and the dark theme
    // (a disabled control's text excepted).
    void smallTextIsLegible_data()
    {
        QTest::addColumn<ThemePreference>("theme");
        QTest::newRow("light") << ThemePreference::light;
        QTest::newRow("dark") << ThemePreference::dark;
    }

    void smallTextIsLegible()
    {
        QFETCH(ThemePreference, theme);
        // Set before AppTheme and the window are made, so both start out in the theme under test.
        settings().setTheme(theme);
        AppTheme appTheme(settings());
        // Linking a folder gives the Notes pane a folder row, whose texts are then measured with
        // the others. Without it the pane would show the text for an empty list instead.
        QTemporaryDir folder;
        m_fixture->linkedFolders->loadFolders();
        m_fixture->linkedFolders->linkFolder(QUrl::fromLocalFile(folder.path()));
        SettingsView view(m_fixture->environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const DSAppearance appearance = dsAppearance(&view);
        // Confirms that the theme has really reached the window. Otherwise both data rows could
        // measure the same colours and one theme would go untested.
        QCOMPARE(appearance.isDark(), theme == ThemePreference::dark);
        const QColor page = DSColor::contentBackground().resolve(appearance);
        // The card colour may be translucent, and contrast() ignores alpha, so it is first blended
        // over the page to get the colour that ends up on screen.
        const QColor card = dsOver(DSColor::cardBackground().resolve(appearance), page);
        for (const Pane pane : SettingsView::allPanes) {
            view.setCurrentPane(pane);
            // Lets the new pane finish its pending layout and style work before visibility and
            // colours are read.
            QCoreApplication::processEvents();
            for (const QLabel *label : view.findChildren<QLabel *>()) {
                // Asks whether the label would show inside this window, which leaves out labels a
                // pane has hidden for its current state. Empty labels have nothing to read.
                if (!label->isVisibleTo(&view) || label->text().isEmpty() || !label->isEnabled())
                    continue;
                // A label can draw its text in a role other than WindowText, so the role is taken
                // from the label itself.
                const QColor text = label->palette().color(label->foregroundRole());
                // The test does not work out which of the two surfaces a label stands on. It takes
                // the lower contrast, so the text has to be readable on both.
                const double worst = std::min(contrast(text.rgb(), page.rgb()), contrast(text.rgb(), card.rgb()));
                QVERIFY2(worst >= 4.5,
                    qPrintable(u"%1: “%2” in %3: %4:1"_qs.arg(SettingsView::title(pane), label->text().left(40),
                        text.name(), QString::number(worst, 'f', 2))));
            }
        }
    }

    // Every accent's dot stays visible on the open list's highlighted row,
    // which is drawn in the chosen accent, in the light and the dark form.
    void accentDotsShowOnTheHighlight()
    {
        AppearanceSettingsPane pane(m_fixture->environment());
        pane.show();
        for (const bool dark : { false, true }) {
            // The pane gets its light or dark form from a palette set here, without touching the
            // theme setting. Black behind white text has to be recognised as dark, which the
            // comparison with isDark() confirms before anything is drawn.
            QPalette palette = pane.palette();
            palette.setColor(QPalette::Window, dark ? Qt::black : Qt::white);
            palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
            pane.setPalette(palette);
            const DSAppearance appearance = dsAppearance(&pane);
            QCOMPARE(appearance.isDark(), dark);
            const QColor highlight = dsAccent(&pane).color().resolve(appearance);
            QComboBox *picker = pane.accentPicker();
            for (int i = 0; i < picker->count(); ++i) {
                // Selected is the mode in which item views usually paint the icon of a highlighted
                // row. If an icon brings no pixmap for a mode, the style derives one and may tint
                // it, so both modes are drawn and measured.
                for (const QIcon::Mode mode : { QIcon::Active, QIcon::Selected }) {
                    // Stands in for a piece of the highlighted row: filled with the highlight
                    // colour first, then painted over with the icon.
                    QImage row(QSize(12, 12), QImage::Format_RGB32);
                    row.fill(highlight);
                    QPainter painter(&row);
                    picker->itemIcon(i).paint(&painter, row.rect(), Qt::AlignCenter, mode);
                    // Finishes the drawing before the pixels are read back.
                    painter.end();
                    // Starts at 1, the contrast of the highlight with itself, and keeps the
                    // strongest pixel. A dot in the highlight's own colour gives 1 wherever it is
                    // plain, so it passes only if some other part of the icon stands out by at
                    // least 3:1.
                    double best = 1;
                    for (int y = 0; y < row.height(); ++y) {
                        for (int x = 0; x < row.width(); ++x)
                            best = std::max(best, contrast(row.pixel(x, y), highlight.rgb()));
                    }
                    QVERIFY2(best >= 3, qPrintable(QStringLiteral("%1, %2: %3:1").arg(picker->itemText(i)).arg(dark).arg(best)));
                }
            }
        }
    }

    void resetEnablement_data()
    {
        QTest::addColumn<bool>("viewWithBackground");
        QTest::addColumn<bool>("viewWithout");
        QTest::addColumn<bool>("listWithBackground");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<bool>("enabled");
        // The button follows backgrounds in use, on a view or on a list. A stored photo that
        // nothing uses, or a view record that names no background, leaves nothing to reset.
        QTest::newRow("nothing") << false << false << false << false << false;
        QTest::newRow("own photo only") << false << false << false << true << false;
        QTest::newRow("view record without background") << false << true << false << true << false;
        QTest::newRow("view background") << true << false << false << false << true;
        QTest::newRow("list background") << false << false << true << false << true;
    }

    void resetEnablement()
    {
        QFETCH(bool, viewWithBackground);
        QFETCH(bool, viewWithout);
        QFETCH(bool, listWithBackground);
        QFETCH(bool, photo);
        QFETCH(bool, enabled);
        if (viewWithBackground)
            m_fixture->insert<ViewBackground>(QStringLiteral("today"), u"beach"_qs);
        if (viewWithout)
            m_fixture->insert<ViewBackground>(QStringLiteral("inbox"));
        // Present in every row, so that a list without a background is shown not to enable the
        // button by merely existing.
        m_fixture->insert<TaskList>(QStringLiteral("Plain"));
        if (listWithBackground)
            m_fixture->insert<TaskList>(QStringLiteral("Errands"))->setBackgroundID(u"forest"_qs);
        if (photo)
            m_fixture->insert<BackgroundPhoto>(QStringLiteral("me.jpg"), QByteArray("jpeg"));
        // Committed before the pane is made, so the button's first state already has to reflect
        // the stored records.
        m_fixture->commit();
        AppearanceSettingsPane pane(m_fixture->environment());
        QCOMPARE(pane.resetButton()->isEnabled(), enabled);
    }

    void resetAllAsksThenClearsEverything()
    {
        m_fixture->insert<ViewBackground>(QStringLiteral("today"), u"beach"_qs);
        m_fixture->insert<ViewBackground>(QStringLiteral("inbox"));
        TaskList *errands = m_fixture->insert<TaskList>(QStringLiteral("Errands"));
        // The part after "photo:" is the name of the BackgroundPhoto inserted below, so this list
        // uses the user's own picture and the reset has to clear both the reference and the
        // picture.
        errands->setBackgroundID(u"photo:me.jpg"_qs);
        TaskList *plain = m_fixture->insert<TaskList>(QStringLiteral("Plain"));
        m_fixture->insert<BackgroundPhoto>(QStringLiteral("me.jpg"), QByteArray("jpeg"));
        m_fixture->commit();

        AppearanceSettingsPane pane(m_fixture->environment());
        pane.show();
        // Cancelled: nothing changes.
        pane.resetButton()->click();
        DSAlert *confirmation = pane.openMessage();
        QVERIFY(confirmation);
        confirmation->cancelButton()->click();
        // The closed question may go away through the event loop, so the test waits until the pane
        // has none open before it asks again.
        QTRY_VERIFY(!pane.openMessage());
        QCOMPARE(context().fetchCount<BackgroundPhoto>(), 1);
        QCOMPARE(errands->backgroundID(), std::optional<QString>(u"photo:me.jpg"_qs));

        pane.resetButton()->click();
        confirmation = pane.openMessage();
        QAbstractButton *reset = nullptr;
        for (QAbstractButton *button : confirmation->buttons()) {
            if (button->text() == QStringLiteral("Reset All"))
                reset = button;
        }
        QVERIFY(reset);
        // Made just before the click, so the saves that set up the data are not counted.
        QSignalSpy saved(&context(), &ModelContext::didSave);
        reset->click();
        // Views, lists and photos go in a single save. With several, a failure in between could
        // leave a list pointing at a photo that is already deleted.
        QCOMPARE(saved.count(), 1);
        QVERIFY(!context().hasChanges());
        // Both view records are gone, including the one for "inbox" that never had a background.
        QCOMPARE(context().fetchCount<ViewBackground>(), 0);
        QCOMPARE(context().fetchCount<BackgroundPhoto>(), 0);
        QCOMPARE(errands->backgroundID(), std::nullopt);
        // A list without a background is not written.
        const SaveNotification notification = saved.first().first().value<SaveNotification>();
        for (const PersistentIdentifier &id : notification.updatedIdentifiers)
            QVERIFY(id != plain->persistentModelID());
        // The open pane has to learn of the save by itself; nothing here tells it to refresh.
        QTRY_VERIFY(!pane.resetButton()->isEnabled());
    }

    void failedResetIsReportedAndUndone()
    {
        m_fixture->insert<ViewBackground>(QStringLiteral("today"), u"beach"_qs);
        TaskList *errands = m_fixture->insert<TaskList>(QStringLiteral("Errands"));
        errands->setBackgroundID(u"photo:me.jpg"_qs);
        m_fixture->insert<BackgroundPhoto>(QStringLiteral("me.jpg"), QByteArray("jpeg bytes"));
        m_fixture->commit();

        // Switched on after the commit above, which has to succeed, so the reset is the first save
        // that fails.
        m_fixture->store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        // A value in the result is the error; an empty result would mean that the reset had
        // worked.
        QVERIFY(BackgroundReset::resetAll(context()).has_value());
        // Everything is back in the context ...
        QCOMPARE(errands->backgroundID(), std::optional<QString>(u"photo:me.jpg"_qs));
        const QList<ViewBackground *> views = context().fetch<ViewBackground>();
        QCOMPARE(views.size(), 1);
        QCOMPARE(views[0]->key(), QStringLiteral("today"));
        QCOMPARE(views[0]->backgroundID(), std::optional<QString>(u"beach"_qs));
        const QList<BackgroundPhoto *> photos = context().fetch<BackgroundPhoto>();
        QCOMPARE(photos.size(), 1);
        QCOMPARE(photos[0]->name(), QStringLiteral("me.jpg"));
        // The bytes are compared as well as the name, since a restored record without its picture
        // would be of no use.
        QCOMPARE(photos[0]->data(), std::optional<QByteArray>("jpeg bytes"));

        // ... so a later save for something else keeps the user's photo.
        m_fixture->store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        // Deletions left pending by the failed reset would be carried out by this commit, together
        // with the new list.
        m_fixture->insert<TaskList>(QStringLiteral("Later"));
        m_fixture->commit();
        QCOMPARE(context().fetchCount<BackgroundPhoto>(), 1);
        QCOMPARE(context().fetch<BackgroundPhoto>()[0]->data(), std::optional<QByteArray>("jpeg bytes"));
        QCOMPARE(context().fetchCount<ViewBackground>(), 1);
    }

    void failedResetShowsAMessage()
    {
        m_fixture->insert<ViewBackground>(QStringLiteral("today"), u"beach"_qs);
        m_fixture->commit();
        AppearanceSettingsPane pane(m_fixture->environment());
        pane.show();
        m_fixture->store->container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        pane.confirmReset();
        for (QAbstractButton *button : pane.openMessage()->buttons()) {
            if (button->text() == QStringLiteral("Reset All"))
                button->click();
        }
        // The question and the failure message both appear as openMessage(), so the object name
        // tells them apart. Between the two the pointer can be null; the condition then gives an
        // empty name and the wait goes on.
        QTRY_COMPARE(pane.openMessage() ? pane.openMessage()->objectName() : QString(), u"resetFailure"_qs);
        // The failed reset left the background in place, so the user can try again.
        QVERIFY(pane.resetButton()->isEnabled());
    }

    // ---- Tasks ------------------------------------------------------------

    void tasksPaneDefaultsAndWrites()
    {
        TasksSettingsPane pane(settings(), std::nullopt);
        QCOMPARE(pane.completedPicker()->currentText(), QStringLiteral("Collapsed section"));
        QCOMPARE(pane.sortingPicker()->currentText(), QStringLiteral("Manual"));
        QCOMPARE(pane.badgePicker()->currentText(), QStringLiteral("My Day count"));
        QCOMPARE(itemTexts(pane.badgePicker()), (QStringList { "None", "My Day count", "Tasks + My Day" }));
        QCOMPARE(pane.reminderTimePicker()->time(), QTime(9, 0));
        QVERIFY(!pane.myWeekToggle()->isChecked());
        // No settings program known: no notifications row.
        QVERIFY(!pane.notificationsButton());

        pick(pane.completedPicker(), QStringLiteral("Hidden"));
        // As in the General pane, the stored words differ from the shown texts, so they are
        // checked on their own: "Hidden" is kept as "hidden" and "By due date" as "dueDate".
        QCOMPARE(m_fixture->defaults->textValue(QStringLiteral("settings.completedTasks")), u"hidden"_qs);
        pick(pane.sortingPicker(), QStringLiteral("By due date"));
        QCOMPARE(m_fixture->defaults->textValue(QStringLiteral("settings.defaultSorting")), u"dueDate"_qs);
        pick(pane.badgePicker(), QStringLiteral("Tasks + My Day"));
        QCOMPARE(m_fixture->defaults->textValue(QStringLiteral("settings.badgeMode")), u"inboxAndToday"_qs);
        pane.myWeekToggle()->click();
        QCOMPARE(m_fixture->defaults->boolValue(QStringLiteral("settings.showsMyWeek")), true);

        settings().setShowsMyWeek(false);
        settings().setBadgeMode(BadgeMode::none);
        QVERIFY(!pane.myWeekToggle()->isChecked());
        QCOMPARE(pane.badgePicker()->currentText(), QStringLiteral("None"));
    }

    void reminderTime_data()
    {
        QTest::addColumn<QTime>("picked");
        QTest::addColumn<qint64>("stored");
        // The time is stored as minutes since midnight: 07:30 is 7 * 60 + 30 = 450. Midnight and
        // 23:59 are the two ends of the range, 0 and 1439.
        QTest::newRow("07:30") << QTime(7, 30) << qint64(450);
        QTest::newRow("00:00") << QTime(0, 0) << qint64(0);
        QTest::newRow("23:59") << QTime(23, 59) << qint64(1439);
    }

    void reminderTime()
    {
        QFETCH(QTime, picked);
        QFETCH(qint64, stored);
        // Starts at 10:00, which no data row picks. A time edit sends no change when it is set to
        // the time it already shows, so an equal start would test nothing.
        settings().setDefaultReminderMinutes(600);
        TasksSettingsPane pane(settings(), std::nullopt);
        pane.reminderTimePicker()->setTime(picked);
        QCOMPARE(settings().defaultReminderMinutes(), stored);
        QCOMPARE(m_fixture->defaults->integerValue(QStringLiteral("settings.defaultReminderMinutes")), stored);
    }

    void storedReminderTimeBeyondADay()
    {
        // 1500 minutes are 25 hours. The picker shows the part beyond full days, 1500 - 1440 = 60,
        // which is 01:00.
        settings().setDefaultReminderMinutes(1500);
        TasksSettingsPane pane(settings(), std::nullopt);
        QCOMPARE(pane.reminderTimePicker()->time(), QTime(1, 0));
        // Showing it writes nothing; the first change stores a time of day.
        QCOMPARE(settings().defaultReminderMinutes(), 1500);
        pane.reminderTimePicker()->setTime(QTime(1, 5));
        // 1 * 60 + 5 = 65: the extra day is dropped by the first change and not added to the new
        // time.
        QCOMPARE(settings().defaultReminderMinutes(), 65);
    }

    void notificationSettingsCommand_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // A desktop name can be a list separated by colons, as in XDG_CURRENT_DESKTOP, so GNOME
        // has to be found as the second entry too.
        QTest::newRow("GNOME") << "ubuntu:GNOME" << QStringList { "gnome-control-center" }
                               << "/usr/bin/gnome-control-center" << QStringList { "notifications" };
        QTest::newRow("Plasma 5") << "KDE" << QStringList { "systemsettings5" } << "/usr/bin/systemsettings5"
                                  << QStringList { "kcm_notifications" };
        QTest::newRow("lower case") << "xfce" << QStringList { "xfce4-notifyd-config" }
                                    << "/usr/bin/xfce4-notifyd-config" << QStringList {};
        QTest::newRow("not installed") << "GNOME" << QStringList {} << "" << QStringList {};
        // The desktop decides which program is looked for. One that happens to be installed is not
        // used on a desktop that is not known.
        QTest::newRow("unknown desktop") << "Hyprland" << QStringList { "gnome-control-center" } << ""
                                         << QStringList {};
        QTest::newRow("no desktop") << "" << QStringList { "gnome-control-center" } << "" << QStringList {};
    }

    void notificationSettingsCommand()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // The search for programs is passed in, so the result depends on the row's list and not on
        // what the test machine has installed. An empty path tells find() that the program is not
        // there.
        const auto found = NotificationSettingsCommand::find(desktop, [&installed](const QString &name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        });
        // An empty program column means that no command is expected, and the pane made below must
        // then have no notifications button.
        QCOMPARE(found.has_value(), !program.isEmpty());
        if (found) {
            QCOMPARE(found->program, program);
            QCOMPARE(found->arguments, arguments);
        }
        TasksSettingsPane pane(settings(), found);
        QCOMPARE(pane.notificationsButton() != nullptr, found.has_value());
    }

    // ---- Notes ------------------------------------------------------------

    void linkedFolderRowTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("root");
        QTest::addColumn<bool>("git");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("status");
        const auto at = [](const char *path) { return std::optional<QString>(QString::fromUtf8(path)); };
        // The path may be shortened only where the home folder is a whole leading part of it.
        // /home/anna/x starts with the letters of /home/ann but belongs to another user, and
        // /srv/home/ann/Notes has it further down; both stay as they are.
        QTest::newRow("under home") << at("/home/ann/Notes") << true << "~/Notes" << "Git repository · 3 .md files";
        QTest::newRow("home itself") << at("/home/ann") << false << "~" << "3 .md files";
        QTest::newRow("another home that starts alike") << at("/home/anna/x") << false << "/home/anna/x"
                                                        << "3 .md files";
        QTest::newRow("home further down") << at("/srv/home/ann/Notes") << false << "/srv/home/ann/Notes"
                                           << "3 .md files";
        QTest::newRow("elsewhere") << at("/media/data/Notes") << false << "/media/data/Notes" << "3 .md files";
        // Without a root there is no path to show, so the folder's display name takes its place
        // and the status gives the problem instead of a count.
        QTest::newRow("missing") << std::optional<QString>() << false << "Notes"
                                 << "Folder can't be found — relink or remove it";
    }

    void linkedFolderRowTexts()
    {
        QFETCH(std::optional<QString>, root);
        QFETCH(bool, git);
        QFETCH(QString, path);
        QFETCH(QString, status);
        LinkedFolder folder;
        folder.displayName = QStringLiteral("Notes");
        folder.rootPath = root;
        folder.isGitRepository = git;
        // Files at every depth count; folders do not.
        const auto file = [](const char *name) { return FolderItem { QString::fromUtf8(name), FolderItem::Kind::markdown, {}, {} }; };
        FolderItem inner { QStringLiteral("/x/a/b"), FolderItem::Kind::folder, QStringLiteral("b"), { file("/x/a/b/c.md") } };
        FolderItem outer { QStringLiteral("/x/a"), FolderItem::Kind::folder, QStringLiteral("a"), { file("/x/a/d.md"), inner } };
        // c.md in folder b, d.md in folder a and e.md at the top make the 3 of the status line.
        // Counting the folders a and b as well would give 5, and looking at the top level alone
        // would give 1.
        if (root)
            folder.items = { outer, file("/x/e.md") };
        QCOMPARE(LinkedFolderSettingsRow::displayPath(folder, QStringLiteral("/home/ann")), path);
        // A home path with a slash at its end has to give the same result; for the home folder
        // itself that is still "~".
        QCOMPARE(LinkedFolderSettingsRow::displayPath(folder, QStringLiteral("/home/ann/")), path);
        QCOMPARE(LinkedFolderSettingsRow::statusLine(folder), status);
        QCOMPARE(LinkedFolderSettingsRow::markdownFileCount({}), 0);
    }

    void linkedFolderRows()
    {
        QTemporaryDir notes;
        // A .git folder is enough for the linked folder to be taken for a Git repository; no real
        // repository is set up.
        QVERIFY(QDir(notes.path()).mkpath(QStringLiteral(".git")));
        QFile note(notes.filePath(QStringLiteral("a.md")));
        // Opening for writing creates the file. It stays empty, as its name alone makes it count.
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        LinkedFoldersState &state = *m_fixture->linkedFolders;
        state.loadFolders();

        NotesSettingsPane pane(m_fixture->environment());
        pane.show();
        QVERIFY(pane.folderRows().isEmpty());
        QVERIFY(pane.emptyFoldersText()->isVisible());

        state.linkFolder(QUrl::fromLocalFile(notes.path()));
        QCOMPARE(pane.folderRows().size(), 1);
        QVERIFY(!pane.emptyFoldersText()->isVisible());
        LinkedFolderSettingsRow *row = pane.folderRows().first();
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("Git repository · 1 .md files"));
        QVERIFY(row->reindexButton()->isEnabled());
        QVERIFY(row->gitToggle()->isEnabled());
        QVERIFY(row->gitToggle()->isChecked());
        QCOMPARE(itemTexts(row->assetFolderPicker()), (QStringList { "assets/", ".attachments/" }));

        // Each control is an operation of the state.
        row->gitToggle()->click();
        QCOMPARE(state.folders().first().showsGitStatus, false);
        // The pane can make its rows anew when the state changes, so the row is fetched again
        // after an operation instead of using the old pointer.
        row = pane.folderRows().first();
        QVERIFY(!row->gitToggle()->isChecked());
        pick(row->assetFolderPicker(), QStringLiteral(".attachments/"));
        // The slash at the end belongs to the shown text; the state keeps the bare folder name.
        QCOMPARE(state.folders().first().assetFolderName, QStringLiteral(".attachments"));
        // Written to disk after the folder was linked, so the count can reach 2 only if Reindex
        // reads the folder again.
        QFile second(notes.filePath(QStringLiteral("b.md")));
        QVERIFY(second.open(QIODevice::WriteOnly));
        second.close();
        pane.folderRows().first()->reindexButton()->click();
        QCOMPARE(pane.folderRows().first()->statusLabel()->text(), QStringLiteral("Git repository · 2 .md files"));

        // Remove asks first; cancelling keeps the folder.
        row = pane.folderRows().first();
        row->removeButton()->click();
        QVERIFY(row->confirmation());
        QCOMPARE(row->confirmation()->message(), state.unlinkConfirmation(state.folders().first()).message);
        row->confirmation()->cancelButton()->click();
        QCOMPARE(state.folders().size(), 1);
        row->removeButton()->click();
        // The question outlives its row, which the next rescan makes anew.
        const QPointer<DSAlert> question = row->confirmation();
        const QPointer<LinkedFolderSettingsRow> asking = row;
        state.rescan(state.folders().first().refID);
        QTRY_VERIFY(!asking);
        QVERIFY2(question, "the question went with its row");
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == QStringLiteral("Remove"))
                button->click();
        }
        QVERIFY(state.folders().isEmpty());
        QVERIFY(pane.folderRows().isEmpty());
        QVERIFY(pane.emptyFoldersText()->isVisible());
        // The disk is untouched.
        QVERIFY(QFile::exists(notes.filePath(QStringLiteral("a.md"))));
    }

    // However long a linked folder's path, its row fits the settings
    // window: the path is shortened in the middle (whole in its tooltip and
    // accessible name), and every part of the row lies inside the pane and
    // the window at the window's size, which is also its smallest. Reindex
    // and Remove are reached with Tab, and Space on Remove asks.
    void linkedFolderRowFitsTheWindow_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("missing");
        QTest::newRow("a path of 52 characters") << 52 << false;
        QTest::newRow("a path of 79 characters") << 79 << false;
        QTest::newRow("a path of 240 characters") << 240 << false;
        QTest::newRow("a folder that can't be found") << 240 << true;
    }

    void linkedFolderRowFitsTheWindow()
    {
        QFETCH(int, length);
        QFETCH(bool, missing);
        QTemporaryDir holder;
        QString root = holder.path();
        // Adds folders of at most 40 letters until the path is long enough. From 20 characters to
        // 79, the first round adds a slash and 40 letters, making 61, and the second a slash and
        // 17, making 79. The lower limit of 1 avoids an empty name, so a path one character short
        // ends one too long.
        for (int i = 0; root.size() < length; ++i)
            root += u'/' + QString(std::clamp(int(length - root.size() - 1), 1, 40), QChar(u'a' + i % 26));
        QVERIFY(QDir().mkpath(root));
        QFile note(root + QStringLiteral("/a.md"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        m_fixture->linkedFolders->loadFolders();
        m_fixture->linkedFolders->linkFolder(QUrl::fromLocalFile(root));
        if (missing) {
            // Gone by the next start.
            QVERIFY(QDir(root).removeRecursively());
            // A new state over the same context loads the stored link as a fresh start of the
            // program would, and finds its folder gone. This has to come before the reference
            // below is taken and before the window gets its environment, or both would use the old
            // state.
            m_fixture->linkedFolders = std::make_unique<LinkedFoldersState>(context());
            m_fixture->linkedFolders->loadFolders();
        }
        LinkedFoldersState &state = *m_fixture->linkedFolders;
        QCOMPARE(state.folders().size(), 1);
        QCOMPARE(state.folders().first().isMissing(), missing);

        SettingsView view(m_fixture->environment());
        view.setCurrentPane(Pane::notes);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *pane = qobject_cast<NotesSettingsPane *>(view.paneView());
        QVERIFY(pane);
        QCOMPARE(pane->folderRows().size(), 1);
        LinkedFolderSettingsRow *row = pane->folderRows().first();
        const QString path = LinkedFolderSettingsRow::displayPath(row->folder(), QDir::homePath());
        ElidedLabel *label = row->pathLabel();
        QCOMPARE(label->fullText(), path);
        QCOMPARE(label->toolTip(), path);
        QCOMPARE(label->accessibleName(), path);
        QCOMPARE_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        // At 240 characters the path cannot fit, so it must be cut. Whether the shorter ones fit
        // depends on the font, and a missing folder shows just its name, so neither is held to
        // this.
        if (length > 200 && !missing)
            QVERIFY2(label->text().contains(u'…'), qPrintable(label->text()));

        // The pane is no wider than what the window shows of it.
        const QWidget *viewport = pane->parentWidget();
        QCOMPARE_LE(pane->width(), viewport->width());
        // The visible part of the pane in window coordinates. The parts of the row are measured
        // twice, against the pane and against this area, because a pane wider than its viewport
        // could hold them and still hide their right edge.
        const QRect shown(viewport->mapTo(&view, QPoint()), viewport->size());
        for (QWidget *part : row->findChildren<QWidget *>()) {
            if (!part->isVisible())
                continue;
            const QRect inPane(part->mapTo(pane, QPoint()), part->size());
            const QRect inWindow(part->mapTo(&view, QPoint()), part->size());
            const QString where
                = QStringLiteral("%1 (%2) at %3,%4 %5×%6 in a pane %7 px wide")
                      .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName())
                      .arg(inPane.x())
                      .arg(inPane.y())
                      .arg(inPane.width())
                      .arg(inPane.height())
                      .arg(pane->width());
            QVERIFY2(pane->rect().contains(inPane), qPrintable(where));
            // Only the sides are compared, as a row further down may be reached by scrolling.
            // QRect's left and right edges both belong to the rectangle, so equal edges still fit.
            QVERIFY2(inWindow.left() >= shown.left() && inWindow.right() <= shown.right(), qPrintable(where));
        }

        // The keyboard alone reaches Reindex and Remove, and Space asks.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        pane->notebookPicker()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> reached;
        // Stops at Remove or after 12 steps, so a broken tab order ends in a failed check and not
        // in an endless loop.
        for (int i = 0; i < 12 && !reached.contains(row->removeButton()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget());
        }
        // Tab passes over disabled controls, so Reindex is met only if the folder exists. As the
        // walk ends at Remove, this also fixes the order: Reindex comes first.
        QCOMPARE(reached.contains(row->reindexButton()), !missing);
        QVERIFY(reached.contains(row->removeButton()));
        QTest::keyClick(row->removeButton(), Qt::Key_Space);
        QVERIFY(row->confirmation());
        QTRY_VERIFY(row->confirmation()->isVisible());
        row->confirmation()->cancelButton()->click();
        QCOMPARE(state.folders().size(), 1);
    }

    // The folder picker opens in the user's home, or beside the folder
    // linked last; never in the program's working folder. It stands centred
    // over the settings, also when the window manager first puts it
    // elsewhere.
    void folderPickerOpensWhereTheUsersFoldersAre()
    {
        LinkedFoldersState &state = *m_fixture->linkedFolders;
        state.loadFolders();
        NotesSettingsPane pane(m_fixture->environment());
        // A position away from the screen's corner, so that a picker left at a default place would
        // not happen to be centred over the pane.
        pane.setGeometry(120, 90, 640, 460);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const auto open = [&pane] {
            pane.addFolderButton()->click();
            QFileDialog *picker = pane.folderPicker();
            return picker;
        };
        QFileDialog *picker = open();
        QVERIFY(picker && picker->isVisible());
        // Both sides are resolved to their canonical paths, because a home or temporary folder may
        // be reached through a symbolic link.
        QCOMPARE(QDir(picker->directory()).canonicalPath(), QDir::home().canonicalPath());
        QCOMPARE(picker->frameGeometry().center(), pane.frameGeometry().center());
        // Placed by the window manager's own rule as it was mapped.
        picker->move(picker->pos() + QPoint(300, 120));
        QTRY_COMPARE(picker->frameGeometry().center(), pane.frameGeometry().center());
        picker->reject();
        // The pane has to let go of the closed picker, so that the next click opens one with a
        // newly chosen starting folder.
        QTRY_VERIFY(!pane.folderPicker());

        QTemporaryDir holder;
        // Both folders lie in the same parent, and the picker is then expected to open there, next
        // to the folder linked last and not inside it.
        for (const QString &name : { u"Work notes"_qs, u"Journal"_qs }) {
            QVERIFY(QDir(holder.path()).mkdir(name));
            state.linkFolder(QUrl::fromLocalFile(holder.filePath(name)));
        }
        QCOMPARE(state.folders().size(), 2);
        picker = open();
        QVERIFY(picker);
        QCOMPARE(QDir(picker->directory()).canonicalPath(), QDir(holder.path()).canonicalPath());
        picker->reject();
    }

    void missingFolderRow()
    {
        // Filled in by hand and never linked. Its root path is left unset, which is how a folder
        // that cannot be found is represented.
        LinkedFolder folder;
        folder.refID = QUuid::createUuid();
        folder.displayName = QStringLiteral("Gone");
        folder.isGitRepository = false;
        folder.showsGitStatus = true;
        folder.assetFolderName = QStringLiteral("media");
        LinkedFolderSettingsRow row(*m_fixture->linkedFolders, folder);
        QCOMPARE(row.pathLabel()->text(), QStringLiteral("Gone"));
        QVERIFY(!row.reindexButton()->isEnabled());
        QVERIFY(row.removeButton()->isEnabled());
        // A folder that stopped being a Git repository keeps its setting, shown disabled.
        QVERIFY(!row.gitToggle()->isEnabled());
        QVERIFY(row.gitToggle()->isChecked());
        // A name that is neither choice selects none.
        QCOMPARE(row.assetFolderPicker()->currentIndex(), -1);
    }

    void notebookPicker()
    {
        NotesSettingsPane empty(m_fixture->environment());
        QCOMPARE(itemTexts(empty.notebookPicker()), QStringList { "First notebook (automatic)" });
        QCOMPARE(empty.notebookPicker()->currentIndex(), 0);
        QVERIFY(!empty.emptyFoldersText()->isHidden());

        // Inserted out of order on purpose: Archive has to be sorted before Work, and the nested
        // Alpha would come first if notebooks at every level were listed.
        Notebook *work = m_fixture->insert<Notebook>(QStringLiteral("Work"));
        Notebook *archive = m_fixture->insert<Notebook>(QStringLiteral("Archive"));
        Notebook *nested = m_fixture->insert<Notebook>(QStringLiteral("Alpha"));
        nested->setParent(work);
        m_fixture->commit();
        NotesSettingsPane pane(m_fixture->environment());
        // Top-level notebooks only, by name.
        QCOMPARE(itemTexts(pane.notebookPicker()), (QStringList { "First notebook (automatic)", "Archive", "Work" }));

        pick(pane.notebookPicker(), QStringLiteral("Work"));
        QCOMPARE(settings().defaultNotebookID(), std::optional(work->id()));
        // The stored text is parsed before comparing, so the check does not depend on how the id
        // is written. If nothing were stored, the parsed id would be null and differ from the
        // notebook's.
        QCOMPARE(QUuid::fromString(
                     m_fixture->defaults->textValue(QStringLiteral("settings.defaultNotebook")).value_or(QString())),
            work->id());
        pick(pane.notebookPicker(), QStringLiteral("First notebook (automatic)"));
        QCOMPARE(settings().defaultNotebookID(), std::nullopt);

        // The options follow the store.
        settings().setDefaultNotebookID(archive->id());
        // The new name moves the notebook from before Work to after it, so the selection has to
        // follow the id and not the position or the old text. The test does not commit this
        // change; the picker has to follow the context itself.
        archive->setName(QStringLiteral("Zettel"));
        QTRY_COMPARE(itemTexts(pane.notebookPicker()), (QStringList { "First notebook (automatic)", "Work", "Zettel" }));
        QCOMPARE(pane.notebookPicker()->currentText(), QStringLiteral("Zettel"));

        // A notebook moved under another (or deleted) selects nothing, and
        // its id stays stored.
        archive->setParent(work);
        QTRY_COMPARE(itemTexts(pane.notebookPicker()), (QStringList { "First notebook (automatic)", "Work" }));
        QCOMPARE(pane.notebookPicker()->currentIndex(), -1);
        QCOMPARE(settings().defaultNotebookID(), std::optional(archive->id()));
        // An id that belongs to no notebook is treated like the moved one: nothing is selected,
        // and the picker does not claim the automatic choice.
        settings().setDefaultNotebookID(QUuid::createUuid());
        QCOMPARE(pane.notebookPicker()->currentIndex(), -1);
    }
};

// Creates the application object that the widgets need and runs the test class. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestSettingsPanes)
#include "tst_settingspanes.moc"
