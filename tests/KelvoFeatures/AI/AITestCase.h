#pragma once

#include "AIKit/AIService.h"
#include "FakeAIProvider.h"
#include "KelvoFeatures/AI/AIController.h"
#include "WorkspaceFixture.h"

#include <QObject>
#include <memory>

namespace kelvo::test {

// What the AI tests stand on: a fresh workspace over the program's store, a
// fake provider in the test's own process and a service over it. Each test
// calls startFixture() from its init(); a test's own members go before these.
class AITestCase : public QObject
{
protected:
    void startFixture()
    {
        m_fixture = std::make_unique<WorkspaceFixture>();
        m_provider = std::make_shared<FakeAIProvider>();
        m_service = fakeService(m_provider);
    }

    WorkspaceState &workspace() const { return m_fixture->workspace(); }
    AIController &ai() const { return *workspace().ai(); }

    std::unique_ptr<WorkspaceFixture> m_fixture;
    std::shared_ptr<FakeAIProvider> m_provider;
    std::shared_ptr<const AIService> m_service;
};

} // namespace kelvo::test
