#include "AIKit/AIProviderKind.h"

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

std::optional<AIProviderKind> aiProviderKind(QStringView raw)
{
    for (AIProviderKind kind : { AIProviderKind::claude, AIProviderKind::openAI }) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace kelvo
