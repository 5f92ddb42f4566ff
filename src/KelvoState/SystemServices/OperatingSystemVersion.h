#pragma once

#include "KelvoState/SystemServices/SemanticVersion.h"

#include <QString>

namespace kelvo {

// The running system as the update check and the feedback report see it.
//
// The version that a release's minimum system version is compared with is
// the distribution's release number (VERSION_ID of os-release: "12" on
// Debian 12 reads as 12.0.0), because a release's needs (its Qt and C
// library) follow the distribution, not the kernel. Each dot-separated part
// counts by its leading digits ("22.04" reads as 22.4.0); a system without a
// release number (a rolling distribution) reads as 0.0.0, so that a release
// that names a minimum is not offered there.
namespace OperatingSystemVersion {

// The release number of `productVersion` (QSysInfo::productVersion()) as
// three integers.
SemanticVersion fromProductVersion(const QString &productVersion);
// The running distribution's release number.
SemanticVersion current();
// A readable description for reports: the distribution's name and release,
// then the kernel: "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
QString description();

} // namespace OperatingSystemVersion

} // namespace kelvo
