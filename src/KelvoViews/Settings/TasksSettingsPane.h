#pragma once

#include "KelvoState/Settings/NotificationSettingsCommand.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTimeEdit;

namespace kelvo {

class AppSettings;

// The "Tasks" pane: how completed tasks show, the default sorting of lists,
// what the launcher badge counts, the default reminder time, My Week, and a
// button that opens the desktop's notification settings.
//
// The controls write their settings at once and follow changes made
// elsewhere. The reminder time shows the time of day that the stored
// minutes reach from midnight (1500 shows 01:00) and stores hours × 60 +
// minutes when the user changes it. The notifications row is left out where
// the desktop's settings program is not known (`notificationSettings` none).
//
// The settings must outlive the pane; main thread only.
class TasksSettingsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TasksSettingsPane)

public:
    TasksSettingsPane(AppSettings &settings, std::optional<NotificationSettingsCommand> notificationSettings,
        QWidget *parent = nullptr);
    ~TasksSettingsPane() override;

    QComboBox *completedPicker() const { return m_completedPicker; }
    QComboBox *sortingPicker() const { return m_sortingPicker; }
    QComboBox *badgePicker() const { return m_badgePicker; }
    QTimeEdit *reminderTimePicker() const { return m_reminderTime; }
    QCheckBox *myWeekToggle() const { return m_myWeekToggle; }
    // Null where no settings program is known.
    QPushButton *notificationsButton() const { return m_notificationsButton; }

private:
    void showSettings();

    AppSettings &m_settings;
    std::optional<NotificationSettingsCommand> m_notificationSettings;
    QComboBox *m_completedPicker = nullptr;
    QComboBox *m_sortingPicker = nullptr;
    QComboBox *m_badgePicker = nullptr;
    QTimeEdit *m_reminderTime = nullptr;
    QCheckBox *m_myWeekToggle = nullptr;
    QPushButton *m_notificationsButton = nullptr;
};

} // namespace kelvo
