#include "PersistenceKit/KeychainSecretStore.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <array>

namespace kelvo {

namespace {

SecretError secretError(const QKeychain::Job &job)
{
    return { KeychainSecretStore::errorKind(job.error(), job.errorString()), job.errorString() };
}

// Starts `job` and waits for it; the job deletes itself afterwards.
QCoro::Task<> run(QKeychain::Job *job, const QString &account)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

SecretError::Kind KeychainSecretStore::errorKind(int keychainError, QStringView message)
{
    switch (QKeychain::Error(keychainError)) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretError::Kind::unavailable;
    case QKeychain::AccessDenied:
        return SecretError::Kind::locked;
    case QKeychain::AccessDeniedByUser:
        return SecretError::Kind::cancelled;
    default:
        break;
    }
    // A bus without the service (no program owns the name and none can be
    // started for it), or a start of the service that failed. libsecret
    // passes the bus's error on either with its D-Bus name or with the bus
    // daemon's own sentence for the first case (the daemon's texts are not
    // translated).
    static constexpr std::array<QStringView, 5> notRunning { u"org.freedesktop.DBus.Error.ServiceUnknown",
        u"org.freedesktop.DBus.Error.NameHasNoOwner", u"org.freedesktop.DBus.Error.NoServer",
        u"org.freedesktop.DBus.Error.Spawn.", u"was not provided by any .service files" };
    for (QStringView name : notRunning) {
        if (message.contains(name))
            return SecretError::Kind::unavailable;
    }
    // With no keyring yet, the service asks to create one; when that prompt
    // is cancelled, the write that follows goes to a collection that does not
    // exist, and the error names its object path (the sentence around it is
    // in the service's language, the path and the error's D-Bus name are not).
    if (message.contains(u"org.freedesktop.Secret.Error.NoSuchObject")
        || message.contains(u"/org/freedesktop/secrets/collection/"))
        return SecretError::Kind::noKeyring;
    return SecretError::Kind::other;
}

QCoro::Task<SecretReadResult> KeychainSecretStore::read(QString service, QString account)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    co_await run(job, account);
    if (job->error() == QKeychain::EntryNotFound)
        co_return SecretReadResult {};
    if (job->error() != QKeychain::NoError)
        co_return SecretReadResult { std::nullopt, secretError(*job) };
    co_return SecretReadResult { job->binaryData(), std::nullopt };
}

QCoro::Task<std::optional<SecretError>> KeychainSecretStore::write(QString service, QString account, QByteArray secret)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setBinaryData(secret);
    co_await run(job, account);
    if (job->error() != QKeychain::NoError)
        co_return secretError(*job);
    co_return std::nullopt;
}

QCoro::Task<std::optional<SecretError>> KeychainSecretStore::remove(QString service, QString account)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    co_await run(job, account);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return secretError(*job);
    co_return std::nullopt;
}

} // namespace kelvo
