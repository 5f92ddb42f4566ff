/*
 * Keeps secrets in a hash keyed by service and account together. Each coroutine returns its preset
 * failure, if there is one, before it touches the items; secret() and setSecret() bypass that
 * check.
 */
#include "PersistenceKit/MemorySecretStore.h"

namespace kelvo {

QCoro::Task<SecretReadResult> MemorySecretStore::read(QString service, QString account)
{
    if (m_readFailure)
        co_return SecretReadResult { std::nullopt, m_readFailure };
    // A missing item is not a failure: secret and error are then both empty.
    co_return SecretReadResult { secret(service, account), std::nullopt };
}

QCoro::Task<std::optional<SecretError>> MemorySecretStore::write(QString service, QString account, QByteArray secret)
{
    // Removals and setSecret() leave this count alone.
    ++m_writeCount;
    if (m_writeFailure)
        co_return m_writeFailure;
    m_items.insert({ service, account }, secret);
    co_return std::nullopt;
}

QCoro::Task<std::optional<SecretError>> MemorySecretStore::remove(QString service, QString account)
{
    if (m_writeFailure)
        co_return m_writeFailure;
    // Removing an absent item also succeeds.
    m_items.remove({ service, account });
    co_return std::nullopt;
}

std::optional<QByteArray> MemorySecretStore::secret(const QString &service, const QString &account) const
{
    const auto found = m_items.constFind({ service, account });
    if (found == m_items.constEnd())
        return std::nullopt;
    return *found;
}

void MemorySecretStore::setSecret(const QString &service, const QString &account, const QByteArray &secret)
{
    m_items.insert({ service, account }, secret);
}

} // namespace kelvo
