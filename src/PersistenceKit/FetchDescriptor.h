#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace kelvo {

namespace detail {

inline int compareValues(const QString &a, const QString &b)
{
    return a.compare(b);
}
inline int compareValues(const QUuid &a, const QUuid &b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}
template<typename V>
int compareValues(const V &a, const V &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
// Absent sorts before every value, as in an ascending database sort.
template<typename V>
int compareValues(const std::optional<V> &a, const std::optional<V> &b)
{
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    return compareValues(*a, *b);
}

} // namespace detail

// One sort key of a fetch: a three-way comparison of two records.
template<typename T>
struct SortDescriptor
{
    std::function<int(const T &, const T &)> compare;

    // Sorts by a getter's value: texts by their UTF-16 code units, absent
    // values first in ascending order.
    template<typename V>
    static SortDescriptor by(V (T::*getter)() const, Qt::SortOrder order = Qt::AscendingOrder)
    {
        const int sign = order == Qt::AscendingOrder ? 1 : -1;
        return { [getter, sign](const T &a, const T &b) {
            return sign * detail::compareValues((a.*getter)(), (b.*getter)());
        } };
    }
};

// What a fetch returns: the records of type T that match `predicate` (all of
// them when it is empty), ordered by `sortBy` (records equal in every key keep
// the order in which they were inserted), at most `fetchLimit` of them.
template<typename T>
struct FetchDescriptor
{
    std::function<bool(const T &)> predicate;
    QList<SortDescriptor<T>> sortBy;
    std::optional<qsizetype> fetchLimit;
};

} // namespace kelvo
