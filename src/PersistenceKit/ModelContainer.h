#pragma once

#include "PersistenceKit/StoreConfiguration.h"
#include "PersistenceKit/StoreError.h"

#include <memory>
#include <optional>

namespace kelvo {

class ModelContext;
class SqliteBackend;

// An opened store: its configurations (one database each) and the one main
// context over all of them. Main thread only. Destroying the container closes
// the databases; pending changes that were not saved are dropped (the context
// saves them at quit and shortly after each change).
class ModelContainer
{
public:
    // Opens every configuration under `directory` (the in-memory ones in
    // memory) and loads the records. Fails with the first error.
    static StoreResult<std::unique_ptr<ModelContainer>> open(
        const QList<StoreConfiguration> &configurations, const QString &directory);
    ~ModelContainer();
    ModelContainer(const ModelContainer &) = delete;
    ModelContainer &operator=(const ModelContainer &) = delete;

    ModelContext &mainContext() const { return *m_context; }
    const QList<StoreConfiguration> &configurations() const { return m_configurations; }

    // Why no save can succeed (a store file this user may not write); none
    // when saves can succeed.
    const std::optional<QString> &saveRefusal() const;

    enum class SimulatedFailure { none, readOnly, diskFull };
    // From now on every save fails as on a read-only database or a full disk
    // (none: works again). For tests of the failure paths only.
    void simulateFailureForTesting(SimulatedFailure failure);

private:
    ModelContainer() = default;

    QList<StoreConfiguration> m_configurations;
    std::unique_ptr<SqliteBackend> m_backend;
    std::unique_ptr<ModelContext> m_context;
};

} // namespace kelvo
