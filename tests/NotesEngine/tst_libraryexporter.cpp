/*
 * Checks LibraryExporter on real folders. A library described in lines is built in a test store
 * and exported to a temporary folder, then tree() reads the result back as one sorted list, so
 * that a missing, extra or misnamed entry fails the comparison. The rules for names are also
 * tested apart, by calling sanitizedName() on single titles. exportLibrary() returns a value that
 * is set on failure, which is why the tests take an empty result for success.
 */
#include "LibraryFixture.h"
#include "NotesEngine/LibraryExporter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace kelvo;
using kelvo::test::LibraryFixture;

namespace {

// Every folder ("a/") and file ("a/b.md=content") below `root`, sorted.
QStringList tree(const QString &root)
{
    QStringList entries;
    // Hidden entries are listed too, so that a stray hidden file left by an export would make the
    // comparison fail.
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            entries.append(relative + u'/');
        } else {
            QFile file(path);
            // One unreadable file replaces the whole list, so the comparison fails and names that
            // file.
            if (!file.open(QIODevice::ReadOnly))
                return { QStringLiteral("unreadable ") + relative };
            entries.append(relative + u'=' + QString::fromUtf8(file.readAll()));
        }
    }
    // The iterator promises no order. Sorting goes by character code, and the expected lists must
    // follow it: a blank comes before "." and "/", so "Plan 2.md" stands before "Plan.md" and
    // "Work 2/" before "Work/".
    entries.sort();
    return entries;
}

// Makes the folders above the file as well, and replaces what the file held. A short write counts
// as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestLibraryExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitizedName_data();
    void sanitizedName();
    void exportsTheLibrary_data();
    void exportsTheLibrary();
    void nothingInTheDestinationIsReplaced();
    void aFailureEndsTheExport();
};

// Length is bounded twice, by characters and by bytes. In the last row 100 characters of three
// bytes each are cut to 80, which is 240 bytes, although 100 characters alone would be allowed.
void TestLibraryExporter::sanitizedName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    const QString a99(99, u'a');
    QTest::newRow("plain") << QStringLiteral("Plan") << QStringLiteral("Plan");
    QTest::newRow("separators") << QStringLiteral("a/b:c") << QStringLiteral("a-b-c");
    QTest::newRow("backslash and controls") << QStringLiteral("a\\b\tc\nd") << QStringLiteral("a-b-c-d");
    QTest::newRow("only dots") << QStringLiteral("...") << QStringLiteral("Untitled");
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("Untitled");
    QTest::newRow("empty") << QString() << QStringLiteral("Untitled");
    // The leading dot goes, but the blank behind it stays: the name is not trimmed again after the
    // dot is dropped.
    QTest::newRow("dot then space") << QStringLiteral(". x") << QStringLiteral(" x");
    QTest::newRow("trimmed") << QStringLiteral("  Plan  ") << QStringLiteral("Plan");
    // Control characters turn into hyphens before blanks are trimmed. In the other order the tab
    // would vanish as white space and leave "Plan".
    QTest::newRow("a tab is a control character") << QStringLiteral("Plan\t") << QStringLiteral("Plan-");
    // The cut after 100 characters leaves 99 letters and a blank. The blank at the end is then
    // dropped, so 99 remain.
    QTest::newRow("150 characters") << (a99 + u' ' + QString(50, u'b')) << a99;
    QTest::newRow("100 characters stay") << QString(100, u'c') << QString(100, u'c');
    // The 100th character is a letter with a combining accent: kept whole.
    QTest::newRow("grapheme boundary")
        << (a99 + QStringLiteral("e\u0301") + QString(50, u'b')) << (a99 + QStringLiteral("e\u0301"));
    // The joiners U+200D are invisible but not control characters. Replacing them would break the
    // family into three separate emoji.
    QTest::newRow("emoji with joiners") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 home")
                                        << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 home");
    // 100 CJK characters are 300 bytes of UTF-8, more than a file name holds.
    QTest::newRow("bytes bound") << QString(100, QChar(0x65E5)) << QString(80, QChar(0x65E5));
}

void TestLibraryExporter::sanitizedName()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(LibraryExporter::sanitizedName(title), name);
}

void TestLibraryExporter::exportsTheLibrary_data()
{
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QStringList>("expected");

    // Names are compared without the extension. "Work.md" and a folder "Work" could stand side by
    // side on disk, yet the notebook still becomes "Work 2".
    QTest::newRow("note and notebook of one name") << QStringList { "note:Work|Work=w",
        "nb:Work/Work" } << QStringList { "Work/", "Work/Work 2/", "Work/Work.md=w" };
    // Names that differ only in case would be one file on a file system that ignores case, so the
    // second gets a number.
    QTest::newRow("names differing in case") << QStringList { "note:Work|Plan=1", "note:Work|plan=2" }
                                             << QStringList { "Work/", "Work/Plan.md=1", "Work/plan 2.md=2" };
    // The name is kept free in any case, even in a library without assets, because an assets
    // folder may have to stand beside the notes.
    QTest::newRow("assets is reserved") << QStringList { "note:Work|Assets=a", "nb:assets" }
                                        << QStringList { "Work/", "Work/Assets 2.md=a", "assets 2/" };
    // Two titles that both come down to "Untitled" still give two files.
    QTest::newRow("sanitised names") << QStringList { "note:|a/b:c=x", "note:|...=d", "note:|   =s" }
                                     << QStringList { "Untitled 2.md=s", "Untitled.md=d", "a-b-c.md=x" };
    QTest::newRow("notes name themselves before sub-notebooks")
        << QStringList { "note:B|n10=10", "note:B|n9=9", "nb:A", "nb:B/z", "nb:B/n9" }
        << QStringList { "A/", "B/", "B/n10.md=10", "B/n9 2/", "B/n9.md=9", "B/z/" };
    QTest::newRow("the Trash is skipped") << QStringList { "trash:Work|Old=o", "trash:|Loose=l",
        "note:Work|Kept=k" } << QStringList { "Work/", "Work/Kept.md=k" };
    QTest::newRow("an empty notebook is an empty folder")
        << QStringList { "nb:Empty/Inner" } << QStringList { "Empty/", "Empty/Inner/" };
    QTest::newRow("text as stored") << QStringList {
        "note:|Raw=# Title\r\n\n- [ ] a <!-- kelvo:task:12345678 -->"
    } << QStringList { "Raw.md=# Title\r\n\n- [ ] a <!-- kelvo:task:12345678 -->" };
    QTest::newRow("assets beside their notes") << QStringList {
        "note:Work|Plan=![](assets/a.png)", "asset:Work|Plan|a.png=A", "asset:Work|Plan|nodata.png"
    } << QStringList { "Work/", "Work/Plan.md=![](assets/a.png)", "Work/assets/", "Work/assets/a.png=A" };
    QTest::newRow("no assets folder without data") << QStringList { "note:Work|Plan=p",
        "asset:Work|Plan|nodata.png" } << QStringList { "Work/", "Work/Plan.md=p" };
    // Both notes have an img.png with different bytes in one folder. The second file becomes "img
    // 2.png" and both links in B follow it, while A keeps its text.
    QTest::newRow("each note keeps its own asset")
        << QStringList { "note:Work|A=![](assets/img.png)",
               "note:Work|B=![x](assets/img.png) ![](assets/img.png)", "asset:Work|A|img.png=first",
               "asset:Work|B|img.png=second" }
        << QStringList { "Work/", "Work/A.md=![](assets/img.png)",
               "Work/B.md=![x](assets/img 2.png) ![](assets/img 2.png)", "Work/assets/",
               "Work/assets/img 2.png=second", "Work/assets/img.png=first" };
    QTest::newRow("equal assets share their file") << QStringList {
        "note:Work|A=a", "note:Work|B=b", "asset:Work|A|img.png=same", "asset:Work|B|img.png=same"
    } << QStringList { "Work/", "Work/A.md=a", "Work/B.md=b", "Work/assets/", "Work/assets/img.png=same" };
    // The folders in the asset's name are dropped in the file and in the link alike, so the two
    // still match and nothing is written above the destination.
    QTest::newRow("asset names are one path component")
        << QStringList { "note:|N=![](assets/../../escape.png)", "asset:|N|../../escape.png=e" }
        << QStringList { "N.md=![](assets/escape.png)", "assets/", "assets/escape.png=e" };
}

void TestLibraryExporter::exportsTheLibrary()
{
    QFETCH(QStringList, library);
    QFETCH(QStringList, expected);
    LibraryFixture fixture;
    fixture.build(library);
    const QString destination = fixture.path(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(destination));
    const FileStatus failed = LibraryExporter::exportLibrary(fixture.context(), destination);
    QVERIFY2(!failed, failed ? qPrintable(failed->message) : "");
    QCOMPARE(tree(destination), expected);
}

// A second export, or the user's own files, are never written over: names
// taken on disk count as taken.
void TestLibraryExporter::nothingInTheDestinationIsReplaced()
{
    // The first export finds Plan.md taken and writes "Plan 2.md"; the second writes "Plan 3.md".
    // The folder Work is new the first time and taken the second, so "Work 2" appears, and inside
    // it Plan.md is free again. The image differs from the user's img.png and becomes "img 2.png";
    // the second export finds equal bytes there and shares that file, so there is no "img 3.png".
    LibraryFixture fixture;
    fixture.build({ "note:|Plan=new plan", "note:Work|Plan=work plan", "asset:|Plan|img.png=new image" });
    const QString destination = fixture.path(QStringLiteral("export"));
    QVERIFY(writeFile(destination + u"/Plan.md", "mine"));
    QVERIFY(writeFile(destination + u"/assets/img.png", "my image"));

    QVERIFY(!LibraryExporter::exportLibrary(fixture.context(), destination));
    QVERIFY(!LibraryExporter::exportLibrary(fixture.context(), destination));
    const QStringList expected { "Plan 2.md=new plan", "Plan 3.md=new plan", "Plan.md=mine", "Work 2/",
        "Work 2/Plan.md=work plan", "Work/", "Work/Plan.md=work plan", "assets/",
        "assets/img 2.png=new image", "assets/img.png=my image" };
    QCOMPARE(tree(destination), expected);
}

// The destination is a file, so no folder can be made below it. The message has to name the path,
// to tell the user where the export stopped.
void TestLibraryExporter::aFailureEndsTheExport()
{
    LibraryFixture fixture;
    fixture.build({ "note:Work|Plan=p" });
    const QString blocked = fixture.path(QStringLiteral("file"));
    QVERIFY(writeFile(blocked, "x"));
    const FileStatus failed = LibraryExporter::exportLibrary(fixture.context(), blocked);
    QVERIFY(failed);
    QVERIFY(failed->message.contains(blocked));
}

// The tests need no window system, so a core application is enough. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestLibraryExporter)
#include "tst_libraryexporter.moc"
