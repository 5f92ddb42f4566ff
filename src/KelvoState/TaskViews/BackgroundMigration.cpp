#include "KelvoState/TaskViews/BackgroundMigration.h"

#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/ViewBackground.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace kelvo {

namespace {
const QString kBackgroundsKey = QStringLiteral("settings.taskBackgrounds");
const QString kLegacyKey = QStringLiteral("settings.taskBackground");

// The dictionary setting as view keys and ids; empty when it is missing or
// one of its values is no text (that spoils the whole dictionary).
QHash<QString, QString> dictionaryMapping(const UserDefaults &defaults)
{
    QHash<QString, QString> mapping;
    if (const auto dictionary = defaults.dictionaryValue(kBackgroundsKey)) {
        for (auto it = dictionary->begin(); it != dictionary->end(); ++it) {
            const QString *id = it.value() ? std::get_if<QString>(&*it.value()) : nullptr;
            if (!id)
                return {};
            mapping.insert(it.key(), *id);
        }
    }
    return mapping;
}

// The view keys and ids to carry over; empty when the settings give none.
QHash<QString, QString> storedMapping(const UserDefaults &defaults)
{
    QHash<QString, QString> mapping = dictionaryMapping(defaults);
    if (mapping.isEmpty()) {
        if (const std::optional<QString> id = defaults.textValue(kLegacyKey)) {
            for (const QString &key : BackgroundMigration::legacyViewKeys())
                mapping.insert(key, *id);
        }
    }
    return mapping;
}
} // namespace

const QStringList &BackgroundMigration::legacyViewKeys()
{
    static const QStringList keys { QStringLiteral("inbox"), QStringLiteral("today"), QStringLiteral("week"),
        QStringLiteral("upcoming"), QStringLiteral("important") };
    return keys;
}

QString BackgroundMigration::photoFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Kelvo/Backgrounds");
}

void BackgroundMigration::run(ModelContext &context, UserDefaults &defaults)
{
    migrateSettings(context, defaults);
    migratePhotoFolder(context, photoFolder());
}

void BackgroundMigration::migrateSettings(ModelContext &context, UserDefaults &defaults)
{
    const QHash<QString, QString> mapping = storedMapping(defaults);
    if (mapping.isEmpty())
        return;
    const QList<ViewBackground *> existing = context.fetch<ViewBackground>();
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        // A choice made since (in the picker) wins over an old setting.
        if (!ViewBackground::current(it.key(), existing))
            ViewBackground::setBackground(it.value(), it.key(), context);
    }
    defaults.remove(kBackgroundsKey);
    defaults.remove(kLegacyKey);
}

void BackgroundMigration::migratePhotoFolder(ModelContext &context, const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList entries
        = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : entries) {
        const qsizetype existing = context.fetchCount<BackgroundPhoto>(
            { [&name](const BackgroundPhoto &photo) { return photo.name() == name; }, {}, {} });
        if (existing > 0)
            continue;
        QFile file(dir.filePath(name));
        // A subfolder or an unreadable file is skipped.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        context.insert(std::make_shared<BackgroundPhoto>(name, std::move(bytes)));
    }
    if (context.save())
        return; // Failed: the folder stays and the next launch tries again.
    QDir(folder).removeRecursively();
}

} // namespace kelvo
