#pragma once

#include "PersistenceKit/SecretStore.h"

namespace kelvo {

// The desktop keychain through qtkeychain (the freedesktop Secret Service,
// gnome-keyring or KWallet). The plain-text fallback of qtkeychain stays off:
// without a keychain service every operation fails with `unavailable` and
// nothing is written to disk in the clear.
class KeychainSecretStore final : public SecretStore
{
public:
    // What a qtkeychain error (a QKeychain::Error code and the job's message)
    // means for the user. qtkeychain's codes say "locked" and "cancelled";
    // a Secret Service that is not running reaches it through libsecret as a
    // plain error whose message names the D-Bus error (or is the bus's own
    // sentence for it).
    static SecretError::Kind errorKind(int keychainError, QStringView message);

    QCoro::Task<SecretReadResult> read(QString service, QString account) override;
    QCoro::Task<std::optional<SecretError>> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<std::optional<SecretError>> remove(QString service, QString account) override;
};

} // namespace kelvo
