#pragma once

#include <QString>
#include <QUrl>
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

// "Claude (Anthropic)" or "OpenAI".
QString displayName(AIProviderKind kind);
// The model used when the remote configuration names none.
QString defaultModel(AIProviderKind kind);
// The placeholder of the key field: the prefix the provider's secret keys
// begin with, followed by an ellipsis.
QString keyPlaceholder(AIProviderKind kind);
// The provider's page where the user creates API keys (opened in the browser).
QUrl apiKeysURL(AIProviderKind kind);

} // namespace kelvo
