#include "KelvoFeatures/TaskViews/BackgroundMigration.h"

namespace kelvo::BackgroundMigration {

void run(ModelContext &, UserDefaults &)
{
    // Nothing to migrate yet (see the header).
}

} // namespace kelvo::BackgroundMigration
