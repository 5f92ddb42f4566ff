#include "AIKit/AIProviderKind.h"

#include "PersistenceKit/RawValue.h"

namespace kelvo {

QString rawValue(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return QStringLiteral("claude");
    case AIProviderKind::openAI:
        return QStringLiteral("openai");
    }
    return {};
}

std::optional<AIProviderKind> aiProviderKindFromRaw(QStringView raw)
{
    return enumFromRawValue(allAIProviderKinds, raw);
}

} // namespace kelvo
