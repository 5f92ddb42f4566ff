#pragma once

#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

struct DocumentError
{
    enum class Kind {
        ReadFailed,
        CreateFolderFailed,
        WriteFailed,
        // The save would change the stored bytes in a way the user has not
        // agreed to yet (see MarkdownDocument::pendingStoredTextChange).
        ChangeNotConfirmed,
        // Another program changed the stored text since the document was
        // loaded or last saved; it was not written over.
        ChangedOnDisk,
        // The stored file is not at its place any more (another program
        // moved, renamed or deleted it); it was not created again.
        FileMissing,
    };
    Kind kind = Kind::WriteFailed;
    QString message; // user-facing
};

// The text of one open note or Markdown file: the Markdown source the editor
// shows, the folder embed paths resolve against, whether it was edited since
// the last save, and how it is saved (a host callback, or its own file).
//
// The text a document saves is exactly the text it holds. Two things could
// silently change stored text, and both are caught here:
// - bytes that are not valid UTF-8 can only be shown with replacement
//   characters; a document made from such bytes refuses to save edits until
//   the user has been told and agreed (confirmStoredTextChange). Without
//   edits there is nothing to save, so the bytes stay as they are;
// - a QTextDocument cannot hold a carriage return (it turns "\r\n" and "\r"
//   into block breaks) or a paragraph separator. The editor therefore
//   works on editorText(), where every line break reads "\n", and hands its
//   edits back through applyEditorEdit() or setEditorText(), which map them
//   onto the text: every line keeps its own line break (CRLF, CR, LF, mixed
//   in any way), and a line the editor adds takes the break of the line it
//   was made in (next to a line that ends in a lone CR, that CR's kind). A
//   line feed never comes to stand right after a lone CR: read again, the
//   two would be one line break, and the text saved would not be the text
//   shown. Where an edit leaves the line feed of the line it emptied there,
//   that line feed gets a CR of its own.
//
// Saving, through the handler or to its own file, runs on the main thread
// and returns when the text is written (save()). An editor's delayed save
// does not keep the event loop from the user that long with a long text:
// saveInBackground() takes a snapshot of the text as UTF-8 bytes a slice at
// a time between the event loop's other work (an edit meanwhile takes the
// snapshot back to where it reached), hands each slice to the host's
// background save handler as it is made (a long text is never held a second
// time, as bytes), has the handler write them on another thread, and
// finishes back on the main thread; edits made while they are written
// leave the document unsaved.
//
// The text is edited in place: nothing the document hands out keeps a
// share of it, so an edit costs what it changes, not a copy of the text.
//
// Main thread only. Signals fire only on real changes.
class MarkdownDocument final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownDocument)
    Q_PROPERTY(QString text READ text WRITE assignText NOTIFY textChanged)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges WRITE setHasUnsavedChanges NOTIFY
            hasUnsavedChangesChanged)

public:
    // Writes the whole text somewhere; returns the error of a failed write,
    // which the document passes on unchanged to whoever called save().
    using SaveHandler = std::function<std::optional<DocumentError>(const QString &text)>;

    // One save whose bytes are written on another thread.
    struct BackgroundWrite
    {
        // Takes the UTF-8 bytes of the text as the snapshot makes them, on
        // the main thread: the bytes from `at` on, which replace what it took
        // from `at` on before (an edit took the snapshot back there). `at` is
        // the end of what it took so far or where an earlier part began, and
        // every part ends where a character ends. Returns the error that ends
        // the save.
        std::function<std::optional<DocumentError>(qint64 at, QByteArrayView bytes)> take;
        // Then writes what it took, on a thread of the write pool; returns
        // the error of a failed write. It must take everything it needs with
        // it: the document may change meanwhile.
        std::function<std::optional<DocumentError>()> write;
        // Back on the main thread, after write() succeeded; not called when
        // the document went first.
        std::function<void()> written;
    };
    // Prepares one background write on the main thread, from what the host
    // knows at that moment (which bytes the file must still hold, ...).
    using BackgroundSaveHandler = std::function<BackgroundWrite()>;
    // The outcome of a saveInBackground().
    using SaveDone = std::function<void(const std::optional<DocumentError> &error)>;

    enum class StoredTextChange {
        None,
        ReplacesInvalidBytes, // the text was read from bytes that are not UTF-8
    };

    // The largest file the editor holds comfortably, in bytes of UTF-8.
    // A long text shows its first screen at once (it goes into the editor
    // in parts, and only what is shown is styled), but once it is all in the
    // editor parses the whole of it and keeps the parse (the parser's nodes
    // and the line map): for a file of 20 MB that is a pause of several
    // seconds and about seventy times the file's size in memory, about 120
    // times once every line is laid out. Some 20 MB is what a note can ask
    // of a desktop; larger files are not opened in it.
    static constexpr qint64 kLargestFileBytes = qint64(24) * 1024 * 1024;

    struct OpenResult
    {
        std::unique_ptr<MarkdownDocument> document;
        std::optional<DocumentError> error;
    };

    // A document that saves to its own file (the file is not read).
    MarkdownDocument(const QString &text, const QUrl &fileUrl);
    // A document that saves through the host's callback.
    MarkdownDocument(const QString &text, const QUrl &assetBaseUrl, SaveHandler saveHandler);
    // A host-backed document made from stored bytes, decoded as UTF-8. Use it
    // for files read from disk so that invalid bytes are never saved over
    // silently.
    static std::unique_ptr<MarkdownDocument> fromBytes(
        const QByteArray &bytes, const QUrl &assetBaseUrl, SaveHandler saveHandler);
    // A file's bytes decoded for a document (see below): on any thread, so
    // that a long file is decoded before its document is made.
    class DecodedFile;
    // A host-backed document made from bytes decoded by DecodedFile: what
    // fromBytes makes of the same bytes.
    static std::unique_ptr<MarkdownDocument> fromDecodedFile(
        DecodedFile decoded, const QUrl &assetBaseUrl, SaveHandler saveHandler);
    // A host-backed document of text that the host decoded itself;
    // `repaired` says that some bytes were not UTF-8 and read as U+FFFD, and
    // then, as with fromBytes, saving waits for the user's agreement.
    static std::unique_ptr<MarkdownDocument> fromDecodedText(
        const QString &text, bool repaired, const QUrl &assetBaseUrl, SaveHandler saveHandler);
    // Reads the file at fileUrl; when no file is there, creates it (and its
    // folders) with initialText. A file that exists but cannot be read is an
    // error: it is never replaced.
    static OpenResult openOrCreate(const QUrl &fileUrl, const QString &initialText);

    ~MarkdownDocument() override;

    const QString &text() const { return m_editorText ? *m_editorText : m_text; }
    // Replaces the text without touching hasUnsavedChanges.
    void assignText(const QString &text);
    // Replaces the text and marks the document unsaved; no-op for equal text.
    void setText(const QString &text);
    // Replaces a range of the text (clamped to it) through setText.
    void replaceText(TextRange range, const QString &replacement);

    // The text in the form a QTextDocument holds it, and the way back.
    QString editorText() const;
    void setEditorText(const QString &editorText);
    // One edit of that form of the text: range (in editorText()'s offsets)
    // gave way to replacement. It costs what the edit costs, not a copy of
    // the text (text with any "\r": one scan for the offsets). False, and
    // nothing changed, where the range does not fit or the replacement holds
    // a character that breaks a block: the caller then hands over the whole
    // text with setEditorText().
    bool applyEditorEdit(TextRange range, const QString &replacement);
    // An editor showing the text, in the form the editor holds it, offers
    // its own copy: while the two are alike (and the text has no line break
    // but "\n"), the document keeps no copy of its own but reads the
    // editor's, which the editor edits in place and reports each edit of
    // through applyEditorEdit(), so that a long text is held and moved once,
    // not twice. A text set from elsewhere (setText(), assignText()) is the
    // document's own again. Null: the editor goes; the document takes the
    // text as it stands. The editor's text must live until then.
    void shareEditorText(const QString *editorText);

    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    void setHasUnsavedChanges(bool value);

    QUrl fileUrl() const { return m_fileUrl; }
    QUrl assetBaseUrl() const { return m_assetBaseUrl; }

    // Writes the text through the save handler, else to the file; clears
    // hasUnsavedChanges only when that succeeded. The error of a failed save
    // is returned, never swallowed. Without unsaved changes nothing is
    // written and nothing fails. A background save under way is finished
    // first (its write waited for); its callers hear nothing more of it.
    [[nodiscard]] std::optional<DocumentError> save();

    // The host's way of writing the text on another thread; without one,
    // saveInBackground() saves through save().
    void setBackgroundSaveHandler(BackgroundSaveHandler handler);
    // Saves as save() does, without keeping the event loop busy for long
    // (see above); `done` hears the outcome on the main thread, at once when
    // there is nothing to save or the save is refused before it starts.
    // Asked again while a save is under way, the running save serves the
    // asker while it is still taking its snapshot; once it writes, another
    // save follows it.
    void saveInBackground(SaveDone done);
    // Whether a background save is taking its snapshot or writing.
    bool isSavingInBackground() const { return m_backgroundSave != nullptr; }

    // What the next save would change about the stored text without the
    // user's agreement, a message that tells the user so, and the agreement.
    StoredTextChange pendingStoredTextChange() const;
    QString storedTextChangeMessage() const;
    void confirmStoredTextChange();

    // The file URL of an embed path: relative paths resolve against the
    // asset base (else the file's folder), absolute paths stand for
    // themselves; nothing is decoded. Invalid without a base.
    QUrl resolvedUrl(const QString &path) const;

Q_SIGNALS:
    void textChanged();
    void hasUnsavedChangesChanged(bool hasUnsavedChanges);
    // After every save that wrote the text (at once or in the background),
    // whether or not edits came in while it was written.
    void saved();

private:
    // Lf: no "\r" or other block break at all; Crlf: every "\n" has a "\r"
    // before it and no "\r" stands alone; Mixed: anything else.
    enum class LineBreaks { Lf, Crlf, Mixed };
    // Where a range of the editor's form of the text lies in the text.
    struct StoredSpan
    {
        int start = 0;
        int end = 0;
    };
    MarkdownDocument(const QString &text, const QUrl &assetBaseUrl, SaveHandler saveHandler,
        std::optional<LineBreaks> lineBreaks);
    static LineBreaks lineBreaksOf(const QString &text);
    void storeText(const QString &text);
    // The text changed from `at` on (an offset of the text before the
    // change); after every change of m_text.
    void textChangedFrom(qsizetype at);
    std::optional<StoredSpan> storedSpan(TextRange range) const;
    // The line break that starts at `at` in the text; empty where none does.
    QString lineBreakAt(qsizetype at) const;
    // An edit of the editor's form of the text as an edit of the text: the
    // span it replaces and what goes there, the editor's text with the
    // text's own line breaks. What is saved then reads as what the editor
    // shows: no line feed comes to stand right after a lone carriage return,
    // where the two would read as one line break.
    struct StoredEdit
    {
        StoredSpan span;
        QString inserted;
    };
    std::optional<StoredEdit> storedEdit(TextRange range, const QString &editorText) const;
    // The editor's text for the span, with the text's own line breaks.
    QString withLineBreaks(const QString &editorText, StoredSpan span) const;

    struct BackgroundSave;
    void takeSnapshotSlice();
    void startBackgroundWrite();
    void finishBackgroundWrite(std::optional<DocumentError> error);
    // A background save under way ends: a write is waited for and its
    // result kept, its callers are not called.
    void settleBackgroundSave();
    // What a save that succeeded leaves: the text stored is the text saved.
    void storedRevision(quint64 revision);

    QString m_text; // empty while the editor's is shared
    const QString *m_editorText = nullptr; // see shareEditorText()
    quint64 m_revision = 0; // counts the changes of the text
    std::unique_ptr<BackgroundSave> m_backgroundSave;
    BackgroundSaveHandler m_backgroundSaveHandler;
    QUrl m_fileUrl;
    QUrl m_assetBaseUrl;
    SaveHandler m_saveHandler;
    bool m_hasUnsavedChanges = false;
    LineBreaks m_lineBreaks = LineBreaks::Lf;
    bool m_bytesInvalid = false;
    bool m_changeConfirmed = false;
};

// The text of a file's bytes as UTF-8 and what a document learns from them
// (whether they were UTF-8, which line breaks they have), made on any thread.
class MarkdownDocument::DecodedFile
{
public:
    explicit DecodedFile(const QByteArray &bytes);

private:
    friend class MarkdownDocument;
    QString m_text;
    bool m_valid = true;
    LineBreaks m_lineBreaks = LineBreaks::Lf;
};

} // namespace kelvo
