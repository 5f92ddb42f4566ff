/*
 * Swaps a button for a centred spinner as two pages of one stacked layout, keeping no busy flag:
 * the current page is the state.
 */
#include "KelvoViews/AI/AIBusyStack.h"

#include "DesignSystem/DSActivityIndicator.h"

namespace kelvo {

AIBusyStack::AIBusyStack(QWidget *button, QWidget *host)
    : QStackedLayout(host)
{
    setContentsMargins(0, 0, 0, 0);
    // Added first, so it is page 0, which setBusy(false) returns to.
    addWidget(button);
    m_busyPage = new QWidget(host);
    auto *pageLayout = new QStackedLayout(m_busyPage);
    auto *spinner = new DSActivityIndicator(14, m_busyPage);
    pageLayout->addWidget(spinner);
    pageLayout->setAlignment(spinner, Qt::AlignCenter);
    addWidget(m_busyPage);
}

void AIBusyStack::setBusy(bool busy)
{
    setCurrentWidget(busy ? m_busyPage : widget(0));
}

bool AIBusyStack::isBusy() const
{
    return currentWidget() == m_busyPage;
}

} // namespace kelvo
