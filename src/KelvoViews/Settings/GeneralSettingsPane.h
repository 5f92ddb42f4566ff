#pragma once

#include "KelvoViews/ViewKit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kelvo {

class KeyboardShortcutsSheet;
class ShortcutRecorderButton;

// The "General" pane: what opens at launch, the quick-capture shortcut with
// its recorder, the keyboard-shortcuts card, the Markdown export of the
// notes, the version and "Check for Updates…".
//
// The controls write their settings at once and follow changes made
// elsewhere. The update check runs in the environment's update checker (its
// outcome shows in the main window's update alerts); without a checker the
// button is disabled.
//
// "Export…" asks the workspace's folder picker and exports the notes library
// into the picked folder; without a workspace it is disabled.
//
// The environment's objects must outlive the pane; main thread only.
class GeneralSettingsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralSettingsPane)

public:
    explicit GeneralSettingsPane(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~GeneralSettingsPane() override;

    QCheckBox *restoreToggle() const { return m_restoreToggle; }
    QComboBox *fallbackPicker() const { return m_fallbackPicker; }
    QLabel *shortcutText() const { return m_shortcutText; }
    ShortcutRecorderButton *recorder() const { return m_recorder; }
    QPushButton *shortcutsButton() const { return m_shortcutsButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    QPushButton *checkForUpdatesButton() const { return m_checkButton; }
    // The keyboard-shortcuts card while it is open.
    KeyboardShortcutsSheet *shortcutsSheet() const;

    void showShortcutsSheet();
    void checkForUpdates();

private:
    void showSettings();
    void showChecking();

    ViewEnvironment m_environment;
    QCheckBox *m_restoreToggle = nullptr;
    QComboBox *m_fallbackPicker = nullptr;
    QLabel *m_shortcutText = nullptr;
    ShortcutRecorderButton *m_recorder = nullptr;
    QPushButton *m_shortcutsButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_checkButton = nullptr;
    QPointer<KeyboardShortcutsSheet> m_shortcutsSheet;
};

} // namespace kelvo
