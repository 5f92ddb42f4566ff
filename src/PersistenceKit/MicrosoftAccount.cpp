#include "PersistenceKit/MicrosoftAccount.h"

#include "PersistenceKit/Schema.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kelvo {

MicrosoftAccount::MicrosoftAccount(
    const QString &accountID, const QString &username, const QString &displayName, bool isPersonal)
    : Record(Schema::shared().microsoftAccount)
    , m_accountID(accountID)
    , m_username(username)
    , m_displayName(displayName)
    , m_isPersonal(isPersonal)
    , m_addedAt(QDateTime::currentDateTimeUtc())
{ }

MicrosoftAccount::MicrosoftAccount(LoadingRecord)
    : Record(Schema::shared().microsoftAccount)
{ }

QHash<QString, QString> MicrosoftAccount::deltaTokens() const
{
    if (!m_deltaTokensData)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*m_deltaTokensData, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    QHash<QString, QString> tokens;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        tokens.insert(it.key(), it.value().toString());
    }
    return tokens;
}

void MicrosoftAccount::setDeltaTokens(const QHash<QString, QString> &tokens)
{
    QJsonObject object;
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        object.insert(it.key(), it.value());
    setDeltaTokensData(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace kelvo
