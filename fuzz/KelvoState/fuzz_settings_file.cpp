// Feeds arbitrary bytes to the program as its settings file (settings.json):
// the user-defaults domain loads it, every entry is read with every typed
// read, the program's settings are made from it, a change is saved, and the
// saved file is loaded again. Checked besides the sanitizers:
// - the settings keep their ranges whatever the file holds;
// - saving keeps every entry as it read (entries this build cannot read
//   included: they stay unreadable, not lost or changed).

#include "FuzzCheck.h"
#include "KelvoState/Settings/AppSettings.h"
#include "PersistenceKit/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <cstdlib>

using namespace kelvo;
using fuzz::check;

namespace {

QTemporaryDir *folder = nullptr;

struct Entry
{
    std::optional<UserDefaults::Value> value;
    bool isDictionary = false;
    friend bool operator==(const Entry &, const Entry &) = default;
};

Entry read(const UserDefaults &defaults, const QString &key)
{
    (void)defaults.boolValue(key);
    (void)defaults.integerValue(key);
    (void)defaults.doubleValue(key);
    (void)defaults.textValue(key);
    (void)defaults.dateValue(key);
    (void)defaults.bytesValue(key);
    (void)defaults.textListValue(key);
    const auto dictionary = defaults.dictionaryValue(key);
    return Entry { defaults.value(key), dictionary.has_value() };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzz::startApplication<QGuiApplication>(*argv);
    // A damaged file is logged once per load.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
    static QTemporaryDir dir;
    folder = &dir;
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QDir dir(folder->path());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    // The entries the file holds, but the one this harness changes below.
    const QString probe = QStringLiteral("fuzz.probe");
    QStringList keys;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject())
        keys = document.object().keys();
    keys.removeAll(probe);

    QHash<QString, Entry> entries;
    {
        UserDefaults defaults(path);
        for (const QString &key : keys)
            entries.insert(key, read(defaults, key));

        AppSettings settings(defaults, {});
        check(settings.sidebarWidth() >= 200 && settings.sidebarWidth() <= 420, "sidebar width out of range");
        check(settings.aiAssistantCreateLimit() >= 1 && settings.aiAssistantCreateLimit() <= 25,
            "create limit out of range");
        const QMetaObject *meta = settings.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            (void)meta->property(i).read(&settings);
        (void)settings.accent();

        // A change makes the domain write the whole file again.
        defaults.setText(probe, QStringLiteral("saved"));
        check(defaults.sync(), "the settings could not be saved");
    }

    UserDefaults reloaded(path);
    check(reloaded.textValue(probe) == QStringLiteral("saved"), "the change was lost");
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        check(read(reloaded, it.key()) == it.value(), "an entry changed when the settings were saved", it.key());
    return 0;
}
