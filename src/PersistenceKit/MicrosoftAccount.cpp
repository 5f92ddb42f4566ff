/*
 * Stores an account's per-list delta links and unread tasks as JSON bytes in the record, and
 * converts them to and from hashes. The getters parse the bytes on each call, and the setters
 * serialize the whole map and hand it to the raw data setter. Changing one entry therefore means
 * reading the map, editing the copy and writing all of it back.
 */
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
        // One value that is not a string discards the whole map, tokens already collected
        // included: {"a":"x","b":1} reads as empty.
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

QHash<QString, MicrosoftAccount::UnreadTask> MicrosoftAccount::unreadTasks() const
{
    if (!m_unreadTasksData)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*m_unreadTasksData, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    QHash<QString, UnreadTask> tasks;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value of another type becomes an empty object here, so its list id is empty and only
        // that entry is skipped.
        const QJsonObject entry = it.value().toObject();
        const QString listID = entry.value(QLatin1String("list")).toString();
        if (listID.isEmpty())
            continue;
        // A missing title or version reads as an empty string, and missing tries as 0.
        UnreadTask task { listID, entry.value(QLatin1String("title")).toString(),
            entry.value(QLatin1String("version")).toString(), entry.value(QLatin1String("tries")).toInteger(),
            std::nullopt };
        // Absent or malformed text gives an invalid date, which leaves nextTryAt empty.
        if (const QDateTime next
            = QDateTime::fromString(entry.value(QLatin1String("next")).toString(), Qt::ISODateWithMs);
            next.isValid())
            task.nextTryAt = next;
        tasks.insert(it.key(), task);
    }
    return tasks;
}

void MicrosoftAccount::setUnreadTasks(const QHash<QString, UnreadTask> &tasks)
{
    if (tasks.isEmpty()) {
        setUnreadTasksData(std::nullopt);
        return;
    }
    QJsonObject object;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        // graphListID must not be empty, or unreadTasks() drops the entry when it reads the data
        // back.
        QJsonObject entry { { QLatin1String("list"), it->graphListID }, { QLatin1String("title"), it->title },
            { QLatin1String("version"), it->listedVersion }, { QLatin1String("tries"), it->tries } };
        // Uses the same ISO format with milliseconds that unreadTasks() parses; without a next try
        // the key is left out.
        if (it->nextTryAt)
            entry.insert(QLatin1String("next"), it->nextTryAt->toUTC().toString(Qt::ISODateWithMs));
        object.insert(it.key(), entry);
    }
    setUnreadTasksData(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace kelvo
