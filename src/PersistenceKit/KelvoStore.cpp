/*
 * Opens the store by choosing configurations and handing them to the environment's openContainer.
 * The in-memory path makes one attempt; the on-disk path may try a mirrored container first and
 * then a local one. The first container that opens is wrapped in a KelvoStore, which owns it and
 * lends out its main context.
 */
#include "PersistenceKit/KelvoStore.h"

#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Schema.h"

#include <QStandardPaths>

namespace kelvo {

KelvoStore::Environment KelvoStore::Environment::standard()
{
    // Because the entitlement check used here returns false, this environment goes straight to the
    // local attempt on disk.
    return Environment { QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        &KelvoStore::hasICloudContainerEntitlement, &ModelContainer::open };
}

KelvoStore::KelvoStore(std::unique_ptr<ModelContainer> container, bool usesCloudKit)
    : m_container(std::move(container))
    , m_usesCloudKit(usesCloudKit)
{ }

ModelContext &KelvoStore::mainContext() const
{
    return m_container->mainContext();
}

const QList<const EntityType *> &KelvoStore::syncedModelTypes()
{
    return Schema::shared().syncedModelTypes;
}

const QList<const EntityType *> &KelvoStore::deviceLocalModelTypes()
{
    return Schema::shared().deviceLocalModelTypes;
}

const QList<const EntityType *> &KelvoStore::allModelTypes()
{
    return Schema::shared().allModelTypes;
}

StoreResult<std::unique_ptr<KelvoStore>> KelvoStore::open(bool inMemory)
{
    return open(inMemory, Environment::standard());
}

StoreResult<std::unique_ptr<KelvoStore>> KelvoStore::open(bool inMemory, const Environment &environment)
{
    using CloudKitDatabase = StoreConfiguration::CloudKitDatabase;
    // Shared last step of all paths: passes an error through unchanged, or moves the container
    // into a new store together with the mirroring flag.
    auto opened = [](StoreResult<std::unique_ptr<ModelContainer>> container,
                      bool usesCloudKit) -> StoreResult<std::unique_ptr<KelvoStore>> {
        if (!container)
            return container.error();
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<KelvoStore>(new KelvoStore(container.take(), usesCloudKit));
    };

    if (inMemory) {
        // One configuration holds all record types here, where the on-disk store splits them into
        // two.
        const StoreConfiguration memory { QString(), allModelTypes(), true, true,
            CloudKitDatabase::automatic };
        return opened(environment.openContainer({ memory }, environment.directory), false);
    }

    const StoreConfiguration deviceLocal { QStringLiteral("device-local"), deviceLocalModelTypes(), false,
        true, CloudKitDatabase::none };
    if (environment.hasICloudContainerEntitlement()) {
        const StoreConfiguration mirrored { QString(), syncedModelTypes(), false, true,
            CloudKitDatabase::automatic };
        StoreResult<std::unique_ptr<ModelContainer>> container
            = environment.openContainer({ mirrored, deviceLocal }, environment.directory);
        // Only this return reports CloudKit as in use. A failure goes to the log and control falls
        // through to the local attempt, so the caller never receives this first error.
        if (container)
            return opened(std::move(container), true);
        qCCritical(storeLog, "CloudKit container unavailable, using local store: %s",
            qUtf8Printable(container.error().message));
    }
    // Matches the mirrored configuration except that CloudKit is off; the device-local one is
    // reused as it is.
    const StoreConfiguration local { QString(), syncedModelTypes(), false, true, CloudKitDatabase::none };
    return opened(environment.openContainer({ local, deviceLocal }, environment.directory), false);
}

} // namespace kelvo
