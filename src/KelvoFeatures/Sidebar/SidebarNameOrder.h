#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <unordered_map>

namespace kelvo {

// Names in the order a file browser shows them: case-insensitive, runs of
// digits by value ("x 9" before "x 10"), by the user's locale. Sort keys are
// kept per text, so sorting the same names again after a change costs byte
// comparisons only. Main thread only.
class SidebarNameOrder
{
public:
    SidebarNameOrder();

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(const QString &a, const QString &b);
    bool lessThan(const QString &a, const QString &b) { return compare(a, b) < 0; }

private:
    const QCollatorSortKey &key(const QString &text);

    QCollator m_collator;
    std::unordered_map<QString, QCollatorSortKey> m_keys;
};

} // namespace kelvo
