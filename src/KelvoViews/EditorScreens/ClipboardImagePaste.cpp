/*
 * Fetches the system clipboard's data in the one-argument overload and hands it to the other,
 * which tries image files, then a picture, and answers false when there is no data or neither form
 * is found.
 */
#include "KelvoViews/EditorScreens/ClipboardImagePaste.h"

#include "KelvoState/Workspace/ClipboardImport.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kelvo {

bool pasteClipboardImages(WorkspaceState &workspace)
{
    return pasteClipboardImages(workspace, QGuiApplication::clipboard()->mimeData());
}

bool pasteClipboardImages(WorkspaceState &workspace, const QMimeData *mimeData)
{
    if (!mimeData)
        return false;
    // Returning from this branch keeps a clipboard that offers both forms from inserting the
    // picture as well.
    if (const std::optional<QList<ClipboardImport::File>> files = ClipboardImport::imageFiles(mimeData)) {
        for (const ClipboardImport::File &file : *files)
            workspace.insertImage(file.data, file.ext, file.baseName);
        return true;
    }
    if (const std::optional<QByteArray> data = ClipboardImport::imageData(mimeData)) {
        workspace.insertImage(*data, QStringLiteral("png"),
            QCoreApplication::translate("kelvo::ClipboardImagePaste", "Pasted image"));
        return true;
    }
    return false;
}

} // namespace kelvo
