#pragma once

#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/StoreConfiguration.h"

#include <functional>

namespace kelvo {

class EntityType;
class ModelContext;

// The program's one persistent store: the synced part ("default.store") and
// the device-local part ("device-local.store") in the XDG data folder, behind
// one main context. Opened once at start-up, on the main thread.
//
// Opening: with an iCloud container entitlement the synced part is first
// opened with CloudKit mirroring; when that fails the failure is logged
// ("CloudKit container unavailable, using local store: …") and the store is
// opened locally. Without the entitlement (always, on Linux) it is opened
// locally at once. Only when the local attempt fails too does opening fail,
// with that second error.
class KelvoStore
{
public:
    // What opening needs from the system; tests replace parts of it.
    struct Environment
    {
        // Where the two files live: the application's data folder by default.
        QString directory;
        std::function<bool()> hasICloudContainerEntitlement;
        std::function<StoreResult<std::unique_ptr<ModelContainer>>(
            const QList<StoreConfiguration> &, const QString &)>
            openContainer;

        static Environment standard();
    };

    static StoreResult<std::unique_ptr<KelvoStore>> open(bool inMemory);
    static StoreResult<std::unique_ptr<KelvoStore>> open(bool inMemory, const Environment &environment);

    ModelContainer &container() const { return *m_container; }
    ModelContext &mainContext() const;
    // True only when the synced part is mirrored through CloudKit; never on Linux.
    bool usesCloudKit() const { return m_usesCloudKit; }

    static const QList<const EntityType *> &syncedModelTypes();
    static const QList<const EntityType *> &deviceLocalModelTypes();
    static const QList<const EntityType *> &allModelTypes();
    // Whether the process may use an iCloud container. Linux has none.
    static bool hasICloudContainerEntitlement() { return false; }

private:
    KelvoStore(std::unique_ptr<ModelContainer> container, bool usesCloudKit);

    std::unique_ptr<ModelContainer> m_container;
    bool m_usesCloudKit = false;
};

} // namespace kelvo
