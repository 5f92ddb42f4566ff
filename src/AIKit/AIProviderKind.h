#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kelvo {

// The AI providers the user can choose, in this order. Stored by raw value.
enum class AIProviderKind { claude, openAI };

inline constexpr std::array<AIProviderKind, 2> allAIProviderKinds { AIProviderKind::claude,
    AIProviderKind::openAI };

// "claude" or "openai".
QString rawValue(AIProviderKind kind);
// Exact, case-sensitive match of the whole string; anything else gives none.
std::optional<AIProviderKind> aiProviderKindFromRaw(QStringView raw);

} // namespace kelvo
