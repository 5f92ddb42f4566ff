#pragma once

#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"

#include <memory>

namespace kelvo {

// The program's store in `folder`, as the program opens it (in memory unless
// a test reads back what was written), that saves only when the test says so.
// A store that cannot be opened ends the test program.
inline std::unique_ptr<KelvoStore> openTestStore(const QString &folder, bool inMemory = true)
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    StoreResult<std::unique_ptr<KelvoStore>> opened = KelvoStore::open(inMemory, environment);
    if (!opened)
        qFatal("Cannot open the test store: %s", qUtf8Printable(opened.error().message));
    std::unique_ptr<KelvoStore> store = opened.take();
    store->mainContext().setAutosaveEnabled(false);
    return store;
}

// Saves what a test set up; a store that cannot save ends the test program.
inline void saveTestStore(ModelContext &context)
{
    if (const std::optional<StoreError> error = context.save())
        qFatal("Cannot save the test store: %s", qUtf8Printable(error->message));
}

} // namespace kelvo
