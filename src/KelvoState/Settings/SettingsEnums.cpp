/*
 * Translates stored preferences into a task scope and a colour scheme, without keeping any state.
 */
#include "KelvoState/Settings/SettingsEnums.h"

#include "KelvoState/Common/TaskScope.h"

namespace kelvo {

TaskScope scope(FallbackScreen screen)
{
    return screen == FallbackScreen::inbox ? TaskScope::inbox() : TaskScope::today();
}

std::optional<ColorScheme> colorScheme(ThemePreference theme)
{
    switch (theme) {
    case ThemePreference::system:
        return std::nullopt;
    case ThemePreference::light:
        return ColorScheme::light;
    case ThemePreference::dark:
        return ColorScheme::dark;
    }
    // Reached only by a value outside the enumeration, which is treated like system.
    return std::nullopt;
}

} // namespace kelvo
