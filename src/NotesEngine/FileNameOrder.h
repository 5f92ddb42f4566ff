#pragma once

#include <QCollator>

namespace kelvo {

// The order a file manager shows names in: the user's locale, digit runs
// compared by value, letter case ignored. The C locale has no collation (Qt
// would compare code points and "file10" would come before "file2"), so it
// stands for English there. Making a collator is costly: make one per sort.
QCollator fileNameCollator();

} // namespace kelvo
