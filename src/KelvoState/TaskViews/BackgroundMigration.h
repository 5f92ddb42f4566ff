#pragma once

#include <QString>
#include <QStringList>

namespace kelvo {

class ModelContext;
class UserDefaults;

// Moves the background choices of older versions (the settings
// "settings.taskBackgrounds" and "settings.taskBackground", and the files of
// the old backgrounds folder) into background records. Runs at every launch,
// before any state object exists, and acts once: the settings are removed once
// applied, the folder once its photos are saved. Never fails towards its
// caller. Main thread only.
namespace BackgroundMigration {

// The views that receive the single background of the oldest versions.
const QStringList &legacyViewKeys();

// "Kelvo/Backgrounds" in the user's data folder.
QString photoFolder();

// migrateSettings, then migratePhotoFolder over photoFolder().
void run(ModelContext &context, UserDefaults &defaults);

// The dictionary "settings.taskBackgrounds" (view key to background id; used
// only when every value is a text), else the id "settings.taskBackground" for
// every legacy view key, becomes ViewBackground records; a key that already
// has a record keeps it. Both settings are removed afterwards. Nothing
// happens, and nothing is removed, when neither gives a mapping.
void migrateSettings(ModelContext &context, UserDefaults &defaults);

// Every entry of `folder`, hidden ones included, becomes a BackgroundPhoto
// named by its file name (extension included), unless a photo of that name
// exists or the entry cannot be read as a file. After a successful save the
// folder is removed; after a failed one it stays for the next launch. No
// folder: nothing happens.
void migratePhotoFolder(ModelContext &context, const QString &folder);

} // namespace BackgroundMigration

} // namespace kelvo
