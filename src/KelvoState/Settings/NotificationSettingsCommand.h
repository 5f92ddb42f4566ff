#pragma once

#include <QStringList>
#include <functional>
#include <optional>

namespace kelvo {

// The desktop's own settings program, opened at its notifications page: the
// program stands in for the system's notification settings, which Linux
// desktops keep each in their own tool.
struct NotificationSettingsCommand
{
    QString program; // an absolute path, found on PATH
    QStringList arguments; // fixed; nothing from outside goes in

    // Finds a program by name on PATH: an absolute path, or empty.
    using ExecutableFinder = std::function<QString(const QString &name)>;

    // The command for the desktops named by `currentDesktop` (the
    // XDG_CURRENT_DESKTOP list, "ubuntu:GNOME"), in that order, whose settings
    // program is installed; none for an unknown desktop or a missing program.
    static std::optional<NotificationSettingsCommand> find(
        const QString &currentDesktop, const ExecutableFinder &findExecutable);
    // For this session: XDG_CURRENT_DESKTOP and QStandardPaths::findExecutable.
    static std::optional<NotificationSettingsCommand> forThisDesktop();

    // Starts the program detached, without a shell; false when it could not
    // be started.
    bool start() const;

    friend bool operator==(const NotificationSettingsCommand &, const NotificationSettingsCommand &) = default;
};

} // namespace kelvo
