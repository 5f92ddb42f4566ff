/*
 * Ties the form's controls to AppSettings in both directions. The constructor builds the rows,
 * connects the controls to the setters and the change signals to showSettings, then fills the
 * controls once. A user's change goes through a setter, and the resulting signal refreshes the
 * whole pane. No echo arises, because the pickers report through activated, which fires only for
 * the user's choices, while the other two controls have their signals blocked during a refresh.
 */
#include "KelvoViews/Settings/TasksSettingsPane.h"

#include "DesignSystem/DSGroupedForm.h"
#include "KelvoState/Settings/AppSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// Each item carries its enum value as an integer in the item data. Handlers and select() go by
// that data and not by position, so options can be reordered without changing what is stored. The
// template argument must be spelled out by callers, as it cannot be deduced from a braced list.
template<typename Enum>
QComboBox *makePicker(const QString &name, const QList<std::pair<Enum, QString>> &options, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(name);
    for (const auto &[value, title] : options)
        picker->addItem(title, int(value));
    return picker;
}

// A value that is not among the options gives index -1, which leaves the picker with nothing
// selected; the setting itself is not altered.
template<typename Enum>
void select(QComboBox *picker, Enum value)
{
    picker->setCurrentIndex(picker->findData(int(value)));
}

} // namespace

TasksSettingsPane::TasksSettingsPane(
    AppSettings &settings, std::optional<NotificationSettingsCommand> notificationSettings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_notificationSettings(std::move(notificationSettings))
{
    QVBoxLayout *form = DSGroupedForm::makeLayout(this);

    DSFormSection *lists = DSGroupedForm::addSection(form, QString(),
        tr("The default reminder time is used when a reminder is added without picking a time."), this);
    m_completedPicker = makePicker<CompletedTasksDisplay>(QStringLiteral("completedTasks"),
        { { CompletedTasksDisplay::collapsedSection, tr("Collapsed section") },
            { CompletedTasksDisplay::hidden, tr("Hidden") } },
        lists);
    lists->addRow(tr("Completed tasks"), m_completedPicker);
    m_sortingPicker = makePicker<DefaultSorting>(QStringLiteral("defaultSorting"),
        { { DefaultSorting::manual, tr("Manual") }, { DefaultSorting::dueDate, tr("By due date") } }, lists);
    lists->addRow(tr("Default list sorting"), m_sortingPicker);
    m_badgePicker = makePicker<BadgeMode>(QStringLiteral("badgeMode"),
        { { BadgeMode::none, tr("None") }, { BadgeMode::today, tr("My Day count") },
            { BadgeMode::inboxAndToday, tr("Tasks + My Day") } },
        lists);
    lists->addRow(tr("App icon badge"), m_badgePicker);
    m_reminderTime = new QTimeEdit(lists);
    m_reminderTime->setObjectName(QStringLiteral("defaultReminderTime"));
    // Without a seconds section the user picks whole minutes, the unit in which the setting is
    // stored.
    m_reminderTime->setDisplayFormat(QStringLiteral("HH:mm"));
    lists->addRow(tr("Default reminder time"), m_reminderTime);

    DSFormSection *week = DSGroupedForm::addSection(form, QString(),
        tr("Adds a My Week board below My Day — your week as Monday to Sunday columns you can drag tasks across."),
        this);
    m_myWeekToggle = new QCheckBox(week);
    m_myWeekToggle->setObjectName(QStringLiteral("showsMyWeek"));
    week->addRow(tr("Show My Week"), m_myWeekToggle);

    // The click handler dereferences the command without testing it. That holds because it is
    // connected only inside this branch and the member is not changed after construction.
    if (m_notificationSettings) {
        DSFormSection *notifications = DSGroupedForm::addSection(
            form, QString(), tr("Task reminder notifications are managed in System Settings."), this);
        m_notificationsButton = new QPushButton(tr("Open System Settings…"), notifications);
        m_notificationsButton->setObjectName(QStringLiteral("openNotificationSettings"));
        notifications->addRow(tr("Notifications"), m_notificationsButton);
        // Whether it started is not examined: the desktop shows its own errors.
        connect(m_notificationsButton, &QPushButton::clicked, this, [this] { m_notificationSettings->start(); });
    }
    // The stretch takes up spare height, so the sections stay together at the top.
    form->addStretch(1);

    connect(m_completedPicker, &QComboBox::activated, this, [this](int index) {
        m_settings.setCompletedTasksDisplay(CompletedTasksDisplay(m_completedPicker->itemData(index).toInt()));
    });
    connect(m_sortingPicker, &QComboBox::activated, this, [this](int index) {
        m_settings.setDefaultSorting(DefaultSorting(m_sortingPicker->itemData(index).toInt()));
    });
    connect(m_badgePicker, &QComboBox::activated, this,
        [this](int index) { m_settings.setBadgeMode(BadgeMode(m_badgePicker->itemData(index).toInt())); });
    // Picking 09:30 stores 9 × 60 + 30 = 570. The result lies between 0 and 1439, so a stored 1500
    // is replaced by a value within one day once the user changes the time.
    connect(m_reminderTime, &QTimeEdit::timeChanged, this,
        [this](QTime time) { m_settings.setDefaultReminderMinutes(time.hour() * 60 + time.minute()); });
    // Unlike activated, toggled also fires when code changes the box, hence the blocker in
    // showSettings.
    connect(m_myWeekToggle, &QCheckBox::toggled, &m_settings, &AppSettings::setShowsMyWeek);
    // The list compiles only while these signals share one signature; a signal with different
    // parameters needs its own connect.
    for (auto changed : { &AppSettings::completedTasksDisplayChanged, &AppSettings::defaultSortingChanged,
             &AppSettings::badgeModeChanged, &AppSettings::defaultReminderMinutesChanged,
             &AppSettings::showsMyWeekChanged })
        connect(&m_settings, changed, this, &TasksSettingsPane::showSettings);
    showSettings();
}

TasksSettingsPane::~TasksSettingsPane() = default;

void TasksSettingsPane::showSettings()
{
    select(m_completedPicker, m_settings.completedTasksDisplay());
    select(m_sortingPicker, m_settings.defaultSorting());
    select(m_badgePicker, m_settings.badgeMode());
    {
        // Showing a stored value writes nothing: 1500 stays 1500 until the
        // user picks a time.
        const QSignalBlocker block(m_reminderTime);
        const qint64 minutes = m_settings.defaultReminderMinutes();
        // The remainder keeps the sign of a negative number, so a day is added and the remainder
        // taken again. 1500 gives 60, shown as 01:00; -30 gives 1410, shown as 23:30.
        const qint64 minutesInDay = ((minutes % 1440) + 1440) % 1440;
        m_reminderTime->setTime(QTime(int(minutesInDay / 60), int(minutesInDay % 60)));
    }
    const QSignalBlocker blockToggle(m_myWeekToggle);
    m_myWeekToggle->setChecked(m_settings.showsMyWeek());
}

} // namespace kelvo
