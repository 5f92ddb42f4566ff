/*
 * Checks how NoteAssetCache copies a note's assets into a folder of its own below a root the test
 * chooses, and when it leaves a copy alone. The tests build a small library with LibraryFixture,
 * look the note up by "|title" and pass a root inside the fixture's path. Whether a file was
 * written is read from its inode, not its bytes, because a rewrite with the same bytes would
 * otherwise go unseen. Failures are expected as returned results, while a skipped asset is a
 * success that holds no path.
 */
#include "LibraryFixture.h"
#include "NotesEngine/NoteAssetCache.h"
#include "PersistenceKit/UuidString.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <sys/stat.h>

using namespace kelvo;
using kelvo::test::LibraryFixture;

namespace {

// Makes the parent folders first, so a test can plant a file deep in a cache that does not exist
// yet. A failed mkpath shows up as a failed open, and a short write counts as failure too.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The "(missing)" text keeps a file that cannot be opened apart from an empty one when the bytes
// are compared.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A file written anew (atomically) gets a new inode; one left alone keeps it.
ino_t inodeOf(const QString &path)
{
    // A failed stat gives 0, so a file that is absent before a call and present after it compares
    // as changed.
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so a
// stray special bit fails the comparison as well. A missing path gives -1, which equals no mode.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestNoteAssetCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noteFolderIsNamedAfterTheNote();
    void writesWhatDiffers_data();
    void writesWhatDiffers();
    void skipsAssetsWithoutDataOrName();
    void failuresAreReturned();
    void foldersAndFilesArePrivate();
};

void TestNoteAssetCache::noteFolderIsNamedAfterTheNote()
{
    LibraryFixture fixture;
    fixture.build({ "note:|Plain=no assets" });
    const Note *note = fixture.findNote(QStringLiteral("|Plain"));
    const QString root = fixture.path(QStringLiteral("cache"));

    // A note without assets still gets its folder, but no "assets" folder inside it.
    const FileResult<QString> folder = NoteAssetCache::materializeAssets(*note, root);
    QVERIFY(folder);
    QCOMPARE(folder.value(), root + u'/' + uuidString(note->id()));
    // 36 characters are 32 hex digits and 4 hyphens, so the folder name carries no braces.
    QCOMPARE(QFileInfo(folder.value()).fileName().size(), 36);
    QVERIFY(QFileInfo(folder.value()).isDir());
    QVERIFY(!QFileInfo::exists(folder.value() + u"/assets"));
}

void TestNoteAssetCache::writesWhatDiffers_data()
{
    QTest::addColumn<QByteArray>("cached"); // "(missing)": no file yet
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("written");
    QTest::newRow("missing") << QByteArray("(missing)") << false << true;
    QTest::newRow("same bytes") << QByteArray("drawing-v1") << false << false;
    QTest::newRow("other size") << QByteArray("drawing-version-0") << false << true;
    // Both texts are 10 bytes long, so only a comparison of the contents can tell this copy is
    // stale; the row above differs in length already, 17 bytes against 10.
    QTest::newRow("same size, other bytes") << QByteArray("drawing-v0") << false << true;
    QTest::newRow("same bytes, overwrite") << QByteArray("drawing-v1") << true << true;
}

void TestNoteAssetCache::writesWhatDiffers()
{
    QFETCH(QByteArray, cached);
    QFETCH(bool, overwrite);
    QFETCH(bool, written);
    LibraryFixture fixture;
    fixture.build({ "note:|Sketch=![](assets/d.png)", "asset:|Sketch|d.png=drawing-v1" });
    const Note *note = fixture.findNote(QStringLiteral("|Sketch"));
    const QString root = fixture.path(QStringLiteral("cache"));
    const QString file = root + u'/' + uuidString(note->id()) + u"/assets/d.png";
    // With nothing planted, the inode taken below is 0 and the new file counts as written.
    if (cached != "(missing)")
        QVERIFY(writeFile(file, cached));
    const ino_t before = inodeOf(file);

    const FileResult<std::optional<QString>> result
        = NoteAssetCache::materialize(*note->assets().first(), note->id(), overwrite, root);
    QVERIFY(result);
    // The path comes back whether or not the file had to be written.
    QCOMPARE(result.value(), std::optional(file));
    QCOMPARE(readFile(file), QByteArray("drawing-v1"));
    QCOMPARE(inodeOf(file) != before, written);

    // Opening the note again finds everything current and writes nothing.
    const ino_t after = inodeOf(file);
    QVERIFY(NoteAssetCache::materializeAssets(*note, root));
    QCOMPARE(inodeOf(file), after);
}

void TestNoteAssetCache::skipsAssetsWithoutDataOrName()
{
    LibraryFixture fixture;
    // Without "=" the first asset has no data, the second has data but an empty name, and the
    // third has a name that points out of its folder.
    fixture.build({ "note:|N=text", "asset:|N|nodata.png", "asset:|N|=nameless", "asset:|N|../up.png=up",
        "asset:|N|ok.png=fine" });
    const Note *note = fixture.findNote(QStringLiteral("|N"));
    const QString root = fixture.path(QStringLiteral("cache"));

    const QList<Asset *> assets = note->assets();
    // Calling value() here also relies on the skip being a success and not an error.
    QCOMPARE(NoteAssetCache::materialize(*assets[0], note->id(), false, root).value(), std::nullopt);
    QCOMPARE(NoteAssetCache::materialize(*assets[1], note->id(), false, root).value(), std::nullopt);

    const FileResult<QString> folder = NoteAssetCache::materializeAssets(*note, root);
    QVERIFY(folder);
    QDir assetsFolder(folder.value() + u"/assets");
    // Only the last part of "../up.png" is used, so the file lands beside ok.png; the last check
    // makes sure it did not climb into the note's folder.
    QCOMPARE(assetsFolder.entryList(QDir::Files), QStringList({ "ok.png", "up.png" }));
    QCOMPARE(readFile(assetsFolder.filePath(QStringLiteral("up.png"))), QByteArray("up"));
    QVERIFY(!QFileInfo::exists(folder.value() + u"/up.png"));
}

void TestNoteAssetCache::failuresAreReturned()
{
    LibraryFixture fixture;
    fixture.build({ "note:|N=text", "asset:|N|a.png=a" });
    const Note *note = fixture.findNote(QStringLiteral("|N"));
    const QString blocked = fixture.path(QStringLiteral("file"));
    // A plain file stands where the root should be, so no folder can be made below it.
    QVERIFY(writeFile(blocked, "x"));
    QVERIFY(!NoteAssetCache::noteDirectory(note->id(), blocked));
    QVERIFY(!NoteAssetCache::materializeAssets(*note, blocked));
    // A file where the "assets" folder belongs.
    const QString root = fixture.path(QStringLiteral("cache"));
    QVERIFY(writeFile(root + u'/' + uuidString(note->id()) + u"/assets", "x"));
    const FileResult<std::optional<QString>> failed
        = NoteAssetCache::materialize(*note->assets().first(), note->id(), false, root);
    QVERIFY(!failed);
}

// The copies of a note's images are for their owner only: with the usual
// umask every folder and file of the cache is private, and a note's folders
// made looser before are tightened when they are used again.
void TestNoteAssetCache::foldersAndFilesArePrivate()
{
    // The umask belongs to the whole process, so the guard puts it back even when a check returns
    // early. Under 022, default creation would give 0755 and 0644, which the checks below reject.
    const mode_t umaskBefore = ::umask(022);
    const auto restore = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    LibraryFixture fixture;
    fixture.build({ "note:|N=text", "asset:|N|a.png=a" });
    const Note *note = fixture.findNote(QStringLiteral("|N"));
    const QString root = fixture.path(QStringLiteral("cache/NoteAssets"));
    const QString folder = root + u'/' + uuidString(note->id());

    // A failed check inside the lambda leaves only the lambda, which is why the test asks
    // currentTestFailed() before it goes on.
    const auto check = [&] {
        QVERIFY(NoteAssetCache::materializeAssets(*note, root));
        QCOMPARE(modeOf(root), 0700);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(folder + u"/assets"), 0700);
        QCOMPARE(modeOf(folder + u"/assets/a.png"), 0600);
    };
    check();
    if (QTest::currentTestFailed())
        return;
    // Only the two folders of the note are loosened; the second run must bring them back to 0700.
    for (const QString &made : { folder, QString(folder + u"/assets") })
        QVERIFY(::chmod(QFile::encodeName(made).constData(), 0755) == 0);
    check();
}

QTEST_GUILESS_MAIN(TestNoteAssetCache)
#include "tst_noteassetcache.moc"
