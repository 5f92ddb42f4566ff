/*
 * Checks how a MarkdownDocument holds a text, tells of its changes and gets it back to a file or a
 * host without losing bytes. The cases write to a temporary folder, to a callback that saves at
 * once, or to a background save recorded by Writes, then compare bytes, signals and the unsaved
 * flag. Most go the same way: build a document, edit it, save it, and look at both the outcome and
 * what was written. The editor cases also pass the text through a real QTextDocument or through
 * single edits, since the two routes must agree. The background cases depend on order: the
 * semaphores in Writes fix whether an edit comes before or after a write has begun.
 */
#include "MarkdownEditor/core/MarkdownDocument.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <thread>

// Lets a TextRange travel in a QVariant, which the range column of editorEdits_data() and its
// QFETCH need. The macro has to stand outside any namespace and before that use.
Q_DECLARE_METATYPE(kelvo::TextRange)

using namespace kelvo;
using Change = MarkdownDocument::StoredTextChange;

namespace {

// Gives a marker instead of an empty array when the file cannot be opened, so that a missing file
// does not pass for an empty one where saveToFile() expects no bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly empties an existing file first. The QFile closes and so flushes as it
// goes out of scope, before the caller reads the path again.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// How the editor widget reads its QTextDocument back: toRawText() keeps
// no-break spaces (toPlainText() does not); block breaks come back as U+2029.
QString readBack(const QTextDocument &document)
{
    QString text = document.toRawText();
    // U+2029 alone is turned back. A U+2028 inside a block passes through as it is, which the
    // "line separator" row of editorRoundTrip_data() counts on.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// A host's background save that records what it writes, on the write
// thread, and can be held there until the test lets it go on.
struct Writes
{
    // Guards bytes, which the write thread appends to while the test thread may call written().
    // The list stored needs no lock, as it is touched on the main thread alone.
    QMutex mutex;
    QList<QByteArray> bytes; // written, in order
    QList<QByteArray> stored; // reported written back on the main thread
    // Released once as a write begins. A test that has acquired it knows that the bytes of that
    // save are complete, so an edit made from then on cannot be in them.
    QSemaphore started;
    // A gate with 1000 permits: a write takes one and gives it back, so it passes freely while
    // permits are left. A test closes the gate by acquiring the full 1000 and opens it by
    // releasing as many; fewer would let a write through.
    QSemaphore release { 1000 }; // taken to hold the writes
    // What the write step returns after it has recorded its bytes, so a failed write still shows
    // in bytes but not in stored. Tests set it while no write is under way.
    std::optional<DocumentError> failure;
    std::optional<DocumentError> takeFailure; // the parts cannot be taken

    // The bytes of each save are taken as the document makes them, and
    // checked to come as it says: each part from the end of what came so
    // far or from where an earlier part began.
    MarkdownDocument::BackgroundSaveHandler handler()
    {
        // The steps made here keep a plain pointer to this object, so a Writes has to outlive the
        // document it serves. The tests declare it before the document, which is then destroyed
        // first and waits for its write.
        return [this] {
            struct Save
            {
                // The bytes of this save so far; beside them, parts lists the offsets at which the
                // parts still in them begin, in ascending order.
                QByteArray taken;
                QList<qint64> parts;
            };
            // Made anew for each save, so two saves in a row do not mix their bytes. The three
            // steps below share it and keep it alive after this call has returned.
            auto save = std::make_shared<Save>();
            return MarkdownDocument::BackgroundWrite {
                [this, save](qint64 at, QByteArrayView part) -> std::optional<DocumentError> {
                    // Returns before the part is looked at, so a failing save adds nothing to
                    // taken.
                    if (takeFailure)
                        return takeFailure;
                    // With parts begun at 0, 100 and 200 and 250 bytes taken, a part at 250
                    // continues the text and one at 100 redoes it from there. One at 150 is
                    // refused, since no part began there.
                    if (at != save->taken.size() && !save->parts.contains(at))
                        return DocumentError { DocumentError::Kind::WriteFailed,
                            QStringLiteral("part misplaced") };
                    // Going back to 100 in that example drops the starts 200 and 100, and 100 is
                    // then added again below. This keeps the list ascending and free of
                    // duplicates, also when an empty part is followed by another at the same
                    // offset.
                    while (!save->parts.isEmpty() && save->parts.last() >= at)
                        save->parts.removeLast();
                    // Cuts off what a redone part replaces. For a part that continues the text,
                    // the size is already at, so nothing is cut.
                    save->taken.truncate(at);
                    save->parts.append(at);
                    save->taken += part;
                    return std::nullopt;
                },
                [this, save]() -> std::optional<DocumentError> {
                    // Has to come before the wait on release: a test that holds the gate waits for
                    // this signal first, and would otherwise run into its timeout.
                    started.release();
                    // Waits for the gate before locking the mutex, so a write held here does not
                    // block written().
                    release.acquire();
                    // Gives the permit back at once, so the count returns to its full 1000 and a
                    // later acquire(1000) can succeed.
                    release.release();
                    const QMutexLocker locker(&mutex);
                    bytes.append(save->taken);
                    return failure;
                },
                [this, save] { stored.append(save->taken); },
            };
        };
    }
    QList<QByteArray> written()
    {
        // The copy is made under the lock, so a write that ends meanwhile cannot change the list
        // being copied.
        const QMutexLocker locker(&mutex);
        return bytes;
    }
};

// A text of several slices of a background save's snapshot.
QString longText()
{
    // Grows by whole lines until it has at least 1,638,400 UTF-16 units. The ü and ï in each line
    // take two bytes apiece in UTF-8, so byte offsets run ahead of text offsets by two a line and
    // mixing the two up would show.
    QString text;
    for (int i = 0; text.size() < 1600 * 1024; ++i)
        text += QStringLiteral("Line %1 of a long text, with **bold** words and ünïcode.\n").arg(i);
    return text;
}

} // namespace

// QtTest runs the private slots as tests, apart from the special init() and the _data() slots. A
// _data() slot fills the table for the test of the same name, which then runs once per row.
class TestMarkdownDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void changeFlagAndSignals();
    void saveThroughHandler();
    void saveToFile();
    void saveToMissingFolderFails();
    void resolvedUrl_data();
    void resolvedUrl();
    void openOrCreate();
    void openOrCreateNeverReplacesWhatItCannotRead();
    void invalidUtf8IsNotSavedSilently();
    void sequenceCutOffAtTheEndIsInvalid_data();
    void sequenceCutOffAtTheEndIsInvalid();
    void decodedTextKeepsItsRepair();
    void byteOrderMarkSurvives();
    void editorRoundTrip_data();
    void editorRoundTrip();
    void mixedLineBreaksKeepTheirs_data();
    void mixedLineBreaksKeepTheirs();
    void editorEdits_data();
    void editorEdits();
    void replaceText();
    void backgroundSaveWritesTheTextAsItStands_data();
    void backgroundSaveWritesTheTextAsItStands();
    void editsWhileTheBytesAreWritten();
    void saveWaitsForABackgroundWrite();

private:
    // The folder of the running test. Replacing the pointer destroys the previous QTemporaryDir,
    // which removes its folder with what the last test left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before each test function and each data row, so no case sees another's files.
// If the check fails here, the test itself is not run.
void TestMarkdownDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The document has neither a file nor a save handler. Its save() still reports no error and clears
// the flag, which lets the flag be followed without writing anything.
void TestMarkdownDocument::changeFlagAndSignals()
{
    MarkdownDocument document(QStringLiteral("a"), QUrl(), {});
    QSignalSpy text(&document, &MarkdownDocument::textChanged);
    QSignalSpy flag(&document, &MarkdownDocument::hasUnsavedChangesChanged);
    QVERIFY(!document.hasUnsavedChanges());

    // Setting the text it already has is no change: no signal comes, and the flag stays down.
    document.setText(QStringLiteral("a"));
    QCOMPARE(text.count(), 0);
    QCOMPARE(flag.count(), 0);
    QVERIFY(!document.hasUnsavedChanges());

    // Two changes give two textChanged signals but one flag signal, because the flag is already up
    // at the second.
    document.setText(QStringLiteral("b"));
    document.setText(QStringLiteral("c"));
    QCOMPARE(document.text(), QStringLiteral("c"));
    QCOMPARE(text.count(), 2);
    QCOMPARE(flag.count(), 1);
    QCOMPARE(flag.first().first().toBool(), true);

    QVERIFY(!document.save());
    QVERIFY(!document.hasUnsavedChanges());
    QCOMPARE(flag.count(), 2);

    // Writing the text directly leaves the flag alone.
    document.assignText(QStringLiteral("d"));
    QCOMPARE(document.text(), QStringLiteral("d"));
    QVERIFY(!document.hasUnsavedChanges());
    QCOMPARE(text.count(), 3);
    // assignText() has to leave the flag as it finds it in both states: down after "d" above, up
    // after "e" here.
    document.setHasUnsavedChanges(true);
    document.assignText(QStringLiteral("e"));
    QVERIFY(document.hasUnsavedChanges());
}

// A handler that fails leaves both the text and the flag as they were, so a plain second save()
// hands over the same text again. The list therefore ends with "edited" twice, once for each
// attempt.
void TestMarkdownDocument::saveThroughHandler()
{
    QStringList written;
    bool fail = true;
    MarkdownDocument document(QStringLiteral("start"), QUrl::fromLocalFile(m_dir->path()),
        [&](const QString &text) -> std::optional<DocumentError> {
            written.append(text);
            if (fail)
                return DocumentError { DocumentError::Kind::WriteFailed, QStringLiteral("disk full") };
            return std::nullopt;
        });
    document.setText(QStringLiteral("edited"));
    const auto error = document.save();
    QVERIFY(error);
    QCOMPARE(error->message, QStringLiteral("disk full"));
    QCOMPARE(document.text(), QStringLiteral("edited"));
    QVERIFY(document.hasUnsavedChanges());

    fail = false;
    QVERIFY(!document.save());
    QVERIFY(!document.hasUnsavedChanges());
    QCOMPARE(written, (QStringList { "edited", "edited" }));
}

void TestMarkdownDocument::saveToFile()
{
    const QString path = m_dir->filePath(QStringLiteral("note.md"));
    MarkdownDocument document(QStringLiteral("x"), QUrl::fromLocalFile(path));
    QVERIFY(!QFile::exists(path)); // the file is not read or made at creation
    document.setText(QStringLiteral("Grüße ☕ 𝄞\u00A0!\n"));
    QVERIFY(!document.save());
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows
    // it, and the "e" of "Grüße" is one.
    QCOMPARE(readBytes(path),
        QByteArray("Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x98\x95 \xF0\x9D\x84\x9E\xC2\xA0!\n"));
    document.setText(QString());
    QVERIFY(!document.save());
    // The emptied text leaves an empty file behind. A removed file would come back from
    // readBytes() as its marker and fail here.
    QCOMPARE(readBytes(path), QByteArray());
}

// save() does not make missing folders, unlike openOrCreate(). The edit has to come first, since a
// save without changes has nothing to write and so could not fail.
void TestMarkdownDocument::saveToMissingFolderFails()
{
    const QString path = m_dir->filePath(QStringLiteral("missing/note.md"));
    MarkdownDocument document(QString(), QUrl::fromLocalFile(path));
    document.setText(QStringLiteral("text"));
    const auto error = document.save();
    QVERIFY(error);
    QCOMPARE(error->kind, DocumentError::Kind::WriteFailed);
    QVERIFY(document.hasUnsavedChanges());
    QVERIFY(!QDir(m_dir->filePath(QStringLiteral("missing"))).exists());
}

void TestMarkdownDocument::resolvedUrl_data()
{
    QTest::addColumn<QString>("assetBase");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("asset base") << "/A"
                                << ""
                                << "assets/a.png"
                                << "/A/assets/a.png";
    QTest::newRow("asset base wins over file") << "/A"
                                               << "/F/note.md"
                                               << "assets/a.png"
                                               << "/A/assets/a.png";
    QTest::newRow("folder of the file") << ""
                                        << "/F/note.md"
                                        << "assets/a.png"
                                        << "/F/assets/a.png";
    QTest::newRow("no base") << ""
                             << ""
                             << "assets/a.png"
                             << "";
    // An absolute path is taken as it stands, and the base is left out of it.
    QTest::newRow("absolute path") << "/A"
                                   << ""
                                   << "/elsewhere/b.png"
                                   << "/elsewhere/b.png";
    // The path is a file name, not an encoded URL, so "%20" stands for three characters of the
    // name and has to come back from toLocalFile() unchanged.
    QTest::newRow("percent taken literally") << "/A"
                                             << ""
                                             << "my%20pic.png"
                                             << "/A/my%20pic.png";
}

void TestMarkdownDocument::resolvedUrl()
{
    QFETCH(QString, assetBase);
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const auto url = [](const QString &p) { return p.isEmpty() ? QUrl() : QUrl::fromLocalFile(p); };
    std::unique_ptr<MarkdownDocument> document;
    // The two constructors read their URL differently: with two arguments it is the document's
    // file, whose folder is the base; with a save handler, even a null one, it is the base folder
    // itself.
    if (!file.isEmpty() && assetBase.isEmpty())
        document = std::make_unique<MarkdownDocument>(QString(), url(file));
    else
        document
            = std::make_unique<MarkdownDocument>(QString(), url(assetBase), MarkdownDocument::SaveHandler());
    const QUrl resolved = document->resolvedUrl(path);
    // Compared on its own because toLocalFile() also gives an empty string for a URL that is not a
    // local file, which would look the same as no URL.
    QCOMPARE(resolved.isEmpty(), expected.isEmpty());
    QCOMPARE(resolved.toLocalFile(), expected);
}

// For a missing file, the folders on the way are made and the initial text is written at once, so
// the new document starts with nothing unsaved. Once the file exists, its own content is read and
// the initial text is ignored.
void TestMarkdownDocument::openOrCreate()
{
    const QString created = m_dir->filePath(QStringLiteral("new/deeper/note.md"));
    auto result = MarkdownDocument::openOrCreate(QUrl::fromLocalFile(created), QStringLiteral("# New\n"));
    QVERIFY(!result.error);
    QCOMPARE(result.document->text(), QStringLiteral("# New\n"));
    QVERIFY(!result.document->hasUnsavedChanges());
    QCOMPARE(readBytes(created), QByteArray("# New\n"));

    QVERIFY(writeBytes(created, "existing ü"));
    result = MarkdownDocument::openOrCreate(QUrl::fromLocalFile(created), QStringLiteral("ignored"));
    QVERIFY(!result.error);
    QCOMPARE(result.document->text(), QStringLiteral("existing ü"));
    QCOMPARE(result.document->fileUrl(), QUrl::fromLocalFile(created));
    QCOMPARE(result.document->pendingStoredTextChange(), Change::None);
}

// Three ways in which opening fails though no readable file stands at the path. Each case also
// checks the disk afterwards, because making or replacing something there would be worse than the
// error.
void TestMarkdownDocument::openOrCreateNeverReplacesWhatItCannotRead()
{
    // A folder where the file should be: unreadable as a file, left alone.
    const QString folder = m_dir->filePath(QStringLiteral("note.md"));
    QVERIFY(QDir().mkpath(folder));
    auto result = MarkdownDocument::openOrCreate(QUrl::fromLocalFile(folder), QStringLiteral("x"));
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, DocumentError::Kind::ReadFailed);
    QVERIFY(!result.document);
    QVERIFY(QFileInfo(folder).isDir());

    // A link that points nowhere is not taken for a missing file.
    const QString link = m_dir->filePath(QStringLiteral("dangling.md"));
    // QFile::exists() follows a link and says no when its target is missing, so that answer alone
    // would make this path look free. The check below makes sure that the target's folder was not
    // made through the link.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone/target.md")), link));
    result = MarkdownDocument::openOrCreate(QUrl::fromLocalFile(link), QStringLiteral("x"));
    QVERIFY(result.error);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("gone"))));

    // A folder that cannot be made.
    const QString blocked = m_dir->filePath(QStringLiteral("file"));
    // A plain file stands where the path needs a folder, so "file/sub" cannot be made. The error
    // differs from a failed read, and the file in the way keeps its byte.
    QVERIFY(writeBytes(blocked, "x"));
    result = MarkdownDocument::openOrCreate(
        QUrl::fromLocalFile(blocked + QStringLiteral("/sub/n.md")), QString());
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, DocumentError::Kind::CreateFolderFailed);
    QCOMPARE(readBytes(blocked), QByteArray("x"));
}

void TestMarkdownDocument::invalidUtf8IsNotSavedSilently()
{
    const QString path = m_dir->filePath(QStringLiteral("latin1.md"));
    // E9 opens a sequence of three bytes in UTF-8, but a blank follows it, so the byte decodes to
    // a single U+FFFD.
    const QByteArray original("caf\xE9 au lait\n");
    QVERIFY(writeBytes(path, original));
    auto result = MarkdownDocument::openOrCreate(QUrl::fromLocalFile(path), QString());
    QVERIFY(!result.error);
    MarkdownDocument &document = *result.document;
    QCOMPARE(document.text(), QStringLiteral("caf\uFFFD au lait\n"));
    QCOMPARE(document.pendingStoredTextChange(), Change::ReplacesInvalidBytes);
    QVERIFY(!document.storedTextChangeMessage().isEmpty());

    // Without edits there is nothing to save, so nothing fails; with edits
    // the save is refused. Neither touches the file.
    QVERIFY(!document.save());
    QCOMPARE(readBytes(path), original);
    document.setText(document.text() + QStringLiteral("more\n"));
    auto error = document.save();
    QVERIFY(error);
    QCOMPARE(error->kind, DocumentError::Kind::ChangeNotConfirmed);
    QCOMPARE(error->message, document.storedTextChangeMessage());
    QVERIFY(document.hasUnsavedChanges());
    QCOMPARE(readBytes(path), original);

    // Once the user agrees, the save goes through and later saves need nothing.
    document.confirmStoredTextChange();
    // The replacement character is now written as EF BF BD in place of the lone E9. The file is
    // valid UTF-8 from here on, so the pending change falls away and the next edit saves without a
    // question.
    QVERIFY(!document.save());
    QCOMPARE(readBytes(path), QByteArray("caf\xEF\xBF\xBD au lait\nmore\n"));
    QCOMPARE(document.pendingStoredTextChange(), Change::None);
    document.setText(QStringLiteral("new"));
    QVERIFY(!document.save());

    // The same through a host callback.
    int saves = 0;
    auto hosted
        = MarkdownDocument::fromBytes(original, QUrl(), [&](const QString &) -> std::optional<DocumentError> {
              ++saves;
              return std::nullopt;
          });
    // An unedited document reports success without calling the handler, and the edited one is
    // refused before the handler is reached. That is why the count is still 0 after both.
    QVERIFY(!hosted->save());
    hosted->setText(QStringLiteral("edited"));
    QVERIFY(hosted->save());
    QCOMPARE(saves, 0);
    auto valid
        = MarkdownDocument::fromBytes("fine", QUrl(), [&](const QString &) -> std::optional<DocumentError> {
              ++saves;
              return std::nullopt;
          });
    QVERIFY(!valid->save());
    // Valid bytes make no difference to an unedited save: the handler is not called until there is
    // an edit.
    QCOMPARE(saves, 0);
    valid->setText(QStringLiteral("edited"));
    QVERIFY(!valid->save());
    QCOMPARE(saves, 1);
}

void TestMarkdownDocument::sequenceCutOffAtTheEndIsInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // E2 announces three bytes, C3 two and F0 four. Each row stops at least one byte short, with
    // no later byte that would show the sequence to be broken.
    QTest::newRow("two of three bytes") << QByteArray("price \xE2\x82") << QStringLiteral("price \uFFFD");
    QTest::newRow("a lead byte alone") << QByteArray("caf\xC3") << QStringLiteral("caf\uFFFD");
    QTest::newRow("three of four bytes") << QByteArray("x\xF0\x9F\x98") << QStringLiteral("x\uFFFD");
}

// The bytes are the whole file: a sequence cut off at their end must not
// vanish, or a save would drop the file's last bytes without a word.
void TestMarkdownDocument::sequenceCutOffAtTheEndIsInvalid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    int saves = 0;
    auto document
        = MarkdownDocument::fromBytes(bytes, QUrl(), [&](const QString &) -> std::optional<DocumentError> {
              ++saves;
              return std::nullopt;
          });
    // The expected text without its U+FFFD has to lead, and a U+FFFD has to end it. How many of
    // them stand for the cut-off bytes is left open, as decoders may put one or several.
    QVERIFY(document->text().startsWith(text.chopped(1)));
    QVERIFY(document->text().endsWith(u'\uFFFD'));
    QCOMPARE(document->pendingStoredTextChange(), Change::ReplacesInvalidBytes);
    // An edit is needed before the save can be refused, since an unedited document has nothing to
    // save.
    document->setText(document->text() + u'!');
    QVERIFY(document->save());
    QCOMPARE(saves, 0);

    const QString path = m_dir->filePath(QStringLiteral("cut.md"));
    // The same bytes once more by way of a file, which has to keep them exactly when the save is
    // refused.
    QVERIFY(writeBytes(path, bytes));
    auto opened = MarkdownDocument::openOrCreate(QUrl::fromLocalFile(path), QString());
    QVERIFY(!opened.error);
    QCOMPARE(opened.document->pendingStoredTextChange(), Change::ReplacesInvalidBytes);
    opened.document->setText(opened.document->text() + u'!');
    QVERIFY(opened.document->save());
    QCOMPARE(readBytes(path), bytes);
}

// The caller has decoded the bytes itself, and a U+FFFD in the text cannot tell whether it was in
// the file or replaced something. The flag says so instead: with true, the save waits for
// confirmation; with false, it goes straight to the handler.
void TestMarkdownDocument::decodedTextKeepsItsRepair()
{
    QStringList saved;
    const auto handler = [&](const QString &text) -> std::optional<DocumentError> {
        saved.append(text);
        return std::nullopt;
    };
    auto repaired = MarkdownDocument::fromDecodedText(QStringLiteral("caf\uFFFD"), true, QUrl(), handler);
    QCOMPARE(repaired->pendingStoredTextChange(), Change::ReplacesInvalidBytes);
    repaired->setText(QStringLiteral("caf\uFFFD!"));
    QVERIFY(repaired->save());
    repaired->confirmStoredTextChange();
    QVERIFY(!repaired->save());
    auto clean = MarkdownDocument::fromDecodedText(QStringLiteral("caf\u00E9"), false, QUrl(), handler);
    clean->setText(QStringLiteral("caf\u00E9!"));
    QVERIFY(!clean->save());
    QCOMPARE(saved, QStringList({ QStringLiteral("caf\uFFFD!"), QStringLiteral("caf\u00E9!") }));
}

// The mark stays in the text as a leading U+FEFF and is written back as EF BB BF. If decoding
// dropped it, the first save after an edit would shorten the file by three bytes.
void TestMarkdownDocument::byteOrderMarkSurvives()
{
    const QString path = m_dir->filePath(QStringLiteral("bom.md"));
    QVERIFY(writeBytes(path, "\xEF\xBB\xBFtext\n"));
    auto result = MarkdownDocument::openOrCreate(QUrl::fromLocalFile(path), QString());
    QVERIFY(!result.error);
    QCOMPARE(result.document->text(), QStringLiteral("\uFEFFtext\n"));
    result.document->setText(result.document->text() + QStringLiteral("more\n"));
    QVERIFY(!result.document->save());
    QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBFtext\nmore\n"));
}

void TestMarkdownDocument::editorRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "# Title\n\n- item\n";
    QTest::newRow("no-break spaces") << QStringLiteral("a\u00A0b\u00A0\n\u00A0c");
    QTest::newRow("tabs and astral") << QStringLiteral("\tx\t𝄞\n😀");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b");
    // The editor gets these lines with plain line feeds, so the carriage returns have to be put
    // back when its text is handed in again.
    QTest::newRow("CRLF") << "a\r\nb\r\n\r\nc";
    QTest::newRow("CRLF, final") << "- [ ] x <!-- kelvo:task:0A1B2C3D -->\r\n";
    QTest::newRow("empty") << "";
}

// The editor widget holds editorText() in a QTextDocument and hands back
// what it reads from it; the document's text must come out unchanged.
void TestMarkdownDocument::editorRoundTrip()
{
    QFETCH(QString, text);
    MarkdownDocument document(text, QUrl(), {});
    QTextDocument editor;
    editor.setPlainText(document.editorText());
    // editorText() has to be a form that QTextDocument gives back unchanged. If it were not,
    // merely showing a text would count as an edit.
    QCOMPARE(readBack(editor), document.editorText());
    document.setEditorText(readBack(editor));
    QCOMPARE(document.text(), text);
    QVERIFY(!document.hasUnsavedChanges());

    // An edit keeps the line breaks of the rest.
    QTextCursor cursor(&editor);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\nadded"));
    document.setEditorText(readBack(editor));
    QVERIFY(document.text().startsWith(text));
    // The break typed before "added" has to follow the text's own kind: an LF text gains no
    // carriage return, and a CRLF text keeps its own.
    QCOMPARE(document.text().contains(u'\r'), text.contains(u'\r'));
    QCOMPARE(document.pendingStoredTextChange(), Change::None);
}

void TestMarkdownDocument::mixedLineBreaksKeepTheirs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("edited"); // as the editor hands it back
    QTest::addColumn<QString>("expected");
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    // An edited line keeps the break after it. The editor shows both breaks as \n, so the document
    // has to find out from the surrounding text which was which.
    QTest::newRow("typed in the last line") << s("a\rb\r\nc") << s("a\nb\nc!") << s("a\rb\r\nc!");
    QTest::newRow("typed in a CR line") << s("a\rb\r\nc") << s("ax\nb\nc") << s("ax\rb\r\nc");
    QTest::newRow("task ticked") << s("- [ ] a\n- [ ] b\r\n- [ ] c\r") << s("- [ ] a\n- [x] b\n- [ ] c\n")
                                 << s("- [ ] a\n- [x] b\r\n- [ ] c\r");
    // A split gives the new break the kind of the line it falls in: "bc" ended in CRLF, so both
    // halves do. In the next row "ab" ended in LF, and the CRLF further down has no say.
    QTest::newRow("line split in a CRLF line") << s("a\nbc\r\nd") << s("a\nb\nc\nd") << s("a\nb\r\nc\r\nd");
    QTest::newRow("line split in an LF line") << s("ab\nc\r\nd") << s("a\nb\nc\nd") << s("a\nb\nc\r\nd");
    // A line added at the very end has no following break to copy, so it takes the CR of the line
    // before it.
    QTest::newRow("new last line after CR") << s("a\r\nb\r") << s("a\nb\nc\n") << s("a\r\nb\rc\r");
    QTest::newRow("lines joined") << s("a\rb\r\nc\nd") << s("a\nbc\nd") << s("a\rbc\nd");
    QTest::newRow("paragraph separator kept")
        << QStringLiteral("a\u2029b\r\nc") << s("a\nb\nc!") << QStringLiteral("a\u2029b\r\nc!");
    // No line of the text is left to take a line break from.
    QTest::newRow("all of it replaced") << s("a\rb\r\nc") << s("x\ny") << s("x\ny");
    // A break put next to a lone CR takes its kind, and one that would
    // still follow it as a line feed gets a CR of its own: never one
    // break with it.
    QTest::newRow("Return after a lone CR") << s("a\rb\n") << s("a\n\nb\n") << s("a\r\rb\n");
    QTest::newRow("lines pasted after a lone CR") << s("a\rb\n") << s("a\n\n\nb\n") << s("a\r\r\rb\n");
    // Taking out "x" would leave \r\n, a single break where the editor shows two. The LF becomes
    // \r\n, so the text reads as \r followed by \r\n and still has two breaks.
    QTest::newRow("line emptied between a lone CR and an LF") << s("a\rx\nb") << s("a\n\nb") << s("a\r\r\nb");
    // Just the LF that now touches the lone CR gains a CR of its own; the one after it stays as it
    // was.
    QTest::newRow("line emptied before an empty line")
        << s("a\rx\n\nb") << s("a\n\n\nb") << s("a\r\r\n\nb");
    // The new break takes the CR kind of its neighbour, and the old LF behind it gets a CR. This
    // makes \r, \r and \r\n: three breaks for the three line feeds of the editor.
    QTest::newRow("line replaced by a break") << s("a\rx\nb") << s("a\n\n\nb") << s("a\r\r\r\nb");
    QTest::newRow("text between them joined away") << s("a\rx\ny\nb") << s("a\n\nb") << s("a\r\r\nb");
}

// A text whose lines end in different ways keeps every line's own ending
// through the editor's edits, whole or one by one, and saves without a
// question.
void TestMarkdownDocument::mixedLineBreaksKeepTheirs()
{
    QFETCH(QString, text);
    QFETCH(QString, edited);
    QFETCH(QString, expected);
    // The facts the document works around.
    QTextDocument editor;
    // QTextDocument turns \r\n and \r into the same block break, and toPlainText() turns a
    // no-break space into a blank. Text read back from it can therefore not tell what stood there.
    editor.setPlainText(QStringLiteral("a\r\nb\rc\u00A0"));
    QCOMPARE(editor.toPlainText(), QStringLiteral("a\nb\nc "));

    QStringList saved;
    const auto handler = [&saved](const QString &written) -> std::optional<DocumentError> {
        saved.append(written);
        return std::nullopt;
    };
    MarkdownDocument whole(text, QUrl(), handler);
    // Handing back the unchanged editor text has to find no difference, although its breaks are
    // all \n and those of the stored text are not.
    whole.setEditorText(whole.editorText());
    QCOMPARE(whole.text(), text);
    QVERIFY(!whole.hasUnsavedChanges());
    whole.setEditorText(edited);
    QCOMPARE(whole.text(), expected);
    // Would fail if a CR and an LF had come to stand together as one break, since the editor text
    // would then be a line short.
    QCOMPARE(whole.editorText(), edited);
    QCOMPARE(whole.pendingStoredTextChange(), Change::None);
    QVERIFY(!whole.save());
    QCOMPARE(saved, QStringList { expected });

    // The same change handed over as one edit.
    MarkdownDocument edit(text, QUrl(), handler);
    // Works out the smallest single edit between the two editor texts. From "a\nb\n" to "a\n\nb\n"
    // the common start is 2 and the common end 2, so the edit inserts one \n at offset 2 and
    // removes nothing.
    const QString before = edit.editorText();
    qsizetype prefix = 0;
    while (prefix < std::min(before.size(), edited.size()) && before[prefix] == edited[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The common end is limited to what the common start has left over. Without that, a repeated
    // character could count for both, and the length of the range would go below zero.
    while (suffix < std::min(before.size(), edited.size()) - prefix
        && before[before.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
        ++suffix;
    QVERIFY(edit.applyEditorEdit(TextRange { int(prefix), int(before.size() - prefix - suffix) },
        edited.mid(prefix, edited.size() - prefix - suffix)));
    QCOMPARE(edit.text(), expected);
    QVERIFY(!edit.save());
}

void TestMarkdownDocument::editorEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextRange>("range"); // of editorText()
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected"); // null: refused
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    QTest::newRow("typed") << s("ab\ncd") << TextRange { 3, 0 } << s("x") << s("ab\nxcd");
    QTest::newRow("line joined") << s("ab\ncd") << TextRange { 2, 1 } << QString() << s("abcd");
    QTest::newRow("no change") << s("ab") << TextRange { 0, 1 } << s("a") << s("ab");
    // In the editor text "a\nb\nc" the "b" stands at 2, while in the stored text it stands at 3: a
    // CRLF counts as one position in a range. The \n of the replacement is stored as \r\n.
    QTest::newRow("CRLF, lines added")
        << s("a\r\nb\r\nc") << TextRange { 2, 1 } << s("B\nB") << s("a\r\nB\r\nB\r\nc");
    // Removing the one \n that the editor shows takes both characters of the CRLF with it.
    QTest::newRow("CRLF, line joined") << s("a\r\nb") << TextRange { 1, 1 } << QString() << s("ab");
    QTest::newRow("CRLF, at the end") << s("a\r\n") << TextRange { 2, 0 } << s("z") << s("a\r\nz");
    QTest::newRow("mixed line breaks") << s("a\rb\r\nc") << TextRange { 0, 1 } << s("x") << s("x\rb\r\nc");
    QTest::newRow("mixed, line added")
        << s("a\rb\r\nc") << TextRange { 4, 0 } << s("b\n") << s("a\rb\r\nb\r\nc");
    // A range that reaches past the end is refused as a whole, not cut to fit.
    QTest::newRow("past the end") << s("ab") << TextRange { 2, 1 } << s("x") << QString();
    // The editor text has 3 characters, the stored one 4. The range ends at 4, so it would fit the
    // stored text and has to be measured against the editor's.
    QTest::newRow("CRLF, past the end") << s("a\r\nb") << TextRange { 3, 1 } << s("x") << QString();
    // The replacement has to use \n for its line breaks; a U+2029 straight out of a QTextDocument
    // is refused.
    QTest::newRow("block break") << s("ab") << TextRange { 1, 0 } << QString(QChar::ParagraphSeparator)
                                 << QString();
}

// The editor hands its edits over one by one; the text follows them exactly
// as it would follow the whole edited text, with the same signals.
void TestMarkdownDocument::editorEdits()
{
    QFETCH(QString, text);
    QFETCH(TextRange, range);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    MarkdownDocument document(text, QUrl(), {});
    QSignalSpy changed(&document, &MarkdownDocument::textChanged);
    // A refused edit returns false and leaves text, flag and signal count alone. An edit that puts
    // in what was already there is accepted, yet gives no signal either.
    QCOMPARE(document.applyEditorEdit(range, replacement), !expected.isNull());
    QCOMPARE(document.text(), expected.isNull() ? text : expected);
    QCOMPARE(changed.size(), document.text() == text ? 0 : 1);
    QCOMPARE(document.hasUnsavedChanges(), document.text() != text);
    if (!expected.isNull()) {
        // The expected editor text comes from a second, unedited document, so the result is not
        // measured against itself.
        QString edited = MarkdownDocument(text, QUrl(), {}).editorText();
        edited.replace(range.location, range.length, replacement);
        QCOMPARE(document.editorText(), edited);
    }
}

void TestMarkdownDocument::replaceText()
{
    MarkdownDocument document(QStringLiteral("hello world"), QUrl(), {});
    document.replaceText({ 6, 5 }, QStringLiteral("there"));
    QCOMPARE(document.text(), QStringLiteral("hello there"));
    QVERIFY(document.hasUnsavedChanges());
    // The text has 11 characters, so a range starting at 20 lies outside it and the call changes
    // nothing.
    document.replaceText({ 20, 3 }, QStringLiteral("!"));
    QCOMPARE(document.text(), QStringLiteral("hello there!"));
}

void TestMarkdownDocument::backgroundSaveWritesTheTextAsItStands_data()
{
    // These values name a branch of the test below, not the text put in. An empty one matches no
    // branch and leaves the text alone.
    QTest::addColumn<QString>("edit"); // made after the snapshot's first slice
    QTest::newRow("none") << QString();
    QTest::newRow("before the part made") << QStringLiteral("start");
    QTest::newRow("after the part made") << QStringLiteral("end");
    QTest::newRow("a line break in the middle") << QStringLiteral("middle");
    QTest::newRow("the whole text") << QStringLiteral("whole");
    QTest::newRow("a character of two units") << QStringLiteral("surrogate");
    QTest::newRow("emptied") << QStringLiteral("emptied");
    QTest::newRow("its bytes cannot be taken") << QStringLiteral("take fails");
}

// The snapshot is made a slice at a time while the event loop goes on; an
// edit meanwhile, wherever it falls, is in the bytes written, which are
// exactly the text when the snapshot was whole.
void TestMarkdownDocument::backgroundSaveWritesTheTextAsItStands()
{
    QFETCH(QString, edit);
    Writes writes;
    // Gathers what the immediate save handler gets. It has to stay empty, which shows that the
    // background handler was used in its place.
    QStringList savedAtOnce;
    MarkdownDocument document(longText(), QUrl(), [&](const QString &text) -> std::optional<DocumentError> {
        savedAtOnce.append(text);
        return std::nullopt;
    });
    document.setBackgroundSaveHandler(writes.handler());
    QSignalSpy saved(&document, &MarkdownDocument::saved);
    QVERIFY(document.applyEditorEdit({ 0, 0 }, QStringLiteral("# ")));

    // The outer optional is empty until the callback has run; the inner one is the error it was
    // given. A single optional could not tell "not done yet" from "done without error".
    std::optional<std::optional<DocumentError>> outcome;
    document.saveInBackground([&](const std::optional<DocumentError> &error) { outcome = error; });
    QVERIFY(document.isSavingInBackground());
    QVERIFY(writes.written().isEmpty());
    const int length = int(document.text().size());
    // The event loop has not run since saveInBackground() returned, so the snapshot of this long
    // text is still incomplete and the edit has to find its way into it. In the last branch, the
    // failure set here hits a part taken later.
    if (edit == u"start")
        QVERIFY(document.applyEditorEdit({ 5, 3 }, QStringLiteral("typed")));
    else if (edit == u"end")
        QVERIFY(document.applyEditorEdit({ length - 2, 0 }, QStringLiteral("at the end")));
    else if (edit == u"middle")
        QVERIFY(document.applyEditorEdit({ length / 2, 1 }, QStringLiteral("\nnew line\n")));
    else if (edit == u"whole")
        document.setText(QStringLiteral("Another text altogether.\n"));
    else if (edit == u"surrogate")
        QVERIFY(document.applyEditorEdit({ 512 * 1024 - 1, 0 }, QStringLiteral("\U0001F600")));
    else if (edit == u"emptied")
        document.setText(QString());
    else if (edit == u"take fails")
        writes.takeFailure = DocumentError { DocumentError::Kind::WriteFailed, QStringLiteral("disk full") };

    // Runs the event loop, which lets the remaining slices be made and the outcome be reported.
    QTRY_VERIFY(outcome.has_value());
    // When a part cannot be taken, the write step is not reached: nothing is written or stored, no
    // saved signal comes, and the document stays unsaved but is free for another save.
    if (writes.takeFailure) {
        QVERIFY(outcome->has_value());
        QCOMPARE(outcome->value().message, QStringLiteral("disk full"));
        QVERIFY(writes.written().isEmpty());
        QVERIFY(writes.stored.isEmpty());
        QVERIFY(document.hasUnsavedChanges());
        QVERIFY(!document.isSavingInBackground());
        QCOMPARE(saved.size(), 0);
        return;
    }
    QVERIFY(!outcome->has_value());
    // One write, with the edit in it. The text has not changed since that edit, so it can be
    // compared as it stands now.
    QCOMPARE(writes.written(), QList<QByteArray> { document.text().toUtf8() });
    QCOMPARE(writes.stored, writes.written());
    QVERIFY(!document.hasUnsavedChanges());
    QVERIFY(!document.isSavingInBackground());
    QCOMPARE(saved.size(), 1);
    QVERIFY(savedAtOnce.isEmpty());
}

// Edits made while the bytes are written on the other thread are in no save
// yet: the document stays unsaved, a save asked for meanwhile follows the
// first, and a failed write leaves the document unsaved and reports it.
void TestMarkdownDocument::editsWhileTheBytesAreWritten()
{
    Writes writes;
    MarkdownDocument document(QStringLiteral("first\n"), QUrl(), {});
    document.setBackgroundSaveHandler(writes.handler());
    QSignalSpy saved(&document, &MarkdownDocument::saved);
    QVERIFY(document.applyEditorEdit({ 5, 0 }, QStringLiteral(" line")));
    // Kept before the next edit, because the write held below has to contain exactly this.
    const QByteArray firstSave = document.text().toUtf8();

    // Closes the gate, so the write begins but cannot finish until the permits are released.
    writes.release.acquire(1000);
    QList<std::optional<DocumentError>> outcomes;
    const auto record = [&](const std::optional<DocumentError> &error) { outcomes.append(error); };
    document.saveInBackground(record);
    // Blocks without running the event loop, so a text this short has to reach the write thread
    // from within saveInBackground() itself. Ten seconds is the limit, not the usual wait.
    QVERIFY(writes.started.tryAcquire(1, 10000));
    QVERIFY(document.applyEditorEdit({ 0, 0 }, QStringLiteral("A ")));
    // Asked for while the first write is still held. It may neither be dropped nor join the first:
    // both callbacks are expected, and the second write has the added "A ".
    document.saveInBackground(record);
    writes.release.release(1000);

    QTRY_COMPARE(outcomes.size(), 2);
    QVERIFY(!outcomes[0] && !outcomes[1]);
    QCOMPARE(writes.written(), (QList<QByteArray> { firstSave, document.text().toUtf8() }));
    QCOMPARE(saved.size(), 2);
    QVERIFY(!document.hasUnsavedChanges());

    // Set with no lock, which works because both saves have reported by now and no write is
    // running.
    writes.failure = DocumentError { DocumentError::Kind::ChangedOnDisk, QStringLiteral("theirs") };
    QVERIFY(document.applyEditorEdit({ 0, 0 }, QStringLiteral("B ")));
    document.saveInBackground(record);
    QTRY_COMPARE(outcomes.size(), 3);
    QVERIFY(outcomes.last());
    QCOMPARE(outcomes.last()->kind, DocumentError::Kind::ChangedOnDisk);
    QVERIFY(document.hasUnsavedChanges());
    QCOMPARE(saved.size(), 2);
    // The third write did take place, but since it failed its bytes were not reported as stored.
    // The saved signal likewise stays at two.
    QCOMPARE(writes.stored.size(), 2);
}

// A save that must be done now (another document opens, the program quits)
// waits for a write under way and then writes the text as it stands; a
// document that goes waits for its write, so that none lands after it.
void TestMarkdownDocument::saveWaitsForABackgroundWrite()
{
    Writes writes;
    QStringList savedAtOnce;
    auto document = std::make_unique<MarkdownDocument>(
        QStringLiteral("text\n"), QUrl(), [&](const QString &text) -> std::optional<DocumentError> {
            savedAtOnce.append(text);
            return std::nullopt;
        });
    document->setBackgroundSaveHandler(writes.handler());
    QVERIFY(document->applyEditorEdit({ 4, 0 }, QStringLiteral(" one")));
    // Holds the coming write, so that the next edit and save() meet it while it is under way.
    writes.release.acquire(1000);
    bool heard = false;
    document->saveInBackground([&](const std::optional<DocumentError> &) { heard = true; });
    QVERIFY(writes.started.tryAcquire(1, 10000));
    QVERIFY(document->applyEditorEdit({ 0, 0 }, QStringLiteral("> ")));
    // The write goes on while save() waits for it.
    std::thread goOn([&writes] {
        // save() blocks this thread until the write is done, so the gate has to be opened from
        // another one; a release placed after save() would not be reached. The pause gives save()
        // time to start waiting.
        QThread::msleep(100);
        writes.release.release(1000);
    });
    QVERIFY(!document->save());
    goOn.join();
    // The held write ends with the text it had taken, and the later "> " goes through the
    // immediate handler instead. Each text is written once, the older one first.
    QCOMPARE(writes.written(), QList<QByteArray> { QByteArray("text one\n") });
    QCOMPARE(savedAtOnce, QStringList { QStringLiteral("> text one\n") });
    QVERIFY(!document->hasUnsavedChanges());
    // save() waits for the background write but has not called that save's callback by the time it
    // returns.
    QVERIFY(!heard);

    // The save above cleared the flag, so a fresh edit is needed to give the background save
    // something to write.
    QVERIFY(document->applyEditorEdit({ 0, 0 }, QStringLiteral("# ")));
    writes.release.acquire(1000);
    document->saveInBackground({});
    QVERIFY(writes.started.tryAcquire(1, 10000));
    std::thread letGo([&writes] {
        QThread::msleep(100);
        writes.release.release(1000);
    });
    // Destroys the document while its write is held. The destructor has to wait until the other
    // thread opens the gate, or the write would end after its document is gone.
    document.reset();
    letGo.join();
    // Counts the background writes alone: the immediate save in between went to savedAtOnce. The
    // second one shows that the write was finished, not given up, as the document went.
    QCOMPARE(writes.written().size(), 2);
    QCOMPARE(writes.written().last(), QByteArray("# > text one\n"));
}

QTEST_MAIN(TestMarkdownDocument)
#include "tst_markdowndocument.moc"
