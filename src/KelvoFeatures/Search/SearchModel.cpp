#include "KelvoFeatures/Search/SearchModel.h"

#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"

namespace kelvo {

SearchModel::SearchModel(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{ }

SearchModel::~SearchModel() = default;

void SearchModel::scheduleRebuild()
{
    // There is no index to rebuild yet (see the header).
}

} // namespace kelvo
