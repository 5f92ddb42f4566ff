#pragma once

#include <QString>

namespace kelvo {

// The version of the running program, from the build: the short version is
// the project VERSION of CMake, the build number the cache variable
// KELVO_BUILD_NUMBER (empty unless packaging sets it).
QString bundleShortVersion();
QString bundleVersion();
// "2.1 (45)"; the short version alone when the build is empty; the build
// alone when the short version is empty.
QString appVersion();

// The rule of appVersion() for given parts; a part counts as empty only when
// its length is zero (no trimming).
QString appVersionText(const QString &shortVersion, const QString &build);

} // namespace kelvo
