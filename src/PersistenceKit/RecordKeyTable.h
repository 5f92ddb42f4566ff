#pragma once

#include <QHash>
#include <QtGlobal>
#include <vector>

namespace kelvo {

class Record;

// A context's records of one type by their store key. Keys are handed out one
// after another from 1, so nearly all of them index a plain array: a look-up
// is one read, and a load of many records fills the array in order instead
// of hashing each key. A key far beyond the others (a row of an older store
// that kept a large key) goes to a hash beside the array, so that it costs no
// more room than it did there.
class RecordKeyTable final
{
public:
    // Room for the keys up to `largestKey` (capped at `limit`): a load knows
    // its largest key before it reads the rows.
    void reserve(qint64 largestKey, qint64 limit);

    // The record with `key`; nullptr when there is none.
    Record *value(qint64 key) const
    {
        if (key >= 0 && key < qint64(m_dense.size())) {
            if (Record *record = m_dense[std::size_t(key)])
                return record;
        }
        return m_sparse.isEmpty() ? nullptr : m_sparse.value(key, nullptr);
    }

    // Sets the record of `key`, replacing the one it had.
    void insert(qint64 key, Record *record);
    void remove(qint64 key);

private:
    // How far past the array's end a new key may lie and still grow it: at
    // most twice the array (plus a start), so that the array never holds
    // more empty slots than taken ones by much.
    bool fitsDense(qint64 key) const;

    std::vector<Record *> m_dense;
    QHash<qint64, Record *> m_sparse;
};

} // namespace kelvo
