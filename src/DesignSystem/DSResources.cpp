#include "DesignSystem/DSResources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initDesignSystemResources()
{
    Q_INIT_RESOURCE(designsystem);
}

namespace kelvo {

void dsInitResources()
{
    static std::once_flag once;
    std::call_once(once, initDesignSystemResources);
}

} // namespace kelvo
