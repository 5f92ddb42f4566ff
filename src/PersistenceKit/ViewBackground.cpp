/*
 * Resolves a view key to a single background record although the store may hold several for it,
 * using one selection rule for lookups and for writes, so a write updates the record a lookup
 * would pick and deletes the rest.
 */
#include "PersistenceKit/ViewBackground.h"

#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Schema.h"

namespace kelvo {

ViewBackground::ViewBackground(const QString &key, const std::optional<QString> &backgroundID)
    : Record(Schema::shared().viewBackground)
    , m_key(key)
    , m_backgroundID(backgroundID)
    , m_updatedAt(QDateTime::currentDateTimeUtc())
{ }

// Leaves the key empty and the date invalid, where the other constructor stamps the current time.
ViewBackground::ViewBackground(LoadingRecord)
    : Record(Schema::shared().viewBackground)
{ }

ViewBackground *ViewBackground::current(const QString &key, const QList<ViewBackground *> &records)
{
    // Stays null when no record matches. With dates 10:00, 12:00 and 12:00, the second replaces
    // the first and the third changes nothing.
    ViewBackground *best = nullptr;
    for (ViewBackground *record : records) {
        if (!record || record->m_key != key)
            continue;
        // A later record wins only with a strictly later date.
        if (!best || best->m_updatedAt < record->m_updatedAt)
            best = record;
    }
    return best;
}

void ViewBackground::setBackground(
    const std::optional<QString> &backgroundID, const QString &key, ModelContext &context)
{
    const QList<ViewBackground *> records = context.fetch<ViewBackground>(
        { [&key](const ViewBackground &record) { return record.m_key == key; }, {}, {} });
    // Clearing a key that has no record still inserts one, with an absent id.
    if (records.isEmpty()) {
        context.insert(std::make_shared<ViewBackground>(key, backgroundID));
    } else {
        // Not null here, since the fetch matched by the same key comparison.
        ViewBackground *chosen = current(key, records);
        chosen->setBackgroundID(backgroundID);
        chosen->setUpdatedAt(QDateTime::currentDateTimeUtc());
        for (ViewBackground *record : records) {
            if (record != chosen)
                context.deleteRecord(record);
        }
    }
    if (const std::optional<StoreError> error = context.save())
        qCCritical(storeLog, "ViewBackground save failed: %s", qUtf8Printable(error->message));
}

} // namespace kelvo
