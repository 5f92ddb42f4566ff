#pragma once

#include "AIKit/AIService.h"
#include "FakeAIProvider.h"
#include "FakeAISettings.h"
#include "KelvoState/AI/AIController.h"
#include "../Workspace/WorkspaceFixture.h"

#include <QObject>
#include <memory>

namespace kelvo::test {

// What the AI tests stand on: a fresh workspace over the program's store, a
// fake provider in the test's own process and a service over it, and settings
// whose AI service is that one when a test makes them. Each test calls
// startFixture() from its init() and stopFixture() from its cleanup(); a
// test's own members go before these.
class AITestCase : public QObject
{
protected:
    void startFixture()
    {
        m_fixture = std::make_unique<WorkspaceFixture>();
        m_provider = std::make_shared<FakeAIProvider>();
        m_service = fakeService(m_provider);
    }

    // Settings in the workspace's folder whose AI service is m_service; with
    // `withAI` a provider is chosen at once.
    void makeSettings(bool withAI = true)
    {
        m_settings = fakeAISettings(m_fixture->path(u"settings.json"_qs), [this] { return m_service; }, withAI);
    }
    // The settings go before the workspace they were made over.
    void stopFixture()
    {
        m_settings.reset();
        m_fixture.reset();
    }

    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    AIController &ai() const { return *workspace().ai(); }

    std::unique_ptr<WorkspaceFixture> m_fixture;
    std::shared_ptr<FakeAIProvider> m_provider;
    std::shared_ptr<const AIService> m_service;
    std::unique_ptr<AppSettings> m_settings;
};

} // namespace kelvo::test
