/*
 * Turns the settings enumerations into the strings they are stored as, and maps two of them to
 * what the program acts on: a fallback screen to a task scope and a theme to an optional colour
 * scheme. The functions are pure and keep no state. Changing one of the strings would cut the link
 * to values saved under the old one.
 */
#include "KelvoFeatures/Settings/SettingsEnums.h"

#include "KelvoFeatures/Workspace/TaskScope.h"

namespace kelvo {

QString rawValue(ThemePreference value)
{
    switch (value) {
    case ThemePreference::system:
        return QStringLiteral("system");
    case ThemePreference::light:
        return QStringLiteral("light");
    case ThemePreference::dark:
        return QStringLiteral("dark");
    }
    // Reached only by a number outside the enumeration, for example from a cast. Without a default
    // label in the switch, compilers can warn when a new case is not handled.
    return {};
}

QString rawValue(FallbackScreen value)
{
    switch (value) {
    case FallbackScreen::today:
        return QStringLiteral("today");
    case FallbackScreen::inbox:
        return QStringLiteral("inbox");
    }
    return {};
}

TaskScope scope(FallbackScreen screen)
{
    // A value other than inbox opens today, so there is a usable scope in any case.
    return screen == FallbackScreen::inbox ? TaskScope::inbox() : TaskScope::today();
}

QString rawValue(CompletedTasksDisplay value)
{
    switch (value) {
    case CompletedTasksDisplay::collapsedSection:
        return QStringLiteral("collapsedSection");
    case CompletedTasksDisplay::hidden:
        return QStringLiteral("hidden");
    }
    return {};
}

QString rawValue(DefaultSorting value)
{
    switch (value) {
    case DefaultSorting::manual:
        return QStringLiteral("manual");
    case DefaultSorting::dueDate:
        return QStringLiteral("dueDate");
    }
    return {};
}

QString rawValue(BadgeMode value)
{
    switch (value) {
    case BadgeMode::none:
        return QStringLiteral("none");
    case BadgeMode::today:
        return QStringLiteral("today");
    case BadgeMode::inboxAndToday:
        return QStringLiteral("inboxAndToday");
    }
    return {};
}

std::optional<ColorScheme> colorScheme(ThemePreference theme)
{
    switch (theme) {
    case ThemePreference::system:
        // No value means that no scheme is forced, which differs from choosing light.
        return std::nullopt;
    case ThemePreference::light:
        return ColorScheme::light;
    case ThemePreference::dark:
        return ColorScheme::dark;
    }
    return std::nullopt;
}

} // namespace kelvo
