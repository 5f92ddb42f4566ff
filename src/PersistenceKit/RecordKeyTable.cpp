#include "PersistenceKit/RecordKeyTable.h"

#include <algorithm>

namespace kelvo {

namespace {

// Keys below this always go to the array: a store's first records never
// reach the hash.
constexpr qint64 smallestDenseRange = 4096;

} // namespace

void RecordKeyTable::reserve(qint64 largestKey, qint64 limit)
{
    const qint64 wanted = std::min(largestKey, limit) + 1;
    if (wanted > qint64(m_dense.capacity()))
        m_dense.reserve(std::size_t(wanted));
}

bool RecordKeyTable::fitsDense(qint64 key) const
{
    if (key < 0)
        return false;
    const qint64 size = qint64(m_dense.size());
    return key < size
        || key < std::max({ smallestDenseRange, 2 * size, qint64(m_dense.capacity()) });
}

void RecordKeyTable::insert(qint64 key, Record *record)
{
    if (!fitsDense(key)) {
        m_sparse.insert(key, record);
        return;
    }
    if (key >= qint64(m_dense.size()))
        m_dense.resize(std::size_t(key) + 1, nullptr);
    m_dense[std::size_t(key)] = record;
    // The key may have gone to the hash while the array was shorter.
    if (!m_sparse.isEmpty())
        m_sparse.remove(key);
}

void RecordKeyTable::remove(qint64 key)
{
    if (key >= 0 && key < qint64(m_dense.size()))
        m_dense[std::size_t(key)] = nullptr;
    if (!m_sparse.isEmpty())
        m_sparse.remove(key);
}

} // namespace kelvo
