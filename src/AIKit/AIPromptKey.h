#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kelvo {

// The system prompts of the AI features, one per feature. The remote
// configuration may replace each under its raw value (the case name).
enum class AIPromptKey {
    parseTask,
    extractTasks,
    transform,
    suggestTags,
    brainDump,
    drawing,
    taskActions,
    myDaySummary
};

inline constexpr std::array<AIPromptKey, 8> allAIPromptKeys { AIPromptKey::parseTask,
    AIPromptKey::extractTasks, AIPromptKey::transform, AIPromptKey::suggestTags, AIPromptKey::brainDump,
    AIPromptKey::drawing, AIPromptKey::taskActions, AIPromptKey::myDaySummary };

// The case name, "parseTask" ... "myDaySummary".
QString rawValue(AIPromptKey key);
// Exact, case-sensitive match of one of the eight raw values; else none.
std::optional<AIPromptKey> aiPromptKeyFromRaw(QStringView raw);

// The built-in prompt of a feature, used when the catalogue has none. It still
// holds the placeholders "{{NOW}}" (and, for transform, "{{INSTRUCTION}}")
// that the AI service fills in.
const QString &defaultPrompt(AIPromptKey key);

} // namespace kelvo
