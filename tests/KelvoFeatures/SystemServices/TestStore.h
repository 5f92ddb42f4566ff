#pragma once

#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"

namespace kelvo {

// A store in memory, as the program opens it, that saves only when the test
// says so.
inline std::unique_ptr<KelvoStore> openTestStore(const QString &folder)
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    StoreResult<std::unique_ptr<KelvoStore>> opened = KelvoStore::open(true, environment);
    if (!opened)
        qFatal("Cannot open the test store: %s", qUtf8Printable(opened.error().message));
    std::unique_ptr<KelvoStore> store = opened.take();
    store->mainContext().setAutosaveEnabled(false);
    return store;
}

} // namespace kelvo
