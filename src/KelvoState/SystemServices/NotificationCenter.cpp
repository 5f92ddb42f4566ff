/*
 * Defines the destructor of the abstract notification service out of line.
 */
#include "KelvoState/SystemServices/NotificationCenter.h"

namespace kelvo {

NotificationCenter::~NotificationCenter() = default;

} // namespace kelvo
