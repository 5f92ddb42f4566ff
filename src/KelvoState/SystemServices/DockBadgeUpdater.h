#pragma once

#include "KelvoState/Settings/SettingsEnums.h"
#include "KelvoState/SystemServices/ServiceClock.h"

#include <QObject>
#include <memory>
#include <optional>

namespace kelvo {

class AppSettings;
class Calendar;
class LauncherBadge;
class ModelContext;
class TodoTask;
template<typename T>
class LiveQuery;

// Keeps the launcher icon's badge equal to the count of open tasks that the
// badge setting asks for: none, the tasks of My Day today, or those plus the
// tasks of the Inbox. It follows the open tasks through a live query and the
// setting through its change signal, and looks again at each change of day,
// so that yesterday's count does not stay on the icon after midnight.
//
// The badge is sent when the updater is made and then whenever its text
// changes; nothing clears it when the updater goes away.
//
// Made by the shell with the main window; main thread only. The context, the
// settings, the badge and the clock must outlive it.
class DockBadgeUpdater final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DockBadgeUpdater)

public:
    // The longest wait before the updater looks at the day again; a
    // suspended computer makes timers late, so midnight is not trusted to a
    // single long timer.
    static constexpr std::chrono::milliseconds longestWait { 10 * 60'000 };

    DockBadgeUpdater(ModelContext &context, AppSettings &settings, LauncherBadge &badge, ServiceClock &clock,
        QObject *parent = nullptr);
    ~DockBadgeUpdater() override;

    // The badge for `mode` over the open tasks `activeTasks` at `now`: empty
    // for none and for a count below 1, else the count's digits. A task of
    // the Inbox that is also in My Day counts twice under inboxAndToday.
    static QString badgeText(
        BadgeMode mode, const QList<TodoTask *> &activeTasks, const QDateTime &now, const Calendar &calendar);

    // The text sent last.
    const QString &shownText() const { return m_shownText; }

private:
    void update();
    void armDayChange();

    AppSettings &m_settings;
    LauncherBadge &m_badge;
    ServiceClock &m_clock;
    std::unique_ptr<LiveQuery<TodoTask>> m_activeTasks;
    QString m_shownText;
    bool m_shown = false;
    std::unique_ptr<ServiceClock::Timer> m_dayTimer;
};

} // namespace kelvo
