/*
 * Filters the received models and prompts once, in the constructor, and answers lookups from what
 * was kept. Each lookup uses the raw value of the enum as key and falls back to the built-in text.
 */
#include "AIKit/AIPromptCatalog.h"

#include "AIKit/AITextLimits.h"

namespace kelvo {

namespace {

constexpr qsizetype kModelLimit = 100;
constexpr qsizetype kPromptLimit = 8000;

QMap<QString, QString> filtered(const std::optional<QMap<QString, QString>> &entries, qsizetype limit)
{
    QMap<QString, QString> kept;
    if (!entries)
        return kept;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        // Both ends matter: an empty value would otherwise replace the built-in one, and a model
        // name of exactly 100 characters is kept while 101 is dropped. Unknown keys are kept too,
        // but no lookup asks for them.
        if (!it->isEmpty() && AITextLimits::characterCount(*it) <= limit)
            kept.insert(it.key(), *it);
    }
    return kept;
}

} // namespace

AIPromptCatalog::AIPromptCatalog(
    const std::optional<QMap<QString, QString>> &models, const std::optional<QMap<QString, QString>> &prompts)
    : m_models(filtered(models, kModelLimit))
    , m_prompts(filtered(prompts, kPromptLimit))
{ }

const AIPromptCatalog &AIPromptCatalog::empty()
{
    static const AIPromptCatalog catalog;
    return catalog;
}

QString AIPromptCatalog::model(AIProviderKind kind) const
{
    return m_models.value(rawValue(kind), defaultModel(kind));
}

QString AIPromptCatalog::prompt(AIPromptKey key) const
{
    // Searching first means that defaultPrompt() is called only on a miss.
    const auto it = m_prompts.constFind(rawValue(key));
    return it != m_prompts.constEnd() ? *it : defaultPrompt(key);
}

} // namespace kelvo
