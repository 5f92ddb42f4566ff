#pragma once

#include <QList>
#include <QString>

namespace kelvo {

class EntityType;

// One store of a container: which record types it holds and how it is kept.
struct StoreConfiguration
{
    enum class CloudKitDatabase { automatic, none };

    // Empty for the default store (the synced part); "device-local" for the
    // device-local part. The file is "<name>.store" ("default.store").
    QString name;
    QList<const EntityType *> types;
    bool isStoredInMemoryOnly = false;
    bool allowsSave = true;
    CloudKitDatabase cloudKitDatabase = CloudKitDatabase::none;

    QString fileName() const
    {
        return (name.isEmpty() ? QStringLiteral("default") : name) + QStringLiteral(".store");
    }
};

} // namespace kelvo
