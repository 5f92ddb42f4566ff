#pragma once

#include "AIKit/AIPromptKey.h"
#include "AIKit/AIProviderKind.h"

#include <QMap>
#include <QString>
#include <optional>

namespace kelvo {

// The models and prompts in effect: what the remote configuration named, less
// the entries it may not set. A model name must be 1 to 100 user-perceived
// characters, a prompt 1 to 8,000; a refused or missing entry falls back to
// the built-in model or prompt. Values are kept exactly as received.
class AIPromptCatalog
{
public:
    AIPromptCatalog() = default;
    // Filters both dictionaries; an absent one is empty.
    AIPromptCatalog(const std::optional<QMap<QString, QString>> &models,
        const std::optional<QMap<QString, QString>> &prompts);

    // Both dictionaries empty: the built-in models and prompts throughout.
    static const AIPromptCatalog &empty();

    const QMap<QString, QString> &models() const { return m_models; }
    const QMap<QString, QString> &prompts() const { return m_prompts; }

    // The catalogue's model under the kind's raw value, else the kind's
    // built-in model.
    QString model(AIProviderKind kind) const;
    // The catalogue's prompt under the key's raw value, else the built-in one.
    QString prompt(AIPromptKey key) const;

    friend bool operator==(const AIPromptCatalog &, const AIPromptCatalog &) = default;

private:
    QMap<QString, QString> m_models;
    QMap<QString, QString> m_prompts;
};

} // namespace kelvo
