#pragma once

#include <QByteArray>
#include <QString>

namespace kelvo {

// Whether handing a file to the desktop's default application could run a
// program instead of showing a document: native and Windows executables,
// shared libraries, scripts (shell, Python, Perl, Ruby, JavaScript, ...),
// launchers (.desktop), AppImages, Java archives and installer packages.
// Judged by the type the name's extension names and by the type the bytes
// show, so a renamed executable is caught too.
bool couldRunProgram(const QString &fileName, const QByteArray &data);

} // namespace kelvo
