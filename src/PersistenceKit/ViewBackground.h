#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>

namespace kelvo {

class ModelContext;

// The persistent record of the background chosen for one smart view or tag
// view (synced part), keyed by the view key ("inbox", "today", "week",
// "upcoming", "important", or "tag:" + tag). Keys are not unique: readers take
// the latest record of a key (current()).
class ViewBackground final : public Record
{
public:
    // A new record, not yet inserted, updated now.
    explicit ViewBackground(
        const QString &key = QString(), const std::optional<QString> &backgroundID = std::nullopt);
    explicit ViewBackground(LoadingRecord);

    QString key() const { return m_key; }
    void setKey(const QString &key) { assign(m_key, key); }
    // A built-in background id, or "photo:" + a BackgroundPhoto name; absent
    // means no chosen background.
    std::optional<QString> backgroundID() const { return m_backgroundID; }
    void setBackgroundID(const std::optional<QString> &id) { assign(m_backgroundID, id); }
    QDateTime updatedAt() const { return m_updatedAt; }
    void setUpdatedAt(const QDateTime &at) { assign(m_updatedAt, at); }

    // The record that counts for `key` among `records`: the one with the
    // latest updatedAt (exact key match); on a tie the first in the list.
    static ViewBackground *current(const QString &key, const QList<ViewBackground *> &records);

    // Records `backgroundID` (absent clears it) for `key`: the latest record
    // of the key takes it and the key's other records are deleted, or a new
    // record is inserted; then the context is saved. A failed save is logged
    // ("ViewBackground save failed: …") and stays pending in the context.
    static void setBackground(
        const std::optional<QString> &backgroundID, const QString &key, ModelContext &context);

private:
    friend class SchemaBuilder;

    QString m_key;
    std::optional<QString> m_backgroundID;
    QDateTime m_updatedAt;
};

} // namespace kelvo
