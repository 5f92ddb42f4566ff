/*
 * Decides from MIME types whether opening a file could start a program. Each type the name
 * suggests is tested first and the type detected from the bytes last; a single hit from either
 * side is enough for a yes.
 */
#include "KelvoState/Workspace/RunnableFiles.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <array>

namespace kelvo {

namespace {

// Types whose default handler may run them. Scripts of every language the
// shared MIME database knows are subclasses of application/x-executable.
constexpr std::array kRunnableTypes {
    u"application/x-executable",
    u"application/x-pie-executable",
    u"application/x-sharedlib",
    u"application/x-shellscript",
    u"application/x-desktop",
    u"application/x-ms-dos-executable",
    u"application/x-msdownload",
    u"application/vnd.microsoft.portable-executable",
    u"application/x-msi",
    u"application/x-ms-shortcut",
    u"application/x-bat",
    u"application/vnd.appimage",
    u"application/x-iso9660-appimage",
    u"application/x-java-archive",
    u"application/x-java-jnlp-file",
    u"application/ecmascript",
    u"application/javascript",
};

bool isRunnable(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    for (const char16_t *name : kRunnableTypes) {
        const QString runnable = QString::fromUtf16(name);
        // inherits() accepts the type itself as well as its ancestors, so a script type derived
        // from application/x-executable matches without an entry of its own.
        if (type.inherits(runnable))
            return true;
    }
    return false;
}

} // namespace

bool couldRunProgram(const QString &fileName, const QByteArray &data)
{
    const QMimeDatabase database;
    // A name can match several types, so each candidate is tested. A name that matches none leaves
    // the decision to the bytes.
    for (const QMimeType &byName : database.mimeTypesForFileName(fileName)) {
        if (isRunnable(byName))
            return true;
    }
    return isRunnable(database.mimeTypeForData(data));
}

} // namespace kelvo
