#pragma once

#include <QString>
#include <optional>

namespace kelvo {

// The AI providers the user can choose, in this order. Stored by raw value.
enum class AIProviderKind { claude, openAI };

// "claude" or "openai".
QString rawValue(AIProviderKind kind);
// The provider whose raw value is exactly `raw` (case-sensitive); none otherwise.
std::optional<AIProviderKind> aiProviderKind(QStringView raw);

} // namespace kelvo
