#pragma once

#include "PersistenceKit/RawValue.h"

#include <QObject>
#include <QUrl>
#include <array>
#include <optional>

namespace kelvo {

namespace AIProviderKindEnum {
Q_NAMESPACE

// The AI providers the user can choose, in this order. Stored by raw value:
// "claude" or "openai".
enum class AIProviderKind { claude, openAI };
Q_ENUM_NS(AIProviderKind)

} // namespace AIProviderKindEnum

using AIProviderKindEnum::AIProviderKind;

template<>
struct RawValueTexts<AIProviderKind>
{
    static constexpr std::array<std::pair<AIProviderKind, const char16_t *>, 1> differing { {
        { AIProviderKind::openAI, u"openai" },
    } };
};

inline constexpr std::array<AIProviderKind, 2> allAIProviderKinds { AIProviderKind::claude,
    AIProviderKind::openAI };

// Exact, case-sensitive match of the whole string; anything else gives none.
inline std::optional<AIProviderKind> aiProviderKindFromRaw(QStringView raw)
{
    return enumFromRawValue<AIProviderKind>(raw);
}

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
