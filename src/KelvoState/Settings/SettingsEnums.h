#pragma once

#include "PersistenceKit/RawValue.h"

#include <QObject>
#include <array>
#include <optional>

namespace kelvo {

class TaskScope;

namespace SettingsEnums {
Q_NAMESPACE

// The enumerations of the settings store, each stored as the raw value of its
// case (the case's name) and listed in case order by its all... array.
enum class ThemePreference { system, light, dark };
Q_ENUM_NS(ThemePreference)
enum class FallbackScreen { today, inbox };
Q_ENUM_NS(FallbackScreen)
enum class CompletedTasksDisplay { collapsedSection, hidden };
Q_ENUM_NS(CompletedTasksDisplay)
enum class DefaultSorting { manual, dueDate };
Q_ENUM_NS(DefaultSorting)
enum class BadgeMode { none, today, inboxAndToday };
Q_ENUM_NS(BadgeMode)

} // namespace SettingsEnums

using SettingsEnums::BadgeMode;
using SettingsEnums::CompletedTasksDisplay;
using SettingsEnums::DefaultSorting;
using SettingsEnums::FallbackScreen;
using SettingsEnums::ThemePreference;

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

// The task scope a fallback screen opens: My Day for today, the Inbox for inbox.
TaskScope scope(FallbackScreen screen);

// The colour scheme a theme asks the windows for; none follows the desktop.
enum class ColorScheme { light, dark };
std::optional<ColorScheme> colorScheme(ThemePreference theme);

} // namespace kelvo
