/*
 * Checks LinkedFolderScanner on folders that FolderFixture makes on disk. For scan(), dump()
 * flattens the returned tree into indented text, so that one string shows which entries are kept,
 * how they nest and in what order; a separate test compares whole items with their paths and
 * kinds. uniqueURL() is tested on its own: from a folder, a base name and an extension it gives
 * the first path not yet taken, or an empty string when the base leaves no name.
 */
#include "FolderFixture.h"
#include "NotesEngine/LinkedFolderScanner.h"

#include <QTest>

using namespace kelvo;
using kelvo::test::FolderFixture;

namespace {

// The tree as indented lines: folders end in "/", files show their name.
QString dump(const QList<FolderItem> &items, int depth = 0)
{
    QString text;
    for (const FolderItem &item : items) {
        text += QString(depth * 2, QLatin1Char(' ')) + item.name;
        if (item.kind == FolderItem::Kind::folder)
            text += QLatin1Char('/');
        text += QLatin1Char('\n');
        // Children follow their folder at once, two blanks further in. Item names come without the
        // .md extension, so "x/y/e.md" ends as "e" below "x/" and "y/".
        text += dump(item.children, depth + 1);
    }
    return text;
}

} // namespace

class TestLinkedFolderScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scan_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected");
        // add() makes the root even for an empty list, so this scans a folder that exists.
        QTest::newRow("empty folder") << QStringList() << QString();
        // The folder pictures is missing from the result as well, since it holds no Markdown.
        QTest::newRow("only images and PDF files")
            << QStringList { "photo.png", "scan.pdf", "pictures/cat.jpg" } << QString();
        // Just the last extension is dropped, so "a.b.md" shows as "a.b", and "plan.md.txt" does
        // not count as Markdown.
        QTest::newRow("any case of .md; other extensions out") << QStringList { "Notes.MD", "notes.markdown",
            "README", "plan.md.txt", "a.b.md" } << QStringLiteral("a.b\nNotes\n");
        QTest::newRow("hidden files and folders out") << QStringList { ".notes.md", ".git/x.md",
            ".git/sub/y.md", "seen.md" } << QStringLiteral("seen\n");
        // The name shuts out folders, not files: x/assets.md is kept and shows as "assets".
        QTest::newRow("asset folders out at any depth, any case") << QStringList {
            "assets/a.md", "Assets/b.md", "x/ASSETS/c.md", "x/y/assets/d.md", "x/y/e.md", "x/assets.md"
        } << QStringLiteral("x/\n  y/\n    e\n  assets\n");
        QTest::newRow("numbers by value") << QStringList { "file10.md", "file2.md", "file1.md" }
                                          << QStringLiteral("file1\nfile2\nfile10\n");
        QTest::newRow("letter case ignored") << QStringList { "Banana.md", "apple.md", "cherry.md" }
                                             << QStringLiteral("apple\nBanana\ncherry\n");
        // A folder and a file of one name both appear. The folders are sorted among themselves and
        // come before the files, so Plans/ stands ahead of "a".
        QTest::newRow("folders first") << QStringList { "Plans.md", "Plans/q1.md", "Archive/old.md", "a.md" }
                                       << QStringLiteral("Archive/\n  old\nPlans/\n  q1\na\nPlans\n");
        // A folder is kept for a note at any depth below it: deep, er and est stay because of
        // note.md, while deep/nothing goes although its parent stays.
        QTest::newRow("folders without Markdown pruned")
            << QStringList { "empty/inner/", "images/x.png", "deep/er/est/note.md", "deep/nothing/" }
            << QStringLiteral("deep/\n  er/\n    est/\n      note\n");
        // A folder keeps its full name, extension included, and its content is scanned like that
        // of others.
        QTest::newRow("a folder named like a Markdown file")
            << QStringList { "folder.md/inside.md" } << QStringLiteral("folder.md/\n  inside\n");
    }
    void scan()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        FolderFixture folder;
        folder.add(entries);
        QCOMPARE(dump(LinkedFolderScanner::scan(folder.root(), QStringLiteral("assets"))), expected);
    }

    void itemsCarryPathsAndNames()
    {
        FolderFixture folder;
        folder.add({ "Weekly plan.md", "Projects/Kelvo.md" });
        const QList<FolderItem> items = LinkedFolderScanner::scan(folder.root(), QStringLiteral("assets"));
        const QList<FolderItem> expected {
            { folder.path("Projects"), FolderItem::Kind::folder, QStringLiteral("Projects"),
                { { folder.path("Projects/Kelvo.md"), FolderItem::Kind::markdown, QStringLiteral("Kelvo"),
                    {} } } },
            { folder.path("Weekly plan.md"), FolderItem::Kind::markdown, QStringLiteral("Weekly plan"), {} },
        };
        QCOMPARE(items, expected);
        QCOMPARE(items[1].id(), folder.path("Weekly plan.md"));
        QCOMPARE(items[1].url(), QUrl::fromLocalFile(folder.path("Weekly plan.md")));
        // Equal items must hash alike to work as keys. That the two different items hash
        // differently holds for these values and is no rule of hashing.
        QCOMPARE(qHash(items[0]), qHash(expected[0]));
        QVERIFY(qHash(items[0]) != qHash(items[1]));
    }

    // The name of the asset folder comes from the caller: with "media" given, assets is a folder
    // like any other. It is matched in any case and at any depth, and sub disappears because its
    // one note lies in Media.
    void otherAssetFolderName()
    {
        FolderFixture folder;
        folder.add({ "assets/a.md", "media/b.md", "sub/Media/c.md" });
        QCOMPARE(dump(LinkedFolderScanner::scan(folder.root(), QStringLiteral("media"))),
            QStringLiteral("assets/\n  a\n"));
    }

    // Symbolic links never take the tree outside the folder: folders behind
    // links are not entered, links to files show only when the file is inside.
    void symbolicLinks()
    {
        FolderFixture folder;
        // Here "loop" would make a scan that follows links run in circles, and "dir-link.md" has
        // the name of a note but leads to a folder. The link that survives is alias.md, whose
        // target is a file in the same tree.
        folder.add({ "notes/real.md", "notes/alias.md -> real.md", "loop -> .", "dir-link -> notes",
            "dir-link.md -> notes", "broken.md -> missing.md" });
        QDir().mkpath(folder.outside("Elsewhere"));
        // The target has to exist. Otherwise escape.md would be left out as a broken link, and the
        // test would say nothing about links that lead outside.
        QFile outsideFile(folder.outside("Elsewhere/secret.md"));
        QVERIFY(outsideFile.open(QIODevice::WriteOnly));
        folder.add({ "escape.md -> " + folder.outside("Elsewhere/secret.md"),
            "escape-dir -> " + folder.outside("Elsewhere") });

        QCOMPARE(dump(LinkedFolderScanner::scan(folder.root(), QStringLiteral("assets"))),
            QStringLiteral("notes/\n  alias\n  real\n"));
    }

    // A path that does not exist gives an empty list, the same answer as a folder without
    // Markdown, so a caller cannot tell the two apart by the result.
    void unreadableOrMissingFolderIsEmpty()
    {
        FolderFixture folder;
        QVERIFY(LinkedFolderScanner::scan(folder.path("missing"), QStringLiteral("assets")).isEmpty());
    }

    void uniqueURL_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free base") << QStringList() << QStringLiteral("Untitled") << QStringLiteral("md")
                                   << QStringLiteral("Untitled.md");
        // Numbers start at 2 and the first free one is taken, so "Untitled 3.md" does not push the
        // result to 4.
        QTest::newRow("first gap") << QStringList { "Untitled.md", "Untitled 3.md" }
                                   << QStringLiteral("Untitled") << QStringLiteral("md")
                                   << QStringLiteral("Untitled 2.md");
        // Without an extension no dot is added.
        QTest::newRow("folder without extension")
            << QStringList { "New folder/" } << QStringLiteral("New folder") << QString()
            << QStringLiteral("New folder 2");
        // The entry has no slash at its end, so it is a file. Files and folders share one set of
        // names, and either kind makes a name taken.
        QTest::newRow("a file takes a folder's name")
            << QStringList { "New folder" } << QStringLiteral("New folder") << QString()
            << QStringLiteral("New folder 2");
        QTest::newRow("drawings") << QStringList { "drawing.png", "drawing 2.png" }
                                  << QStringLiteral("drawing") << QStringLiteral("png")
                                  << QStringLiteral("drawing 3.png");
        // QFileInfo::exists() follows links and says false for this one, so a check by it alone
        // would hand out a name that the link already holds.
        QTest::newRow("dangling link is taken")
            << QStringList { "image.png -> nowhere.png" } << QStringLiteral("image") << QStringLiteral("png")
            << QStringLiteral("image 2.png");
        // Just the last part of the base counts, so the result stays directly inside the given
        // folder.
        QTest::newRow("outside name reduced") << QStringList() << QStringLiteral("../../etc/passwd")
                                              << QStringLiteral("png") << QStringLiteral("passwd.png");
    }
    void uniqueURL()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        FolderFixture folder;
        folder.add(entries);
        QCOMPARE(LinkedFolderScanner::uniqueURL(folder.root(), base, extension), folder.path(expected));
    }

    // Neither ".." nor an empty base leaves a file name. The result is then empty, and a caller
    // has to test for that before using it as a path.
    void uniqueURLWithoutUsableName()
    {
        FolderFixture folder;
        QCOMPARE(LinkedFolderScanner::uniqueURL(folder.root(), QStringLiteral(".."), QStringLiteral("md")),
            QString());
        QCOMPARE(LinkedFolderScanner::uniqueURL(folder.root(), QString(), QString()), QString());
    }
};

QTEST_GUILESS_MAIN(TestLinkedFolderScanner)
#include "tst_linkedfolderscanner.moc"
