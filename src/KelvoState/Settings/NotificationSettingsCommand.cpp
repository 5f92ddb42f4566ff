/*
 * Picks the command that opens the desktop's notification settings by matching the session's
 * desktop names against a fixed table and asking which of the listed programs is installed. The
 * lookup takes both the names and the finder as arguments and reads nothing from the environment;
 * a thin wrapper supplies the real ones. The result is a plain value that can be started later.
 */
#include "KelvoState/Settings/NotificationSettingsCommand.h"

#include <QProcess>
#include <QStandardPaths>

namespace kelvo {

namespace {

struct Candidate
{
    const char *desktop; // as XDG_CURRENT_DESKTOP names it, compared without case
    const char *program;
    const char *argument; // empty: none
};

// Each desktop's settings program and its notifications page. Plasma 5
// names the program systemsettings5, Plasma 6 systemsettings.
constexpr Candidate candidates[] = {
    { "GNOME", "gnome-control-center", "notifications" },
    { "Unity", "gnome-control-center", "notifications" },
    { "Budgie", "gnome-control-center", "notifications" },
    { "KDE", "systemsettings", "kcm_notifications" },
    { "KDE", "systemsettings5", "kcm_notifications" },
    { "X-Cinnamon", "cinnamon-settings", "notifications" },
    { "XFCE", "xfce4-notifyd-config", "" },
    { "MATE", "mate-notification-properties", "" },
    { "LXQt", "lxqt-config-notificationd", "" },
};

} // namespace

std::optional<NotificationSettingsCommand> NotificationSettingsCommand::find(
    const QString &currentDesktop, const ExecutableFinder &findExecutable)
{
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        // Rows are tried from top to bottom for each name. "ubuntu:GNOME" finds no row for ubuntu
        // and then the first row for GNOME; KDE gets systemsettings5 only when systemsettings is
        // not found.
        for (const Candidate &candidate : candidates) {
            if (desktop.compare(QLatin1StringView(candidate.desktop), Qt::CaseInsensitive) != 0)
                continue;
            const QString program = findExecutable(QString::fromLatin1(candidate.program));
            if (program.isEmpty())
                continue;
            QStringList arguments;
            // An empty argument is left out, since appending it would hand the program one empty
            // argument instead of none.
            if (*candidate.argument)
                arguments.append(QString::fromLatin1(candidate.argument));
            return NotificationSettingsCommand { program, arguments };
        }
    }
    return std::nullopt;
}

std::optional<NotificationSettingsCommand> NotificationSettingsCommand::forThisDesktop()
{
    // An unset variable reads as an empty string, which splits into no names and so gives no
    // command.
    return find(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        [](const QString &name) { return QStandardPaths::findExecutable(name); });
}

bool NotificationSettingsCommand::start() const
{
    return QProcess::startDetached(program, arguments);
}

} // namespace kelvo
