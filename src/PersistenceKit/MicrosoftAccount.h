#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QHash>
#include <optional>

namespace kelvo {

// The persistent record of one connected Microsoft account (device-local
// part), with the delta link the sync keeps per Microsoft list and the tasks
// To Do listed but could not show. The record has no id field of its own: the
// program finds an account by accountID.
class MicrosoftAccount final : public Record
{
public:
    // A task To Do listed (in a delta or a full read) while every read of it
    // failed for a reason of its own: the sync left it as it was and keeps
    // here when it reads it again. `listedVersion` is Graph's
    // lastModifiedDateTime of the listing that could not be read (a listing
    // of the same version brings nothing new); `nextTryAt` is none once its
    // tries are over.
    struct UnreadTask
    {
        QString graphListID;
        QString title;
        QString listedVersion;
        qint64 tries = 0;
        std::optional<QDateTime> nextTryAt;
        friend bool operator==(const UnreadTask &, const UnreadTask &) = default;
    };

    // A new account, not yet inserted: not hidden, no default list, no delta
    // links, added now.
    explicit MicrosoftAccount(const QString &accountID = QString(), const QString &username = QString(),
        const QString &displayName = QString(), bool isPersonal = true);
    explicit MicrosoftAccount(LoadingRecord);

    QString accountID() const { return m_accountID; }
    void setAccountID(const QString &id) { assign(m_accountID, id); }
    QString username() const { return m_username; }
    void setUsername(const QString &name) { assign(m_username, name); }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { assign(m_displayName, name); }
    bool isPersonal() const { return m_isPersonal; }
    void setIsPersonal(bool personal) { assign(m_isPersonal, personal); }
    bool isHidden() const { return m_isHidden; }
    void setIsHidden(bool hidden) { assign(m_isHidden, hidden); }
    std::optional<QString> defaultListGraphID() const { return m_defaultListGraphID; }
    void setDefaultListGraphID(const std::optional<QString> &id) { assign(m_defaultListGraphID, id); }
    // Read and written through deltaTokens().
    std::optional<QByteArray> deltaTokensData() const { return m_deltaTokensData; }
    void setDeltaTokensData(const std::optional<QByteArray> &data) { assign(m_deltaTokensData, data); }
    // Read and written through unreadTasks().
    std::optional<QByteArray> unreadTasksData() const { return m_unreadTasksData; }
    void setUnreadTasksData(const std::optional<QByteArray> &data) { assign(m_unreadTasksData, data); }
    QDateTime addedAt() const { return m_addedAt; }
    void setAddedAt(const QDateTime &at) { assign(m_addedAt, at); }

    // Graph list id -> delta link, parsed anew from deltaTokensData on every
    // read. Anything but a JSON object of strings reads as the empty map.
    QHash<QString, QString> deltaTokens() const;
    // Writes the whole map as one compact JSON object; an empty map is "{}".
    void setDeltaTokens(const QHash<QString, QString> &tokens);
    // Graph task id -> the task To Do listed but could not show, parsed anew
    // from unreadTasksData on every read. An entry that is not an object with
    // a list id reads as absent; anything but a JSON object as the empty map.
    QHash<QString, UnreadTask> unreadTasks() const;
    // Writes the whole map as one compact JSON object; an empty map clears the
    // data.
    void setUnreadTasks(const QHash<QString, UnreadTask> &tasks);

private:
    friend class SchemaBuilder;

    QString m_accountID;
    QString m_username;
    QString m_displayName;
    bool m_isPersonal = true;
    bool m_isHidden = false;
    std::optional<QString> m_defaultListGraphID;
    std::optional<QByteArray> m_deltaTokensData;
    std::optional<QByteArray> m_unreadTasksData;
    QDateTime m_addedAt;
};

} // namespace kelvo
