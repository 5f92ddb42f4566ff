#pragma once

#include "PersistenceKit/SecretStore.h"

#include <QHash>

namespace kelvo {

// A keychain in memory, for tests and for anything that must not touch the
// desktop's keychain. Operations finish without waiting. A failure can be
// set to make reads or writes fail as a locked or missing keychain would.
class MemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<SecretReadResult> read(QString service, QString account) override;
    QCoro::Task<std::optional<SecretError>> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<std::optional<SecretError>> remove(QString service, QString account) override;

    // From now on reads (or writes and removals) fail with `error`; none
    // makes them work again.
    void setReadFailure(std::optional<SecretError> error) { m_readFailure = std::move(error); }
    void setWriteFailure(std::optional<SecretError> error) { m_writeFailure = std::move(error); }

    // What is stored, without going through the asynchronous interface.
    std::optional<QByteArray> secret(const QString &service, const QString &account) const;
    void setSecret(const QString &service, const QString &account, const QByteArray &secret);
    // How many writes were asked for, failed ones included.
    int writeCount() const { return m_writeCount; }

private:
    QHash<std::pair<QString, QString>, QByteArray> m_items;
    std::optional<SecretError> m_readFailure;
    std::optional<SecretError> m_writeFailure;
    int m_writeCount = 0;
};

} // namespace kelvo
