#include "PersistenceKit/ModelContainer.h"

#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/SqliteBackend.h"

namespace kelvo {

StoreResult<std::unique_ptr<ModelContainer>> ModelContainer::open(
    const QList<StoreConfiguration> &configurations, const QString &directory)
{
    for (const StoreConfiguration &configuration : configurations) {
        // There is no CloudKit here: a store that asks to be mirrored cannot
        // be opened (the builder then falls back to the local store).
        if (!configuration.isStoredInMemoryOnly
            && configuration.cloudKitDatabase == StoreConfiguration::CloudKitDatabase::automatic) {
            return StoreError { StoreError::Kind::cloudKitUnavailable,
                QStringLiteral("CloudKit mirroring is not available on this system") };
        }
    }
    StoreResult<std::unique_ptr<SqliteBackend>> backend = SqliteBackend::open(configurations, directory);
    if (!backend)
        return backend.error();

    std::unique_ptr<ModelContainer> container(new ModelContainer);
    container->m_configurations = configurations;
    container->m_backend = backend.take();
    container->m_context = std::make_unique<ModelContext>(*container->m_backend);
    if (auto error = container->m_context->loadAll())
        return *error;
    // What the load left in the page caches would otherwise stay beside the
    // records for as long as the program runs.
    container->m_backend->releaseCaches();
    return container;
}

ModelContainer::~ModelContainer()
{
    // The context refers to the backend: it goes first.
    m_context.reset();
}

const std::optional<QString> &ModelContainer::saveRefusal() const
{
    return m_backend->saveRefusal();
}

void ModelContainer::simulateFailureForTesting(SimulatedFailure failure)
{
    m_backend->simulateFailureForTesting(SqliteBackend::SimulatedFailure(int(failure)));
}

} // namespace kelvo
