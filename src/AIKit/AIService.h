#pragma once

#include "AIKit/AIProviderKind.h"

namespace kelvo {

// Runs AI requests for one provider with the user's key. Only its provider is
// known so far; the requests come with the provider clients. Holders share one
// service through std::shared_ptr<const AIService>.
class AIService
{
public:
    explicit AIService(AIProviderKind provider)
        : m_provider(provider)
    { }

    AIProviderKind provider() const { return m_provider; }

private:
    AIProviderKind m_provider;
};

} // namespace kelvo
