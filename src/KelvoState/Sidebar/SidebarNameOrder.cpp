#include "KelvoState/Sidebar/SidebarNameOrder.h"

#include "PersistenceKit/NameCollation.h"

namespace kelvo {

SidebarNameOrder::SidebarNameOrder()
    : m_collator(nameCollator())
{ }

const QCollatorSortKey &SidebarNameOrder::key(const QString &text)
{
    auto found = m_keys.find(text);
    if (found == m_keys.end())
        found = m_keys.emplace(text, m_collator.sortKey(text)).first;
    return found->second;
}

int SidebarNameOrder::compare(const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    // Cleared before, never between, the two look-ups: the first key must
    // stay valid while the second is made.
    if (m_keys.size() + 2 > maximumKeys)
        m_keys.clear();
    return key(a).compare(key(b));
}

} // namespace kelvo
