#pragma once

#include "PersistenceKit/Record.h"

namespace kelvo {

// The object store's access to a record's bookkeeping. Only the store's own
// code includes this header.
class RecordAccess
{
public:
    enum Flag : quint8 {
        pendingInsert = 0x01, // inserted, not saved yet
        pendingUpdate = 0x02, // a stored field changed since the last save
        persisted = 0x04, // has a row in the store
        pendingDelete = 0x08, // deleted, row not removed yet
        observed = 0x10, // already in the change set of this turn
    };

    static void attach(Record &record, RecordContext *context, qint64 storeKey)
    {
        record.m_context = context;
        record.m_storeKey = storeKey;
    }
    static void detachContext(Record &record) { record.m_context = nullptr; }
    static void markDeleted(Record &record) { record.m_deleted = true; }
    static qint64 storeKey(const Record &record) { return record.m_storeKey; }

    static bool has(const Record &record, Flag flag) { return record.m_contextFlags & flag; }
    static void set(Record &record, Flag flag) { record.m_contextFlags |= flag; }
    static void clear(Record &record, Flag flag) { record.m_contextFlags &= quint8(~flag); }
};

} // namespace kelvo
