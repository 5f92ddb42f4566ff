#pragma once

#include "AIKit/AIService.h"
#include "KelvoState/Settings/AppSettings.h"
#include "PersistenceKit/UserDefaults.h"

#include <functional>
#include <memory>

namespace kelvo::test {

// Settings kept in `file` whose AI service, once a provider is chosen, is
// whatever `service` gives at that moment (a fake provider's service, or
// none). With `withAI` a provider is chosen at once. The settings own their
// user defaults.
inline std::unique_ptr<AppSettings> fakeAISettings(
    const QString &file, std::function<std::shared_ptr<const AIService>()> service, bool withAI = true)
{
    auto *defaults = new UserDefaults(file);
    AppSettings::Services services;
    services.makeAIService
        = [service = std::move(service)](AIProviderKind, const QString &) { return service(); };
    auto settings = std::make_unique<AppSettings>(*defaults, std::move(services));
    // Children go after the settings' own destructor has run.
    defaults->setParent(settings.get());
    if (withAI)
        settings->setAIProvider(AIProviderKind::claude);
    return settings;
}

} // namespace kelvo::test
