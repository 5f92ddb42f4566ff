/*
 * Exercises the round trip of a folder link: make() turns a folder path into bytes, and resolve()
 * turns those bytes back into a path plus a flag saying whether the link is stale. Tests work on
 * real folders in a temporary directory that init() rebuilds, then remove, replace or swap the
 * linked folder between the two calls. Failures are checked by error kind, and linkedPath() is
 * checked separately because it reads the stored path even when resolving fails.
 */
#include "FileAccessKit/SecurityBookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace kelvo;
using Kind = FileError::Kind;

class TestSecurityBookmark : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    // Gives an empty string when nothing exists at the path, so tests must call it before they
    // remove or rename the folder.
    QString canonical(const QString &relative) const { return QFileInfo(path(relative)).canonicalFilePath(); }

private Q_SLOTS:
    void init()
    {
        // Runs before every test and every data row; replacing the pointer deletes the previous
        // directory with all its contents, so no row sees another's leftovers.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("Notes/sub"))));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::newRow("folder") << QStringLiteral("Notes");
        // "Notes/sub/../" leads back to "Notes", so all three rows expect the same canonical path.
        QTest::newRow("with dots and a trailing slash") << QStringLiteral("Notes/sub/../");
        QTest::newRow("through a symbolic link") << QStringLiteral("shortcut");
    }
    void roundTrip()
    {
        QFETCH(QString, linked);
        // Created for each row though only the last one uses it. symlink() fails if the name is
        // taken, so this relies on the fresh directory from init().
        QCOMPARE(::symlink(QFile::encodeName(path(QStringLiteral("Notes"))).constData(),
                     QFile::encodeName(path(QStringLiteral("shortcut"))).constData()),
            0);
        const auto data = SecurityBookmark::make(path(linked));
        // The message may be evaluated even when the check passes, so error() is read only if
        // there is no value.
        QVERIFY2(data.ok(), data ? "" : qPrintable(data.error().message));
        const auto resolved = SecurityBookmark::resolve(data.value());
        QVERIFY(resolved.ok());
        QCOMPARE(resolved->path, canonical(QStringLiteral("Notes")));
        QVERIFY(!resolved->isStale);
    }

    void makeNeedsAFolder_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("missing") << QStringLiteral("nothing") << Kind::notFound;
        QTest::newRow("file") << QStringLiteral("note.md") << Kind::notADirectory;
    }
    void makeNeedsAFolder()
    {
        QFETCH(QString, linked);
        QFETCH(Kind, kind);
        // Present in both rows; "nothing" is never created, which keeps the two error kinds apart.
        QFile file(path(QStringLiteral("note.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const auto data = SecurityBookmark::make(path(linked));
        QVERIFY(!data.ok());
        QCOMPARE(data.error().kind, kind);
    }

    // A folder gone from its path no longer resolves; the link still says
    // where it was.
    void removedFolderFails()
    {
        const QString linked = canonical(QStringLiteral("Notes"));
        const auto data = SecurityBookmark::make(path(QStringLiteral("Notes")));
        QVERIFY(data.ok());
        QVERIFY(QDir(path(QStringLiteral("Notes"))).removeRecursively());
        const auto resolved = SecurityBookmark::resolve(data.value());
        QVERIFY(!resolved.ok());
        QCOMPARE(resolved.error().kind, Kind::notFound);
        QCOMPARE(SecurityBookmark::linkedPath(data.value()), linked);

        // A plain file now holds the folder's old name, so the same bytes fail with a different
        // kind than before.
        QFile file(path(QStringLiteral("Notes")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(SecurityBookmark::resolve(data.value()).error().kind, Kind::notADirectory);
    }

    // Another folder at the linked path: it resolves, but the link must be
    // made anew. The old folder stays until the new one exists, so that the
    // file system cannot hand the new one the same inode.
    void replacedFolderIsStale()
    {
        const QString linked = canonical(QStringLiteral("Notes"));
        const auto data = SecurityBookmark::make(linked);
        QVERIFY(data.ok());
        QVERIFY(QDir().rename(linked, path(QStringLiteral("Old notes"))));
        QVERIFY(QDir().mkpath(linked));
        QVERIFY(QDir(path(QStringLiteral("Old notes"))).removeRecursively());

        const auto resolved = SecurityBookmark::resolve(data.value());
        QVERIFY(resolved.ok());
        QCOMPARE(resolved->path, linked);
        QVERIFY(resolved->isStale);

        // A link made from the resolved path records the new folder, so it is no longer stale.
        const auto renewed = SecurityBookmark::make(resolved->path);
        QVERIFY(renewed.ok());
        QVERIFY(!SecurityBookmark::resolve(renewed.value())->isStale);
    }

    void foreignDataIsRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        // The explicit length keeps the zero byte and what follows; without it the data would end
        // after "book".
        QTest::newRow("not JSON") << QByteArray("book\x00mark", 9);
        // This row and the two below each get one field wrong: the format, the version, then the
        // path.
        QTest::newRow("other format")
            << QByteArray(R"({"format":"x","version":1,"path":"/","device":"1","inode":"2"})");
        QTest::newRow("newer version") << QByteArray(
            R"({"format":"kelvo-folder-link","version":2,"path":"/","device":"1","inode":"2"})");
        QTest::newRow("relative path") << QByteArray(
            R"({"format":"kelvo-folder-link","version":1,"path":"a","device":"1","inode":"2"})");
    }
    void foreignDataIsRefused()
    {
        QFETCH(QByteArray, data);
        const auto resolved = SecurityBookmark::resolve(data);
        QVERIFY(!resolved.ok());
        QCOMPARE(resolved.error().kind, Kind::unsupportedFormat);
        // Unlike a link to a removed folder, refused data yields no path at all.
        QCOMPARE(SecurityBookmark::linkedPath(data), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSecurityBookmark)
#include "tst_securitybookmark.moc"
