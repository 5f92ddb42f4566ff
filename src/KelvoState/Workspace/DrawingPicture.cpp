/*
 * Resolves an embedded drawing's path against the open note and returns the bytes of its file,
 * setting the workspace's error message only when the file itself fails to read.
 */
#include "KelvoState/Workspace/DrawingPicture.h"

#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"

#include <QFile>

namespace kelvo {

std::optional<QByteArray> DrawingPicture::read(WorkspaceState &workspace, const QString &path)
{
    const MarkdownDocument *document = workspace.document();
    if (!document || !workspace.isDrawingImage(path))
        return std::nullopt;
    const QUrl url = document->resolvedUrl(path);
    if (!url.isLocalFile())
        return std::nullopt;
    QFile file(url.toLocalFile());
    QByteArray picture;
    if (file.open(QIODevice::ReadOnly))
        picture = file.readAll();
    // Covers a failed open as well as a read that broke off, whose partial bytes are discarded.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        workspace.setLastErrorMessage(tr("The drawing couldn't be read. %1").arg(file.errorString()));
        return std::nullopt;
    }
    return picture;
}

} // namespace kelvo
