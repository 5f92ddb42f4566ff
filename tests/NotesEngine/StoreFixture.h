#pragma once

#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "../support/TestStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace kelvo::test {

// The program's store, SQLite in memory, with autosave off so that a test
// sees exactly what the code under test saved. One per test function.
class StoreFixture
{
public:
    StoreFixture()
    {
        if (!m_dir.isValid())
            qFatal("Cannot make a temporary folder");
        m_store = openTestStore(m_dir.path());
    }

    ModelContext &context() const { return m_store->mainContext(); }
    KelvoStore &store() const { return *m_store; }

    template<typename T, typename... Args>
    T *insert(Args &&...args)
    {
        return context().insert(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // Saves what a test set up, so that hasChanges() afterwards shows only
    // the changes of the code under test.
    void commit()
    {
        saveTestStore(context());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KelvoStore> m_store;
};

} // namespace kelvo::test
