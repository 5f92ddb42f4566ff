#pragma once

#include <QString>
#include <optional>

namespace kelvo {

// Reduces a file name that came from outside (Microsoft Graph, another
// computer, the clipboard) to one path component that is safe to join to a
// folder: the last component after any "/" or "\", with NUL characters
// removed, and shortened to 255 bytes of UTF-8 (whole characters; the
// extension kept) so that no file system refuses it. Gives none for a name that
// leaves nothing usable: "", "." or "..".
std::optional<QString> safePathComponent(QStringView name);

} // namespace kelvo
