#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

// The persistent record of one linked folder (device-local part).
// `bookmarkData` holds whatever lets the program reach the folder again; on
// Linux the file-access code keeps the folder's canonical path in it.
class LinkedFolderRef final : public Record
{
public:
    // A new record, not yet inserted: asset folder "assets", Git status
    // shown, order 0, created now.
    explicit LinkedFolderRef(
        const QString &displayName = QString(), const std::optional<QByteArray> &bookmarkData = std::nullopt);
    explicit LinkedFolderRef(LoadingRecord);

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { assign(m_displayName, name); }
    std::optional<QByteArray> bookmarkData() const { return m_bookmarkData; }
    void setBookmarkData(const std::optional<QByteArray> &data) { assign(m_bookmarkData, data); }
    QString assetFolderName() const { return m_assetFolderName; }
    void setAssetFolderName(const QString &name) { assign(m_assetFolderName, name); }
    bool showsGitStatus() const { return m_showsGitStatus; }
    void setShowsGitStatus(bool shows) { assign(m_showsGitStatus, shows); }
    qint64 manualOrder() const { return m_manualOrder; }
    void setManualOrder(qint64 order) { assign(m_manualOrder, order); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

private:
    friend class SchemaBuilder;

    QUuid m_id;
    QString m_displayName;
    std::optional<QByteArray> m_bookmarkData;
    QString m_assetFolderName;
    bool m_showsGitStatus = true;
    qint64 m_manualOrder = 0;
    QDateTime m_createdAt;
};

} // namespace kelvo
