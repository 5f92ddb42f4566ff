#pragma once

#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace kelvo {

// The enumerations of the settings store. Each is stored as the raw value of
// its case, which is the case's name; SettingCases lists the cases in order.

enum class ThemePreference { system, light, dark };
enum class FallbackScreen { today, inbox };
enum class CompletedTasksDisplay { collapsedSection, hidden };
enum class DefaultSorting { manual, dueDate };
enum class BadgeMode { none, today, inboxAndToday };

// The colour scheme a theme asks the windows for; none follows the desktop.
enum class ColorScheme { light, dark };

constexpr std::optional<ColorScheme> colorScheme(ThemePreference theme)
{
    switch (theme) {
    case ThemePreference::system:
        return std::nullopt;
    case ThemePreference::light:
        return ColorScheme::light;
    case ThemePreference::dark:
        return ColorScheme::dark;
    }
    return std::nullopt;
}

template<typename E>
struct SettingCases;

template<>
struct SettingCases<ThemePreference>
{
    static constexpr std::array cases { std::pair { ThemePreference::system, QStringView(u"system") },
        std::pair { ThemePreference::light, QStringView(u"light") },
        std::pair { ThemePreference::dark, QStringView(u"dark") } };
};

template<>
struct SettingCases<FallbackScreen>
{
    static constexpr std::array cases { std::pair { FallbackScreen::today, QStringView(u"today") },
        std::pair { FallbackScreen::inbox, QStringView(u"inbox") } };
};

template<>
struct SettingCases<CompletedTasksDisplay>
{
    static constexpr std::array cases { std::pair { CompletedTasksDisplay::collapsedSection,
                                            QStringView(u"collapsedSection") },
        std::pair { CompletedTasksDisplay::hidden, QStringView(u"hidden") } };
};

template<>
struct SettingCases<DefaultSorting>
{
    static constexpr std::array cases { std::pair { DefaultSorting::manual, QStringView(u"manual") },
        std::pair { DefaultSorting::dueDate, QStringView(u"dueDate") } };
};

template<>
struct SettingCases<BadgeMode>
{
    static constexpr std::array cases { std::pair { BadgeMode::none, QStringView(u"none") },
        std::pair { BadgeMode::today, QStringView(u"today") },
        std::pair { BadgeMode::inboxAndToday, QStringView(u"inboxAndToday") } };
};

template<typename E>
concept SettingEnum = requires
{
    SettingCases<E>::cases;
};

template<SettingEnum E>
QString rawValue(E value)
{
    for (const auto &[c, raw] : SettingCases<E>::cases) {
        if (c == value)
            return raw.toString();
    }
    return {};
}

// The case whose raw value equals `raw` exactly (case-sensitive).
template<SettingEnum E>
std::optional<E> settingCase(QStringView raw)
{
    for (const auto &[c, r] : SettingCases<E>::cases) {
        if (r == raw)
            return c;
    }
    return std::nullopt;
}

} // namespace kelvo
