#pragma once

#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"

#include <QString>
#include <memory>

namespace kelvo::test {

// The store in `folder` as the program opens it, with autosave off so that a
// test decides when it saves; null when it is refused.
inline std::unique_ptr<KelvoStore> openStoreIn(const QString &folder)
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    auto opened = KelvoStore::open(false, environment);
    if (!opened)
        return nullptr;
    opened.value()->mainContext().setAutosaveEnabled(false);
    return opened.take();
}

} // namespace kelvo::test
