#pragma once

#include "GraphClient/GraphTokens.h"

#include <QCoroTask>

namespace kelvo {

class SecretStore;

// The keychain item of each Microsoft account: its GraphTokens as JSON, under
// the program's Microsoft service and the account id. The secret store must
// outlive this object.
class GraphTokenStore
{
public:
    // "app.kelvo.Kelvo.microsoft", apart from the service of the AI key.
    static QString service();

    explicit GraphTokenStore(SecretStore &secrets)
        : m_secrets(secrets)
    { }

    // None when there is no item, it cannot be read, or it is no tokens.
    QCoro::Task<std::optional<GraphTokens>> load(QString accountID) const;
    // Replaces the account's item. A refused write is logged ("graph-tokens",
    // without the tokens) and reported as false; callers may go on with the
    // tokens they hold.
    QCoro::Task<bool> save(GraphTokens tokens, QString accountID) const;
    // A missing item is no error.
    QCoro::Task<> remove(QString accountID) const;

private:
    SecretStore &m_secrets;
};

} // namespace kelvo
