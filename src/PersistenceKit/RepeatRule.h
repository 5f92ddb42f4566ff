#pragma once

#include "PersistenceKit/RawValue.h"

#include <QObject>
#include <array>
#include <optional>

namespace kelvo {

namespace RepeatRuleEnum {
Q_NAMESPACE

// How a task repeats. The raw value is what a task stores and, word for word,
// the label of the repeat picker: "Never", "Daily", "Weekly", "Monthly",
// "Yearly".
enum class RepeatRule { never, daily, weekly, monthly, yearly };
Q_ENUM_NS(RepeatRule)

} // namespace RepeatRuleEnum

using RepeatRuleEnum::RepeatRule;

template<>
struct RawValueTexts<RepeatRule>
{
    static constexpr std::array<std::pair<RepeatRule, const char16_t *>, 5> differing { {
        { RepeatRule::never, u"Never" },
        { RepeatRule::daily, u"Daily" },
        { RepeatRule::weekly, u"Weekly" },
        { RepeatRule::monthly, u"Monthly" },
        { RepeatRule::yearly, u"Yearly" },
    } };
};

// In the order of the picker.
inline constexpr std::array<RepeatRule, 5> allRepeatRules { RepeatRule::never, RepeatRule::daily,
    RepeatRule::weekly, RepeatRule::monthly, RepeatRule::yearly };

// Exact, case-sensitive match of the whole string ("daily" is no rule).
inline std::optional<RepeatRule> repeatRuleFromRaw(QStringView raw)
{
    return enumFromRawValue<RepeatRule>(raw);
}

} // namespace kelvo
