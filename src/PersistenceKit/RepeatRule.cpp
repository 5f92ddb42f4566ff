/*
 * Maps repeat rules to their stored text with a switch, and maps text back by comparing it with
 * the text of each rule in allRepeatRules.
 */
#include "PersistenceKit/RepeatRule.h"

#include "PersistenceKit/RawValue.h"

namespace kelvo {

QString rawValue(RepeatRule rule)
{
    switch (rule) {
    case RepeatRule::never:
        return QStringLiteral("Never");
    case RepeatRule::daily:
        return QStringLiteral("Daily");
    case RepeatRule::weekly:
        return QStringLiteral("Weekly");
    case RepeatRule::monthly:
        return QStringLiteral("Monthly");
    case RepeatRule::yearly:
        return QStringLiteral("Yearly");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("Never");
}

std::optional<RepeatRule> repeatRuleFromRaw(QStringView raw)
{
    return enumFromRawValue(allRepeatRules, raw);
}

} // namespace kelvo
