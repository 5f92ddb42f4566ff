#include "KelvoState/Workspace/OpenDocumentHooks.h"

#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"

namespace kelvo {

OpenDocumentHooks::OpenDocumentHooks(WorkspaceState &workspace)
    : m_workspace(&workspace)
{
}

OpenDocumentHooks::~OpenDocumentHooks() = default;

std::optional<QString> OpenDocumentHooks::openFileAt(const QString &path) const
{
    if (!m_workspace || !m_workspace->document())
        return std::nullopt;
    const std::optional<QString> &open = m_workspace->openFilePath();
    if (open && (*open == path || open->startsWith(path + u'/')))
        return open;
    return std::nullopt;
}

bool OpenDocumentHooks::saveOpenFile(const QString &path)
{
    return !openFileAt(path) || m_workspace->storeOpenDocument();
}

void OpenDocumentHooks::itemMoved(const QString &from, const QString &to)
{
    const std::optional<QString> open = openFileAt(from);
    if (!open)
        return;
    // Its edits were stored before the move: a save now would bring the
    // file back at its old place.
    const QString moved = to + open->mid(from.size());
    m_workspace->setDocument(nullptr);
    m_workspace->setOpenFilePath(std::nullopt);
    m_workspace->openFile(moved);
    // The page that shows the file follows it to its new place.
    if (m_workspace->selection() == WorkspaceSelection::file(*open))
        m_workspace->setSelection(WorkspaceSelection::file(moved));
}

void OpenDocumentHooks::itemTrashed(const QString &path)
{
    if (!openFileAt(path))
        return;
    m_workspace->setDocument(nullptr);
    m_workspace->setOpenFilePath(std::nullopt);
}

void OpenDocumentHooks::folderUnlinking(const QString &root)
{
    if (m_workspace)
        m_workspace->closeFileIn(root);
}

} // namespace kelvo
