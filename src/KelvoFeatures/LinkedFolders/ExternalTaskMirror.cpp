#include "KelvoFeatures/LinkedFolders/ExternalTaskMirror.h"

#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"

namespace kelvo {

ExternalTaskMirror::ExternalTaskMirror(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{ }

ExternalTaskMirror::~ExternalTaskMirror() = default;

void ExternalTaskMirror::scheduleSync()
{
    // No linked files to mirror yet (see the header).
}

} // namespace kelvo
