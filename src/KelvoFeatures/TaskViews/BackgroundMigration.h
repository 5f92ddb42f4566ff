#pragma once

namespace kelvo {

class ModelContext;
class UserDefaults;

// Moves the background choices of older versions (the settings
// "settings.taskBackgrounds" and "settings.taskBackground", and the files of
// the old backgrounds folder) into background records. Runs at every launch,
// before any state object exists; never fails towards its caller.
//
// Not built yet: run() changes nothing. The view-backgrounds work fills it in;
// start-up already calls it in its place.
namespace BackgroundMigration {
void run(ModelContext &context, UserDefaults &defaults);
} // namespace BackgroundMigration

} // namespace kelvo
