#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"

namespace kelvo {

LinkedFoldersState::LinkedFoldersState(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{ }

LinkedFoldersState::~LinkedFoldersState() = default;

void LinkedFoldersState::loadFolders()
{
    // No folders can be linked yet (see the header).
}

void LinkedFoldersState::linkFolder(const QUrl &folder)
{
    Q_UNUSED(folder)
}

} // namespace kelvo
