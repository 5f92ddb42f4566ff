/*
 * Checks the two steps that carry old task backgrounds into the store: settings entries become
 * background records, and a folder of image files becomes photo rows. Each test seeds the store
 * and the old data, runs one BackgroundMigration function, then compares the store, the pending
 * changes and what is left of the old data. The seeded records are committed before the migration
 * runs, so that unsaved changes and counted saves can only come from it.
 */
#include "BackgroundFixture.h"
#include "KelvoState/TaskViews/BackgroundMigration.h"
#include "PersistenceKit/ModelContainer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {
const QString kDictionaryKey = QStringLiteral("settings.taskBackgrounds");
const QString kLegacyKey = QStringLiteral("settings.taskBackground");

// A tagged value as the defaults file holds it: text("lake") gives {"text": "lake"}. The
// dictionary entry wraps such values once more, under "dictionary".
QJsonObject text(const QString &value)
{
    return { { QStringLiteral("text"), value } };
}
} // namespace

class TestBackgroundMigration : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackgroundFixture> m_fixture;
    ModelContext &context() { return m_fixture->context(); }
    // Only names the folder. Tests that need it create it, and noFolderNoSave() relies on it being
    // absent.
    QString folder() const { return m_fixture->path(QStringLiteral("Kelvo/Backgrounds")); }

    // Old settings as an older version left them in the defaults file.
    std::unique_ptr<UserDefaults> oldDefaults(const QJsonObject &entries)
    {
        const QString file = m_fixture->writeFile(QStringLiteral("old-settings.json"), QJsonDocument(entries).toJson());
        return std::make_unique<UserDefaults>(file);
    }

private Q_SLOTS:
    // Test mode points QStandardPaths at separate test locations, away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each data row too, so no row sees the records or files of another.
    void init() { m_fixture = std::make_unique<BackgroundFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void settings_data()
    {
        QTest::addColumn<QJsonObject>("dictionary"); // empty: none
        QTest::addColumn<QString>("legacy"); // empty: none
        QTest::addColumn<QStringList>("existing");
        // Sorted as viewBackgrounds() returns them; empty means the store must still hold exactly
        // `existing`.
        QTest::addColumn<QStringList>("expected");
        // Whether both old keys must be gone afterwards.
        QTest::addColumn<bool>("removed");

        const QStringList sageEverywhere { "important=sage", "inbox=sage", "today=sage", "upcoming=sage", "week=sage" };
        QTest::newRow("nothing stored") << QJsonObject() << "" << QStringList() << QStringList() << false;
        QTest::newRow("legacy id: the five smart views")
            << QJsonObject() << "sage" << QStringList() << sageEverywhere << true;
        // The dictionary's ids are used and "sage" is ignored, yet both old keys go. "tag:work"
        // sorts before "today".
        QTest::newRow("dictionary wins, tags included")
            << QJsonObject { { "today", text("lake") }, { "tag:work", text("photo:a.jpg") } } << "sage"
            << QStringList() << QStringList { "tag:work=photo:a.jpg", "today=lake" } << true;
        // A single unusable value rejects the whole dictionary: today becomes "sage", not the
        // readable "lake".
        QTest::newRow("one value not a text: legacy used")
            << QJsonObject { { "today", text("lake") }, { "inbox", QJsonObject { { "int", 4 } } } } << "sage"
            << QStringList() << sageEverywhere << true;
        // With nothing usable, the unreadable dictionary must stay in the defaults, so its data is
        // not lost.
        QTest::newRow("one value not a text, no legacy: nothing")
            << QJsonObject { { "today", text("lake") }, { "inbox", QJsonObject { { "int", 4 } } } } << ""
            << QStringList() << QStringList() << false;
        // The record already in the store wins for today, while week is still added; the old key
        // goes although its today value was not taken.
        QTest::newRow("existing record kept")
            << QJsonObject { { "today", text("lake") }, { "week", text("lake") } } << "" << QStringList { "today=mist" }
            << QStringList { "today=mist", "week=lake" } << true;
    }
    void settings()
    {
        QFETCH(QJsonObject, dictionary);
        QFETCH(QString, legacy);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        QFETCH(bool, removed);

        // Splits at the first "=": "today=mist" gives the key "today" and the id "mist".
        for (const QString &record : existing)
            m_fixture->viewBackground(record.section(u'=', 0, 0), record.section(u'=', 1));
        m_fixture->commit();
        // An unrelated entry, which must survive the removal of the old keys.
        QJsonObject entries { { QStringLiteral("other"), text("kept") } };
        if (!dictionary.isEmpty())
            entries.insert(kDictionaryKey, QJsonObject { { QStringLiteral("dictionary"), dictionary } });
        if (!legacy.isEmpty())
            entries.insert(kLegacyKey, text(legacy));
        const std::unique_ptr<UserDefaults> defaults = oldDefaults(entries);

        // Created after the commit above, so it counts the migration's saves alone.
        QSignalSpy saves(&context(), &ModelContext::didSave);
        BackgroundMigration::migrateSettings(context(), *defaults);
        QCOMPARE(m_fixture->viewBackgrounds(), expected.isEmpty() ? existing : expected);
        if (expected.isEmpty() || expected == existing)
            QCOMPARE(saves.count(), 0);
        QVERIFY(!context().hasChanges());
        // A key can only remain if the row stored it, hence the second condition here and in the
        // next check.
        QCOMPARE(defaults->contains(kLegacyKey), !removed && !legacy.isEmpty());
        QCOMPARE(defaults->dictionaryValue(kDictionaryKey).has_value(), !removed && !dictionary.isEmpty());
        QCOMPARE(defaults->textValue(QStringLiteral("other")), QStringLiteral("kept"));

        // Once is enough: a second run finds nothing or changes nothing.
        BackgroundMigration::migrateSettings(context(), *defaults);
        QCOMPARE(m_fixture->viewBackgrounds(), expected.isEmpty() ? existing : expected);
    }

    // Every file of the folder, hidden ones too, becomes a photo named by its
    // file name; names already in the store and subfolders are skipped; the
    // folder goes after the save.
    void photoFolder_data()
    {
        QTest::addColumn<QStringList>("files"); // a trailing "/" makes a subfolder
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("photo and hidden file")
            << QStringList { "beach.jpg", ".hidden" } << QStringList() << QStringList { ".hidden", "beach.jpg" };
        QTest::newRow("name already stored") << QStringList { "beach.jpg", "lake.png" } << QStringList { "beach.jpg" }
                                             << QStringList { "beach.jpg", "lake.png" };
        QTest::newRow("subfolder skipped") << QStringList { "a.png", "old/" } << QStringList() << QStringList { "a.png" };
        QTest::newRow("empty folder") << QStringList() << QStringList() << QStringList();
    }
    void photoFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);

        // These bytes differ from those of the files, which hold their own name, so the last check
        // can tell which source a photo came from.
        for (const QString &name : existing)
            m_fixture->photo(name, QByteArray("stored before"));
        m_fixture->commit();
        QVERIFY(QDir().mkpath(folder()));
        for (const QString &name : files) {
            // "old/" becomes "old/inside", so the subfolder is not empty and the folder must be
            // removed with its contents.
            if (name.endsWith(u'/'))
                QVERIFY(QDir(folder()).mkpath(name + QStringLiteral("inside")));
            else
                m_fixture->writeFile(QStringLiteral("Kelvo/Backgrounds/") + name, name.toUtf8());
        }

        BackgroundMigration::migratePhotoFolder(context(), folder());
        QVERIFY(!QFileInfo::exists(folder()));
        QVERIFY(!context().hasChanges());
        m_fixture->reopen();
        QCOMPARE(m_fixture->photoNames(), expected);
        // In the "name already stored" row, beach.jpg must keep "stored before", while lake.png
        // holds the bytes "lake.png".
        for (const BackgroundPhoto *photo : context().fetch<BackgroundPhoto>())
            QCOMPARE(photo->data(), existing.contains(photo->name()) ? QByteArray("stored before") : photo->name().toUtf8());
    }

    // A failed save keeps the folder for the next launch, which takes the
    // photo once.
    void photoFolderStaysWhenTheSaveFails()
    {
        QVERIFY(QDir().mkpath(folder()));
        m_fixture->writeFile(QStringLiteral("Kelvo/Backgrounds/beach.jpg"), "beach");
        m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        BackgroundMigration::migratePhotoFolder(context(), folder());
        QVERIFY(QFileInfo::exists(folder() + QStringLiteral("/beach.jpg")));

        // The second run uses the same context. photoNames() keeps duplicates, so a photo left
        // over from the failed run would show up as a second "beach.jpg".
        m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        BackgroundMigration::migratePhotoFolder(context(), folder());
        QVERIFY(!QFileInfo::exists(folder()));
        QCOMPARE(m_fixture->photoNames(), QStringList { "beach.jpg" });
    }

    // A missing folder is the normal case once migrated: it must cause no save and must not be
    // created.
    void noFolderNoSave()
    {
        QSignalSpy saves(&context(), &ModelContext::didSave);
        BackgroundMigration::migratePhotoFolder(context(), folder());
        QCOMPARE(saves.count(), 0);
        QVERIFY(!QFileInfo::exists(folder()));
    }
};

QTEST_MAIN(TestBackgroundMigration)
#include "tst_backgroundmigration.moc"
