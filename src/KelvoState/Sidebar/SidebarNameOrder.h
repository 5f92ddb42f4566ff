#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <algorithm>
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
        std::vector<std::pair<QCollatorSortKey, T>> keyed;
        keyed.reserve(std::size_t(items.size()));
        for (const T &item : std::as_const(items))
            keyed.emplace_back(m_collator.sortKey(nameOf(item)), item);
        std::stable_sort(keyed.begin(), keyed.end(),
            [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        for (qsizetype index = 0; index < items.size(); ++index)
            items[index] = keyed[std::size_t(index)].second;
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
