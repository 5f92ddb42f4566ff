#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kelvo {

class TaskScope;

// The enumerations of the settings store, each stored as the raw value of its
// case (the case's name) and listed in case order by its all... array.

enum class ThemePreference { system, light, dark };
enum class FallbackScreen { today, inbox };
enum class CompletedTasksDisplay { collapsedSection, hidden };
enum class DefaultSorting { manual, dueDate };
enum class BadgeMode { none, today, inboxAndToday };

inline constexpr std::array<ThemePreference, 3> allThemePreferences { ThemePreference::system,
    ThemePreference::light, ThemePreference::dark };
inline constexpr std::array<FallbackScreen, 2> allFallbackScreens { FallbackScreen::today,
    FallbackScreen::inbox };
inline constexpr std::array<CompletedTasksDisplay, 2> allCompletedTasksDisplays {
    CompletedTasksDisplay::collapsedSection, CompletedTasksDisplay::hidden
};
inline constexpr std::array<DefaultSorting, 2> allDefaultSortings { DefaultSorting::manual,
    DefaultSorting::dueDate };
inline constexpr std::array<BadgeMode, 3> allBadgeModes { BadgeMode::none, BadgeMode::today,
    BadgeMode::inboxAndToday };

QString rawValue(ThemePreference value);
QString rawValue(FallbackScreen value);
QString rawValue(CompletedTasksDisplay value);
QString rawValue(DefaultSorting value);
QString rawValue(BadgeMode value);

// The task scope a fallback screen opens: My Day for today, the Inbox for inbox.
TaskScope scope(FallbackScreen screen);

// The colour scheme a theme asks the windows for; none follows the desktop.
enum class ColorScheme { light, dark };
std::optional<ColorScheme> colorScheme(ThemePreference theme);

} // namespace kelvo
