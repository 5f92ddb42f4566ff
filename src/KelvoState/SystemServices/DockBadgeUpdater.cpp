/*
 * Works out the badge text and sends it on when it differs from the last one. Changed query
 * results, a changed setting and the timer all lead to the same update, which counts afresh each
 * time, so their order does not matter.
 */
#include "KelvoState/SystemServices/DockBadgeUpdater.h"

#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/SystemServices/LauncherBadge.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo {

DockBadgeUpdater::DockBadgeUpdater(
    ModelContext &context, AppSettings &settings, LauncherBadge &badge, ServiceClock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_badge(badge)
    , m_clock(clock)
    , m_activeTasks(std::make_unique<LiveQuery<TodoTask>>(
          context, FetchDescriptor<TodoTask> { [](const TodoTask &task) { return task.isOpen(); }, {}, {} }))
{
    connect(m_activeTasks.get(), &LiveQueryBase::resultsChanged, this, &DockBadgeUpdater::update);
    connect(&m_settings, &AppSettings::badgeModeChanged, this, &DockBadgeUpdater::update);
    update();
    armDayChange();
}

DockBadgeUpdater::~DockBadgeUpdater() = default;

QString DockBadgeUpdater::badgeText(
    BadgeMode mode, const QList<TodoTask *> &activeTasks, const QDateTime &now, const Calendar &calendar)
{
    if (mode == BadgeMode::none)
        return {};
    qsizetype count = 0;
    const DayInterval today = calendar.day(calendar.localDate(now));
    // With inboxAndToday, a My Day task in a list adds 1, a My Day task without a list adds 2, and
    // another task without a list adds 1: "4" in all. If the time is invalid, only the tasks
    // without a list can count.
    for (const TodoTask *task : activeTasks) {
        if (now.isValid() && task->isInMyDay(today))
            ++count;
        if (mode == BadgeMode::inboxAndToday && !task->list())
            ++count;
    }
    return count < 1 ? QString() : QString::number(count);
}

void DockBadgeUpdater::update()
{
    const QString text
        = badgeText(m_settings.badgeMode(), m_activeTasks->results(), m_clock.now(), Calendar::current());
    // The flag tells "nothing sent yet" from "empty text sent"; without it, a first empty text
    // would match the default and never reach the badge.
    if (m_shown && text == m_shownText)
        return;
    m_shown = true;
    m_shownText = text;
    m_badge.setLabel(text);
}

void DockBadgeUpdater::armDayChange()
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = m_clock.now();
    const std::optional<QDateTime> tomorrow = calendar.addDays(calendar.startOfDay(now), 1);
    // At 23:55 the wait is five minutes; at 09:00 it is cut to ten. If the next day cannot be
    // worked out, the longest wait is used. Each firing arms the next wait.
    const auto untilTomorrow = tomorrow ? std::chrono::milliseconds(now.msecsTo(*tomorrow)) : longestWait;
    m_dayTimer = m_clock.callAfter(std::min(untilTomorrow, longestWait), [this] {
        update();
        armDayChange();
    });
}

} // namespace kelvo
