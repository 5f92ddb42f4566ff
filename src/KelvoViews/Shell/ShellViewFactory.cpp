/*
 * Defines the factory interface's virtual destructor out of line, in one place.
 */
#include "KelvoViews/Shell/ShellViewFactory.h"

namespace kelvo {

ShellViewFactory::~ShellViewFactory() = default;

} // namespace kelvo
