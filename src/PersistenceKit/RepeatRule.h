#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kelvo {

// How a task repeats. The raw value is what a task stores and, word for word,
// the label of the repeat picker.
enum class RepeatRule { never, daily, weekly, monthly, yearly };

// In the order of the picker.
inline constexpr std::array<RepeatRule, 5> allRepeatRules { RepeatRule::never, RepeatRule::daily,
    RepeatRule::weekly, RepeatRule::monthly, RepeatRule::yearly };

// "Never", "Daily", "Weekly", "Monthly", "Yearly".
QString rawValue(RepeatRule rule);
// Exact, case-sensitive match of the whole string ("daily" is no rule).
std::optional<RepeatRule> repeatRuleFromRaw(QStringView raw);

} // namespace kelvo
