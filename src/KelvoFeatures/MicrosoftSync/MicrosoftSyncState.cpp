#include "KelvoFeatures/MicrosoftSync/MicrosoftSyncState.h"

namespace kelvo {

MicrosoftSyncState::MicrosoftSyncState(ModelContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{ }

MicrosoftSyncState::~MicrosoftSyncState() = default;

void MicrosoftSyncState::start()
{
    // No accounts to sync yet (see the header).
}

} // namespace kelvo
