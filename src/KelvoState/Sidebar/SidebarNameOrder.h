#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvo {

// Names in the order a file browser shows them (nameCollator): case-
// insensitive, runs of digits by value ("x 9" before "x 10"), by the user's
// locale. compare() keeps the sort key of each text it has seen, so that
// comparing the same few names again (notebooks, menu entries) costs byte
// comparisons only. Main thread only.
class SidebarNameOrder
{
public:
    SidebarNameOrder();

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(const QString &a, const QString &b);
    bool lessThan(const QString &a, const QString &b) { return compare(a, b) < 0; }

    // Sorts `items` stably by the names `nameOf(item)` gives: one key per
    // item rather than two per comparison. The keys are made for this sort
    // and go with it: a sort is of many names (a notebook's notes, whose
    // order the sidebar keeps while they stay as they are), and keeping
    // thousands of keys would keep their memory for nothing.
    template<typename T, typename NameOf>
    void sort(QList<T> &items, NameOf nameOf)
    {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(std::size_t(items.size()));
        for (const T &item : std::as_const(items))
            keys.push_back(m_collator.sortKey(nameOf(item)));
        // Positions are sorted, not keys: each key moved would be one more
        // to destroy.
        std::vector<qsizetype> order(keys.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
            return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0;
        });
        QList<T> sorted;
        sorted.reserve(items.size());
        for (const qsizetype index : order)
            sorted.append(items[index]);
        items = std::move(sorted);
    }

private:
    // Enough for the names compared in a large store; beyond it the cache
    // starts again.
    static constexpr std::size_t maximumKeys = 20000;

    const QCollatorSortKey &key(const QString &text);

    QCollator m_collator;
    std::unordered_map<QString, QCollatorSortKey> m_keys;
};

} // namespace kelvo
