#pragma once

#include "DesignSystem/DSAlert.h"
#include "GraphClient/MicrosoftAuthenticator.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "PersistenceKit/SyncMonitor.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kelvo {

class AppSettings;
class DSBadgeView;
class DSFormSection;
class DSSymbolView;
class MicrosoftAccount;
class TaskList;
template<typename T>
class LiveQuery;

// The "Accounts" pane of the settings window: whether the store syncs between
// computers (the sync monitor's status), one section per Microsoft To Do
// account (its sync state with "Sync Now" or "Sign In…", the default list for
// new tasks, whether its tasks show in the unified task views, "Sign Out…"),
// the application (client) ID, and the button that adds an account through
// the browser sign-in.
//
// The client ID field is stored when the user confirms it (Return, or the
// focus leaving the field), not while they type: only a text with the form
// of an ID (AppSettings::isWellFormedMicrosoftClientID) is stored, anything
// else stays in the field with a note under it, and an emptied field clears
// the stored ID. A well-formed ID typed or pasted enables the add button at
// once; pressing it stores the ID. The field stays while an ID is stored,
// with a button that clears it.
//
// The pane keeps one piece of state of its own, the account whose sign-out
// waits for confirmation; everything else lives in the sync engine, the
// settings and the store's records, and the pane follows their changes.
// Sign-in failures come back through the engine's connectError(), shown in
// the alert "Microsoft sign-in failed"; dismissing it clears the error.
//
// `authenticate` is the sign-in's web-authentication function; when empty,
// the engine's browser sign-in is used and a note over the window says that
// the sign-in continues in the browser. All objects must outlive the pane.
// Main thread only.
class AccountsSettingsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountsSettingsPane)

public:
    // How the iCloud row shows a sync monitor status.
    struct ICloudPresentation
    {
        QString symbol;
        enum class Tint { accent, secondary, orange } tint = Tint::accent;
        QString badge;
        QString subtitle;
    };
    static ICloudPresentation iCloudPresentation(const SyncMonitor::Status &status);
    // An account's status line; the time of an upToDate status in `locale`'s
    // short clock.
    static QString statusText(const MicrosoftSyncState::SyncStatus &status, const QLocale &locale);
    // The registration help shown while no client id is stored, as rich text.
    static QString registrationHelp();
    static QString disconnectNote();
    // The note under the client ID field for a text that is not one.
    static QString malformedClientIDNote();

    AccountsSettingsPane(MicrosoftSyncState &sync, AppSettings &settings, const SyncMonitor &monitor,
        QWidget *parent = nullptr, MicrosoftAuthenticator::WebAuthentication authenticate = {});
    ~AccountsSettingsPane() override;

    // The accountID of the account whose sign-out waits for confirmation.
    std::optional<QString> accountToSignOut() const { return m_accountToSignOut; }
    // The open sign-out confirmation and sign-in alert, else null.
    DSAlert *signOutDialog() const { return m_signOutDialog; }
    DSAlert *errorAlert() const { return m_errorAlert; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct AccountSection;

    void connectAccount();
    void confirmSignOut(const QString &accountID, const QString &displayName);
    void showConnectError();
    void refreshICloud();
    void refreshAccounts();
    void refreshAccount(AccountSection &section);
    void refreshConnectSection();
    void commitClientID();
    void showClientIDError(const QString &message);
    std::unique_ptr<AccountSection> makeAccountSection(MicrosoftAccount *account);
    MicrosoftAccount *liveAccount(const AccountSection &section) const;

    MicrosoftSyncState &m_sync;
    AppSettings &m_settings;
    const SyncMonitor &m_monitor;
    MicrosoftAuthenticator::WebAuthentication m_authenticate;
    std::unique_ptr<LiveQuery<MicrosoftAccount>> m_accounts;
    std::unique_ptr<LiveQuery<TaskList>> m_lists;
    std::optional<QString> m_accountToSignOut;

    QVBoxLayout *m_form = nullptr;
    DSSymbolView *m_iCloudSymbol = nullptr;
    QLabel *m_iCloudSubtitle = nullptr;
    DSBadgeView *m_iCloudBadge = nullptr;
    std::vector<std::unique_ptr<AccountSection>> m_sections; // in the order of m_accounts
    DSFormSection *m_connectSection = nullptr;
    QLabel *m_intro = nullptr;
    QWidget *m_clientIDRow = nullptr;
    QLineEdit *m_clientIDField = nullptr;
    QPushButton *m_clearClientID = nullptr;
    QLabel *m_clientIDError = nullptr;
    QPushButton *m_addButton = nullptr;
    QProgressBar *m_connecting = nullptr;
    QPointer<DSAlert> m_signOutDialog;
    QPointer<DSAlert> m_errorAlert;
};

} // namespace kelvo
