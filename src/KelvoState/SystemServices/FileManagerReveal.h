#pragma once

#include <QString>

namespace kelvo {

// Shows a file in the desktop's file manager with the file selected: the
// freedesktop FileManager1 interface on the session bus (ShowItems), and
// where no file manager answers it, the file's folder opened through the
// desktop's default handler for folders. Nothing is run through a shell.
// Returns at once; the call completes in the background. Main thread only.
namespace FileManagerReveal {

void reveal(const QString &path);

} // namespace FileManagerReveal

} // namespace kelvo
