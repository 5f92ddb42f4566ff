/*
 * Holds the factory's defaulted destructor, defined once, out of line.
 */
#include "KelvoFeatures/Shell/ShellViewFactory.h"

namespace kelvo {

ShellViewFactory::~ShellViewFactory() = default;

} // namespace kelvo
