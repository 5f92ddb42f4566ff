#include "AIKit/AIProviderKind.h"

#include <QCoreApplication>

namespace kelvo {

QString displayName(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return QCoreApplication::translate("AIProviderKind", "Claude (Anthropic)");
    case AIProviderKind::openAI:
        return QCoreApplication::translate("AIProviderKind", "OpenAI");
    }
    return {};
}

QString defaultModel(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return QStringLiteral("claude-opus-4-8");
    case AIProviderKind::openAI:
        return QStringLiteral("gpt-5.1");
    }
    return {};
}

QString keyPlaceholder(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return QStringLiteral("sk-ant-…");
    case AIProviderKind::openAI:
        return QStringLiteral("sk-…");
    }
    return {};
}

QUrl apiKeysURL(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return QUrl(QStringLiteral("https://console.anthropic.com/settings/keys"));
    case AIProviderKind::openAI:
        return QUrl(QStringLiteral("https://platform.openai.com/api-keys"));
    }
    return {};
}

} // namespace kelvo
