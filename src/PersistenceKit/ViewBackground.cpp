#include "PersistenceKit/ViewBackground.h"

#include "PersistenceKit/Schema.h"

namespace kelvo {

ViewBackground::ViewBackground(const QString &key, const std::optional<QString> &backgroundID)
    : Record(Schema::shared().viewBackground)
    , m_key(key)
    , m_backgroundID(backgroundID)
    , m_updatedAt(QDateTime::currentDateTimeUtc())
{ }

ViewBackground::ViewBackground(LoadingRecord)
    : Record(Schema::shared().viewBackground)
{ }

ViewBackground *ViewBackground::current(const QString &key, const QList<ViewBackground *> &records)
{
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

} // namespace kelvo
