/*
 * Runs CoordinatedFile against real files: reading whole, in part or in lines, writing, moving,
 * making folders and trashing. initTestCase() installs one home for the whole run and init() makes
 * a new work folder inside it for each test function and data row, so files do not carry over,
 * while the trash does. A FileStatus is empty on success and holds the error otherwise, which is
 * why `!status` means that an operation worked. Tests of failures look at the reported kind and
 * usually also at the disk, where the old content must still stand and no extra file may appear.
 */
#include "../support/SmallFileLimit.h"
#include "../support/TrashHome.h"
#include "FileAccessKit/CoordinatedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kelvo;
using Kind = FileError::Kind;

// Lets an error kind, plain or optional, be a column type in the data tables. The macro
// specialises a Qt template and so has to stay at global scope, outside the namespace below.
Q_DECLARE_METATYPE(FileError::Kind)
Q_DECLARE_METATYPE(std::optional<kelvo::FileError::Kind>)

// Passes when a file operation succeeded, else fails with its message.
#define QVERIFY_OK(status)                                                                                   \
    do {                                                                                                     \
        const FileStatus status_ = (status);                                                                 \
        QVERIFY2(!status_, status_ ? qPrintable(status_->message) : "");                                     \
    } while (false)

namespace {

// A file that cannot be opened gives the marker "<missing>" instead of an empty array, so a lost
// file is not mistaken for an empty one. Some data tables use the same marker for "no file", so it
// must not be used as real content.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the folders above the file as well, so tests can name nested paths at once. The bytes
// are on disk when this returns, because the QFile closes as it goes out of scope. A QVERIFY that
// fails here marks the test as failed but returns only from this helper.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The target is stored as text and need not exist, which is how a dangling link is made. The
// leading :: picks the system call; without it the name would find this helper.
void symlink(const QString &target, const QString &link)
{
    QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
}

} // namespace

class TestCoordinatedFile : public QObject
{
    Q_OBJECT

private:
    kelvo::test::TrashHome m_home;
    // Declared after m_home and therefore destroyed before it, as the work folder lies inside that
    // home.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

private Q_SLOTS:
    void initTestCase()
    {
        // The trash lives in the data folder of the home the file shares a
        // disk with: both point into this test's own folder.
        QVERIFY(m_home.install());
    }
    void init()
    {
        // Qt Test calls init() before every test function and again before every data row.
        // Assigning the new folder deletes the previous one with its files.
        m_dir = std::make_unique<QTemporaryDir>(m_home.filePath(QStringLiteral("work-XXXXXX")));
        QVERIFY(m_dir->isValid());
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("repaired");
        QTest::newRow("empty file") << QByteArray() << QString() << false;
        QTest::newRow("UTF-8") << QByteArray("# Caf\xC3\xA9\n") << QStringLiteral("# Café\n") << false;
        // In UTF-8 the byte E9 opens a three-byte sequence, which '!' cannot continue. The byte
        // becomes one U+FFFD, and the '!' has to survive.
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9!") << QStringLiteral("caf\uFFFD!") << true;
        // Qt gives one U+FFFD per byte of a cut sequence; none is dropped.
        QTest::newRow("cut sequence at the end")
            << QByteArray("a\xE2\x82") << QStringLiteral("a\uFFFD\uFFFD") << true;
        // The mark stays in the text as U+FEFF, so text written back has the bytes it was read
        // from. A mark is valid UTF-8 and does not count as a repair.
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx") << false;
        QTest::newRow("CRLF kept") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb") << false;
        // Longer than one read asks for, a character across the first
        // piece's end.
        const qsizetype piece = qsizetype(1) << 20;
        // After 1048575 letters the first byte of é is the last of the first MiB and its second
        // byte opens the next one. A reader that decoded each piece by itself would give two
        // U+FFFD here and report a repair.
        QTest::newRow("several pieces")
            << QByteArray(piece - 1, 'a') + "\xC3\xA9" + QByteArray(piece + piece / 2, 'b')
            << QString(piece - 1, u'a') + u'\u00E9' + QString(piece + piece / 2, u'b') << false;
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, repaired);
        put(path(QStringLiteral("note.md")), bytes);
        const auto result = CoordinatedFile::read(path(QStringLiteral("note.md")));
        QVERIFY(result.ok());
        QCOMPARE(result->text, text);
        QCOMPARE(result->repaired, repaired);
    }

    void readFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("missing") << QStringLiteral("nothing.md") << Kind::notFound;
        QTest::newRow("folder") << QStringLiteral("folder") << Kind::isADirectory;
        // Opening a pipe for reading normally waits for a writer, and none ever comes here. The
        // reader has to turn it down without waiting, or this row hangs instead of failing.
        QTest::newRow("pipe") << QStringLiteral("pipe.md") << Kind::io;
    }
    void readFailures()
    {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QDir().mkpath(path(QStringLiteral("folder")));
        // The folder and the pipe are made for every row, since init() has just emptied the work
        // folder; the row then picks one of them, or a name that does not exist.
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.md"))).constData(), 0600), 0);
        const auto result = CoordinatedFile::read(path(name));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, kind);
        QVERIFY2(result.error().message.contains(path(name)), qPrintable(result.error().message));
        // readInLines() must report the same kind as read() and must not have called the reader
        // before failing, so a caller has nothing to take back.
        int pieces = 0;
        const FileStatus inLines
            = CoordinatedFile::readInLines(path(name), 16, [&](QByteArrayView) { ++pieces; });
        QVERIFY(inLines);
        QCOMPARE(inLines->kind, kind);
        QCOMPARE(pieces, 0);
    }

    // A reader that can take only so much gets a larger file refused, not
    // read; up to the limit it reads as ever.
    void readUpToALimit_data()
    {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("read");
        // Zero means no limit, not a limit of nothing. The limit itself is still allowed: a file
        // of 5 bytes passes at 5 and is refused at 4.
        QTest::newRow("no limit") << qint64(0) << true;
        QTest::newRow("at the limit") << qint64(5) << true;
        QTest::newRow("over the limit") << qint64(4) << false;
    }
    void readUpToALimit()
    {
        QFETCH(qint64, maxBytes);
        QFETCH(bool, read);
        const QString file = path(QStringLiteral("note.md"));
        put(file, "12345");
        CoordinatedFile::Options options;
        options.maxBytes = maxBytes;
        const auto text = CoordinatedFile::read(file, options);
        const auto data = CoordinatedFile::readData(file, options);
        QByteArray inLines;
        // The three ways of reading take the same options, so each of them has to honour the
        // limit; a check in only one would let a large file through the others.
        const FileStatus failed = CoordinatedFile::readInLines(
            file, 2, [&](QByteArrayView piece) { inLines += piece; }, options);
        QCOMPARE(text.ok(), read);
        QCOMPARE(data.ok(), read);
        QCOMPARE(!failed, read);
        if (read)
            QCOMPARE(inLines, QByteArray("12345"));
        if (read) {
            QCOMPARE(text->text, QStringLiteral("12345"));
            QCOMPARE(data.value(), QByteArray("12345"));
        } else {
            QCOMPARE(text.error().kind, Kind::tooLarge);
            QCOMPARE(data.error().kind, Kind::tooLarge);
            QCOMPARE(text.error().path, file);
        }
    }

    void writeReplacesWholeFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("after");
        // The expected bytes are split into two literals because a hex escape takes every hex
        // digit after it: written in one piece, the c of "code" would become part of \xAF.
        QTest::newRow("new file") << QByteArray("<missing>") << QStringLiteral("# Ünïcode\n")
                                  << QByteArray("# \xC3\x9Cn\xC3\xAF"
                                                "code\n");
        // Shorter than what was there, so a write that did not cut the old end off would leave
        // "new" followed by the rest of the old text.
        QTest::newRow("shorter text")
            << QByteArray("a long old text") << QStringLiteral("new") << QByteArray("new");
        QTest::newRow("empty text") << QByteArray("old") << QString() << QByteArray();
    }
    void writeReplacesWholeFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, text);
        QFETCH(QByteArray, after);
        const QString file = path(QStringLiteral("note.md"));
        if (before != "<missing>")
            put(file, before);
        QVERIFY_OK(CoordinatedFile::write(text, file));
        QCOMPARE(bytesOf(file), after);
    }

    // Text read with repairs cannot be written back over the bytes it
    // repaired unless the caller confirms; then the repair is stored.
    void writeKeepsUndecodableBytesUnlessConfirmed()
    {
        const QString file = path(QStringLiteral("latin1.md"));
        put(file, "caf\xE9");
        const auto read = CoordinatedFile::read(file);
        QVERIFY(read.ok() && read->repaired);

        // The "!" makes this a normal edit of the repaired text. Storing it would replace the byte
        // E9 by U+FFFD for good, and the file gave no other hint than `repaired`, so the write
        // checks the bytes on disk itself.
        const auto refused = CoordinatedFile::write(read->text + QStringLiteral("!"), file);
        QVERIFY(refused);
        QCOMPARE(refused->kind, Kind::undecodableBytes);
        QCOMPARE(bytesOf(file), QByteArray("caf\xE9"));

        CoordinatedFile::Options confirmed;
        confirmed.replaceUndecodableBytes = true;
        QVERIFY_OK(CoordinatedFile::write(read->text, file, confirmed));
        // The three bytes EF BF BD are U+FFFD in UTF-8: what was a repair in memory is now the
        // real content, and the file reads without repairs from here on.
        QCOMPARE(bytesOf(file), QByteArray("caf\xEF\xBF\xBD"));
    }

    // A write that expects the bytes the caller last saw replaces only
    // those (or the bytes it writes anyway); a missing file is written.
    void writeExpectsWhatWasSeen_data()
    {
        QTest::addColumn<QByteArray>("onDisk"); // "<missing>": no file
        QTest::addColumn<bool>("mustExist");
        QTest::addColumn<std::optional<Kind>>("refused"); // none: written
        const std::optional<Kind> written;
        QTest::newRow("unchanged") << QByteArray("seen") << false << written;
        QTest::newRow("changed by another program")
            << QByteArray("theirs") << false << std::optional(Kind::changedOnDisk);
        // The disk already holds exactly what this write would put there, so nothing of the other
        // program's is lost and the write reports success.
        QTest::newRow("changed to what is written") << QByteArray("mine") << false << written;
        QTest::newRow("changed to bytes that are not UTF-8")
            << QByteArray("caf\xE9") << false << std::optional(Kind::changedOnDisk);
        // A file that is gone counts as nothing to lose and is created again. With mustExist the
        // same state is refused, for callers that must not bring back a deleted file.
        QTest::newRow("gone") << QByteArray("<missing>") << false << written;
        QTest::newRow("gone, must exist") << QByteArray("<missing>") << true << std::optional(Kind::notFound);
        QTest::newRow("unchanged, must exist") << QByteArray("seen") << true << written;
    }
    void writeExpectsWhatWasSeen()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, mustExist);
        QFETCH(std::optional<Kind>, refused);
        const QString file = path(QStringLiteral("note.md"));
        if (onDisk != "<missing>")
            put(file, onDisk);
        CoordinatedFile::Options options;
        // This content is made from bytes alone, without a stamp, so the write can only go by the
        // bytes it finds on disk.
        options.expectedContent = CoordinatedFile::Content::of("seen");
        options.mustExist = mustExist;
        // Agreement to lose bytes that are not UTF-8 is no licence to write
        // over another program's change.
        options.replaceUndecodableBytes = true;
        const FileStatus status = CoordinatedFile::write(QStringLiteral("mine"), file, options);
        // A status and an expected kind are both turned into optionals, so one comparison covers
        // "written" and "refused for this reason".
        QCOMPARE(status ? std::optional(status->kind) : std::nullopt, refused);
        // A refused write must not have created the file either. bytesOf() would give the marker
        // in that case too, but asking for existence says plainly what is meant.
        if (onDisk == "<missing>" && refused)
            QVERIFY(!QFileInfo::exists(file));
        else
            QCOMPARE(bytesOf(file), refused ? onDisk : QByteArray("mine"));
    }

    void failedWriteKeepsOldContent_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("size");
        // The folder loses its write permission while the file keeps its own. Writing into the
        // file in place would therefore still work; the write fails only because the new text
        // first goes into another file in the same folder.
        QTest::newRow("read-only folder") << QStringLiteral("read-only folder") << 200000;
        QTest::newRow("file size limit mid-write") << QStringLiteral("size limit") << 200000;
        // Small enough to stay in Qt's write buffer until the commit.
        QTest::newRow("file size limit at commit") << QStringLiteral("size limit") << 5000;
    }
    void failedWriteKeepsOldContent()
    {
        QFETCH(QString, cause);
        QFETCH(int, size);
        const QString folder = path(QStringLiteral("folder"));
        const QString file = folder + QStringLiteral("/note.md");
        put(file, "old content");
        const QString text(size, QLatin1Char('x'));

        FileStatus status;
        if (cause == QLatin1String("read-only folder")) {
            // Permission bits do not stop the superuser, so the write would succeed and the test
            // would fail for no fault of the code.
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            status = CoordinatedFile::write(text, file);
            // Given back before any check, because a failing check returns at once and the
            // folder's content could then not be removed.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            // The write starts and fails part-way, as on a full disk.
            kelvo::test::withSmallFileLimit([&] { status = CoordinatedFile::write(text, file); });
        }
        QVERIFY(status);
        QVERIFY2(status->message.contains(file), qPrintable(status->message));
        QCOMPARE(bytesOf(file), QByteArray("old content"));
        // Hidden files are listed too, since a half-written helper file may well have a name that
        // starts with a dot.
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("note.md") });
    }

    // A file's new text written out in parts, as a long save makes it: an
    // earlier part taken back and put again, then in the file's place.
    // Killed before that, the program leaves nothing beside the file.
    void replacementInParts()
    {
        const QString folder = path(QStringLiteral("folder"));
        const QString file = folder + QStringLiteral("/note.md");
        put(file, "old");
        auto replacement = CoordinatedFile::Replacement::begin(file);
        QVERIFY(replacement.ok());
        QVERIFY_OK(replacement.value()->put(0, "first part, "));
        // "first part, " is 12 bytes long, so the second part starts at offset 12. Putting at 12
        // again replaces it, and the new text is the longer one, so it covers all of the old.
        QVERIFY_OK(replacement.value()->put(12, "second part"));
        QVERIFY_OK(replacement.value()->put(12, "the second part again"));
        // Nothing is visible under the file's name before commit(), however much has been put.
        QCOMPARE(bytesOf(file), QByteArray("old"));
        CoordinatedFile::Content stored;
        QVERIFY_OK(replacement.value()->commit(&stored));
        QCOMPARE(bytesOf(file), QByteArray("first part, the second part again"));
        QVERIFY(stored.sameBytes(CoordinatedFile::Content::of("first part, the second part again")));
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("note.md") });

        // O_TMPFILE asks for a file that has no name in the folder and vanishes when its last
        // descriptor closes. The open only finds out whether this file system can do that; where
        // it cannot, a killed save may leave a named file behind, and the rest of the test is
        // skipped.
        const int unnamed = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR, 0600);
        if (unnamed < 0)
            QSKIP("this file system has no unnamed files");
        ::close(unnamed);
        // The save has to die in a process of its own. SIGKILL cannot be caught, so neither
        // destructors nor exit handlers get a chance to tidy up, and whatever is left on disk is
        // what a real crash would leave.
        const pid_t child = ::fork();
        if (child == 0) {
            auto dying = CoordinatedFile::Replacement::begin(file);
            // The child kills itself only when begin() and put() have both worked. If either fails
            // it ends by _exit(1), and the check for SIGKILL below tells the two endings apart, so
            // a save that never started cannot pass. _exit() also keeps the child from running the
            // parent's exit handlers.
            if (dying.ok() && !dying.value()->put(0, "half a save"))
                ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("note.md") });
        QCOMPARE(bytesOf(file), QByteArray("first part, the second part again"));
    }

    void readBeginning_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::newRow("shorter than the limit")
            << QByteArray("short") << 10 << QStringLiteral("short") << true;
        // Exactly 10 bytes with a limit of 10 is still complete, so the reader has to find out
        // whether anything follows the limit; having filled it is not enough.
        QTest::newRow("as long as the limit")
            << QByteArray("0123456789") << 10 << QStringLiteral("0123456789") << true;
        QTest::newRow("cut") << QByteArray("0123456789ab") << 10 << QStringLiteral("0123456789") << false;
        // A character the limit cuts in two is left out, not repaired.
        QTest::newRow("two-byte character cut")
            << QByteArray("abcdefghi\xC3\xA9z") << 10 << QStringLiteral("abcdefghi") << false;
        // Eight letters leave room for two of the four bytes. Both are dropped and the text ends
        // after the h, shorter than the limit and with no U+FFFD. In the next row six letters and
        // four bytes make exactly 10, so the character stays and only the z is missing.
        QTest::newRow("four-byte character cut")
            << QByteArray("abcdefgh\xF0\x9D\x84\x9E") << 10 << QStringLiteral("abcdefgh") << false;
        QTest::newRow("four-byte character whole")
            << QByteArray("abcdef\xF0\x9D\x84\x9Ez") << 10 << QStringLiteral("abcdef\U0001D11E") << false;
    }
    // A reader that needs only a file's beginning reads only that.
    void readBeginning()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QString, text);
        QFETCH(bool, complete);
        const QString file = path(QStringLiteral("long.md"));
        put(file, bytes);
        const auto read = CoordinatedFile::readBeginning(file, limit);
        QVERIFY(read.ok());
        QCOMPARE(read->text, text);
        QCOMPARE(read->complete, complete);
        // A cut made by the limit is not damage in the file, so it must not be reported as a
        // repair.
        QVERIFY(!read->repaired);
        QCOMPARE(CoordinatedFile::readBeginning(path(QStringLiteral("missing.md")), 10).error().kind,
            Kind::notFound);
    }

    void readInLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<QList<QByteArray>>("pieces");
        // An empty file gives no piece at all, not one empty piece. For the row with a limit of
        // 10, the first ten bytes are "one\ntwo\nth", which is cut back to "one\ntwo\n"; reading
        // goes on at "three\nfour", is cut back to "three\n", and the rest follows as "four\n".
        QTest::newRow("empty") << QByteArray() << 8 << QList<QByteArray> {};
        QTest::newRow("shorter than a piece")
            << QByteArray("one\ntwo") << 16 << QList<QByteArray> { "one\ntwo" };
        // A piece ends after the last line feed it reached; the rest of
        // that line comes with the next.
        QTest::newRow("cut after line feeds") << QByteArray("one\ntwo\nthree\nfour\n") << 10
                                              << QList<QByteArray> { "one\ntwo\n", "three\n", "four\n" };
        QTest::newRow("last line without a line feed")
            << QByteArray("alpha\nbeta\ngamma") << 8 << QList<QByteArray> { "alpha\n", "beta\n", "gamma" };
        // The limit of 4 falls right behind the first "\r\n", so this piece is full without being
        // cut back. Cutting only after a line feed keeps its carriage return in the same piece.
        QTest::newRow("CRLF stays whole")
            << QByteArray("ab\r\ncd\r\nef") << 4 << QList<QByteArray> { "ab\r\n", "cd\r\n", "ef" };
        // A line longer than a piece comes whole, and so does a character
        // of several bytes in it.
        QTest::newRow("line longer than a piece")
            << QByteArray("a\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\nb") << 3
            << QList<QByteArray> { "a\n", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n", "b" };
    }
    // A long file read a part of whole lines at a time: every byte once, in
    // order, no line across two parts.
    void readInLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pieceBytes);
        QFETCH(QList<QByteArray>, pieces);
        const QString file = path(QStringLiteral("long.md"));
        put(file, bytes);
        QList<QByteArray> read;
        // The view is turned into an array of its own at once, so the collected pieces do not
        // depend on the reader's buffer after the call.
        QVERIFY(!CoordinatedFile::readInLines(
            file, pieceBytes, [&](QByteArrayView piece) { read.append(piece.toByteArray()); }));
        QCOMPARE(read, pieces);
    }

    // A reader that works on each part as it comes keeps no writer of the
    // file waiting, and reads the file it opened whole, whatever a write
    // puts in its place meanwhile.
    void readInLinesKeepsNoWriterWaiting()
    {
        const QString file = path(QStringLiteral("long.md"));
        // 1000 lines of 12 bytes make 12000 bytes, about twelve parts of at most 1024. The write
        // happens during the first of them, so nearly all of the file is read after its name has
        // gone to the new text.
        const QByteArray old = QByteArray("an old line\n").repeated(1000);
        put(file, old);
        QByteArray read;
        bool writerWaited = false;
        QVERIFY(!CoordinatedFile::readInLines(file, 1024, [&](QByteArrayView part) {
            if (read.isEmpty()) {
                // The write has to run on a thread of its own: with the async policy it starts at
                // once, whereas a deferred one would only run when asked for its result and would
                // look like a writer kept waiting.
                auto writing = std::async(std::launch::async,
                    [&file] { return CoordinatedFile::write(QStringLiteral("new\n"), file); });
                writerWaited = writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
                QVERIFY(!writing.get());
            }
            read += part;
        }));
        QVERIFY(!writerWaited);
        // This holds because a write puts a new file in the old one's place: the open reader keeps
        // the old one until it is done. Opening the path again for each part would run into
        // "new\n".
        QCOMPARE(read, old);
        QCOMPARE(bytesOf(file), QByteArray("new\n"));
    }

    // Whether a file holds given content, without reading it whole.
    void holdsComparesWithoutReading()
    {
        using CoordinatedFile::Content;
        const QString file = path(QStringLiteral("note.md"));
        // Over 3 MiB and not a round size, so a comparison in pieces has to get past several full
        // ones and a short last one.
        const QByteArray big(3 * 1024 * 1024 + 17, 'x');
        put(file, big);
        QCOMPARE(CoordinatedFile::holds(file, Content::of(big)).value(), true);
        QByteArray other = big;
        // The sizes are equal and the difference lies 2 MiB in, so neither the size nor the
        // beginning is enough to tell. The next comparison differs by size alone.
        other[2 * 1024 * 1024] = 'y';
        QCOMPARE(CoordinatedFile::holds(file, Content::of(other)).value(), false);
        QCOMPARE(CoordinatedFile::holds(file, Content::of(big.first(big.size() - 1))).value(), false);
        // A missing file is an error and not `false`, so callers can tell "gone" from "changed".
        QCOMPARE(CoordinatedFile::holds(path(QStringLiteral("missing.md")), Content::of(big)).error().kind,
            Kind::notFound);
    }

    // The content of a read or a write carries the file's stamp; another
    // program's change that keeps the size and puts the modification time
    // back is still found, by holds() and by the next write.
    void outsideChangeKeepingSizeAndTimeIsFound()
    {
        using CoordinatedFile::Content;
        const QString file = path(QStringLiteral("note.md"));
        put(file, "first version");
        CoordinatedFile::Stamp readStamp;
        const auto read = CoordinatedFile::readData(file, {}, &readStamp);
        QVERIFY(read.ok());
        // The stamp has to come from the same read as the bytes. Together they say which state of
        // the file the caller saw, and the write below uses that as its condition.
        const Content seen = Content::of(read.value(), readStamp);
        QCOMPARE(CoordinatedFile::holds(file, seen).value(), true);

        CoordinatedFile::Options options;
        options.expectedContent = seen;
        Content written;
        QVERIFY(!CoordinatedFile::writeText("second version", file, options, &written));
        QVERIFY(written.sameBytes(Content::of("second version")));
        // Replacing the file gives it a new stamp, which the caller gets back in `written` and can
        // use as the condition for the next write without reading the file again.
        QVERIFY(written.stamp && !(*written.stamp == readStamp));
        QCOMPARE(CoordinatedFile::holds(file, written).value(), true);

        // Rewritten in place, as long as before, its time put back. Later
        // than the system's coarse clock ticks (a few milliseconds): within
        // the same tick the change time could not tell the two writes apart,
        // and only the write's own comparison would find the change.
        QThread::msleep(50);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        QFile rewrite(file);
        // ReadWrite opens the file without emptying it, and "SECOND version" has the same 14 bytes
        // as "second version", so neither file nor size changes.
        QVERIFY(rewrite.open(QIODevice::ReadWrite));
        QCOMPARE(rewrite.write("SECOND version"), qint64(14));
        // Closing writes out the buffer and so sets the modification time. It must come before
        // that time is put back, or the change would be visible after all.
        rewrite.close();
        const timespec times[2] = { before.st_atim, before.st_mtim };
        // Access and modification time can be set like this, the change time cannot: the system
        // moves it forward on this very call. That leaves it as the trace holds() can find without
        // comparing bytes.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

        QCOMPARE(CoordinatedFile::holds(file, written).value(), false);
        options.expectedContent = written;
        const FileStatus refused = CoordinatedFile::writeText("third version", file, options);
        QVERIFY(refused);
        QCOMPARE(refused->kind, Kind::changedOnDisk);
        QCOMPARE(bytesOf(file), QByteArray("SECOND version"));
    }

    void writeIntoFolderFails()
    {
        QDir().mkpath(path(QStringLiteral("folder.md")));
        const auto status = CoordinatedFile::write(QStringLiteral("x"), path(QStringLiteral("folder.md")));
        QVERIFY(status);
        QCOMPARE(status->kind, Kind::isADirectory);
    }

    void move_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::newRow("rename a file") << QStringLiteral("a.md") << QStringLiteral("b.md");
        // The target folder is there already, because put() makes it for inner.md. The last row
        // moves that same folder with its content.
        QTest::newRow("file into a folder") << QStringLiteral("a.md") << QStringLiteral("folder/a.md");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("renamed");
    }
    void move()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        put(path(QStringLiteral("a.md")), "A");
        put(path(QStringLiteral("folder/inner.md")), "inner");
        QVERIFY_OK(CoordinatedFile::move(path(source), path(destination)));
        QVERIFY(!QFileInfo::exists(path(source)));
        QVERIFY(QFileInfo::exists(path(destination)));
    }

    void moveOntoExistingItemFails_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::newRow("file onto file") << QStringLiteral("a.md") << QStringLiteral("b.md");
        QTest::newRow("file onto folder") << QStringLiteral("a.md") << QStringLiteral("folder");
        // A plain rename() would replace an empty folder without complaint, and a file by another
        // file too. The refusal therefore has to come from move() itself, and these rows break if
        // it merely passes the call on.
        QTest::newRow("folder onto empty folder") << QStringLiteral("folder") << QStringLiteral("empty");
    }
    void moveOntoExistingItemFails()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        put(path(QStringLiteral("a.md")), "A");
        put(path(QStringLiteral("b.md")), "B");
        put(path(QStringLiteral("folder/inner.md")), "inner");
        QDir().mkpath(path(QStringLiteral("empty")));

        const auto status = CoordinatedFile::move(path(source), path(destination));
        QVERIFY(status);
        QCOMPARE(status->kind, Kind::alreadyExists);
        // All four items are checked in every row, both the source that must still be there and
        // the target that must not have been replaced.
        QCOMPARE(bytesOf(path(QStringLiteral("a.md"))), QByteArray("A"));
        QCOMPARE(bytesOf(path(QStringLiteral("b.md"))), QByteArray("B"));
        QCOMPARE(bytesOf(path(QStringLiteral("folder/inner.md"))), QByteArray("inner"));
        QVERIFY(QDir(path(QStringLiteral("empty"))).isEmpty());
    }

    void moveOfMissingItemFails()
    {
        const auto status
            = CoordinatedFile::move(path(QStringLiteral("gone.md")), path(QStringLiteral("b.md")));
        QVERIFY(status);
        QCOMPARE(status->kind, Kind::notFound);
    }

    void createDirectory_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<std::optional<Kind>>("failure");
        QTest::newRow("three levels below an existing folder")
            << QStringLiteral("a/b/c") << std::optional<Kind>();
        // A folder that is already there is what the caller wanted, so this succeeds. A file of
        // that name, or anywhere above it, cannot become a folder and gives notADirectory in both
        // cases.
        QTest::newRow("existing folder") << QStringLiteral("existing") << std::optional<Kind>();
        QTest::newRow("file in the way") << QStringLiteral("file.md") << std::optional(Kind::notADirectory);
        QTest::newRow("file above") << QStringLiteral("file.md/sub") << std::optional(Kind::notADirectory);
    }
    void createDirectory()
    {
        QFETCH(QString, relative);
        QFETCH(std::optional<Kind>, failure);
        QDir().mkpath(path(QStringLiteral("existing")));
        put(path(QStringLiteral("file.md")), "x");
        const auto status = CoordinatedFile::createDirectory(path(relative));
        // Both sides are compared for having an error first, because the kind below may only be
        // read when there is one.
        QCOMPARE(status.has_value(), failure.has_value());
        if (failure)
            QCOMPARE(status->kind, *failure);
        else
            QVERIFY(QFileInfo(path(relative)).isDir());
    }

    void trashMovesIntoFreedesktopTrash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("file") << QStringLiteral("Old note.md");
        QTest::newRow("folder") << QStringLiteral("Old folder");
    }
    void trashMovesIntoFreedesktopTrash()
    {
        QFETCH(QString, name);
        const QString item = path(name);
        if (name.endsWith(QLatin1String(".md")))
            put(item, "bye");
        else
            put(item + QStringLiteral("/inside.md"), "bye");

        QVERIFY_OK(CoordinatedFile::trash(item));
        QVERIFY(!QFileInfo::exists(item));
        // The trash belongs to the home and is kept for the whole run, so it also holds items from
        // other rows and tests. The checks therefore look for the name and do not compare the
        // whole list.
        const QDir trash(m_home.filePath(QStringLiteral("data/Trash")));
        const QStringList trashed = QDir(trash.filePath(QStringLiteral("files")))
                                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY2(trashed.contains(name), qPrintable(trashed.join(u',')));
        // Each item in files/ has a partner in info/ with .trashinfo added to its name, which is
        // what lets a file manager put it back.
        const QByteArray info
            = bytesOf(trash.filePath(QStringLiteral("info/")) + name + QStringLiteral(".trashinfo"));
        QVERIFY2(info.startsWith("[Trash Info]\n"), info.constData());
        // The original place, written as the path (Qt 6.4) or URL-escaped.
        const QByteArray raw = "Path=" + QFile::encodeName(item) + '\n';
        // The slashes are left as they are and the space in the names becomes %20, so both
        // spellings of the path differ here and either is accepted.
        const QByteArray escaped = "Path=" + QUrl::toPercentEncoding(item, "/") + '\n';
        QVERIFY2(info.contains(raw) || info.contains(escaped), info.constData());
        QVERIFY(info.contains("DeletionDate="));
    }

    void trashOfMissingItemFails()
    {
        const auto status = CoordinatedFile::trash(path(QStringLiteral("missing.md")));
        QVERIFY(status);
        QCOMPARE(status->kind, Kind::notFound);
    }

    // With `within` set, nothing reaches outside the linked folder: not
    // through "..", not through a symbolic link that would be followed.
    void withinKeepsOperationsInsideTheFolder()
    {
        const QString root = path(QStringLiteral("linked"));
        const QString outside = path(QStringLiteral("outside.md"));
        put(root + QStringLiteral("/inside.md"), "inside");
        put(outside, "outside");
        // The three links differ in where they lead: to an existing file outside, to a file
        // inside, and to a name outside that does not exist.
        symlink(outside, root + QStringLiteral("/escape.md"));
        symlink(root + QStringLiteral("/inside.md"), root + QStringLiteral("/alias.md"));
        symlink(path(QStringLiteral("nowhere.md")), root + QStringLiteral("/dangling.md"));
        CoordinatedFile::Options options;
        options.within = root;

        // The check on `status` comes first and returns from the lambda when there is no error, so
        // the kind is not read from an empty status. The test itself goes on after that.
        auto expectOutside = [](const FileStatus &status) {
            QVERIFY(status);
            QCOMPARE(status->kind, Kind::outsideFolder);
        };
        QCOMPARE(CoordinatedFile::read(root + QStringLiteral("/escape.md"), options).error().kind,
            Kind::outsideFolder);
        expectOutside(CoordinatedFile::readInLines(
            root + QStringLiteral("/escape.md"), 16, [](QByteArrayView) { QFAIL("read outside"); }, options));
        expectOutside(
            CoordinatedFile::write(QStringLiteral("x"), root + QStringLiteral("/escape.md"), options));
        // The target does not exist, so looking for an existing file is not enough to notice the
        // way out. A write that followed the link would create nowhere.md, which is checked below.
        expectOutside(
            CoordinatedFile::write(QStringLiteral("x"), root + QStringLiteral("/dangling.md"), options));
        expectOutside(
            CoordinatedFile::write(QStringLiteral("x"), root + QStringLiteral("/../sneaky.md"), options));
        // The source is inside, the destination is not: both ends of a move have to be held
        // against the folder.
        expectOutside(CoordinatedFile::move(
            root + QStringLiteral("/inside.md"), path(QStringLiteral("out.md")), options));
        expectOutside(CoordinatedFile::createDirectory(root + QStringLiteral("/../new"), options));
        QCOMPARE(bytesOf(outside), QByteArray("outside"));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("sneaky.md"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("nowhere.md"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("new"))));

        // Links that stay inside work, and moving or trashing a link that
        // leads outside acts on the link alone.
        QVERIFY_OK(
            CoordinatedFile::write(QStringLiteral("changed"), root + QStringLiteral("/alias.md"), options));
        QCOMPARE(bytesOf(root + QStringLiteral("/inside.md")), QByteArray("changed"));
        // Writing through the link changes the file it points to. Replacing the path as given
        // would turn the link into a file and leave inside.md with its old text.
        QVERIFY(QFileInfo(root + QStringLiteral("/alias.md")).isSymLink());
        QVERIFY_OK(CoordinatedFile::move(
            root + QStringLiteral("/escape.md"), root + QStringLiteral("/moved.md"), options));
        // Neither the move nor the trashing follows the link, so the same link that read() refuses
        // may be renamed and thrown away while outside.md keeps its content.
        QVERIFY_OK(CoordinatedFile::trash(root + QStringLiteral("/moved.md"), options));
        QCOMPARE(bytesOf(outside), QByteArray("outside"));
    }

    // Readers on other threads see the old text or the new one, never a mix.
    void concurrentReadersSeeWholeTexts()
    {
        const QString file = path(QStringLiteral("busy.md"));
        const QString first(50000, QLatin1Char('a'));
        const QString second(70000, QLatin1Char('b'));
        // Written before the readers start, so the file exists from their first read on.
        QVERIFY_OK(CoordinatedFile::write(first, file));
        std::atomic<int> torn = 0;
        std::atomic<bool> done = false;
        std::vector<std::thread> readers;
        for (int i = 0; i < 3; ++i)
            readers.emplace_back([&] {
                while (!done) {
                    const auto result = CoordinatedFile::read(file);
                    // The two texts differ in both letter and length, so any mixture equals
                    // neither. A read that fails counts as torn as well: the file must not be
                    // missing for a moment while it is replaced.
                    if (!result || (result->text != first && result->text != second))
                        ++torn;
                }
            });
        // The file starts with the first text and i = 0 writes the second, so every write changes
        // the content.
        for (int i = 0; i < 100; ++i)
            QVERIFY_OK(CoordinatedFile::write(i % 2 ? first : second, file));
        done = true;
        for (std::thread &reader : readers)
            reader.join();
        // The readers only count, and the result is checked here on the test's own thread once all
        // of them have ended.
        QCOMPARE(torn.load(), 0);
    }
};

// These tests need no display, so they run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestCoordinatedFile)
#include "tst_coordinatedfile.moc"
