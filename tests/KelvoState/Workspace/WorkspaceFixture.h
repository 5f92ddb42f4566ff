#pragma once

#include "KelvoState/AI/AIController.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/UserDefaults.h"
#include "../../support/TestStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

namespace kelvo::test {

// A workspace over the program's store (SQLite in memory, or files in a
// temporary folder where a test reads back what was saved), with its own user
// defaults, a fixed clock and its own folder for temporary attachment files.
// Make one per test function (in init()) so that every test starts empty.
class WorkspaceFixture
{
public:
    // Wednesday 15 May 2024, 10:30 UTC (the tests run with TZ=UTC).
    static QDateTime fixedNow() { return QDateTime(QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc()); }

    explicit WorkspaceFixture(bool inMemory = true)
        : m_inMemory(inMemory)
    {
        if (!m_dir.isValid())
            qFatal("Cannot make a temporary folder");
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.json")));
        open();
    }

    // Drops the workspace and the store and opens both again from the files
    // (a file store only).
    void reopen()
    {
        m_workspace.reset();
        m_store.reset();
        open();
    }

    ModelContext &context() const { return m_store->mainContext(); }
    KelvoStore &store() const { return *m_store; }
    WorkspaceState &workspace() const { return *m_workspace; }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QDateTime now() const { return m_now; }
    void setNow(const QDateTime &now) { m_now = now; }

    template<typename T, typename... Args>
    T *insert(Args &&...args)
    {
        return context().insert(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // A notebook of manual order `order`, under `parent` or at the top level.
    Notebook *notebook(const QString &name, qint64 order = 0, Notebook *parent = nullptr)
    {
        const std::shared_ptr<Notebook> made = Notebook::create(name, parent);
        made->setManualOrder(order);
        return context().insert(made);
    }

    // Saves what a test set up, so that a later save shows only the
    // command's own changes.
    void commit()
    {
        saveTestStore(context());
    }

private:
    void open()
    {
        m_store = openTestStore(m_dir.filePath(QStringLiteral("store")), m_inMemory);
        m_workspace = std::make_unique<WorkspaceState>(context(), *m_defaults);
        m_workspace->setAI(std::make_shared<AIController>(*m_workspace));
        m_workspace->setClock([this] { return m_now; });
        m_workspace->setTemporaryAttachmentsFolder(m_dir.filePath(QStringLiteral("tmp/KelvoAttachments")));
    }

    bool m_inMemory = true;
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<KelvoStore> m_store;
    std::unique_ptr<WorkspaceState> m_workspace;
    QDateTime m_now = fixedNow();
};

} // namespace kelvo::test
