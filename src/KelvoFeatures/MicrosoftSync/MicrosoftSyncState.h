#pragma once

#include "KelvoFeatures/MicrosoftSync/BrowserSignIn.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

namespace kelvo {

class ModelContext;
class TodoTask;

// The Microsoft To Do sync engine.
//
// Not built yet: start-up already creates this object in its place, installs
// clientID and onChange and calls start(), but no account can be connected,
// start() observes nothing and onChange is never called. The Microsoft sync
// work fills this class in; the members start-up uses keep their meaning:
// - clientID: asked for the Microsoft application id at each sign-in and each
//   time a Graph connection is set up; "" until installed.
// - onChange: called after the engine changed the store.
// - start(): called once; observe the store's saves and the application
//   becoming active, start the periodic loop, run a first sync 0.3 s later.
// - browserSignIn(): the program's one browser sign-in; the host hands it the
//   arguments of every later program start (the sign-in's callback URL).
//
// Created once at start-up with the store's main context, which must outlive
// it; main thread only.
class MicrosoftSyncState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrosoftSyncState)

public:
    using ClientIDProvider = std::function<QString()>;
    using ChangeHandler = std::function<void()>;

    explicit MicrosoftSyncState(ModelContext &context, QObject *parent = nullptr);
    ~MicrosoftSyncState() override;

    ModelContext &context() const { return m_context; }

    // The current application id: "" while no provider is installed.
    QString clientID() const { return m_clientID ? m_clientID() : QString(); }
    void setClientID(ClientIDProvider provider) { m_clientID = std::move(provider); }

    const ChangeHandler &onChange() const { return m_onChange; }
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

    void start();

    BrowserSignIn &browserSignIn() { return m_browserSignIn; }

    // The accountID of every MicrosoftAccount whose isHidden is set, as of the
    // last refreshHiddenAccounts(); the unified task views leave their tasks
    // out. hiddenAccountIDsChanged() is emitted only when the set changes.
    const QSet<QString> &hiddenAccountIDs() const { return m_hiddenAccountIDs; }
    // Reads the accounts' isHidden flags from the store (also done by start()).
    void refreshHiddenAccounts();
    // Whether the task belongs to a list of a hidden account: false when no
    // account is hidden, the task has no list or its list no graphAccountID.
    bool isTaskHidden(const TodoTask &task) const;

Q_SIGNALS:
    void hiddenAccountIDsChanged();

private:
    ModelContext &m_context;
    ClientIDProvider m_clientID;
    ChangeHandler m_onChange;
    BrowserSignIn m_browserSignIn;
    QSet<QString> m_hiddenAccountIDs;
};

} // namespace kelvo
