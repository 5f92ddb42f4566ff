/*
 * Gives NotificationCenter its out-of-line destructor, which does nothing beyond destroying the
 * members.
 */
#include "KelvoFeatures/SystemServices/NotificationCenter.h"

namespace kelvo {

NotificationCenter::~NotificationCenter() = default;

} // namespace kelvo
