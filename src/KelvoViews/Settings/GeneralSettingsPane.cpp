/*
 * Builds the general settings form and connects it to AppSettings, the workspace and the update
 * checker. Launch options are written as soon as the user changes them, and the settings' change
 * signals bring the controls up to date through showSettings. The workspace and the update checker
 * may be null, and the buttons that need them are then disabled; the settings are required.
 * Showing the shortcuts sheet and checking for updates are started from here but do their work in
 * their own classes.
 */
#include "KelvoViews/Settings/GeneralSettingsPane.h"

#include "DesignSystem/DSFocusHold.h"
#include "DesignSystem/DSGroupedForm.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Settings/KeyCapText.h"
#include "KelvoViews/Settings/KeyboardShortcutsSheet.h"
#include "KelvoViews/Settings/LinkButton.h"
#include "KelvoViews/Settings/ShortcutRecorderButton.h"
#include "KelvoState/SystemServices/UpdateChecker.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/AppVersion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

// Creates all the controls before connecting them, and ends with showSettings and showChecking,
// which set the state that later signals keep current.
GeneralSettingsPane::GeneralSettingsPane(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
{
    AppSettings &settings = *m_environment.settings;
    QVBoxLayout *form = DSGroupedForm::makeLayout(this);

    DSFormSection *launch = DSGroupedForm::addSection(form, QString(), QString(), this);
    m_restoreToggle = new QCheckBox(launch);
    m_restoreToggle->setObjectName(QStringLiteral("restoresLastContext"));
    launch->addRow(tr("Restore last context on launch"), m_restoreToggle);
    m_fallbackPicker = new QComboBox(launch);
    m_fallbackPicker->setObjectName(QStringLiteral("fallbackScreen"));
    // The enum value is stored as a plain int, and it is read back with toInt() and searched for
    // with findData(int(...)). All three have to use the same type for the stored screen to be
    // found.
    m_fallbackPicker->addItem(tr("My Day"), QVariant::fromValue(int(FallbackScreen::today)));
    m_fallbackPicker->addItem(tr("Tasks"), QVariant::fromValue(int(FallbackScreen::inbox)));
    launch->addRow(tr("If nothing can be restored, open"), m_fallbackPicker);

    DSFormSection *shortcuts = DSGroupedForm::addSection(
        form, QString(), tr("Quick capture creates a task in the Inbox from anywhere in the app."), this);
    auto *quickCapture = new QWidget(shortcuts);
    auto *quickCaptureLayout = new QHBoxLayout(quickCapture);
    quickCaptureLayout->setContentsMargins(0, 0, 0, 0);
    quickCaptureLayout->setSpacing(8);
    // The text given here is only the starting value; showSettings replaces it whenever the
    // shortcut's key or modifiers change.
    m_shortcutText = new KeyCapText(settings.quickCaptureDisplay(), quickCapture, 2);
    m_shortcutText->setObjectName(QStringLiteral("quickCaptureDisplay"));
    m_recorder = new ShortcutRecorderButton(settings, quickCapture);
    quickCaptureLayout->addWidget(m_shortcutText, 0, Qt::AlignVCenter);
    quickCaptureLayout->addWidget(m_recorder, 0, Qt::AlignVCenter);
    shortcuts->addRow(tr("Quick capture to Inbox"), quickCapture);
    m_shortcutsButton = new LinkButton(tr("View and edit"), shortcuts);
    m_shortcutsButton->setObjectName(QStringLiteral("viewShortcuts"));
    shortcuts->addRow(tr("Keyboard shortcuts"), m_shortcutsButton);

    DSFormSection *notes = DSGroupedForm::addSection(
        form, QString(), tr("Writes Markdown copies of your notes into a folder you choose."), this);
    m_exportButton = new QPushButton(tr("Export…"), notes);
    m_exportButton->setObjectName(QStringLiteral("exportNotes"));
    // Exporting is the workspace's work. Without one the button stays disabled, and the matching
    // connection further down is left out as well.
    m_exportButton->setEnabled(m_environment.workspace != nullptr);
    notes->addRow(tr("Notes"), m_exportButton);

    DSFormSection *about = DSGroupedForm::addSection(form, QString(),
        tr("Updates are downloaded from the Kelvo website — the app never installs anything by itself."), this);
    auto *version = new QLabel(appVersion(), about);
    version->setObjectName(QStringLiteral("version"));
    // Lets the user select the version with the mouse, for instance to copy it into a message.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about->addRow(tr("Version"), version);
    m_checkButton = new QPushButton(tr("Check for Updates…"), about);
    m_checkButton->setObjectName(QStringLiteral("checkForUpdates"));
    about->addRow(tr("Updates"), m_checkButton);
    // The stretch takes up the spare height, so the sections stay together at the top of a tall
    // window.
    form->addStretch(1);

    // The box writes straight to the setting. As toggled also follows changes made by code,
    // showSettings has to block it while loading.
    connect(m_restoreToggle, &QCheckBox::toggled, &settings, &AppSettings::setRestoresLastContext);
    // Emitted for a user's choice only, so the setCurrentIndex in showSettings needs no blocker
    // for this picker.
    connect(m_fallbackPicker, &QComboBox::activated, this, [this](int index) {
        m_environment.settings->setFallbackScreen(FallbackScreen(m_fallbackPicker->itemData(index).toInt()));
    });
    connect(m_shortcutsButton, &QPushButton::clicked, this, &GeneralSettingsPane::showShortcutsSheet);
    connect(m_checkButton, &QPushButton::clicked, this, &GeneralSettingsPane::checkForUpdates);
    if (m_environment.workspace)
        connect(m_exportButton, &QPushButton::clicked, m_environment.workspace, &WorkspaceState::exportNotes);
    // The last two signals belong to one displayed value: the key and the modifiers are separate
    // settings, and a change in either alters the text of the quick capture shortcut.
    for (auto changed : { &AppSettings::restoresLastContextChanged, &AppSettings::fallbackScreenChanged,
             &AppSettings::quickCaptureKeyChanged, &AppSettings::quickCaptureModifiersChanged })
        connect(&settings, changed, this, &GeneralSettingsPane::showSettings);
    // The button follows the checker's state and not its own click, so it also reacts to a check
    // that was started somewhere else.
    if (m_environment.updateChecker)
        connect(m_environment.updateChecker, &UpdateChecker::isCheckingChanged, this,
            &GeneralSettingsPane::showChecking);
    showSettings();
    showChecking();
}

GeneralSettingsPane::~GeneralSettingsPane() = default;

KeyboardShortcutsSheet *GeneralSettingsPane::shortcutsSheet() const
{
    return m_shortcutsSheet;
}

// Keeps to one sheet: a second request raises the sheet that is already there, and a new one is
// created only when the pointer is null.
void GeneralSettingsPane::showShortcutsSheet()
{
    if (m_shortcutsSheet) {
        m_shortcutsSheet->raise();
        return;
    }
    m_shortcutsSheet = new KeyboardShortcutsSheet(*m_environment.settings, this);
    m_shortcutsSheet->setAttribute(Qt::WA_DeleteOnClose);
    // Set before open(), because Qt ignores a change of modality on a window that is already
    // visible. Window modality blocks the settings window beneath the sheet, not the whole
    // application.
    m_shortcutsSheet->setWindowModality(Qt::WindowModal);
    m_shortcutsSheet->open();
}

void GeneralSettingsPane::checkForUpdates()
{
    // The check runs on by itself; its outcome shows in the update alerts.
    if (m_environment.updateChecker)
        m_environment.updateChecker->checkManually();
}

// Reloads the launch options and the shortcut text together, whichever setting changed.
void GeneralSettingsPane::showSettings()
{
    const AppSettings &settings = *m_environment.settings;
    // Without the blocker, setChecked would emit toggled and write the value just read back into
    // the settings.
    const QSignalBlocker blockToggle(m_restoreToggle);
    m_restoreToggle->setChecked(settings.restoresLastContext());
    // A stored screen that the picker does not offer gives index -1, which shows an empty choice
    // and leaves the setting unchanged.
    m_fallbackPicker->setCurrentIndex(m_fallbackPicker->findData(int(settings.fallbackScreen())));
    m_shortcutText->setText(settings.quickCaptureDisplay());
}

// Enables the button only when there is a checker and it is idle. With no checker the condition is
// false before isChecking is called, so the button stays off for good.
void GeneralSettingsPane::showChecking()
{
    // Off while the check runs; the keyboard waits on it for the answer.
    dsSetEnabledKeepingFocus(
        m_checkButton, m_environment.updateChecker && !m_environment.updateChecker->isChecking());
}

} // namespace kelvo
