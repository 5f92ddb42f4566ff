#include "PersistenceKit/KeychainSecretStore.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace kelvo {

namespace {

SecretError secretError(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return { SecretError::Kind::unavailable, job.errorString() };
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return { SecretError::Kind::denied, job.errorString() };
    default:
        return { SecretError::Kind::other, job.errorString() };
    }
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
