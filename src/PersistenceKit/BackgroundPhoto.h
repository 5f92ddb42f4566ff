#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>

namespace kelvo {

// The persistent record of an own photo used as a task-view background
// (synced part). A background id "photo:" + name points at it. The bytes are
// kept outside the record's row and read on first access.
class BackgroundPhoto final : public Record
{
public:
    // A new photo, not yet inserted, created now.
    explicit BackgroundPhoto(const QString &name = QString(), std::optional<QByteArray> data = std::nullopt);
    explicit BackgroundPhoto(LoadingRecord);

    QString name() const { return m_name; }
    void setName(const QString &name) { assign(m_name, name); }
    std::optional<QByteArray> data() const { return m_data.get(*this); }
    void setData(std::optional<QByteArray> data);
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

private:
    friend class SchemaBuilder;

    QString m_name;
    ExternalBytes m_data;
    QDateTime m_createdAt;
};

} // namespace kelvo
