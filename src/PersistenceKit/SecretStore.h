#pragma once

#include <QByteArray>
#include <QString>
#include <QCoroTask>

#include <optional>

namespace kelvo {

// Why the keychain refused an operation. Messages never contain the secret.
struct SecretError
{
    enum class Kind {
        unavailable, // no keychain service could be reached
        locked, // the keychain is locked (it stayed locked, or refused access)
        cancelled, // the user cancelled the keychain's unlock prompt
        noKeyring, // there is no keyring to keep it in (its creation was cancelled)
        other,
    };

    Kind kind = Kind::other;
    QString message;
};

// The result of a read: the secret, none when no item exists, or the error.
struct SecretReadResult
{
    std::optional<QByteArray> secret;
    std::optional<SecretError> error;
};

// The program's keychain: secrets (Microsoft tokens, the AI provider key) kept
// per service and account, outside the store and the settings.
//
// Production uses KeychainSecretStore (the desktop's Secret Service); tests use
// MemorySecretStore. Operations are asynchronous coroutines on the calling
// (main) thread, because a keychain may have to ask the user to unlock it.
// Writing replaces an existing item; removing a missing item is no error.
// Secrets are never logged or shown.
class SecretStore
{
public:
    virtual ~SecretStore();

    virtual QCoro::Task<SecretReadResult> read(QString service, QString account) = 0;
    virtual QCoro::Task<std::optional<SecretError>> write(QString service, QString account, QByteArray secret) = 0;
    virtual QCoro::Task<std::optional<SecretError>> remove(QString service, QString account) = 0;
};

} // namespace kelvo
