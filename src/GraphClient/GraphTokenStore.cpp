/*
 * Keeps each account's tokens as JSON in the secret store. Loading, saving and removing address an
 * item by the same pair, service() and account id, so a changed service name would no longer find
 * items saved under the old one.
 */
#include "GraphClient/GraphTokenStore.h"

#include "PersistenceKit/Logging.h"
#include "PersistenceKit/SecretStore.h"

namespace kelvo {

QString GraphTokenStore::service()
{
    return QStringLiteral("app.kelvo.Kelvo.microsoft");
}

QCoro::Task<std::optional<GraphTokens>> GraphTokenStore::load(QString accountID) const
{
    const SecretReadResult read = co_await m_secrets.read(service(), accountID);
    if (!read.secret)
        co_return std::nullopt;
    co_return GraphTokens::fromJson(*read.secret);
}

QCoro::Task<bool> GraphTokenStore::save(GraphTokens tokens, QString accountID) const
{
    const std::optional<SecretError> error = co_await m_secrets.write(service(), accountID, tokens.toJson());
    // The write reports failure by returning an error; an empty optional means success.
    if (error) {
        qCCritical(graphTokensLog, "Keychain token save failed (%s)", qUtf8Printable(error->message));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> GraphTokenStore::remove(QString accountID) const
{
    co_await m_secrets.remove(service(), accountID);
}

} // namespace kelvo
