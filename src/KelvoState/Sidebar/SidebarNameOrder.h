#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kelvo {

// Names in the order a file browser shows them (nameCollator): case-
// insensitive, runs of digits by value ("x 9" before "x 10"), by the user's
// locale. Sort keys are
// kept per text, so sorting the same names again after a change costs byte
// comparisons only. Main thread only.
class SidebarNameOrder
{
public:
    SidebarNameOrder();

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(const QString &a, const QString &b);
    bool lessThan(const QString &a, const QString &b) { return compare(a, b) < 0; }

    // Sorts `items` stably by the names `nameOf(item)` gives: one key look-up
    // per item rather than two per comparison.
    template<typename T, typename NameOf>
    void sort(QList<T> &items, NameOf nameOf)
    {
        // The keys must stay where they are while the items are sorted.
        if (m_keys.size() + std::size_t(items.size()) > maximumKeys)
            m_keys.clear();
        QList<std::pair<const QCollatorSortKey *, T>> keyed;
        keyed.reserve(items.size());
        for (const T &item : std::as_const(items))
            keyed.append({ &key(nameOf(item)), item });
        std::stable_sort(keyed.begin(), keyed.end(),
            [](const auto &a, const auto &b) { return a.first->compare(*b.first) < 0; });
        for (qsizetype index = 0; index < keyed.size(); ++index)
            items[index] = keyed[index].second;
    }

private:
    // Enough for every name of a large store; beyond it the cache starts again.
    static constexpr std::size_t maximumKeys = 20000;

    const QCollatorSortKey &key(const QString &text);

    QCollator m_collator;
    std::unordered_map<QString, QCollatorSortKey> m_keys;
};

} // namespace kelvo
